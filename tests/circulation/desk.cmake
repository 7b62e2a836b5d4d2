# The circulation desk: its service on both engines (racing desks and killed processes
# included), the command line and the window.
velmora_test(circulationservice DATABASE TIMEOUT 600 SOURCES tst_circulationservice.cpp LINK velmora_circulation)
velmora_test(scanqueue GUI SOURCES tst_scanqueue.cpp LINK velmora_circulation)

# The commands run the real velmora-admin.
velmora_test(circulation_command DATABASE SOURCES tst_circulation_command.cpp)
add_dependencies(test_circulation_circulation_command velmora-admin)
target_compile_definitions(test_circulation_circulation_command PRIVATE VELMORA_ADMIN="$<TARGET_FILE:velmora-admin>")

velmora_test(loanandreturnform DATABASE GUI SOURCES tst_loanandreturnform.cpp LINK velmora_circulation)
