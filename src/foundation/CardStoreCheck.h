#pragma once

class Database;

// Whether the card store (table CardStore) exists: one catalogue lookup, cheap enough to ask
// at every reader save, so that switching the store on any workstation holds everywhere at
// once.
bool CardStoreExists(Database& database);
