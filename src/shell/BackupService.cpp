/*
 * Does the backup and restore work without any widgets. A file database is copied with SQLite's
 * VACUUM INTO, and a server database is dumped by an external pg_dump. Both refuse to overwrite an
 * existing backup. A restore first checks that the chosen file is a sound SQLite file holding
 * every schema table. It then stages a copy beside the live file, closes the connection through
 * the hook and swaps the files by renaming. On failure it puts the old file back and reopens.
 */
#include "shell/BackupService.h"

#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVersionNumber>

namespace {

QString withSeparator(const QString& folder)
{
    const QString clean = QDir::fromNativeSeparators(folder.trimmed());
    // For example "/srv/bak" and "/srv/bak/" both become "/srv/bak/".
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

void refuseExisting(const QString& target)
{
    // Backup names are stamped to the second, so two backups of one database in the same second
    // meet this refusal.
    if (QFileInfo::exists(target))
        throw AppError(
            QStringLiteral("备份文件“%1”已存在，未覆盖。请稍后再备份。").arg(QDir::toNativeSeparators(target)));
}

// Opens `file` read-only under a connection name of its own and runs `check` on it.
void inspectSqliteFile(const QString& file, const std::function<void(QSqlDatabase&)>& check)
{
    const QString name = QStringLiteral("restore-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        try {
            if (!db.open())
                throw AppError(db.lastError().text());
            check(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void removeSidecars(const QString& file)
{
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

} // namespace

QString BackupStamp(const QDateTime& now)
{
    // Yields a leading dash, then the date, another dash and the time to the second.
    return now.toString(QStringLiteral("-yyyyMMdd-HHmmss"));
}

QString BackupTargetFile(const QString& folder, const TCurrentDBInfo& database, const QString& stamp)
{
    // For example, a database named lib.v2.sqlite gives "lib.v2" plus the stamp plus ".DB",
    // because completeBaseName strips only the last suffix.
    if (database.CurrentDBIsFile)
        return withSeparator(folder) + QFileInfo(database.CurrentDBName).completeBaseName() + stamp +
            QStringLiteral(".DB");
    return withSeparator(folder) + database.CurrentDBName + stamp + QStringLiteral(".backup");
}

void BackupFileDatabase(Database& database, const QString& target)
{
    refuseExisting(target);
    // The target is quoted as an SQL literal for VACUUM INTO, which writes a compacted copy of the
    // whole database.
    database.exec(QStringLiteral("VACUUM INTO ") + Dialect::quote(target));
}

QString FindPostgresTool(const QString& name)
{
    // The path wins. Otherwise the highest-numbered version folder holding an executable tool is
    // chosen: with folders 13 and 16, the tool under 16.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = root.filePath(version + QStringLiteral("/bin/") + name);
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFileInfo(candidate).isExecutable() && (best.isEmpty() || number > bestVersion)) {
            best = candidate;
            bestVersion = number;
        }
    }
    return best;
}

QString PgDumpErrorMessage(const QString& errorOutput)
{
    static const QRegularExpression mismatch(
        QStringLiteral("server version:\\s*([0-9][0-9.a-zA-Z]*);\\s*pg_dump version:\\s*([0-9][0-9.a-zA-Z]*)"));
    const QRegularExpressionMatch match = mismatch.match(errorOutput);
    // The captures are swapped for the message: %1 receives the pg_dump version and %2 the
    // server's. For example, "server version: 16.2; pg_dump version: 14.11" gives 14.11 and 16.2.
    if (match.hasMatch())
        return QStringLiteral("备份失败：本机的 pg_dump 版本（%1）低于数据库服务器的版本（%2）。"
                              "请在本机安装与服务器相同或更高版本的 PostgreSQL 客户端程序后再备份。")
            .arg(match.captured(2), match.captured(1));
    return QStringLiteral("备份失败：\n%1").arg(errorOutput.trimmed());
}

void BackupServerDatabase(const QString& connectionString, const QString& target, QString program)
{
    refuseExisting(target);
    // An empty program means it is looked up; a caller can pass a path to skip the search.
    if (program.isEmpty())
        program = FindPostgresTool(QStringLiteral("pg_dump"));
    if (program.isEmpty())
        throw AppError(QStringLiteral("备份失败：本机没有找到 pg_dump 程序，请先安装 PostgreSQL 客户端程序。"));

    const ConnectionString settings = ConnectionString::parse(connectionString);
    // Written beside the target first, so that a failed dump never leaves a file with the
    // backup's name behind.
    const QString partial = target + QStringLiteral(".part");
    // A .part left by an earlier run is deleted so that pg_dump starts from nothing.
    QFile::remove(partial);
    QStringList arguments {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                           QStringLiteral("--file=") + partial};
    // Host, port and user are passed only when the connection string has them; the database name
    // is always passed, even when empty.
    if (const QString host = settings.value(QStringLiteral("Data Source")); !host.isEmpty())
        arguments << QStringLiteral("--host=") + host;
    if (const QString port = settings.value(QStringLiteral("Port")); !port.isEmpty())
        arguments << QStringLiteral("--port=") + port;
    if (const QString user = settings.value(QStringLiteral("User ID")); !user.isEmpty())
        arguments << QStringLiteral("--username=") + user;
    arguments << QStringLiteral("--dbname=") + settings.value(QStringLiteral("Initial Catalog"));

    QProcess dump;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in PGPASSWORD and not on the command line; --no-password keeps pg_dump
    // from prompting when it is missing or wrong.
    if (const QString password = settings.value(QStringLiteral("Password")); !password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    dump.setProcessEnvironment(environment);
    // Separate channels keep stderr apart, so it can be read for the error message below.
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    dump.start(program, arguments);
    // pg_dump gets up to 30 seconds to start and 600 seconds to finish.
    const bool started = dump.waitForStarted(30000);
    const bool finished = started && dump.waitForFinished(600000);
    if (!finished) {
        // An unfinished dump is killed and given 5 seconds to exit before its partial file is
        // deleted.
        dump.kill();
        dump.waitForFinished(5000);
        QFile::remove(partial);
        throw AppError(started ? QStringLiteral("备份失败：pg_dump 在 600 秒内没有完成。")
                               : QStringLiteral("备份失败：无法启动 %1（%2）。").arg(program, dump.errorString()));
    }
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        QFile::remove(partial);
        throw AppError(PgDumpErrorMessage(QString::fromLocal8Bit(dump.readAllStandardError())));
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        // If the target appeared while the dump ran, the "already exists" message is raised
        // instead of the write error.
        refuseExisting(target);
        throw AppError(QStringLiteral("备份失败：无法写入“%1”。").arg(QDir::toNativeSeparators(target)));
    }
}

void CheckRestoreFile(const QString& file)
{
    // Read only through SQLite when it is the database in use (or its log): opening it here
    // would give up this program's locks on it.
    RefuseOpenDatabaseFile(file, QStringLiteral("用来恢复"));
    const QString notOurs =
        QStringLiteral("所选文件“%1”不是本系统的数据库文件，未恢复。").arg(QDir::toNativeSeparators(file));
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("无法读取所选文件“%1”：%2").arg(QDir::toNativeSeparators(file), input.errorString()));
    // The check reads the first 16 bytes of the standard SQLite header, so any file shorter than
    // that also fails it.
    if (input.read(16) != QByteArray("SQLite format 3\0", 16))
        throw AppError(notOurs);
    input.close();

    inspectSqliteFile(file, [&](QSqlDatabase& db) {
        QSqlQuery check(db);
        // A failed query, an empty result and any first row other than "ok" all count as damage.
        if (!check.exec(QStringLiteral("PRAGMA integrity_check")) || !check.next() ||
            check.value(0).toString() != QLatin1String("ok"))
            throw AppError(
                QStringLiteral("所选文件“%1”已损坏（完整性检查未通过），未恢复。").arg(QDir::toNativeSeparators(file)));
        QStringList present;
        // Table names are compared without regard to case. Extra tables are allowed, but every
        // schema table must be present.
        for (const QString& table : db.tables())
            present.append(table.toLower());
        for (const TableDef& table : Schema::instance().tables())
            if (!present.contains(table.name.toLower()))
                throw AppError(notOurs + QStringLiteral("\n缺少数据表 %1。").arg(table.name));
    });
}

void RestoreFileDatabase(const QString& liveFile, const QString& chosen, const TRestoreHooks& hooks)
{
    // Compared by device and inode too: another name (a hard link) of the live file, or its
    // -wal or -shm, must not be opened here either.
    if (QFileInfo(chosen).canonicalFilePath() == QFileInfo(liveFile).canonicalFilePath() || IsOpenDatabaseFile(chosen))
        throw AppError(QStringLiteral("所选文件就是当前使用的数据库，无需恢复。"));
    // Every check runs before any file is staged or the connection is closed.
    CheckRestoreFile(chosen);

    // The copy goes beside the live file first, so that the swap below is two renames on
    // one file system and a failed copy touches nothing.
    const QString staged = liveFile + QStringLiteral(".restore");
    QFile::remove(staged);
    if (!QFile::copy(chosen, staged)) {
        QFile::remove(staged);
        throw AppError(QStringLiteral("无法复制所选文件到数据库所在的文件夹，未恢复。"));
    }
    // Any -wal or -shm file left under the staged name is deleted.
    removeSidecars(staged);

    // The current database is kept under this suffix. A copy kept by an earlier restore is
    // replaced, and after success the new copy stays on disk.
    const QString kept = liveFile + BeforeRestoreSuffix;
    // The connection is closed before any rename of the live file; every failure below ends in the
    // outer catch, which opens it again.
    hooks.closeConnection();
    try {
        // A write-ahead log still present means another program holds the database open;
        // a new file under that log would be mixed with the old one's pages.
        if (QFileInfo::exists(liveFile + QStringLiteral("-wal")))
            throw AppError(QStringLiteral("数据库正被其他程序使用（如自助查询机），请先关闭它们再恢复。"));
        QFile::remove(kept);
        if (!QFile::rename(liveFile, kept))
            throw AppError(QStringLiteral("无法保留当前数据库为“%1”，未恢复。").arg(QDir::toNativeSeparators(kept)));
        if (!QFile::rename(staged, liveFile)) {
            // The kept file goes back under the live name before the error is raised.
            QFile::rename(kept, liveFile);
            throw AppError(
                QStringLiteral("无法将恢复的数据库放到“%1”，未恢复。").arg(QDir::toNativeSeparators(liveFile)));
        }
        try {
            hooks.openConnection();
        } catch (...) {
            // A restored file that cannot be opened is deleted along with its sidecars, and the
            // kept file takes its place again. The outer catch then reopens the connection on it.
            QFile::remove(liveFile);
            removeSidecars(liveFile);
            QFile::rename(kept, liveFile);
            throw;
        }
    } catch (...) {
        // The staged copy is deleted here on every failure; after a successful swap it no longer
        // exists under that name.
        QFile::remove(staged);
        hooks.openConnection();
        throw;
    }
}
