velmora_test(pictures DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pictures.cpp LINK velmora_readers)
velmora_test(piccapture GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_piccapture.cpp LINK velmora_readers)
