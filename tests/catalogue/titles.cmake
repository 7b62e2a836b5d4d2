velmora_test(barcode SOURCES tst_barcode.cpp LINK velmora_catalogue)
velmora_test(titles DATABASE GUI SOURCES tst_titles.cpp LINK velmora_catalogue)
velmora_test(barcode_command DATABASE SOURCES tst_barcode_command.cpp LINK velmora_admin)
velmora_test(bookwindows DATABASE GUI SOURCES tst_bookwindows.cpp LINK velmora_books)
