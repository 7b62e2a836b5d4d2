velmora_test(fieldbinder DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fieldbinder.cpp)
