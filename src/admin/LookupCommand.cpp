/*
 * Runs the lookup command. It checks the options, reads the NetCat settings from Config.ini, and
 * searches one source: a Z39.50/SRU target, the cataloguing service through TOrrinGate, or a
 * TCatalogDownloader spider for server A, B or the local catalogue database. Each found resource
 * is written as one JSON line. --pick narrows the result to the Nth record, resolved as the search
 * window would resolve it. A StreamPresenter lives for the whole search, so messages from the
 * sources land on the error stream.
 */
#include "admin/AdminCommand.h"
#include "admin/Commands.h"

#include "netcat/CatalogBrowser.h"
#include "netcat/CatalogDownloader.h"
#include "netcat/OrrinGate.h"
#include "netcat/ResourceJson.h"
#include "netcat/Z3950Spider.h"

#include "foundation/Messages.h"

const char* const LookupUsage =
    "用法: velmora-admin lookup [--source service|A|B|local|<目标名>] (--isbn <号码> | --title <书名> | --author <著者>)\n"
    "                          [--pick N] [--connection \"<本地书目库连接字符串>\"] [-debug]\n"
    "  按 ISBN/ISSN 或书名检索编目服务（service，默认）、服务器 A、服务器 B、本地书目库（local）\n"
    "  或一个 Z39.50/SRU 检索目标（Config.ini 中 [Z3950.<目标名>] 节），\n"
    "  每行输出一条书目资源的 JSON；--pick N 像检索窗口那样取第 N 条（从 1 起）并只输出这一条。\n"
    "  --author 只用于 Z39.50/SRU 检索目标。无法读取的记录在标准错误上说明，其余照常输出。\n"
    "  地址取自 Config.ini 的 [NetCat] 节（ServiceUrl、ServerA、ServerB）。\n"
    "  退出码：0 成功，1 检索失败或没有第 N 条，2 参数错误。\n";

namespace {

const QStringList BuiltInSources = {QStringLiteral("service"), QStringLiteral("A"), QStringLiteral("B"),
                                    QStringLiteral("local")};

// Messages of the sources go to the error stream; a shown error fails the command.
class StreamPresenter final : public MessagePresenter
{
public:
    // Registers itself as the message presenter on construction and unregisters on destruction, so
    // the registration lasts exactly as long as this object.
    explicit StreamPresenter(QTextStream& err)
        : m_err(err)
    {
        SetMessagePresenter(this);
    }
    ~StreamPresenter() override { SetMessagePresenter(nullptr); }
    void show(MessageKind kind, const QString&, const QString& text) override
    {
        m_err << text << '\n';
        if (kind == MessageKind::Error)
            failed = true;
    }
    // Confirmations, text input and date picks all answer false, so any prompt is declined without
    // waiting for a user.
    bool confirm(const QString&, const QString&, DefaultAnswer) override { return false; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool pickDate(const QString&, QDate&) override { return false; }
    // Set by any Error message; runLookup reads it only after an A, B or local search.
    bool failed = false;

private:
    QTextStream& m_err;
};

// Defaults: the cataloguing service, a standard-number search and pick 0, meaning "no pick".
struct LookupOptions
{
    QString source = QStringLiteral("service");
    TSearchField field = sfStandardNumber;
    QString value;
    int pick = 0;
    QString connection;
    bool debug = false;
};

// Throws a usage message (exit 2) for anything it cannot read.
LookupOptions ParseOptions(const QStringList& args)
{
    LookupOptions options;
    bool haveValue = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-debug")) {
            options.debug = true;
            continue;
        }
        // Every option except -debug takes the next argument, so "--isbn" as the last argument is
        // reported as missing its value.
        if (i + 1 >= args.size())
            throw QStringLiteral("选项 %1 缺少参数值。").arg(arg);
        const QString value = args[++i];
        if (arg == QLatin1String("--source")) {
            // Names other than the built-in ones are checked against Config.ini's targets.
            if (value.trimmed().isEmpty())
                throw QStringLiteral("未知的检索来源：%1").arg(value);
            options.source = value.trimmed();
        } else if (arg == QLatin1String("--isbn") || arg == QLatin1String("--title") ||
                   arg == QLatin1String("--author")) {
            if (haveValue)
                throw QStringLiteral("--isbn、--title 与 --author 只能给出一个。");
            haveValue = true;
            options.field = arg == QLatin1String("--isbn") ? sfStandardNumber
                : arg == QLatin1String("--title")          ? sfTitle
                                                           : sfAuthor;
            options.value = value;
        } else if (arg == QLatin1String("--pick")) {
            bool ok = false;
            // Only whole numbers from 1 up are accepted; "0", "-1" and "x" are all rejected.
            options.pick = value.toInt(&ok);
            if (!ok || options.pick < 1)
                throw QStringLiteral("--pick 须为正整数：%1").arg(value);
        } else if (arg == QLatin1String("--connection")) {
            options.connection = value;
        } else {
            throw QStringLiteral("无法识别的参数：%1").arg(arg);
        }
    }
    if (!haveValue)
        throw QStringLiteral("须给出 --isbn、--title 或 --author。");
    // Author searches are refused for service, A, B and local, and allowed only for a named
    // target.
    if (options.field == sfAuthor && BuiltInSources.contains(options.source))
        throw QStringLiteral("只有 Z39.50/SRU 检索目标可以按著者检索。");
    if (options.value.trimmed().isEmpty())
        throw QStringLiteral("检索值不能为空。");
    return options;
}

} // namespace

