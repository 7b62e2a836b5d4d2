# The reader synchronisation, the batch editor and the card store: services and commands,
# then the windows, on both engines.
velmora_test(readersync DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readersync.cpp
             ${CMAKE_CURRENT_LIST_DIR}/ReadersFixture.h ${CMAKE_CURRENT_LIST_DIR}/ReaderSourceFixture.h
             LINK velmora_readers velmora_admin)
velmora_test(readertoolwindows DATABASE GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readertoolwindows.cpp
             ${CMAKE_CURRENT_LIST_DIR}/ReadersFixture.h ${CMAKE_CURRENT_LIST_DIR}/ReaderSourceFixture.h
             LINK velmora_readers)
