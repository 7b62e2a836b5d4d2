#pragma once

#include "foundation/SchemaUpgrade.h"

#include <QString>
#include <functional>

class Database;

struct TSchemaUpgradeResult
{
    int fromVersion = 0;
    bool needed = false; // the database was not current (a dry run leaves it so)
    QString backupFile; // the copy of the file database taken first; empty on the server
};

// Upgrades the database to the program's version: a file database is first copied beside
// itself (<name>-v<version>-YYYYMMDD-HHMMSS.DB, the backup's consistent copy), then every
// step runs in one transaction; the server relies on its transaction alone. Nothing is
// copied for a dry run or when there is nothing to do. Throws AppError as
// UpgradeDatabaseSchema does, the database untouched.
// `backedUp` hears the copy's path as soon as it is written.
TSchemaUpgradeResult UpgradeWithBackup(Database& database,
                                       const std::function<void(const SchemaUpgradeStep&)>& announce,
                                       bool dryRun = false, const std::function<void(const QString&)>& backedUp = {});

// After the login on a database older than the program: a user with the system right is
// asked and the database upgraded on a connection of its own; anyone else is told to ask
// the administrator. True when the program may go on (the database is now current).
bool OfferSchemaUpgrade(const QString& connectionString, int databaseVersion, bool hasSystemRight);
