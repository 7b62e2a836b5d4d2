# Export writers (read back by FreeXL and libzip), exports from the database and velmora-admin export, the dialog.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EXPORT_READERS REQUIRED IMPORTED_TARGET freexl libzip zlib)
velmora_test(exportwriters SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exportwriters.cpp
             LINK velmora_shell PkgConfig::EXPORT_READERS)
velmora_test(exportquery DATABASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exportquery.cpp
             LINK velmora_shell velmora_admin PkgConfig::EXPORT_READERS)
velmora_test(exportdialog GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exportdialog.cpp
             LINK velmora_shell)
