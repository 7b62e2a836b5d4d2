/*
 * Implements the sync-readers and card-store commands of the admin tool. Both entry points catch
 * UsageError to print their usage with status 2, and AppError to print the message with status 1.
 * syncReaders opens the library, resolves the operator code, then opens the source and hands both
 * databases to SynchronizeReaders. cardStore dispatches its four verbs to the card-store
 * functions, working on a library opened by openLibrary, which insists that Readers_tab exists.
 */
#include "admin/Commands.h"
#include "admin/NamedOptions.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "readers/CardStore.h"
#include "readers/ReaderSync.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

const char* const SyncReadersUsage =
    "用法: velmora-admin sync-readers --connection \"<连接字符串>\" --source \"<源数据库连接字符串>\" --user <登录代号>\n"
    "  用源数据库的视图 ReaderSync_view 和 ReaderCateSync_view 替换全部读者信息和读者类别（一个事务）。\n"
    "  源数据库缺少仍有未归还借阅记录的读者，或把其读者序号给了别人时拒绝，不作任何修改。\n"
    "  视图没有 RegDate、Operator 列时，登记日期为当前时间，操作员为“<登录代号>[同步]”。\n"
    "  成功时在标准输出写一行结果；被拒绝时在标准错误写出原因，退出状态 1；参数错误退出状态 2。\n";

const char* const CardStoreUsage = "用法: velmora-admin card-store enable|disable|list --connection \"<连接字符串>\"\n"
                                   "      velmora-admin card-store add <文件> --connection \"<连接字符串>\"\n"
                                   "  enable   启用卡库（建立卡号表）；启用后保存读者时证卡编码必须在卡库中\n"
                                   "  disable  禁用卡库（删除卡号表及其中全部卡号）\n"
                                   "  add      把 UTF-8 文本文件中的卡号（每行一个，去掉首尾空白，跳过空行）加入卡库\n"
                                   "  list     每行输出一个卡号\n"
                                   "  被拒绝时在标准错误写出原因，退出状态 1；参数错误退出状态 2。\n";

namespace {

// Every option the sub-command takes is required.
QHash<QString, QString> requiredOptions(const QStringList& args, const QStringList& names)
{
    // The returned values keep their original spacing; RequiredOption is called here only to check
    // that each trimmed value is non-blank, and its result is discarded.
    const auto options = ParseNamedOptions(args, names);
    for (const QString& name : names)
        RequiredOption(options, name);
    return options;
}

std::unique_ptr<Database> openLibrary(const QString& connection)
{
    auto database = Database::open(connection);
    // A missing Readers_tab is reported as an uninitialized database, instead of letting later
    // queries fail.
    if (!database->hasTable(QStringLiteral("Readers_tab")))
        throw AppError(QStringLiteral("数据库尚未初始化，请先运行 velmora-admin init-db。"));
    return database;
}

// The user as the library spells the code (codes compare ignoring case).
QString libraryUser(Database& database, const QString& code)
{
    QSqlQuery user = database.execBound(QStringLiteral("SELECT UserCode FROM Users_tab WHERE UserCode = ?"),
                                        {code.trimmed()});
    // No row means the code is unknown; the stored spelling is returned, so the user passed on is
    // spelled as Users_tab has it.
    if (!user.next())
        throw AppError(QStringLiteral("用户“%1”不存在。").arg(code.trimmed()));
    return user.value(0).toString();
}

int syncReaders(const QStringList& args, QTextStream& out)
{
    const auto options = requiredOptions(args, {"--connection", "--source", "--user"});
    auto database = openLibrary(options.value(QStringLiteral("--connection")));
    // The library and the user are checked before the source is opened, so a wrong target or user
    // fails without touching the source.
    const QString user = libraryUser(*database, options.value(QStringLiteral("--user")));
    std::unique_ptr<Database> source;
    try {
        source = Database::open(options.value(QStringLiteral("--source")));
    } catch (const AppError& error) {
        // Source connection failures get a prefix, so they are not mistaken for failures of the
        // library.
        throw AppError(QStringLiteral("连接源数据库失败：%1").arg(error.message()));
    }
    const TReaderSyncResult result = SynchronizeReaders(*database, *source, user);
    out << ReaderSyncDoneMessage
        << QStringLiteral("读者 %1 位，读者类别 %2 个。\n").arg(result.readers).arg(result.categories);
    return 0;
}

// Card numbers come one a line from a text file of bounded size.
QString readCardFile(const QString& path)
{
    constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()));
    // The reported size is checked first so that a large file is refused without reading it;
    // reading one byte past the cap then catches a file whose size was not known in advance.
    if (file.size() > MaxFileBytes)
        throw AppError(QStringLiteral("文件“%1”超过 16 MB，不像卡号文件。").arg(path));
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        throw AppError(QStringLiteral("文件“%1”超过 16 MB，不像卡号文件。").arg(path));
    // A stateless decoder converts the whole buffer in one call, so hasError reflects any invalid
    // sequence anywhere in the file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        throw AppError(QStringLiteral("文件“%1”不是 UTF-8 文本。").arg(path));
    // A leading byte-order mark is dropped so that it does not become part of the first card
    // number.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

int cardStore(const QString& verb, const QStringList& args, QTextStream& out)
{
    if (verb == QLatin1String("add")) {
        // The file must come first; no arguments at all, or an option in its place, is a usage
        // error.
        if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
            throw UsageError {QStringLiteral("add 需要卡号文件。")};
        const auto options = requiredOptions(args.mid(1), {"--connection"});
        // The file is read and decoded before the database is opened, so a bad file is refused
        // with nothing changed.
        const QString text = readCardFile(args.first());
        auto database = openLibrary(options.value(QStringLiteral("--connection")));
        const TCardAddResult result = AddCardsToStore(*database, text);
        out << QStringLiteral("已添加 %1 个卡号，%2 个卡号已在卡库中。\n").arg(result.added).arg(result.present);
        return 0;
    }
    const auto options = requiredOptions(args, {"--connection"});
    auto database = openLibrary(options.value(QStringLiteral("--connection")));
    if (verb == QLatin1String("enable")) {
        EnableCardStore(*database);
        out << QStringLiteral("卡库已启用。\n");
    } else if (verb == QLatin1String("disable")) {
        DisableCardStore(*database);
        out << QStringLiteral("卡库已禁用。\n");
    } else {
        for (const QString& card : CardStoreCards(*database))
            out << card << '\n';
    }
    return 0;
}

} // namespace

int runSyncReaders(const QStringList& args, QTextStream& out, QTextStream& err)
{
    try {
        return syncReaders(args, out);
    } catch (const UsageError& error) {
        err << "velmora-admin sync-readers: " << error.text << '\n' << SyncReadersUsage;
        return 2;
    } catch (const AppError& error) {
        err << "velmora-admin sync-readers: " << error.message() << '\n';
        return 1;
    }
}

int runCardStore(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // value(0) yields empty text when there are no arguments, which is then reported as a missing
    // sub-command.
    const QString verb = args.value(0);
    try {
        if (!QStringList {"enable", "disable", "add", "list"}.contains(verb))
            throw UsageError {verb.isEmpty() ? QStringLiteral("缺少子命令。")
                                             : QStringLiteral("未知的子命令：%1").arg(verb)};
        return cardStore(verb, args.mid(1), out);
    } catch (const UsageError& error) {
        err << "velmora-admin card-store: " << error.text << '\n' << CardStoreUsage;
        return 2;
    } catch (const AppError& error) {
        err << "velmora-admin card-store: " << error.message() << '\n';
        return 1;
    }
}
