#include "admin/Commands.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "shell/GridExport.h"

#include <QHash>

#include <optional>

namespace {

const char* const Usage =
    "用法: velmora-admin export --connection \"<连接字符串>\" --sql \"<SELECT …>\" --format xls|xlsx|html|txt --output <文件>\n";

// Only a query is exported; a script could otherwise change the database through it.
bool isQuery(const QString& sql)
{
    const QString text = sql.trimmed();
    return text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

qsizetype endOfQuoted(const QString& sql, qsizetype open, bool backslashEscapes)
{
    const QChar quote = sql[open];
    for (qsizetype i = open + 1; i < sql.size(); ++i) {
        if (backslashEscapes && sql[i] == u'\\')
            ++i;
        else if (sql[i] == quote && (i + 1 >= sql.size() || sql[i + 1] != quote))
            return i + 1;
        else if (sql[i] == quote)
            ++i; // a doubled quote stands for itself
    }
    return sql.size();
}

qsizetype endOfBlockComment(const QString& sql, qsizetype open)
{
    int depth = 0; // the server engine nests block comments
    for (qsizetype i = open; i + 1 < sql.size(); ++i) {
        if (sql[i] == u'/' && sql[i + 1] == u'*') {
            ++depth;
            ++i;
        } else if (sql[i] == u'*' && sql[i + 1] == u'/') {
            ++i;
            if (--depth == 0)
                return i + 1;
        }
    }
    return sql.size();
}

// "$tag$ … $tag$" of the server engine; -1 when the '$' at `open` starts no such literal.
qsizetype endOfDollarQuoted(const QString& sql, qsizetype open)
{
    if (open > 0 && (sql[open - 1].isLetterOrNumber() || sql[open - 1] == u'_'))
        return -1; // part of a name
    qsizetype close = open + 1;
    while (close < sql.size() &&
           (sql[close].isLetter() || sql[close] == u'_' || (close > open + 1 && sql[close].isDigit())))
        ++close;
    if (close >= sql.size() || sql[close] != u'$')
        return -1;
    const QString tag = sql.mid(open, close - open + 1);
    const qsizetype end = sql.indexOf(tag, close + 1);
    return end < 0 ? sql.size() : end + tag.size();
}

// The one statement of `sql` without its closing ';' (and comments after it); nothing when a
// ';' outside literals, quoted names and comments is followed by more. The server runs every
// statement of a text it is sent, and "…; COMMIT; DELETE …" would leave the read-only
// transaction behind.
std::optional<QString> singleStatement(const QString& sql, bool backslashEscapes)
{
    qsizetype closing = -1;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && next == u'-') {
            const qsizetype lineEnd = sql.indexOf(u'\n', i);
            i = lineEnd < 0 ? sql.size() : lineEnd + 1;
        } else if (c == u'/' && next == u'*') {
            i = endOfBlockComment(sql, i);
        } else if (closing >= 0) {
            return std::nullopt;
        } else if (c == u';') {
            closing = i++;
        } else if (c == u'\'' || c == u'"') {
            const bool escapeString = c == u'\'' && backslashEscapes && i > 0 &&
                (sql[i - 1] == u'E' || sql[i - 1] == u'e');
            i = endOfQuoted(sql, i, escapeString);
        } else if (const qsizetype end = c == u'$' ? endOfDollarQuoted(sql, i) : -1; end > 0) {
            i = end;
        } else {
            ++i;
        }
    }
    return closing < 0 ? sql : sql.left(closing);
}

// Whatever the statement tries, it cannot write: it runs in a read-only transaction on the
// server (never committed) and with query_only set on the file database, where a transaction
// would take the write lock for the whole export.
class ReadOnlyScope
{
public:
    explicit ReadOnlyScope(Database& database)
        : m_database(database)
    {
        m_database.exec(m_database.isFileDatabase() ? QStringLiteral("PRAGMA query_only = ON")
                                                    : QStringLiteral("BEGIN READ ONLY"));
    }
    ~ReadOnlyScope()
    {
        try {
            m_database.exec(m_database.isFileDatabase() ? QStringLiteral("PRAGMA query_only = OFF")
                                                        : QStringLiteral("ROLLBACK"));
        } catch (const AppError&) {
            // The connection closes with the command.
        }
    }
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

private:
    Database& m_database;
};

} // namespace

int runExport(const QStringList& args, QTextStream& out, QTextStream& err)
{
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
        const std::optional<QString> statement = singleStatement(sql, !database->isFileDatabase());
        if (!statement) {
            err << "velmora-admin export: 只能导出一条 SELECT 查询。\n";
            return 2;
        }
        const ReadOnlyScope readOnly(*database);
        // No columns: every column of the result, captioned with its schema label.
        const qint64 rows = ExportQuery(*database, *statement, {}, format, options.value("--output"));
        out << QStringLiteral("已导出 %1 条记录：%2\n").arg(rows).arg(options.value("--output"));
        return 0;
    } catch (const DatabaseError& error) {
        const QString& text = error.message();
        const bool wrote = text.contains(QLatin1String("readonly"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("read-only"), Qt::CaseInsensitive);
        err << "velmora-admin export: " << (wrote ? QStringLiteral("导出只读取数据，查询不能修改数据库：") : QString())
            << text << '\n';
        return 1;
    } catch (const AppError& error) {
        err << "velmora-admin export: " << error.message() << '\n';
        return 1;
    }
}
