#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class Database;
struct TCurrentDBInfo;

// "-YYYYMMDD-HHMMSS" of a backup taken at `now` (the server's clock).
QString BackupStamp(const QDateTime& now);

// The backup file in `folder` for the database in use: the file database's name without
// its extension + stamp + ".DB"; the server database's name + stamp + ".backup".
QString BackupTargetFile(const QString& folder, const TCurrentDBInfo& database, const QString& stamp);

// A consistent copy of the open file database, taken while it stays connected. An existing
// target is never overwritten: that is reported as an error.
void BackupFileDatabase(Database& database, const QString& target);

// A custom-format dump of the server database of `connectionString`, made by pg_dump on
// this workstation into `target`. `program` is the pg_dump to run (found when empty). A
// dump that fails leaves no file behind; the error names the cause in Chinese, a client
// older than the server included.
void BackupServerDatabase(const QString& connectionString, const QString& target, QString program = {});

// pg_dump / pg_restore of this workstation: on PATH, else the newest under
// /usr/lib/postgresql/*/bin; empty when there is none.
QString FindPostgresTool(const QString& name);
// The Chinese message for pg_dump's error output.
QString PgDumpErrorMessage(const QString& errorOutput);

// Throws AppError unless `file` is a sound file database of this system (the SQLite
// header, an integrity check, the tables of the schema).
void CheckRestoreFile(const QString& file);

struct TRestoreHooks
{
    std::function<void()> closeConnection; // closes every connection of this program to it
    std::function<void()> openConnection; // reconnects the program to the live file
};

// Puts `chosen` in place of the live file database `liveFile`: the chosen file is checked,
// copied beside the live one and renamed into place; the replaced database stays as
// `<liveFile>.before-restore`. On any failure the live database is left as it was and the
// connection is opened again before the error reaches the caller.
void RestoreFileDatabase(const QString& liveFile, const QString& chosen, const TRestoreHooks& hooks);

inline const QString BeforeRestoreSuffix = QStringLiteral(".before-restore");
