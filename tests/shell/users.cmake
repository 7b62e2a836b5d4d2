# User maintenance: the services and the windows, on both engines.
velmora_test(useradmin DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_useradmin.cpp LINK velmora_shell)
velmora_test(userwindows DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_userwindows.cpp LINK velmora_shell)