int runLookup(const QStringList& args, QTextStream& out, QTextStream& err)
{
    LookupOptions options;
    try {
        // Parse failures are thrown as plain QString messages and become exit 2 with the usage
        // text.
        options = ParseOptions(args);
    } catch (const QString& message) {
        err << message << '\n' << LookupUsage;
        return 2;
    }

    StreamPresenter presenter(err);
    try {
        TConfigManager config(AdminConfigFolder());
        const TNetCatSettings settings = ReadNetCatSettings(config, options.debug);
        TResources found;
        // Any name other than the built-in ones is looked up among the Z39.50/SRU targets read
        // from Config.ini; an unknown name is a usage error (2).
        if (!BuiltInSources.contains(options.source)) {
            const TZ3950Targets targets = ReadZ3950Targets(config);
            const TZ3950Target* target = FindTarget(targets, options.source);
            if (!target) {
                err << "未知的检索来源：" << options.source << '\n' << LookupUsage;
                return 2;
            }
            TZ3950Spider spider(*target);
            found = spider.Search(options.field, options.value);
            // --pick is 1-based: --pick 2 takes found[1], downloads it by its URL and resolves it
            // into the single result; a pick beyond the list empties it, which later exits with 1.
            if (options.pick > 0 && options.pick <= found.size()) {
                const TResource& row = found[options.pick - 1];
                found = {ResolveDownloadedResource(spider.GetItem(row.URL), row.URL, row.ClassNumber, found)};
            } else if (options.pick > 0) {
                found.clear();
            }
            // The position the browser downloads by is no identifier at the cataloguing service.
            for (TResource& resource : found)
                resource.URL.clear();
        } else if (options.source == QLatin1String("service")) {
            TOrrinGate gate(settings.ServiceUrl);
            found = gate.Resources(options.field, options.value);
            if (options.pick > 0 && options.pick <= found.size())
                found = {gate.Take(found, options.pick - 1)};
            else if (options.pick > 0)
                found.clear();
        } else {
            QString connection = options.connection;
            if (connection.isEmpty()) {
                // The same rule as the program's: the library database's name becomes "tempdbs".
                connection = config.ReadCurrentDBInfo().ConnectionString;
                // Only the first occurrence of the default database name is replaced.
                const qsizetype at = connection.indexOf(DefaultServerDatabaseName);
                if (at >= 0)
                    connection.replace(at, DefaultServerDatabaseName.size(), QStringLiteral("tempdbs"));
            }
            // A maps to downloader server 0, B to 1, and local to 2.
            const int server = options.source == QLatin1String("A") ? 0 : options.source == QLatin1String("B") ? 1 : 2;
            TCatalogDownloader downloader(settings, connection, server);
            TCatalogSpider& spider = downloader.GetActiveSpider();
            found = spider.Search(options.field, options.value);
            // An error shown by the presenter during the search exits with 1 before any pick or
            // output.
            if (presenter.failed)
                return 1;
            if (options.pick > 0 && options.pick <= found.size()) {
                const TResource& row = found[options.pick - 1];
                found = {ResolveDownloadedResource(spider.GetItem(row.URL), row.URL, row.ClassNumber, found)};
            } else if (options.pick > 0) {
                found.clear();
            }
        }
        if (options.pick > 0 && found.isEmpty()) {
            err << "没有第 " << options.pick << " 条检索结果。\n";
            return 1;
        }
        for (const TResource& resource : found)
            out << ResourceToJson(resource) << '\n';
        // An empty result without --pick is still exit 0, with a note on the error stream.
        if (found.isEmpty())
            err << "未检索到 " << options.value << " 的信息。\n";
        return 0;
    } catch (const AppError& error) {
        err << error.message() << '\n';
        return 1;
    }
}
