velmora_test(gridservice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_gridservice.cpp LINK velmora_shell)
velmora_test(fatherform DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fatherform.cpp LINK velmora_shell)
