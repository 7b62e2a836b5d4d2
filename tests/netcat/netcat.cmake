# The cataloguing service client, the catalogue sources and browser, against local stand-ins.
add_library(netcat_standin STATIC StandInServer.cpp StandInServer.h)
target_link_libraries(netcat_standin PUBLIC Qt6::Network)
target_include_directories(netcat_standin PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(netcat_standin PROPERTIES AUTOMOC OFF)
velmora_test(httpclient SOURCES tst_httpclient.cpp LINK velmora_netcat)
velmora_test(orringate GUI SOURCES tst_orringate.cpp LINK velmora_netcat netcat_standin)
velmora_test(catalogspider GUI SOURCES tst_catalogspider.cpp AlephPages.cpp AlephPages.h
             LINK velmora_netcat netcat_standin)
velmora_test(localcatalog DATABASE GUI SOURCES tst_localcatalog.cpp LINK velmora_netcat)
# velmora-admin lookup, in process against the stand-ins.
velmora_test(lookup_command SOURCES tst_lookup_command.cpp AlephPages.cpp AlephPages.h
             LINK velmora_admin velmora_netcat netcat_standin)
velmora_test(booklookup DATABASE GUI SOURCES tst_booklookup.cpp LINK velmora_netcat)
# Z39.50 and SRU targets against yaz-ztest and the tests' own server (both started by the tests).
pkg_check_modules(YAZ_SERVER REQUIRED IMPORTED_TARGET yaz-server)
add_executable(z3950_standin z3950_standin.cpp)
target_link_libraries(z3950_standin PRIVATE PkgConfig::YAZ_SERVER)
add_library(z3950_servers STATIC Z3950Servers.cpp Z3950Servers.h Z3950Records.cpp Z3950Records.h)
target_link_libraries(z3950_servers PUBLIC velmora_netcat Qt6::Network Qt6::Test)
target_include_directories(z3950_servers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(z3950_servers PROPERTIES AUTOMOC OFF)
velmora_test(z3950 SOURCES tst_z3950.cpp LINK velmora_admin z3950_servers)
add_dependencies(test_netcat_z3950 z3950_standin)
velmora_test(z3950_windows GUI SOURCES tst_z3950_windows.cpp LINK z3950_servers)
add_dependencies(test_netcat_z3950_windows z3950_standin)
