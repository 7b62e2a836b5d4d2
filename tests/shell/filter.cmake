velmora_test(filter_conditions SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_filter_conditions.cpp LINK velmora_shell)
velmora_test(filter_database DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_filter_database.cpp LINK velmora_shell)
velmora_test(filter_dialog GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_filter_dialog.cpp LINK velmora_shell)
