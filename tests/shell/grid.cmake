velmora_test(gridservice DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_gridservice.cpp LINK velmora_shell)
velmora_test(fatherform DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fatherform.cpp LINK velmora_shell)
# Not a test: shows a sample list window over a given database.
add_executable(grid_sample ${CMAKE_CURRENT_LIST_DIR}/grid_sample.cpp)
target_link_libraries(grid_sample PRIVATE velmora_shell)
velmora_warnings(grid_sample)
