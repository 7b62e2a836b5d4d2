# Card and ID card readers: the device layer against stand-in maker libraries built here (with
# the makers' function signatures), our serial library against a pseudo-terminal, PC/SC against
# a real pcscd with the virtual reader; the reader editor's card fills.
set(standin_dir ${CMAKE_BINARY_DIR}/standin-devices)
foreach(standin termb:StandInTermb DDSReader:StandInDDS)
  string(REPLACE ":" ";" parts ${standin})
  list(GET parts 0 output)
  list(GET parts 1 source)
  add_library(standin_${output} SHARED ${CMAKE_CURRENT_LIST_DIR}/cards/${source}.cpp)
  set_target_properties(standin_${output} PROPERTIES OUTPUT_NAME ${output} AUTOMOC OFF
                        LIBRARY_OUTPUT_DIRECTORY ${standin_dir} CXX_VISIBILITY_PRESET hidden)
endforeach()

velmora_test(carddevices TIMEOUT 120
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/cards/tst_carddevices.cpp ${CMAKE_CURRENT_LIST_DIR}/cards/StandIns.h
                     ${CMAKE_SOURCE_DIR}/tests/rfid/SimulatedDevice.cpp
             LINK velmora_cards velmora_admin util)
target_include_directories(test_readers_carddevices PRIVATE ${CMAKE_SOURCE_DIR}/tests/rfid)
target_compile_definitions(test_readers_carddevices PRIVATE STANDIN_DIR="${standin_dir}")
add_dependencies(test_readers_carddevices standin_termb standin_DDSReader)
# The maker libraries by their bare names, through the dynamic linker's search path.
set_property(TEST readers.carddevices APPEND PROPERTY ENVIRONMENT "LD_LIBRARY_PATH=${standin_dir}")

velmora_test(readercards DATABASE GUI TIMEOUT 120
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/cards/tst_readercards.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadersFixture.h
             LINK velmora_readers)
target_include_directories(test_readers_readercards PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cards ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_readers_readercards PRIVATE STANDIN_DIR="${standin_dir}")
add_dependencies(test_readers_readercards standin_termb standin_DDSReader)

# A real pcscd with the virtual reader driver; the card is the test's own, on that driver's protocol.
velmora_test(pcsc TIMEOUT 120 SOURCES ${CMAKE_CURRENT_LIST_DIR}/cards/tst_pcsc.cpp LINK velmora_cards)
# Only the headers: the library comes through velmora_cards, and its -pthread would void the precompiled header.
target_include_directories(test_readers_pcsc PRIVATE $<TARGET_PROPERTY:PkgConfig::PCSCLITE,INTERFACE_INCLUDE_DIRECTORIES>)

# pcscd has one socket per machine.
set_tests_properties(readers.pcsc PROPERTIES RESOURCE_LOCK pcscd)
