/*
 * Implements the user command, with add, list and passwd working on Users_tab. runUser dispatches
 * on the first argument and maps UsageError to status 2 and AppError to status 1. Each verb parses
 * its own options with ParseNamedOptions and opens the library through openLibrary, which falls
 * back to the configured database when --connection is blank. addUser inserts the user and, when
 * --rights is given, creates the rights rows and opens the chosen functions, all in one
 * transaction.
 */
#include "admin/AdminCommand.h"
#include "admin/Commands.h"
#include "admin/NamedOptions.h"

#include "foundation/Configs.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"
#include "session/PasswordDigest.h"
#include "session/UserAdmin.h"

#include <QHash>

const char* const UserUsage =
    "用法: velmora-admin user add [--connection \"<连接字符串>\"] --code <登录代号> --name <真实姓名> [--password <密码>]\n"
    "                             [--rights <功能号或功能名称>[,…] | --rights all]\n"
    "      velmora-admin user list [--connection \"<连接字符串>\"]\n"
    "      velmora-admin user passwd [--connection \"<连接字符串>\"] --code <登录代号> --password <密码>\n"
    "  add     新增用户；不给 --password 时密码为空，与用户管理窗口新增的用户相同。\n"
    "          --rights 列出用户可以打开的功能（功能号如 11,31，或功能名称如 借书还书续借；all 为全部功能），\n"
    "          这些功能同时有操作和导出权限，其余功能关闭；不给 --rights 时用户还没有权限，可在“用户授权设置”中授权。\n"
    "  list    每行一个用户：登录代号、真实姓名、书室、部门、是否锁定，以制表符分隔\n"
    "  passwd  设置用户的密码（空文本即恢复为空密码）\n"
    "  省略 --connection 时使用 Config.ini 的数据库设置。\n"
    "  被拒绝时在标准错误写出提示，退出状态 1；参数错误退出状态 2。\n";

namespace {

std::unique_ptr<Database> openLibrary(const QHash<QString, QString>& options)
{
    QString connection = options.value(QStringLiteral("--connection"));
    // A blank or absent --connection uses the current database named in the admin configuration
    // folder.
    if (connection.trimmed().isEmpty()) {
        TConfigManager config(AdminConfigFolder());
        connection = config.ReadCurrentDBInfo().ConnectionString;
    }
    auto database = Database::open(connection);
    if (!database->hasTable(QStringLiteral("Users_tab")))
        throw AppError(QStringLiteral("数据库尚未初始化，请先运行 velmora-admin init-db。"));
    return database;
}

// Refuses a value longer than its column, with the column's label.
void checkWidth(const QString& column, const QString& value)
{
    // The width and label come from the schema definition of the Users_tab column, so a value even
    // one character longer than the width is refused.
    const ColumnDef* def = Schema::instance().table(QStringLiteral("Users_tab"))->column(column);
    if (value.size() > def->width)
        throw AppError(QStringLiteral("%1不能超过 %2 个字符：%3").arg(def->label, QString::number(def->width), value));
}

// The FunIDs of the functions named by number or name; "all" is every function.
QList<qint64> functionIds(Database& database, const QString& list)
{
    // Each function can be found by its FunKey or by its trimmed FunName, and both map to the
    // FunID; all keeps FunID order.
    QSqlQuery query = database.exec(QStringLiteral("SELECT FunID, FunKey, FunName FROM UserFun_tab ORDER BY FunID"));
    QList<qint64> all;
    QHash<QString, qint64> byName;
    while (query.next()) {
        all << query.value(0).toLongLong();
        byName.insert(query.value(1).toString(), query.value(0).toLongLong());
        byName.insert(query.value(2).toString().trimmed(), query.value(0).toLongLong());
    }
    // "all" matches in any case and with surrounding spaces.
    if (list.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return all;
    QList<qint64> chosen;
    // Items left empty between commas are skipped and each item is trimmed, so "11, 31," names two
    // functions; an empty list opens none, and a repeated item yields its ID twice.
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        const QString name = item.trimmed();
        if (!byName.contains(name))
            throw AppError(QStringLiteral("没有功能“%1”。").arg(name));
        chosen << byName.value(name);
    }
    return chosen;
}

int addUser(const QStringList& args, QTextStream& out)
{
    const auto options = ParseNamedOptions(args, {"--connection", "--code", "--name", "--password", "--rights"});
    const QString code = RequiredOption(options, QStringLiteral("--code"));
    const QString name = RequiredOption(options, QStringLiteral("--name"));
    // The width checks run before any connection, so an over-long code or name is refused without
    // opening the database.
    checkWidth(QStringLiteral("UserCode"), code);
    checkWidth(QStringLiteral("UserName"), name);
    auto database = openLibrary(options);
    TransactionGuard transaction(*database);
    // The unique index decides a code that exists (in any case), also against another desk.
    try {
        // When --password is absent, value() yields empty text, so the stored digest is that of an
        // empty password.
        database->execBound(
            QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, UserPwd, IsLock) VALUES (?, ?, ?, 0)"),
            {code, name, PasswordDigest(options.value(QStringLiteral("--password")))});
    } catch (const DuplicateValueError&) {
        // The duplicate error is turned into a message that names the code.
        throw AppError(QStringLiteral("登录代号“%1”已存在。").arg(code));
    }
    if (options.contains(QStringLiteral("--rights"))) {
        // Function names are resolved after the insert but before commit, so an unknown name
        // throws and the new user is never committed.
        const QList<qint64> granted = functionIds(*database, options.value(QStringLiteral("--rights")));
        // UserID is read back by code inside the same transaction, right after the insert
        // succeeded.
        QSqlQuery created = database->execBound(QStringLiteral("SELECT UserID FROM Users_tab WHERE UserCode = ?"),
                                                {code});
        created.next();
        const int userId = created.value(0).toInt();
        // The UPDATE below changes only existing UserAccredit_tab rows, so CreateUserRights runs
        // first for this user.
        CreateUserRights(*database, userId);
        for (const qint64 funId : granted)
            database->execBound(QStringLiteral("UPDATE UserAccredit_tab SET IsOpen = 1 WHERE UserID = ? AND FunID = ?"),
                                {userId, funId});
    }
    transaction.commit();
    out << QStringLiteral("已新增用户“%1”。\n").arg(code);
    return 0;
}

