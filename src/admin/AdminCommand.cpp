/*
 * Holds the table of velmora-admin sub-commands and dispatches a command line to one of them.
 * runAdmin takes the first argument as the command name, finds its entry in adminCommands() and
 * passes the remaining arguments to runCommand. runCommand answers --help itself, removes every
 * --config pair and keeps the folder in g_configFolder while the command's run function executes.
 * AdminConfigFolder reads that shared value and falls back to ConfigFolder() when it is empty.
 * Help exits with 0, a bad command line with 2, and anything else with the command's own status.
 */
#include "admin/AdminCommand.h"

#include "admin/Commands.h"

#include "foundation/Configs.h"

const QList<AdminCommand>& adminCommands()
{
    // A function-local static, so the list is built once on first use and the returned reference
    // stays valid for the whole program. The order here is the order printUsage prints; entries
    // with a fourth value use it as their --help text.
    static const QList<AdminCommand> commands = {
        // Commands are declared in Commands.h and listed here, one line each.
        {"init-db", "init-db [--connection \"<连接字符串>\"] [--config <文件夹>]   创建并初始化数据库", &runInitDb},
        {"set-db",
         "set-db (--file <文件> | --server <主机> [--port n] [--dbname 名称] [--user 用户] [--password 密码]) [--config <文件夹>]   写入 Config.ini 的数据库设置",
         &runSetDb},
        {"upgrade-db",
         "upgrade-db --connection \"<连接字符串>\" [--dry-run]   把数据库升级到本程序的版本（文件数据库先备份）",
         &runUpgradeDb, UpgradeUsage},
        {"demo-data",
         "demo-data [--connection \"<连接字符串>\"] [--titles N] [--copies-per-title K] [--readers R] [--loans L] [--seed S]   生成演示数据",
         &runDemoData},
        {"inputcode", "inputcode (<文本>… | -)   输出每段文本的输入码，- 从标准输入逐行读取", &runInputCode},
        {"price", "price [--strict] <价格文本>…   输出每段价格文本的金额、币种和附注（以制表符分隔）", &runPrice},
        {"marc", "marc [--strict] [--record] <文件>   读取 CNMARC 字段行，输出书目资源（--record 输出解析记录）的 JSON",
         &runMarc},
        {"html",
         "html <文件> <选择器> | html --tree <文件>   解析 HTML 文件，逐行输出匹配节点的标签名和内部文本，或输出节点树",
         &runHtml},
        {"export",
         "export --connection \"<连接字符串>\" --sql \"<SELECT …>\" --format xls|xlsx|html|txt --output <文件>   将查询结果导出为 Excel、网页或文本文件（列标题取自字段标签）",
         &runExport},
        {"lend",
         "lend --connection \"<连接字符串>\" --copy <书刊条码> --reader <证卡编码> --user <登录代号> [--date YYYY-MM-DD]   借出书刊",
         &runLend, CirculationUsage},
        {"return",
         "return --connection \"<连接字符串>\" --copy <书刊条码> [--reader <证卡编码>] --user <登录代号> [--date YYYY-MM-DD]   归还书刊",
         &runReturn, CirculationUsage},
        {"renew",
         "renew --connection \"<连接字符串>\" --copy <书刊条码> [--reader <证卡编码>] --user <登录代号> [--date YYYY-MM-DD]   续借书刊",
         &runRenew, CirculationUsage},
        {"lookup",
         "lookup [--source service|A|B|local] (--isbn <号码> | --title <书名>) [--pick N]   在线检索书目，输出书目资源的 JSON（--help 查看详情）",
         &runLookup, LookupUsage},
        {"barcode",
         "barcode next <条码> [数量] | barcode missing --connection \"<连接字符串>\" <起始条码> <结束条码>   输出递增条码序列，或范围内的漏号",
         &runBarcode, BarcodeUsage},
        {"user",
         "user add|list|passwd [--connection \"<连接字符串>\"] …   新增用户、列出用户、设置密码（--help 查看详情）",
         &runUser, UserUsage},
        {"print",
         "print --connection \"<连接字符串>\" --template <模板名> (--where <条件> | --barcodes <文件> | --prefix P --start S --step N --count C) --pdf <输出.pdf> [--corp-name <单位名称>]   用打印模板将条码、书标或证卡输出为 PDF",
         &runPrint, PrintUsage},
        {"import",
         "import --connection \"<连接字符串>\" --target books|readers|publishers (--file <文件> | --source \"<连接字符串>\") [--sheet 名称 | --table 名称 | --sql 语句] [--map \"A=BookName,…\"] [--duplicate BookName,Author] [--header] [--dry-run]   导入书刊、读者或出版单位（--help 查看详情）",
         &runImport, ImportUsage},
        {"duplicates",
         "duplicates --connection \"<连接字符串>\" --fields BookName,Author   查找重复的书刊信息，每行输出一组书刊序号",
         &runDuplicates, DuplicatesUsage},
        {"merge",
         "merge --connection \"<连接字符串>\" --into <书刊序号> --from <书刊序号>,…  --user <登录代号>   合并书刊信息",
         &runMerge, MergeUsage},
        {"generate",
         "generate --connection \"<连接字符串>\" book-input-codes|reader-input-codes|publisher-input-codes|class-names|publish-places|copies|call-numbers [--only-empty] --user <登录代号>   批量生成",
         &runGenerate, GenerateUsage},
        {"sync-readers",
         "sync-readers --connection \"<连接字符串>\" --source \"<源数据库连接字符串>\" --user <登录代号>   用源数据库的读者视图替换全部读者信息和读者类别",
         &runSyncReaders, SyncReadersUsage},
        {"card-store",
         "card-store enable|disable|add <文件>|list --connection \"<连接字符串>\"   启用、禁用卡库，加入或列出卡号",
         &runCardStore, CardStoreUsage},
        {"card", "card read --kind id|ic [--photo <文件>]   用本工作站的读卡器读一次身份证或 IC 卡（检查设备）",
         &runCard, CardUsage},
        {"find",
         "find books|copies|readers --connection \"<连接字符串>\" --contains <文字> [--field <列名>] [--count]   按列中任意部分查找",
         &runFind, FindUsage},
    };
    return commands;
}

