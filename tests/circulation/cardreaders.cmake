# The desk's card reads with the stand-in device libraries of the reader tests.
velmora_test(deskcards DATABASE GUI TIMEOUT 180 SOURCES tst_deskcards.cpp LINK velmora_circulation)
target_include_directories(test_circulation_deskcards PRIVATE ${CMAKE_SOURCE_DIR}/tests/readers/cards)
target_compile_definitions(test_circulation_deskcards PRIVATE STANDIN_DIR="${CMAKE_BINARY_DIR}/standin-devices")
# Built by tests/readers, which CMake reads after this folder.
add_dependencies(test_circulation_deskcards standin_termb standin_DDSReader)