int listUsers(const QStringList& args, QTextStream& out)
{
    const auto options = ParseNamedOptions(args, {"--connection"});
    auto database = openLibrary(options);
    QSqlQuery users = database->exec(
        QStringLiteral("SELECT UserCode, UserName, Title, Dept, IsLock FROM Users_tab ORDER BY UserID"));
    while (users.next()) {
        // Any nonzero IsLock counts as locked.
        const QString locked = users.value(4).toInt() != 0 ? QStringLiteral("是") : QStringLiteral("否");
        out << QStringList {users.value(0).toString(), users.value(1).toString(), users.value(2).toString(),
                            users.value(3).toString(), locked}
                   .join(u'\t')
            << '\n';
    }
    return 0;
}

int setPassword(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const auto options = ParseNamedOptions(args, {"--connection", "--code", "--password"});
    const QString code = RequiredOption(options, QStringLiteral("--code"));
    // The option must be present, but an empty value is allowed and resets the password to empty;
    // RequiredOption would refuse that value.
    if (!options.contains(QStringLiteral("--password")))
        throw UsageError {QStringLiteral("缺少选项 --password")};
    auto database = openLibrary(options);
    const QSqlQuery update = database->execBound(QStringLiteral("UPDATE Users_tab SET UserPwd = ? WHERE UserCode = ?"),
                                                 {PasswordDigest(options.value(QStringLiteral("--password"))), code});
    // No matched row means the code is unknown; this is reported directly with status 1, not
    // through AppError.
    if (update.numRowsAffected() != 1) {
        err << QStringLiteral("用户“%1”不存在。\n").arg(code);
        return 1;
    }
    out << QStringLiteral("已设置用户“%1”的密码。\n").arg(code);
    return 0;
}

} // namespace

int runUser(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString verb = args.value(0);
    try {
        if (verb == QLatin1String("add"))
            return addUser(args.mid(1), out);
        if (verb == QLatin1String("list"))
            return listUsers(args.mid(1), out);
        if (verb == QLatin1String("passwd"))
            return setPassword(args.mid(1), out, err);
        // An empty verb, as with no arguments, and an unknown verb both end as usage errors.
        throw UsageError {verb.isEmpty() ? QStringLiteral("缺少子命令。")
                                         : QStringLiteral("未知的子命令：%1").arg(verb)};
    } catch (const UsageError& error) {
        err << "velmora-admin user: " << error.text << '\n' << UserUsage;
        return 2;
    } catch (const AppError& error) {
        err << "velmora-admin user: " << error.message() << '\n';
        return 1;
    }
}
