/*
 * Implements upgrade-db. It parses the connection string and the dry-run flag, then runs
 * UpgradeWithBackup, printing each step as it is announced and the backup file when one is made. A
 * final line says whether the database was already current, was left untouched by a dry run, or
 * was upgraded from which version to CurrentSchemaVersion. Misuse exits with 2 and an AppError
 * exits with 1.
 */
#include "admin/Commands.h"

#include "foundation/Configs.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/SchemaUpgrade.h"
#include "shell/SchemaUpgradeService.h"

#include <QDir>

const char* const UpgradeUsage =
    "用法: velmora-admin upgrade-db --connection \"<连接字符串>\" [--dry-run]\n"
    "把数据库升级到本程序的版本，逐行输出执行（--dry-run：将要执行）的步骤；数据库已是最新时不作改动。\n"
    "文件数据库先在其旁边备份一份副本；所有步骤在一个事务中完成，任何一步不能执行时数据库保持原样。\n";

namespace {

const char* const Usage = UpgradeUsage;

struct UpgradeOptions
{
    QString connection;
    bool dryRun = false;
};

// False with the problem on misuse, which exits with status 2.
bool parseOptions(const QStringList& args, UpgradeOptions& options, QString& problem)
{
    // --dry-run may appear anywhere, and a repeated --connection overwrites the earlier value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dry-run")) {
            options.dryRun = true;
        } else if (args[i] == QLatin1String("--connection") && i + 1 < args.size()) {
            options.connection = args[++i];
        } else {
            // --connection given as the last argument lacks its value; any other unknown argument
            // also ends parsing at once.
            problem = args[i] == QLatin1String("--connection") ? QStringLiteral("选项 --connection 缺少参数值。")
                                                               : QStringLiteral("无法识别的参数：%1").arg(args[i]);
            return false;
        }
    }
    if (options.connection.trimmed().isEmpty()) {
        problem = QStringLiteral("请用 --connection 给出数据库的连接字符串。");
        return false;
    }
    return true;
}

} // namespace

int runUpgradeDb(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // --help anywhere among the arguments prints the usage and exits 0, before any other argument
    // is checked.
    if (args.contains(QLatin1String("--help"))) {
        out << Usage;
        return 0;
    }
    UpgradeOptions options;
    if (QString problem; !parseOptions(args, options, problem)) {
        err << "velmora-admin upgrade-db: " << problem << '\n' << Usage;
        return 2;
    }
    try {
        auto database = Database::open(options.connection);
        const QString prefix = options.dryRun ? QStringLiteral("将执行") : QStringLiteral("执行");
        const auto announce = [&](const SchemaUpgradeStep& step) {
            out << prefix << QStringLiteral("第 %1 步：%2\n").arg(step.version).arg(step.description);
            // Flushing after each line shows progress at once, so the last step printed stays
            // visible if a later one throws.
            out.flush();
        };
        const auto backedUp = [&](const QString& file) {
            out << "已备份数据库：" << QDir::toNativeSeparators(file) << '\n';
            out.flush();
        };
        const TSchemaUpgradeResult result = UpgradeWithBackup(*database, announce, options.dryRun, backedUp);
        const int current = CurrentSchemaVersion();
        // A dry run reports the version it found, because nothing was changed.
        if (!result.needed)
            out << QStringLiteral("数据库已是最新版本（%1）。\n").arg(current);
        else if (options.dryRun)
            out << QStringLiteral("试运行：数据库（版本 %1）未作任何改动。\n").arg(result.fromVersion);
        else
            out << QStringLiteral("数据库已从版本 %1 升级到版本 %2。\n").arg(result.fromVersion).arg(current);
        return 0;
    } catch (const AppError& error) {
        err << "velmora-admin upgrade-db: " << error.message() << '\n';
        return 1;
    }
}
