/*
 * Implements the database set-up commands init-db, set-db and demo-data. Each command body runs
 * inside reportingErrors, which turns a thrown Misuse into status 2 and any other AppError into
 * status 1, writing one message line to err. Arguments are read through Options, which accepts
 * only the option names a command lists. When --connection is absent, init-db and demo-data use
 * the connection string of the database currently set in the Config.ini under AdminConfigFolder().
 */
#include "admin/AdminCommand.h"
#include "admin/Commands.h"

#include "admin/DemoLibrary.h"

#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Schema.h"
#include "session/LoginService.h"

namespace {

// A command line the command cannot take: exit status 2, where a refusal is 1.
class Misuse : public AppError
{
public:
    using AppError::AppError;
};

// "--name value" pairs and bare flags from a command's arguments.
class Options
{
public:
    // A flag is stored as "1" and a value option takes the next argument. A repeated option
    // overwrites the earlier value. An unknown argument, or a value option at the end, throws
    // Misuse. Example: ["--titles","50","--seed"] throws because --seed has no value.
    Options(const QStringList& args, const QStringList& valueOptions, const QStringList& flags)
    {
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& arg = args[i];
            if (flags.contains(arg)) {
                m_values.insert(arg, QStringLiteral("1"));
            } else if (valueOptions.contains(arg)) {
                if (i + 1 >= args.size())
                    throw Misuse(QStringLiteral("选项 %1 缺少参数值。").arg(arg));
                m_values.insert(arg, args[++i]);
            } else {
                throw Misuse(QStringLiteral("无法识别的参数：%1").arg(arg));
            }
        }
    }
    bool has(const QString& name) const { return m_values.contains(name); }
    // fallback is used only when the option is absent; an option given with an empty value returns
    // the empty string.
    QString value(const QString& name, const QString& fallback = {}) const { return m_values.value(name, fallback); }

private:
    QHash<QString, QString> m_values;
};

// The target database cannot be connected to before it exists. So this connects to the postgres
// database on the same server by swapping Initial Catalog, looks up the name in pg_database and
// creates the database only if it is not there.
void createServerDatabaseIfMissing(const QString& connectionString)
{
    ConnectionString settings = ConnectionString::parse(connectionString);
    const QString name = settings.value(QStringLiteral("Initial Catalog"));
    if (name.isEmpty())
        throw AppError(QStringLiteral("连接字符串中缺少 Initial Catalog（数据库名）。"));
    settings.set(QStringLiteral("Initial Catalog"), QStringLiteral("postgres"));
    auto server = Database::open(settings.toString());
    const QVariant exists = server->scalar(
        QStringLiteral("SELECT 1 FROM pg_database WHERE datname = %1").arg(Dialect::quote(name)));
    // No matching row leaves an invalid QVariant, which means the database still has to be
    // created.
    if (exists.isValid())
        return;
    server->exec(PostgresDialect::createDatabaseSql(name));
}

// An absent option returns fallback. A value that is not an integer, or is negative, throws Misuse
// and so gives status 2. Example: "--loans -3" is rejected.
qint64 countOption(const Options& options, const QString& name, qint64 fallback)
{
    if (!options.has(name))
        return fallback;
    bool ok = false;
    const qint64 value = options.value(name).toLongLong(&ok);
    if (!ok || value < 0)
        throw Misuse(QStringLiteral("%1 需要一个非负整数：%2").arg(name, options.value(name)));
    return value;
}

// Runs a command body; an error becomes one line on standard error and exit status 1, a
// command line it cannot take status 2.
template <typename Body>
int reportingErrors(const char* command, QTextStream& err, Body body)
{
    // Misuse is caught before AppError, its base class. In the other order, usage errors would
    // report status 1 instead of 2.
    try {
        return body();
    } catch (const Misuse& error) {
        err << "velmora-admin " << command << ": " << error.message() << '\n';
        return 2;
    } catch (const AppError& error) {
        err << "velmora-admin " << command << ": " << error.message() << '\n';
        return 1;
    }
}

} // namespace

int runInitDb(const QStringList& args, QTextStream& out, QTextStream& err)
{
    return reportingErrors("init-db", err, [&] {
        // init-db accepts only --connection.
        const Options options(args, {"--connection"}, {});
        TConfigManager config(AdminConfigFolder());
        const QString connectionString = options.value(QStringLiteral("--connection"),
                                                       config.ReadCurrentDBInfo().ConnectionString);
        const QString provider = ConnectionString::parse(connectionString).provider();
        // For PostgreSQL, matched without regard to case, the server database is created first;
        // other providers go straight to the open below.
        if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
            createServerDatabaseIfMissing(connectionString);
        auto database = Database::open(connectionString, Database::OpenMode::CreateIfMissing);
        CreateDatabaseSchema(*database);
        // Scripts can lend under "Admin" at once; the first login finds it as if it had made it.
        InsertAdministrator(*database);
        out << "已创建数据库：" << connectionString << '\n';
        return 0;
    });
}

