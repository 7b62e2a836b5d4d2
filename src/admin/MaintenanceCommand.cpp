/*
 * Runs the duplicates, merge and generate commands, which share the same steps. Each prints its
 * usage for --help, splits options with parseOptions, checks the required ones with
 * requireOptions, and opens the database inside a try, where an AppError gives exit 1. Argument
 * errors give exit 2. merge and generate first sign the --user code in as CurrentUser; duplicates
 * resets CurrentUser to a blank user.
 */
#include "admin/Commands.h"

#include "catalogue/DuplicateChecker.h"
#include "catalogue/books/BookMaintenance.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"
#include "import/BatchGenerator.h"

#include <QHash>
#include <QSqlQuery>

const char* const DuplicatesUsage =
    "用法: velmora-admin duplicates --connection \"<连接字符串>\" --fields <列名>[,<列名>…]\n"
    "  按所给书刊列（如 BookName,Author；去掉首尾空格、不区分大小写，空值与空白相同）查找重复的书刊信息，\n"
    "  每行输出一组重复书刊的序号（以逗号分隔）。\n";
const char* const MergeUsage =
    "用法: velmora-admin merge --connection \"<连接字符串>\" --into <书刊序号> --from <书刊序号>[,<书刊序号>…] --user <登录代号>\n"
    "  将 --from 的书刊信息（连同复本和借阅记录）合并至 --into，重新统计总册数和借出册数，删除被合并的书刊。\n";
const char* const GenerateUsage =
    "用法: velmora-admin generate --connection \"<连接字符串>\" "
    "book-input-codes|reader-input-codes|publisher-input-codes|class-names|publish-places|copies|call-numbers "
    "[--only-empty] --user <登录代号>\n"
    "  批量生成，输出“<名称>：<数量> 条记录进行了此操作。”；--only-empty 只对空值记录生成。\n";

namespace {

bool wantsHelp(const QStringList& args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

// Options "--name value" (and the flags given) into `options`, the rest into `rest`.
// False, with the message written, on an unknown or repeated option.
bool parseOptions(const QString& verb, const QStringList& args, const QStringList& names, const QStringList& flags,
                  QHash<QString, QString>& options, QStringList& rest, QTextStream& err, const char* usage)
{
    // A repeated flag or option, or an option without a following value, is not consumed and,
    // since it starts with "--", is rejected; the argument after a named option is always taken as
    // its value, even if it starts with "--".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (flags.contains(arg) && !options.contains(arg)) {
            options.insert(arg, QString());
            continue;
        }
        if (names.contains(arg) && i + 1 < args.size() && !options.contains(arg)) {
            options.insert(arg, args[++i]);
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            rest.append(arg);
            continue;
        }
        err << "velmora-admin " << verb << ": 无法识别的参数：" << arg << '\n' << usage;
        return false;
    }
    return true;
}

bool requireOptions(const QString& verb, const QHash<QString, QString>& options, const QStringList& required,
                    QTextStream& err, const char* usage)
{
    // An option whose value is empty or only spaces counts as missing.
    for (const QString& name : required) {
        if (options.value(name).trimmed().isEmpty()) {
            err << "velmora-admin " << verb << ": 缺少选项 " << name << '\n' << usage;
            return false;
        }
    }
    return true;
}

// Signs `code` in as the current user (its book room binds the work); false when unknown.
bool signIn(Database& database, const QString& code, QTextStream& err)
{
    // The user code goes into the SQL text through Dialect::quote, and only the first matching row
    // is used.
    QSqlQuery user = database.exec(
        QStringLiteral("SELECT UserID, UserCode, UserName, Title, Dept FROM Users_tab WHERE UserCode = ") +
        Dialect::quote(code));
    if (!user.next()) {
        err << QStringLiteral("用户“%1”不存在。\n").arg(code);
        return false;
    }
    // CurrentUser is reset first so nothing from an earlier user remains; the Title column is
    // stored, trimmed, as the user's BookRoom.
    CurrentUser = TUserInfo();
    CurrentUser.UserID = user.value(0).toInt();
    CurrentUser.UserCode = user.value(1).toString();
    CurrentUser.UserName = user.value(2).toString();
    CurrentUser.BookRoom = user.value(3).toString().trimmed();
    CurrentUser.Dept = user.value(4).toString();
    return true;
}

std::optional<QList<qint64>> parseKeys(const QString& text)
{
    QList<qint64> keys;
    // Empty parts are not skipped, so "1,,2" or a trailing comma fails; "12, 15" gives [12, 15].
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 key = part.trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        keys.append(key);
    }
    return keys;
}

} // namespace

