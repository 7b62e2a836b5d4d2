/*
 * Implements the find subcommand, which prints the ascending keys of books, copies or readers
 * whose text column contains a given string, or with --count only the number of matches.
 * parseRequest turns the arguments into a FindRequest checked against the schema, or writes a
 * usage message and yields exit status 2. find opens the database, refuses schema versions that
 * SchemaRefusal rejects for kiosk use, and builds the match through IndexedContainsCondition.
 * runFind turns any AppError into status 1.
 */
#include "admin/Commands.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"
#include "foundation/SchemaUpgrade.h"
#include "foundation/SubstringIndex.h"

#include <QSqlQuery>
#include <variant>

const char* const FindUsage =
    "用法: velmora-admin find books|copies|readers --connection \"<连接字符串>\" --contains <文字> [--field <列名>] "
    "[--count]\n"
    "  按列中任意部分查找（与各列表的快速查询相同：文字按字面匹配，英文字母不区分大小写），\n"
    "  每行输出一个匹配记录的序号（书刊序号、复本序号或读者序号），按序号排列；--count 只输出数量。\n"
    "  默认的列：books 为 BookName，copies 为 BookBarCode，readers 为 ReaderName；\n"
    "  有任意部分索引的列：books 的 BookName、Author、ISBNISSN、Publisher、BookInputCode，\n"
    "  copies 的 BookBarCode，readers 的 ReaderName、ReaderInputCode、ReaderCode、CardID；其他文字列逐行比较。\n";

namespace {

// kind is the command word, key is the column whose values are printed, and defaultField is
// searched when no --field is given.
struct FindTarget
{
    const char* kind;
    const char* table;
    const char* key;
    const char* defaultField;
};

const FindTarget FindTargets[] = {
    {"books", "Books_tab", "BookID", "BookName"},
    {"copies", "Copies_tab", "CopyID", "BookBarCode"},
    {"readers", "Readers_tab", "ReaderID", "ReaderName"},
};

struct FindRequest
{
    // Points into FindTargets; it stays null until a kind word is read.
    const FindTarget* target = nullptr;
    QString connection;
    QString text;
    QString field;
    bool countOnly = false;
};

int misuse(const QString& message, QTextStream& err)
{
    err << "velmora-admin find: " << message << '\n' << FindUsage;
    return 2;
}

// The arguments, or the exit status of a misuse (its message written).
std::variant<FindRequest, int> parseRequest(const QStringList& args, QTextStream& err)
{
    FindRequest request;
    bool textGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An option that is the last argument has no value, so it falls through to the
        // unrecognised branch; a trailing "--field" is reported as a misuse. A repeated option
        // keeps its last value.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--connection") && hasValue) {
            request.connection = args[++i];
        } else if (arg == QLatin1String("--contains") && hasValue) {
            request.text = args[++i];
            textGiven = true;
        } else if (arg == QLatin1String("--field") && hasValue) {
            request.field = args[++i];
        } else if (arg == QLatin1String("--count")) {
            request.countOnly = true;
        } else if (!request.target && !arg.startsWith(QLatin1String("--"))) {
            for (const FindTarget& target : FindTargets) {
                if (arg == QLatin1String(target.kind))
                    request.target = &target;
            }
            if (!request.target)
                return misuse(QStringLiteral("无法识别的查找对象：") + arg, err);
        } else {
            return misuse(QStringLiteral("无法识别的参数：") + arg, err);
        }
    }
    if (!request.target)
        return misuse(QStringLiteral("缺少查找对象 books、copies 或 readers。"), err);
    if (request.connection.trimmed().isEmpty())
        return misuse(QStringLiteral("缺少选项 --connection"), err);
    // An empty --contains value is refused.
    if (!textGiven || request.text.isEmpty())
        return misuse(QStringLiteral("缺少要查找的文字 --contains"), err);
    if (request.field.isEmpty())
        request.field = QString::fromLatin1(request.target->defaultField);
    const TableDef* table = Schema::instance().table(QString::fromLatin1(request.target->table));
    const ColumnDef* column = table ? table->column(request.field) : nullptr;
    // The field must exist in the schema table and be a Text column; otherwise the request is
    // refused before any connection is made.
    if (!column || column->type != ColumnType::Text)
        return misuse(QStringLiteral("“%1”不是 %2 的文字列。").arg(request.field, QLatin1String(request.target->kind)),
                      err);
    request.field = column->name; // as the schema spells it
    return request;
}

int find(const FindRequest& request, QTextStream& out)
{
    auto database = Database::open(request.connection);
    // A non-empty refusal text means the database's schema version must not be used here.
    if (const QString refusal = SchemaRefusal(DatabaseSchemaVersion(*database), SchemaUse::Kiosk); !refusal.isEmpty())
        throw AppError(refusal);
    const QString table = QString::fromLatin1(request.target->table);
    const QString key = QString::fromLatin1(request.target->key);
    const QString condition = IndexedContainsCondition(database->dialect(), table, request.field, request.text);
    // With --count, a single COUNT is printed and no keys are printed.
    if (request.countOnly) {
        out << database->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition)).toLongLong()
            << '\n';
        return 0;
    }
    QSqlQuery rows = database->exec(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(key, table, condition));
    while (rows.next())
        out << rows.value(0).toLongLong() << '\n';
    return 0;
}

} // namespace

int runFind(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const std::variant<FindRequest, int> parsed = parseRequest(args, err);
    // A status in the variant means parseRequest has already written its message.
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    try {
        return find(std::get<FindRequest>(parsed), out);
    } catch (const AppError& error) {
        err << "velmora-admin find: " << error.message() << '\n';
        return 1;
    }
}
