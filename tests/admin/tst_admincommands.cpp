/*
 * Tests the admin tool's database commands the way scripts call them: each test runs a command
 * through RunAdminCommand, checks its exit status, standard output and error text, and often opens
 * the database directly to check the rows it left. Exit status 0 means success, 1 a refused
 * request or a failing database, and 2 misuse of arguments with a usage message. Most tests start
 * from a database no other test has touched, got from freshConnection. It is a file in a temporary
 * folder, or a uniquely named server database when the engine under test is postgres.
 */
#include "AdminRun.h"
#include "TestDatabase.h"

#include "admin/AdminCommand.h"
#include "foundation/ConnectionString.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/Dialect.h"
#include "session/LoginService.h"
#include "session/PasswordDigest.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// velmora-admin's database commands as scripts call them.
class AdminCommandsTest : public QObject
{
    Q_OBJECT

private:
    using Result = AdminResult;

    // Each call bumps the counter, so no two tests share a database; for postgres the process id
    // is added too, so the second call in process 4242 names admin_test_4242_2.
    QString freshConnection()
    {
        if (testEngine() == "postgres")
            return testServerConnection(
                QStringLiteral("admin_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_counter));
        return "Provider = SQLite; Data Source = " + m_dir.filePath(QStringLiteral("db%1.db").arg(++m_counter));
    }

    // Holds every SQLite file made by freshConnection; the folder and its files go when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // Shared by both engines and pre-incremented, so the first database name ends in 1.
    int m_counter = 0;

private slots:
    // A first init-db seeds 15 rows in UserFun_tab; a second run on the same database must exit 1
    // with its message on standard error rather than seed again.
    void initDbCreatesSeedsAndRefusesASecondTime()
    {
        const QString connection = freshConnection();
        const Result first = RunAdminCommand({"init-db", "--connection", connection});
        QVERIFY2(first.status == 0, qPrintable(first.err));
        auto database = Database::open(connection);
        QCOMPARE(database->scalar("SELECT COUNT(*) FROM UserFun_tab").toInt(), 15);
        // Drops the test's own handle before the command runs again, so only the command holds the
        // database during that run.
        database.reset();

        const Result second = RunAdminCommand({"init-db", "--connection", connection});
        QCOMPARE(second.status, 1);
        QVERIFY(second.err.contains("已有图书馆数据表"));
    }

    // A new library has the built-in administrator exactly as the first login makes it, and
    // the login goes on as on any library.
    void initDbSeedsTheAdministrator()
    {
        const QString connection = freshConnection();
        QCOMPARE(RunAdminCommand({"init-db", "--connection", connection}).status, 0);
        // The global DM1 points at this local module only while the login checks run, and is
        // cleared before the module goes out of scope.
        TDM1 dataModule;
        dataModule.UseConnection(Database::open(connection));
        DM1 = &dataModule;
        // Code, name and stored digest joined with '/' must match the empty-password digest, so
        // the built-in administrator can log in with no password.
        QCOMPARE(dataModule.CodexaConn()
                     .scalar("SELECT UserCode || '/' || UserName || '/' || UserPwd FROM Users_tab")
                     .toString(),
                 "Admin/管理员/" + EmptyPasswordDigest());
        QTemporaryDir folder;
        TConfigManager config(folder.path());
        TLoginService login(config);
        // Only Admin is listed, automatic login is allowed for it with an empty password, and the
        // login succeeds without adding a second user row.
        const QStringList codes = login.LoadUserCodes();
        QCOMPARE(codes, QStringList {"Admin"});
        QVERIFY(TLoginService::AutomaticLoginAllowed(codes, "Admin", {}));
        QCOMPARE(login.Login("Admin", {}), TLoginService::Result::Success);
        QCOMPARE(dataModule.CodexaConn().scalar("SELECT COUNT(*) FROM Users_tab").toInt(), 1);
        TLoginService::Finish();
        DM1 = nullptr;
    }

    // Walks the rules of user add: codes clash regardless of case (LIB01 against lib01), an
    // unknown right such as 99 and a 21-character code are refused with status 1, and name alone
    // is enough to add a user.
    void userAddListPasswd()
    {
        const QString connection = freshConnection();
        QCOMPARE(RunAdminCommand({"init-db", "--connection", connection}).status, 0);
        // --rights mixes a function key and a function name; the counts below show the name
        // resolves to key 21, alongside key 31.
        Result r = RunAdminCommand({"user", "add", "--connection", connection, "--code", "lib01", "--name", "李明",
                                    "--password", "s3cret", "--rights", "31,读者信息维护"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        r = RunAdminCommand(
            {"user", "add", "--connection", connection, "--code", "LIB01", "--name", "王", "--rights", "all"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("已存在"), qPrintable(r.err));
        QCOMPARE(RunAdminCommand(
                     {"user", "add", "--connection", connection, "--code", "lib02", "--name", "王", "--rights", "99"})
                     .status,
                 1);
        QCOMPARE(
            RunAdminCommand({"user", "add", "--connection", connection, "--code", QString(21, 'x'), "--name", "王"})
                .status,
            1);
        QCOMPARE(RunAdminCommand({"user", "add", "--connection", connection, "--code", "lib03", "--name", "张"}).status,
                 0);

        r = RunAdminCommand({"user", "list", "--connection", connection});
        QCOMPARE(r.status, 0);
        // One tab-separated line per user, in code order, with the seeded Admin first.
        QCOMPARE(r.out, QStringLiteral("Admin\t管理员\t\t\t否\nlib01\t李明\t\t\t否\nlib03\t张\t\t\t否\n"));

        auto database = Database::open(connection);
        const QString rights = "SELECT COUNT(*) FROM UserAccredit_tab a JOIN Users_tab u ON u.UserID = a.UserID "
                               "JOIN UserFun_tab f ON f.FunID = a.FunID WHERE u.UserCode = 'lib01'";
        // lib01 gets one accredit row for each of the 15 functions, but only the two named ones
        // are open, with operate and print flags set as well; lib03, added without --rights, gets
        // no rows at all.
        QCOMPARE(database->scalar(rights).toInt(), 15);
        QCOMPARE(
            database
                ->scalar(rights + " AND a.IsOpen = 1 AND a.IsOperate = 1 AND a.IsPrint = 1 AND f.FunKey IN (21, 31)")
                .toInt(),
            2);
        QCOMPARE(database->scalar(rights + " AND a.IsOpen = 1").toInt(), 2);
        QCOMPARE(database
                     ->scalar("SELECT COUNT(*) FROM UserAccredit_tab a JOIN Users_tab u ON u.UserID = a.UserID "
                              "WHERE u.UserCode = 'lib03'")
                     .toInt(),
                 0);
        // Reads the stored password digest; the code goes through Dialect::quote so it lands in
        // the SQL as a quoted literal.
        const auto digestOf = [&](const QString& code) {
            return database->scalar("SELECT UserPwd FROM Users_tab WHERE UserCode = " + Dialect::quote(code))
                .toString();
        };
        QVERIFY(PasswordMatches("s3cret", digestOf("lib01")));
        QCOMPARE(digestOf("lib03"), EmptyPasswordDigest());

        // The lower-case code "admin" finds the Admin user, so passwd matches codes regardless of
        // case as add does.
        QCOMPARE(
            RunAdminCommand({"user", "passwd", "--connection", connection, "--code", "admin", "--password", "新密码"})
                .status,
            0);
        QVERIFY(PasswordMatches("新密码", digestOf("Admin")));
        r = RunAdminCommand({"user", "passwd", "--connection", connection, "--code", "nobody", "--password", "x"});
        QCOMPARE(r.status, 1);
        // The whole error text is compared, trailing newline included.
        QCOMPARE(r.err, QStringLiteral("用户“nobody”不存在。\n"));
    }

    // Each row lacks a part the parser needs or has one it rejects; none names a connection, so
    // the usage error comes without any database.
    void userMisuse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no sub-command") << QStringList {"user"};
        QTest::newRow("unknown sub-command") << QStringList {"user", "remove", "--code", "x"};
        QTest::newRow("add without code") << QStringList {"user", "add", "--name", "x"};
        QTest::newRow("add without name") << QStringList {"user", "add", "--code", "x"};
        QTest::newRow("passwd without password") << QStringList {"user", "passwd", "--code", "x"};
        QTest::newRow("unknown option") << QStringList {"user", "list", "--all", "1"};
        QTest::newRow("option twice") << QStringList {"user", "add", "--code", "x", "--code", "y", "--name", "z"};
        QTest::newRow("missing value") << QStringList {"user", "add", "--code"};
    }
    void userMisuse()
    {
        QFETCH(QStringList, args);
        const Result result = RunAdminCommand(args);
        // Misuse always exits 2, writes usage text to standard error and nothing to standard
        // output.
        QCOMPARE(result.status, 2);
        QVERIFY(result.err.contains("用法"));
        QVERIFY(result.out.isEmpty());
    }

    // Every command answers --help with its usage on standard output.
    void everyCommandHasHelp()
    {
        // Each command is tried with --help straight after its name and with -h after a stray
        // argument, so help wins over whatever else is given, and the usage must mention --config.
        for (const AdminCommand& command : adminCommands()) {
            for (const QStringList& args :
                 {QStringList {command.name, "--help"}, QStringList {command.name, "x", "-h"}}) {
                const Result result = RunAdminCommand(args);
                QVERIFY2(result.status == 0, command.name);
                QVERIFY2(result.out.startsWith("用法") && result.out.contains(command.name), qPrintable(result.out));
                QVERIFY2(result.out.contains("--config"), command.name);
                QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
            }
        }
    }

    // --config is taken off every command's arguments and names the folder of Config.ini;
    // without it the program's folder rule (VELMORA_CONFIG_DIR) holds.
    void everyCommandTakesTheConfigFolder()
    {
        // About Config.ini, not the engine: a file database on both runs.
        QTemporaryDir folder;
        // The relative file name is kept against the config folder, so the later commands find the
        // database through Config.ini with no --connection.
        QCOMPARE(RunAdminCommand({"set-db", "--config", folder.path(), "--file", "library.db"}).status, 0);
        Result r = RunAdminCommand({"init-db", "--config", folder.path()});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        r = RunAdminCommand({"user", "list", "--config", folder.path()});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.startsWith("Admin\t"));

        // --config is taken out wherever it stands, before or after the positional argument.
        r = RunAdminCommand({"inputcode", "--config", folder.path(), "物权法"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("WQF\n"));
        QCOMPARE(RunAdminCommand({"price", "CNY45.00", "--config", folder.path()}).status, 0);
        // A trailing --config with no value is misuse: status 2 and nothing on standard output.
        r = RunAdminCommand({"inputcode", "物权法", "--config"});
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());

        // The environment's folder, as the program reads it.
        const QByteArray saved = qgetenv("VELMORA_CONFIG_DIR");
        // Restored before the QCOMPARE below, because a failing comparison returns from the test
        // and would otherwise leave the variable changed for later tests.
        qputenv("VELMORA_CONFIG_DIR", folder.path().toUtf8());
        r = RunAdminCommand({"user", "list"});
        qputenv("VELMORA_CONFIG_DIR", saved);
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.startsWith("Admin\t"));
    }

    void demoDataFillsAnInitialisedDatabase()
    {
        const QString connection = freshConnection();
        // demo-data refuses an uninitialised database with status 1.
        QCOMPARE(RunAdminCommand({"demo-data", "--connection", connection, "--titles", "5"}).status,
                 1); // not initialised
        QCOMPARE(RunAdminCommand({"init-db", "--connection", connection}).status, 0);
        const Result result = RunAdminCommand({"demo-data", "--connection", connection, "--titles", "20",
                                               "--copies-per-title", "2", "--readers", "5", "--loans", "30"});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains("书刊 20 种"));
        // 20 titles times 2 copies per title gives 40 copy rows.
        QCOMPARE(Database::open(connection)->scalar("SELECT COUNT(*) FROM Copies_tab").toInt(), 40);
    }

    // find prints the keys the quick searches find, or their count; misuse exits with 2,
    // a database without the indexes with 1.
    void findPrintsTheKeysOfTheContainsSearch()
    {
        const QString connection = freshConnection();
        QCOMPARE(RunAdminCommand({"init-db", "--connection", connection}).status, 0);
        auto db = Database::open(connection);
        for (const char* name : {"红楼梦", "红楼梦研究", "Abc%_d", "水浒传"})
            db->execBound("INSERT INTO Books_tab (BookName, Author) VALUES (?, '曹雪芹')", {QString::fromUtf8(name)});
        // Barcodes differ in case and one is NULL, so "B-000" must match both non-null ones
        // regardless of case and never the NULL one.
        db->exec("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, 'B-0001'), (2, 'b-0002'), (3, NULL)");
        db->exec("INSERT INTO Readers_tab (ReaderName, ReaderCode) VALUES ('李明', 'R01'), ('明月', 'R02')");
        // Builds the expected keys with plain SQL, ordered by key, as find is expected to print
        // them.
        const auto keys = [&](const QString& table, const QString& key, const QString& condition) {
            QStringList found;
            QSqlQuery rows = db->exec(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(key, table, condition));
            while (rows.next())
                found.append(rows.value(0).toString());
            return found;
        };
        struct Case
        {
            QStringList args;
            QStringList expected;
        };
        const QList<Case> cases = {
            {{"books", "--contains", "红楼"}, keys("Books_tab", "BookID", "BookName LIKE '%红楼%'")},
            {{"books", "--contains", "梦研究"}, keys("Books_tab", "BookID", "BookName LIKE '%梦研究%'")},
            {{"books", "--contains", "c%_"}, keys("Books_tab", "BookID", "BookName = 'Abc%_d'")},
            {{"books", "--contains", "%"}, keys("Books_tab", "BookID", "BookName = 'Abc%_d'")},
            {{"books", "--field", "author", "--contains", "雪"}, keys("Books_tab", "BookID", "1=1")},
            {{"copies", "--contains", "B-000"}, keys("Copies_tab", "CopyID", "BookBarCode IS NOT NULL")},
            {{"readers", "--contains", "明"}, keys("Readers_tab", "ReaderID", "1=1")},
            {{"readers", "--field", "ReaderCode", "--contains", "r02"},
             keys("Readers_tab", "ReaderID", "ReaderCode = 'R02'")},
            {{"books", "--contains", "西游"}, {}},
        };
        // Each case runs twice: the listing prints one key per line, and --count prints just their
        // number, 2 for the 红楼 case.
        for (const Case& c : cases) {
            const Result listed = RunAdminCommand(QStringList {"find"} + c.args +
                                                  QStringList {"--connection", connection});
            QVERIFY2(listed.status == 0, qPrintable(listed.err));
            QCOMPARE(listed.lines(), c.expected);
            const Result counted = RunAdminCommand(QStringList {"find"} + c.args +
                                                   QStringList {"--connection", connection, "--count"});
            QCOMPARE(counted.lines(), QStringList {QString::number(c.expected.size())});
        }

        // Missing or empty --contains, an unknown or absent table, no connection, an unknown or
        // unsearchable field, and --sort with no value must all exit 2 with a message and no
        // output.
        const QList<QStringList> misuse = {
            {"find", "books", "--connection", connection},
            {"find", "books", "--connection", connection, "--contains", ""},
            {"find", "shelves", "--connection", connection, "--contains", "x"},
            {"find", "--connection", connection, "--contains", "x"},
            {"find", "books", "--contains", "x"},
            {"find", "books", "--connection", connection, "--contains", "x", "--field", "Nope"},
            {"find", "books", "--connection", connection, "--contains", "x", "--field", "TotalCount"},
            {"find", "books", "--connection", connection, "--contains", "x", "--sort"},
        };
        for (const QStringList& args : misuse) {
            const Result refused = RunAdminCommand(args);
            QVERIFY2(refused.status == 2 && refused.out.isEmpty() && !refused.err.isEmpty(),
                     qPrintable(args.join(' ')));
        }

        // Setting the schema version back to 6 makes the database look older than the quick-search
        // indexes; find must then exit 1 without printing keys.
        db->exec("UPDATE SchemaVersion_tab SET Version = 6");
        const Result older = RunAdminCommand({"find", "books", "--connection", connection, "--contains", "红楼"});
        QCOMPARE(older.status, 1);
        QVERIFY(older.out.isEmpty());
    }

    // Bad arguments exit 2, including port 99999, which is out of the port range; an unknown
    // provider or a server that cannot be reached exits 1, since the arguments parse but the
    // database cannot be opened.
    void badArgumentsFailWithAMessage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("no command") << QStringList {} << 2;
        QTest::newRow("unknown command") << QStringList {"frobnicate"} << 2;
        QTest::newRow("missing value") << QStringList {"init-db", "--connection"} << 2;
        QTest::newRow("unknown option") << QStringList {"init-db", "--colour", "red"} << 2;
        QTest::newRow("negative count") << QStringList {"demo-data", "--titles", "-3"} << 2;
        QTest::newRow("not a number") << QStringList {"demo-data", "--loans", "many"} << 2;
        QTest::newRow("unknown provider")
            << QStringList {"init-db", "--connection", "Provider = Jet; Data Source = x"} << 1;
        QTest::newRow("unreachable server")
            << QStringList {"init-db", "--connection",
                            "Provider = PostgreSQL; Data Source = /nonexistent; Port = 1; Initial Catalog = x"}
            << 1;
        QTest::newRow("set-db without target") << QStringList {"set-db"} << 2;
        QTest::newRow("set-db bad port") << QStringList {"set-db", "--server", "h", "--port", "99999"} << 2;
    }