int runDuplicates(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (wantsHelp(args)) {
        out << DuplicatesUsage;
        return 0;
    }
    const QString verb = QStringLiteral("duplicates");
    QHash<QString, QString> options;
    QStringList rest;
    if (!parseOptions(verb, args, {"--connection", "--fields"}, {}, options, rest, err, DuplicatesUsage) ||
        !requireOptions(verb, options, {"--connection", "--fields"}, err, DuplicatesUsage))
        return 2;
    if (!rest.isEmpty()) {
        err << "velmora-admin duplicates: 无法识别的参数：" << rest.first() << '\n' << DuplicatesUsage;
        return 2;
    }
    const QList<TDuplicateField> offered = BookDuplicateFields();
    QList<TDuplicateField> chosen;
    for (const QString& name : options.value("--fields").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Names are resolved one at a time so that the first one that cannot be used is reported
        // by name.
        const QList<TDuplicateField> one = SelectDuplicateFields(offered, {name.trimmed()});
        if (one.isEmpty()) {
            err << QStringLiteral("velmora-admin duplicates: 无法按“%1”查找重复书刊。\n").arg(name.trimmed())
                << DuplicatesUsage;
            return 2;
        }
        chosen.append(one);
    }
    try {
        auto database = Database::open(options.value("--connection"));
        CurrentUser = TUserInfo();
        // Each group is one line of book keys, such as "3,17,42".
        for (const TDuplicateGroup& group : TDuplicateTitleSearch(chosen).Run(*database)) {
            QStringList keys;
            for (qint64 key : group)
                keys.append(QString::number(key));
            out << keys.join(QLatin1Char(',')) << '\n';
        }
        return 0;
    } catch (const AppError& error) {
        err << "velmora-admin duplicates: " << error.message() << '\n';
        return 1;
    }
}

int runMerge(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (wantsHelp(args)) {
        out << MergeUsage;
        return 0;
    }
    const QString verb = QStringLiteral("merge");
    QHash<QString, QString> options;
    QStringList rest;
    if (!parseOptions(verb, args, {"--connection", "--into", "--from", "--user"}, {}, options, rest, err, MergeUsage) ||
        !requireOptions(verb, options, {"--connection", "--into", "--from", "--user"}, err, MergeUsage))
        return 2;
    const std::optional<QList<qint64>> into = parseKeys(options.value("--into"));
    const std::optional<QList<qint64>> from = parseKeys(options.value("--from"));
    // --into must hold exactly one key, --from one or more, and no loose arguments are allowed;
    // all of these failures share the one message.
    if (!rest.isEmpty() || !into || into->size() != 1 || !from) {
        err << "velmora-admin merge: 书刊序号应为整数。\n" << MergeUsage;
        return 2;
    }
    try {
        auto database = Database::open(options.value("--connection"));
        if (!signIn(*database, options.value("--user").trimmed(), err))
            return 1;
        // The printed totals come from the merge result; the count merged is the number of keys
        // given in --from.
        const TMergeResult result = MergeBooks(*database, into->first(), *from);
        out << QStringLiteral("已将 %1 条书刊信息合并至 %2：总册数 %3，借出册数 %4\n")
                   .arg(from->size())
                   .arg(into->first())
                   .arg(result.TotalCount)
                   .arg(result.LoanCount);
        return 0;
    } catch (const AppError& error) {
        err << "velmora-admin merge: " << error.message() << '\n';
        return 1;
    }
}

int runGenerate(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (wantsHelp(args)) {
        out << GenerateUsage;
        return 0;
    }
    const QString verb = QStringLiteral("generate");
    QHash<QString, QString> options;
    QStringList rest;
    if (!parseOptions(verb, args, {"--connection", "--user"}, {"--only-empty"}, options, rest, err, GenerateUsage) ||
        !requireOptions(verb, options, {"--connection", "--user"}, err, GenerateUsage))
        return 2;
    // Exactly one loose argument is needed, and it must be one of the generator names.
    if (rest.size() != 1 || !BatchGeneratorNames().contains(rest.first())) {
        err << "velmora-admin generate: 请指定一种批量生成：" << BatchGeneratorNames().join(QLatin1Char('|')) << '\n'
            << GenerateUsage;
        return 2;
    }
    try {
        auto database = Database::open(options.value("--connection"));
        if (!signIn(*database, options.value("--user").trimmed(), err))
            return 1;
        std::unique_ptr<TBatchGenerator> generator = MakeBatchGenerator(rest.first(), *database);
        // ReGenAll is on unless --only-empty was given, in which case only records with empty
        // values are generated.
        generator->ReGenAll = !options.contains("--only-empty");
        generator->Run();
        out << generator->ClosingMessage() << '\n';
        return 0;
    } catch (const AppError& error) {
        err << "velmora-admin generate: " << error.message() << '\n';
        return 1;
    }
}
