# User maintenance: the services on both engines.
velmora_test(useradmin DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_useradmin.cpp LINK velmora_shell)
