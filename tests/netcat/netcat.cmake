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