namespace {

// Printed after the overall usage and after each command's help.
const char* const CommonOptions =
    "通用选项:\n"
    "  --config <文件夹>  Config.ini 所在的文件夹（默认取环境变量 VELMORA_CONFIG_DIR，否则为程序所在文件夹）\n"
    "  --help             显示命令的用法\n";

// Empty means no --config was given; only ConfigFolderScope writes it.
QString g_configFolder; // --config of the running command

// Holds the running command's --config for its duration (tests run many commands in one process).
class ConfigFolderScope
{
public:
    explicit ConfigFolderScope(const QString& folder) { g_configFolder = folder; }
    // Clearing it here means a later command in the same process without --config falls back to
    // ConfigFolder() instead of inheriting the previous command's folder.
    ~ConfigFolderScope() { g_configFolder.clear(); }
    // Copying is disabled because a copy's destructor would clear the folder while the original
    // scope is still active.
    ConfigFolderScope(const ConfigFolderScope&) = delete;
    ConfigFolderScope& operator=(const ConfigFolderScope&) = delete;
};

void printUsage(QTextStream& stream)
{
    stream << "用法: velmora-admin <命令> [参数…]\n\n命令:\n";
    for (const AdminCommand& command : adminCommands())
        stream << "  " << command.usage << '\n';
    stream << '\n' << CommonOptions;
}

// The command's own help text is printed as it stands when there is one; otherwise a usage line is
// built from the prefix and command.usage. CommonOptions follows in both cases.
void printCommandHelp(const AdminCommand& command, QTextStream& stream)
{
    if (command.help)
        stream << command.help;
    else
        stream << "用法: velmora-admin " << command.usage << '\n';
    stream << CommonOptions;
}

// Looks at every position, so "lend --copy x --help" prints help instead of lending. A value that
// happens to equal --help or -h matches as well.
bool asksForHelp(const QStringList& args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

// Linear, case-sensitive comparison on the name. The pointer it returns points into the static
// list, so it stays valid.
const AdminCommand* findCommand(const QString& name)
{
    for (const AdminCommand& command : adminCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

int runCommand(const AdminCommand& command, QStringList args, QTextStream& out, QTextStream& err)
{
    // Help is checked before --config is parsed, so --help still works when the --config option is
    // malformed.
    if (asksForHelp(args)) {
        printCommandHelp(command, out);
        return 0;
    }
    QString configFolder;
    // After each removal the search starts again from the front, until no --config is left; the
    // command never sees one, and the last folder wins. Example:
    // ["--config","a","--copy","7","--config","b"] leaves configFolder "b" and args
    // ["--copy","7"].
    for (qsizetype i = args.indexOf(QLatin1String("--config")); i >= 0; i = args.indexOf(QLatin1String("--config"))) {
        // A --config at the end, or one followed by a blank value, is a usage error: help goes to
        // err and the status is 2.
        if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty()) {
            err << "velmora-admin " << command.name << ": 选项 --config 缺少文件夹。\n";
            printCommandHelp(command, err);
            return 2;
        }
        configFolder = args[i + 1];
        args.remove(i, 2);
    }
    // The scope lasts until command.run returns, so AdminConfigFolder() called inside the command
    // sees this folder.
    const ConfigFolderScope scope(configFolder);
    return command.run(args, out, err);
}

} // namespace

QString AdminConfigFolder()
{
    return g_configFolder.isEmpty() ? ConfigFolder() : g_configFolder;
}

int runAdmin(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // An empty command line prints usage to err with status 2. An explicit --help or -h prints it
    // to out with status 0.
    if (arguments.isEmpty() || arguments.first() == "--help" || arguments.first() == "-h") {
        printUsage(arguments.isEmpty() ? err : out);
        return arguments.isEmpty() ? 2 : 0;
    }
    // Only the first argument is matched against command names; everything after it goes to the
    // command.
    if (const AdminCommand* command = findCommand(arguments.first()))
        return runCommand(*command, arguments.mid(1), out, err);
    // An unknown name prints the message and the full usage, then exits with status 2.
    err << "未知命令: " << arguments.first() << "\n\n";
    printUsage(err);
    return 2;
}
