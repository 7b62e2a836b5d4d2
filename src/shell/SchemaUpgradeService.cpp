/*
 * Upgrades an outdated database schema and, for a file database, copies the file beside itself
 * first. OfferSchemaUpgrade is the interactive path after login: it checks the right, asks the
 * user, opens its own connection and calls UpgradeWithBackup. UpgradeWithBackup refuses versions
 * the desk may not use, returns early when nothing is needed, and takes the copy before
 * UpgradeDatabaseSchema runs. backupBesideFile derives the copy's name and folder from the
 * connection string's Data Source.
 */
#include "shell/SchemaUpgradeService.h"

#include "foundation/ConnectionString.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "shell/BackupService.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString backupBesideFile(Database& database, int version)
{
    // The copy goes into the folder of the file named by the connection string's Data Source key,
    // and is named after that file's base name.
    const QFileInfo file(ConnectionString::parse(database.connectionString()).value(QStringLiteral("Data Source")));
    const QString name = QStringLiteral("%1-v%2%3")
                             .arg(file.completeBaseName())
                             .arg(version)
                             .arg(BackupStamp(QDateTime::currentDateTime()));
    // A second attempt within the same second (after a failed or killed one) keeps both copies.
    QString target = file.absoluteDir().filePath(name + QStringLiteral(".DB"));
    // When the name is already taken, -2, -3 and so on are appended, trying suffixes up to 99.
    for (int attempt = 2; QFileInfo::exists(target) && attempt < 100; ++attempt)
        target = file.absoluteDir().filePath(QStringLiteral("%1-%2.DB").arg(name).arg(attempt));
    BackupFileDatabase(database, target);
    return target;
}

} // namespace

TSchemaUpgradeResult UpgradeWithBackup(Database& database,
                                       const std::function<void(const SchemaUpgradeStep&)>& announce, bool dryRun,
                                       const std::function<void(const QString&)>& backedUp)
{
    RequireAsciiCaseFolding(database);
    TSchemaUpgradeResult result;
    result.fromVersion = DatabaseSchemaVersion(database);
    // A version the desk must not use is refused before anything else, so neither a copy nor an
    // upgrade happens for it.
    if (const QString refusal = SchemaRefusal(result.fromVersion, SchemaUse::Desk); !refusal.isEmpty())
        throw AppError(refusal);
    result.needed = SchemaUpgradeNeeded(database);
    // An already current database returns with needed false and an empty backupFile.
    if (!result.needed)
        return result;
    // Only a file database is copied, and never for a dry run; a server database relies on the
    // upgrade's transaction.
    if (database.isFileDatabase() && !dryRun) {
        result.backupFile = backupBesideFile(database, result.fromVersion);
        // The callback runs before the upgrade starts, so the caller learns the copy's path even
        // if the upgrade then throws.
        if (backedUp)
            backedUp(result.backupFile);
    }
    result.fromVersion = UpgradeDatabaseSchema(database, announce, dryRun);
    return result;
}

bool OfferSchemaUpgrade(const QString& connectionString, int databaseVersion, bool hasSystemRight)
{
    if (!hasSystemRight) {
        ShowWarning(SchemaOutdatedMessage(databaseVersion));
        return false;
    }
    // The sentence about the backup copy is put into the question only for an SQLite provider,
    // matched case-insensitively.
    const QString before =
        ConnectionString::parse(connectionString).provider().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("升级前先在数据库文件旁备份一份副本；")
        : QString();
    if (!Confirm(QStringLiteral(
                     "数据库的版本（%1）低于本程序所需的版本（%2），需要升级后才能使用。\n"
                     "%3升级在一个事务中完成，出错时数据库保持原样。\n请确认其他工作站暂不使用数据库。现在升级吗？")
                     .arg(databaseVersion)
                     .arg(CurrentSchemaVersion())
                     .arg(before),
                 DefaultAnswer::Cancel)) {
        ShowWarning(QStringLiteral("数据库未升级，程序将退出。"));
        return false;
    }
    try {
        // The upgrade runs on a connection opened just for it, with no step announcements; only
        // AppError is caught and shown below.
        auto database = Database::open(connectionString);
        const TSchemaUpgradeResult result = UpgradeWithBackup(*database, {});
        QString done =
            QStringLiteral("数据库已从版本 %1 升级到版本 %2。").arg(result.fromVersion).arg(CurrentSchemaVersion());
        // A server upgrade has no copy, so the backup line is added only when a file was written.
        if (!result.backupFile.isEmpty())
            done += QStringLiteral("\n升级前的数据库已备份为：%1").arg(QDir::toNativeSeparators(result.backupFile));
        ShowInfo(done);
        return true;
    } catch (const AppError& error) {
        ShowError(error.message());
        return false;
    }
}
