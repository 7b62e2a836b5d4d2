# The import tool: sources read into rows, the targets' rules, batched runs, the command, the window.
find_package(PkgConfig REQUIRED)
pkg_check_modules(IMPORT_TEST_WRITERS REQUIRED IMPORTED_TARGET xlsxwriter)
add_library(import_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/ImportFixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/ImportFixtures.h)
target_link_libraries(import_fixtures PUBLIC velmora_shell PkgConfig::IMPORT_TEST_WRITERS Qt6::Sql)
velmora_test(sources SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_importsources.cpp LINK velmora_import import_fixtures)
velmora_test(targets DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_importtargets.cpp
             LINK velmora_import velmora_admin import_fixtures)
velmora_test(tool DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_importtool.cpp LINK velmora_import import_fixtures)
