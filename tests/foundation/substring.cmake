velmora_test(substringsearch DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_substringsearch.cpp)
