#include "admin/Commands.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "shell/GridExport.h"

#include <QHash>

namespace {

const char* const Usage =
    "用法: velmora-admin export --connection \"<连接字符串>\" --sql \"<SELECT …>\" --format xls|xlsx|html|txt --output <文件>\n";

// Only a query is exported; a script could otherwise change the database through it.
bool isQuery(const QString& sql)
{
    const QString text = sql.trimmed();
    return text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

} // namespace

int runExport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << Usage;
        return 0;
    }
    static const QStringList names = {"--connection", "--sql", "--format", "--output"};
    QHash<QString, QString> options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!names.contains(args[i]) || i + 1 >= args.size() || options.contains(args[i])) {
            err << "velmora-admin export: 无法识别的参数：" << args[i] << '\n' << Usage;
            return 2;
        }
        options.insert(args[i], args[i + 1]);
        ++i;
    }
    for (const QString& name : names) {
        if (options.value(name).trimmed().isEmpty()) {
            err << "velmora-admin export: 缺少选项 " << name << '\n' << Usage;
            return 2;
        }
    }
    ExportFormat format;
    if (!ExportFormatFromName(options.value("--format"), format)) {
        err << "velmora-admin export: 未知的导出格式：" << options.value("--format") << '\n' << Usage;
        return 2;
    }
    const QString sql = options.value("--sql");
    if (!isQuery(sql)) {
        err << "velmora-admin export: 只能导出 SELECT 查询。\n";
        return 2;
    }
    try {
        auto database = Database::open(options.value("--connection"));
        // No columns: every column of the result, captioned with its schema label.
        const qint64 rows = ExportQuery(*database, sql, {}, format, options.value("--output"));
        out << QStringLiteral("已导出 %1 条记录：%2\n").arg(rows).arg(options.value("--output"));
        return 0;
    } catch (const AppError& error) {
        err << "velmora-admin export: " << error.message() << '\n';
        return 1;
    }
}
