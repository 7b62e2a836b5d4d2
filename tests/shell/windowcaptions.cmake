# Every window of the desktop program on a screen of 1366 x 768 shows its captions whole.
velmora_test(windowcaptions DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowcaptions.cpp
             LINK velmora_shell velmora_books velmora_readers velmora_circulation velmora_catalogue)