int runSetDb(const QStringList& args, QTextStream& out, QTextStream& err)
{
    return reportingErrors("set-db", err, [&] {
        const Options options(args, {"--file", "--server", "--port", "--dbname", "--user", "--password"}, {});
        // file == server catches both options given and neither given.
        const bool file = options.has(QStringLiteral("--file"));
        const bool server = options.has(QStringLiteral("--server"));
        if (file == server)
            throw Misuse(QStringLiteral("请给出 --file <文件> 或 --server <服务器> 之一。"));
        TConfigManager config(AdminConfigFolder());
        if (file) {
            // DBType 0 selects the file database and 1 the server database, each with its own
            // section.
            config.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0);
            config.WriteString(QStringLiteral("File"), QStringLiteral("FileName"),
                               options.value(QStringLiteral("--file")));
        } else {
            bool portOk = true;
            // Without --port the default "5432" is parsed. A non-number, zero, or a value above
            // 65535 such as 70000 is rejected.
            const int port = options.value(QStringLiteral("--port"), QStringLiteral("5432")).toInt(&portOk);
            if (!portOk || port <= 0 || port > 65535)
                throw Misuse(QStringLiteral("端口号无效：%1").arg(options.value(QStringLiteral("--port"))));
            const QString section = QStringLiteral("Server");
            config.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 1);
            config.WriteString(section, QStringLiteral("Server"), options.value(QStringLiteral("--server")));
            config.WriteInteger(section, QStringLiteral("Port"), port);
            config.WriteString(section, QStringLiteral("DBName"),
                               options.value(QStringLiteral("--dbname"), DefaultServerDatabaseName));
            config.WriteString(section, QStringLiteral("User"), options.value(QStringLiteral("--user")));
            // The password is stored in the form ScrambleConfigText produces, not as it was typed.
            config.WriteString(section, QStringLiteral("Password"),
                               ScrambleConfigText(options.value(QStringLiteral("--password"))));
        }
        out << "已写入 " << config.fileName() << '\n';
        return 0;
    });
}

int runDemoData(const QStringList& args, QTextStream& out, QTextStream& err)
{
    return reportingErrors("demo-data", err, [&] {
        const Options options(args,
                              {"--connection", "--titles", "--copies-per-title", "--readers", "--loans", "--seed"}, {});
        // Starts from the defaults in DemoLibrarySize; each given option overrides one field.
        DemoLibrarySize size;
        size.titles = countOption(options, QStringLiteral("--titles"), size.titles);
        // copies-per-title is capped at 1000 without an error, so 5000 becomes 1000.
        size.copiesPerTitle = int(
            qMin<qint64>(countOption(options, QStringLiteral("--copies-per-title"), size.copiesPerTitle), 1000));
        size.readers = countOption(options, QStringLiteral("--readers"), size.readers);
        size.loans = countOption(options, QStringLiteral("--loans"), size.loans);
        // countOption rejects negative values, so only non-negative seeds reach the quint64
        // conversion.
        size.seed = quint64(countOption(options, QStringLiteral("--seed"), qint64(size.seed)));
        TConfigManager config(AdminConfigFolder());
        const QString connectionString = options.value(QStringLiteral("--connection"),
                                                       config.ReadCurrentDBInfo().ConnectionString);
        auto database = Database::open(connectionString);
        // Refuses a database that has no Books_tab and points to init-db instead.
        if (!database->hasTable(QStringLiteral("Books_tab")))
            throw AppError(QStringLiteral("数据库尚未初始化，请先运行 velmora-admin init-db。"));
        QElapsedTimer timer;
        timer.start();
        // Progress lines go to err and are flushed each time, so they appear while generation
        // runs; out gets only the final summary.
        const DemoLibraryCounts counts = GenerateDemoLibrary(*database, size, [&](const QString& line) {
            err << line << '\n';
            err.flush();
        });
        out << QStringLiteral(
                   "已生成：书刊 %1 种，复本 %2 册，读者 %3 人，借阅记录 %4 条（未还 %5，逾期 %6），用时 %7 秒\n")
                   .arg(counts.titles)
                   .arg(counts.copies)
                   .arg(counts.readers)
                   .arg(counts.loans)
                   .arg(counts.openLoans)
                   .arg(counts.overdueLoans)
                   .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1);
        return 0;
    });
}
