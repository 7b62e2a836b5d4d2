#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Database;

// One upgrade of the library database's schema, from `version` - 1 to `version`. The
// steps run in order inside one transaction; a step that cannot apply throws AppError
// naming what to mend. The views are dropped before the first step and created again
// from the program's definitions after the last, so a step never has to mind them.
struct SchemaUpgradeStep
{
    int version;
    QString description; // printed as the step is applied
    void (*sqlite)(Database&);
    void (*postgres)(Database&);
};

// Every step, oldest first. Version 1 is the schema before the first step.
const QList<SchemaUpgradeStep>& SchemaUpgradeSteps();
// The version this program creates and works on: that of the last step.
int CurrentSchemaVersion();

// The table holding the one row with the version, and its statements.
inline const QString SchemaVersionTable = QStringLiteral("SchemaVersion_tab");
QString CreateSchemaVersionTableSql();
QString InsertSchemaVersionSql(int version);
// The covering index of the loan statistics (loan date, title, reader, copy).
QString LoanStatisticsIndexSql();

// The version of a library database: its SchemaVersion_tab row, or for a database made
// before the table existed, the last step whose indexes it already has. 0 when the
// database holds no library tables.
int DatabaseSchemaVersion(Database& database);

// True unless the database has the program's version recorded in SchemaVersion_tab.
bool SchemaUpgradeNeeded(Database& database);

// Throws AppError when a server database folds case by another character classification
// than "C": its text comparisons would differ from the file database's.
void RequireAsciiCaseFolding(Database& database);

// What a program may do with a database of another version than its own.
enum class SchemaUse {
    Desk, // velmora: works on its own version; an older one is upgraded after the login
    Kiosk, // quillon: only reads, and needs the program's version
};

// The refusal of a program of `use` on a database of `databaseVersion`, empty when it may
// connect: a newer database (an older program must not write into it), a database
// without library tables, and for the kiosk an older database.
QString SchemaRefusal(int databaseVersion, SchemaUse use);

// The message telling a user without the system right that the database needs upgrading.
QString SchemaOutdatedMessage(int databaseVersion);

// Brings the database from its version to the current one: every step in one transaction,
// the views created again and the version recorded; `announce` hears each step before it
// runs. With `dryRun` the whole transaction is rolled back: nothing changes, yet a step that
// could not apply is reported. Returns the version the database had. Throws AppError for
// a newer or uninitialised database, a refused character classification and a step that
// cannot apply (the database then stays exactly as it was).
int UpgradeDatabaseSchema(Database& database, const std::function<void(const SchemaUpgradeStep&)>& announce,
                          bool dryRun = false);
