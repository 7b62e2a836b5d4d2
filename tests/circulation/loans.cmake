velmora_test(loanrecords DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_loanrecords.cpp LINK velmora_circulation)
