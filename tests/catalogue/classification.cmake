velmora_test(datadict DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_datadict.cpp LINK velmora_catalogue)
velmora_test(classificationwindows DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_classificationwindows.cpp LINK velmora_catalogue)
# Not a test: shows a classification window over a sample library.
add_executable(classification_sample ${CMAKE_CURRENT_LIST_DIR}/classification_sample.cpp)
target_link_libraries(classification_sample PRIVATE velmora_catalogue)
velmora_warnings(classification_sample)
