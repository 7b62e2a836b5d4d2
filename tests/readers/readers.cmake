# Reader records, the grouping tree, deletion and categories, on both engines.
velmora_test(readerservice DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readerservice.cpp
             ${CMAKE_CURRENT_LIST_DIR}/ReadersFixture.h LINK velmora_readers)
