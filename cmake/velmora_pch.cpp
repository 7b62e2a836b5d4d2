// Holds the shared precompiled header (see velmora_shared_pch in Velmora.cmake).
