velmora_test(pagedquery DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pagedquery.cpp)
velmora_test(pagedlists DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pagedlists.cpp)
