velmora_test(loanrecords DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_loanrecords.cpp LINK velmora_circulation)
velmora_test(loanwindows DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_loanwindows.cpp LINK velmora_circulation)
