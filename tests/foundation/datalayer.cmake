velmora_test(datalayer DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_datalayer.cpp)
