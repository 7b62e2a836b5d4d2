# Two workstations on one library: deletes and the title editor's save against another
# desk's loans, on both engines.
velmora_test(workstations DATABASE GUI TIMEOUT 300 SOURCES tst_workstations.cpp
             LINK velmora_circulation velmora_readers velmora_shell)