    void badArgumentsFailWithAMessage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        const Result result = RunAdminCommand(args);
        QCOMPARE(result.status, status);
        // Whatever the status, the reason must reach standard error.
        QVERIFY(!result.err.isEmpty());
    }

    void setDbWritesTheDatabaseKeys()
    {
        QTemporaryDir folder;
        // The password holds ';', the connection string's separator, so it must come back whole
        // through ConnectionString::parse.
        QCOMPARE(RunAdminCommand({"set-db", "--server", "db.example", "--port", "6000", "--user", "lib", "--password",
                                  "s;cret", "--config", folder.path()})
                     .status,
                 0);
        TConfigManager config(folder.path());
        const TCurrentDBInfo server = config.ReadCurrentDBInfo();
        QVERIFY(!server.CurrentDBIsFile);
        const ConnectionString settings = ConnectionString::parse(server.ConnectionString);
        QCOMPARE(settings.value("Data Source"), QStringLiteral("db.example"));
        QCOMPARE(settings.value("Port"), QStringLiteral("6000"));
        QCOMPARE(settings.value("Password"), QStringLiteral("s;cret"));
        // Config.ini's Server/Password key must not hold the password as plain text.
        QVERIFY(!config.ReadString("Server", "Password", "").contains("s;cret"));

        QCOMPARE(RunAdminCommand({"set-db", "--file", "library.db", "--config", folder.path()}).status, 0);
        // A relative --file is stored against the config folder, not the working directory.
        QCOMPARE(config.ReadCurrentDBInfo().CurrentDBName, folder.path() + "/library.db");
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(AdminCommandsTest)
#include "tst_admincommands.moc"
