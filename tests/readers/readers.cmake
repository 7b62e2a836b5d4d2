# Reader records, the grouping tree, deletion and categories, on both engines.
velmora_test(readerservice DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readerservice.cpp
             ${CMAKE_CURRENT_LIST_DIR}/ReadersFixture.h LINK velmora_readers)
velmora_test(readerwindows DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readerwindows.cpp
             ${CMAKE_CURRENT_LIST_DIR}/ReadersFixture.h LINK velmora_readers)
# Not a test: shows the reader and user windows over a given database.
add_executable(readers_sample ${CMAKE_CURRENT_LIST_DIR}/readers_sample.cpp)
target_link_libraries(readers_sample PRIVATE velmora_readers)
velmora_warnings(readers_sample)
