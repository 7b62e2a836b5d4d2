# The catalogue maintenance tools of the title list: titles on loan, duplicates and merge,
# on both engines (a merge racing a desk's loan included).
velmora_test(bookmaintenance DATABASE GUI SOURCES tst_bookmaintenance.cpp LINK velmora_books velmora_circulation)
