# The live file database keeps its locks through every file dialog of the program.
velmora_test(databaselocks GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_databaselocks.cpp
             LINK velmora_shell velmora_pictures)
target_compile_definitions(test_shell_databaselocks PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
