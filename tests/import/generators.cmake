# The batch generators: their rules on both engines, batches and stop, the dialog, the
# list entries, and the maintenance commands of velmora-admin.
velmora_test(batchgenerators DATABASE GUI SOURCES tst_batchgenerators.cpp LINK velmora_import)
velmora_test(maintenance_commands DATABASE SOURCES tst_maintenance_commands.cpp LINK velmora_admin)
