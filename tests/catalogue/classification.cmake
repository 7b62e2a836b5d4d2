velmora_test(datadict DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_datadict.cpp LINK velmora_catalogue)
