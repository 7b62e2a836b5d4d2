velmora_test(adminservices DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_adminservices.cpp LINK velmora_shell)
velmora_test(mainform DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainform.cpp LINK velmora_shell)
