velmora_test(sqltext DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqltext.cpp)
