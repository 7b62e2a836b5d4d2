/*
 * Drives the upgrade-db admin command, the desk and kiosk connection checks, and UpgradeWithBackup
 * against databases built the way version 1 was shipped. These run on SQLite files or on
 * PostgreSQL server databases, depending on testEngine. Each slot makes its own database through
 * newConnection, which either picks a numbered file in the temporary folder or creates a numbered
 * server database that cleanupTestCase drops at the end. Databases are compared as sorted text
 * lines from schemaOf and rowsOf: an upgraded database must match a fresh init-db one in schema
 * and seed rows and keep its library rows unchanged. main also serves as the child process that
 * the killed-upgrade test starts and then kills.
 */
#include "AdminRun.h"
#include "RecordingPresenter.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "admin/AdminCommand.h"
#include "admin/DemoLibrary.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/Schema.h"
#include "foundation/SchemaUpgrade.h"
#include "shell/SchemaUpgradeService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

using Result = AdminResult;

// Every branch that is not PostgreSQL treats the database as a SQLite file.
bool isPostgres()
{
    return testEngine() == QLatin1String("postgres");
}

// Every table, column, index, constraint, view and extension of the database, one line
// each in a stable order, so that two databases' schemas compare as lists.
QStringList schemaOf(Database& db)
{
    QStringList lines;
    // Runs one query and adds each row as a line, with its fields whitespace-simplified and joined
    // by " | ", so layout differences in stored SQL do not count.
    auto collect = [&](const QString& sql) {
        QSqlQuery query = db.exec(sql);
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < query.record().count(); ++i)
                fields.append(query.value(i).toString().simplified());
            lines.append(fields.join(QStringLiteral(" | ")));
        }
    };
    // SQLite keeps the full CREATE text in sqlite_master, so one query covers tables, indexes and
    // views. Internal sqlite_ objects are left out.
    if (db.isFileDatabase()) {
        collect("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    } else {
        // PostgreSQL is read from the catalogs, limited to the current schema. Extensions are
        // listed for the whole database.
        collect("SELECT 'column', table_name, column_name, data_type, udt_name, collation_name, column_default, "
                "is_nullable, is_identity FROM information_schema.columns WHERE table_schema = current_schema()");
        collect("SELECT 'index', tablename, indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema()");
        collect("SELECT 'constraint', conrelid::regclass::text, conname, pg_get_constraintdef(oid) FROM pg_constraint "
                "WHERE connamespace = current_schema()::regnamespace");
        collect("SELECT 'view', viewname, definition FROM pg_views WHERE schemaname = current_schema()");
        collect("SELECT 'extension', extname FROM pg_extension");
    }
    // Sorting makes the result independent of the order the catalog queries return rows in.
    // Duplicate lines are kept.
    lines.sort();
    return lines;
}

// One line per row, prefixed with the table name and joined by '|'. Rows are ordered by the key
// column from Schema, or by the first column (ORDER BY 1) when Schema does not know the table.
QStringList rowsOf(Database& db, const QStringList& tables)
{
    QStringList lines;
    for (const QString& table : tables) {
        const TableDef* definition = Schema::instance().table(table);
        const QString order = definition ? definition->keyColumn() : QStringLiteral("1");
        QSqlQuery query = db.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        while (query.next()) {
            QStringList fields {table};
            for (int i = 0; i < query.record().count(); ++i)
                fields.append(query.value(i).toString());
            lines.append(fields.join('|'));
        }
    }
    return lines;
}

// Names of every table in the current Schema definition, so a row snapshot covers all of them.
QStringList libraryTables()
{
    QStringList names;
    for (const TableDef& table : Schema::instance().tables())
        names.append(table.name);
    return names;
}

// Tables whose rows come from seeding. An upgraded database must match a fresh one in these; the
// other tables are compared with their own state before the upgrade.
const QStringList SeedTables = {"Par_tab",        "UserFun_tab",  "Items_tab",
                                "ReaderCate_tab", "BookCate_tab", "SchemaVersion_tab"};

} // namespace

// A database of version 1 brought up to the current schema by velmora-admin upgrade-db and
// by the desk program, on each engine.
class SchemaUpgradeTest : public QObject
{
    Q_OBJECT

private:
    // Holds the SQLite files until the test object is destroyed.
    QTemporaryDir m_dir;
    // Server databases made by this run, dropped in cleanupTestCase.
    QStringList m_serverDatabases;
    // Numbers each new database so that no two slots share one.
    int m_counter = 0;

    // For SQLite, returns a connection string for lib<N>/ under the temporary folder without
    // creating the folder; callers mkpath it. For PostgreSQL, creates a database named from the
    // process id and the counter, e.g. upgrade_4321_3 on the third call, and records it for
    // dropping.
    QString newConnection()
    {
        ++m_counter;
        if (!isPostgres())
            return "Provider = SQLite; Data Source = " +
                m_dir.filePath(QStringLiteral("lib%1/Codexa.DB").arg(m_counter));
        const QString name = QStringLiteral("upgrade_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_counter);
        auto server = Database::open(testServerConnection());
        server->exec(PostgresDialect::createDatabaseSql(name));
        m_serverDatabases.append(name);
        return testServerConnection(name);
    }

    // The Data Source value, which for SQLite is the database file path.
    QString fileOf(const QString& connection) const { return ConnectionString::parse(connection).value("Data Source"); }

    // A current-schema database made by init-db. A failure aborts the whole run, since every
    // comparison depends on it.
    QString freshDatabase()
    {
        const QString connection = newConnection();
        if (!isPostgres())
            QDir().mkpath(QFileInfo(fileOf(connection)).path());
        const Result made = RunAdminCommand({"init-db", "--connection", connection});
        if (made.status != 0)
            qFatal("init-db: %s", qPrintable(made.err));
        return connection;
    }

    // The schema of version 1 as it was shipped, its seed rows, and a small library.
    QString version1Database()
    {
        const QString connection = newConnection();
        if (!isPostgres())
            QDir().mkpath(QFileInfo(fileOf(connection)).path());
        // CreateIfMissing is needed because the SQLite file does not exist yet.
        auto db = Database::open(connection, Database::OpenMode::CreateIfMissing);
        QFile file(testDataPath(isPostgres() ? "schema-v1-postgresql.sql" : "schema-v1-sqlite.sql"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(file.fileName()));
        // The fixture's statements, the views and the seed rows are committed together before the
        // demo library is added.
        TransactionGuard transaction(*db);
        // The fixture is split at a semicolon that ends a line. Lines starting with "--" are
        // dropped, and anything left blank, such as the text after the last semicolon, is not
        // executed.
        for (const QString& statement : QString::fromUtf8(file.readAll()).split(QStringLiteral(";\n"))) {
            QStringList lines = statement.split('\n');
            lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("--")); });
            if (!lines.join('\n').trimmed().isEmpty())
                db->exec(lines.join('\n'));
        }
        // The views come from the current Schema definitions in this database's dialect, not from
        // the fixture.
        for (const ViewDef& view : Schema::instance().views())
            db->exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(view.name, view.sql(db->dialect())));
        SeedDatabase(*db);
        transaction.commit();
        // 12 titles with 2 copies each give 24 copies, plus 6 readers and 20 loans.
        DemoLibrarySize size;
        size.titles = 12;
        size.copiesPerTitle = 2;
        size.readers = 6;
        size.loans = 20;
        GenerateDemoLibrary(*db, size);
        return connection;
    }

    // Backup files matching the pattern in the SQLite file's folder. For PostgreSQL the list is
    // always empty, which the checks below rely on.
    QStringList backupsBeside(const QString& connection) const
    {
        if (isPostgres())
            return {};
        return QFileInfo(fileOf(connection)).dir().entryList({"Codexa-v*.DB"}, QDir::Files);
    }

    // Opens its own connection each time, so it reads what other connections have committed.
    static int versionOf(const QString& connection) { return DatabaseSchemaVersion(*Database::open(connection)); }

    // Writes Config.ini in `folder` for the program's connection to `connection`.
    static void configure(const QString& folder, const QString& connection)
    {
        const ConnectionString settings = ConnectionString::parse(connection);
        QFile ini(folder + "/Config.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A server connection writes the server, port, database name and user taken from the
        // connection string. A file connection writes only the file name.
        if (isPostgres())
            ini.write(QStringLiteral("[Database]\nDBType=1\n[Server]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n")
                          .arg(settings.value("Data Source"), settings.value("Port"), settings.value("Initial Catalog"),
                               settings.value("User ID"))
                          .toUtf8());
        else
            ini.write(("[File]\nFileName=" + settings.value("Data Source") + "\n").toUtf8());
    }

private slots:
    // FORCE lets PostgreSQL drop a database that connections from the tests still hold open.
    // SQLite files go away with m_dir.
    void cleanupTestCase()
    {
        if (m_serverDatabases.isEmpty())
            return;
        auto server = Database::open(testServerConnection());
        for (const QString& name : m_serverDatabases)
            server->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }

    void upgradedVersion1EqualsANewDatabase()
    {
        const QString old = version1Database();
        QCOMPARE(versionOf(old), 1);
        const QStringList rowsBefore = rowsOf(*Database::open(old), libraryTables());
        // More than 2000 rows ensures the unchanged-rows check below compares a real library, not
        // a near-empty one.
        QVERIFY(rowsBefore.size() > 2000);

        const Result upgraded = RunAdminCommand({"upgrade-db", "--connection", old});
        QVERIFY2(upgraded.status == 0, qPrintable(upgraded.err));
        // Each step's version and description must appear in the output; their order is not
        // checked.
        for (const SchemaUpgradeStep& step : SchemaUpgradeSteps())
            QVERIFY2(upgraded.out.contains(QStringLiteral("执行第 %1 步：%2").arg(step.version).arg(step.description)),
                     qPrintable(upgraded.out));
        QCOMPARE(versionOf(old), CurrentSchemaVersion());

        const QString fresh = freshDatabase();
        auto upgradedDb = Database::open(old);
        auto freshDb = Database::open(fresh);
        QCOMPARE(schemaOf(*upgradedDb), schemaOf(*freshDb));
        QCOMPARE(rowsOf(*upgradedDb, SeedTables), rowsOf(*freshDb, SeedTables));
        QCOMPARE(rowsOf(*upgradedDb, libraryTables()), rowsBefore);
        // The substring indexes hold the rows that were there before the upgrade.
        const QString title = upgradedDb->scalar("SELECT BookName FROM Books_tab ORDER BY BookID").toString();
        for (const QString& text : {title.left(1), title.left(2), title.mid(1, 4)}) {
            const Result found = RunAdminCommand({"find", "books", "--connection", old, "--contains", text, "--count"});
            QVERIFY2(found.status == 0, qPrintable(found.err));
            const qint64 scanned = upgradedDb
                                       ->scalar("SELECT COUNT(*) FROM Books_tab WHERE " +
                                                Dialect::likeCondition("BookName", text, LikeMatch::Contains))
                                       .toLongLong();
            QVERIFY(scanned > 0);
            QCOMPARE(found.out.trimmed().toLongLong(), scanned);
        }

        // On SQLite exactly one backup is made, and it still reads as version 1, so it was taken
        // before any step ran.
        if (!isPostgres()) {
            const QStringList backups = backupsBeside(old);
            QCOMPARE(backups.size(), 1);
            const QString backup = QFileInfo(fileOf(old)).dir().filePath(backups.first());
            QCOMPARE(versionOf("Provider = SQLite; Data Source = " + backup), 1);
        }

        // A second run must report the database as already current, run no step, and add no
        // backup.
        const Result again = RunAdminCommand({"upgrade-db", "--connection", old});
        QCOMPARE(again.status, 0);
        QVERIFY2(again.out.contains(QStringLiteral("已是最新版本（%1）").arg(CurrentSchemaVersion())),
                 qPrintable(again.out));
        QVERIFY(!again.out.contains("执行第"));
        QCOMPARE(backupsBeside(old).size(), isPostgres() ? 0 : 1);
    }

    void dryRunChangesNothing()
    {
        const QString old = version1Database();
        const QStringList schemaBefore = schemaOf(*Database::open(old));
        const QStringList rowsBefore = rowsOf(*Database::open(old), libraryTables());

        // A dry run must name step 2 and the last step, report that nothing changed, and leave the
        // schema, rows and backups as they were.
        const Result dry = RunAdminCommand({"upgrade-db", "--connection", old, "--dry-run"});
        QVERIFY2(dry.status == 0, qPrintable(dry.err));
        QVERIFY2(dry.out.contains("将执行第 2 步") &&
                     dry.out.contains(QStringLiteral("将执行第 %1 步").arg(CurrentSchemaVersion())),
                 qPrintable(dry.out));
        QVERIFY(dry.out.contains("未作任何改动"));
        auto db = Database::open(old);
        QCOMPARE(schemaOf(*db), schemaBefore);
        QCOMPARE(rowsOf(*db, libraryTables()), rowsBefore);
        QVERIFY(backupsBeside(old).isEmpty());
    }

    // Each row is SQL that leaves data a unique index of the upgrade refuses: barcodes or user
    // codes equal apart from case, or two open loans of copy 5. named lists texts the error must
    // contain, matched ignoring case.
    void rowsAnIndexRefusesStopTheUpgrade_data()
    {
        QTest::addColumn<QString>("mischief");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("barcodes differing in case")
            << "UPDATE Copies_tab SET BookBarCode = CASE WHEN CopyID = 3 THEN 'dup-7' ELSE 'DUP-7' END WHERE CopyID IN (3, 8)"
            << QStringList {"书刊条码 (自编号)", "“DUP-7”", "CopyID 为 3、8"};
        QTest::newRow("two users with one code")
            << "INSERT INTO Users_tab (UserCode, UserName) VALUES ('zhang', '张一'), ('ZHANG', '张二')"
            << QStringList {"登录代号", "zhang", "UserID 为 1、2"};
        QTest::newRow("two open loans of one copy")
            << "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, IsReturn) VALUES (5, 1, 1, '2026-01-01', 0), "
               "(5, 1, 2, '2026-01-02', 0)"
            << QStringList {"UX_LoanList_tab_OpenCopy", "“5”", "LoanListID 为"};
    }

    void rowsAnIndexRefusesStopTheUpgrade()
    {
        QFETCH(QString, mischief);
        QFETCH(QStringList, named);
        const QString old = version1Database();
        {
            // The connection is scoped so it is released before the snapshot and the upgrade.
            // Closing every loan first leaves the mischief's rows as the only open loans.
            auto db = Database::open(old);
            db->exec("UPDATE LoanList_tab SET IsReturn = 1");
            db->exec(mischief);
        }
        const QStringList schemaBefore = schemaOf(*Database::open(old));
        const QStringList rowsBefore = rowsOf(*Database::open(old), libraryTables());

        const Result refused = RunAdminCommand({"upgrade-db", "--connection", old});
        // Status 1 for refused data, unlike status 2 for misuse.
        QCOMPARE(refused.status, 1);
        for (const QString& part : named)
            QVERIFY2(refused.err.contains(part, Qt::CaseInsensitive), qPrintable(refused.err));
        QVERIFY2(refused.err.contains("数据库未作任何改动"), qPrintable(refused.err));
        auto db = Database::open(old);
        QCOMPARE(schemaOf(*db), schemaBefore);
        QCOMPARE(rowsOf(*db, libraryTables()), rowsBefore);
        QCOMPARE(DatabaseSchemaVersion(*db), 1);
    }

    // The child stops for good inside the transaction, the steps before it applied.
    void killedUpgradeLeavesTheOldSchema()
    {
        const QString old = version1Database();
        const QStringList schemaBefore = schemaOf(*Database::open(old));
        const QStringList rowsBefore = rowsOf(*Database::open(old), libraryTables());

        QProcess child;
        // Starts this same test binary as the child, pausing at step 4, and reads its output until
        // "paused" arrives or a wait of 60 seconds brings nothing.
        child.start(QCoreApplication::applicationFilePath(), {"--upgrade-child", old, "4"});
        QVERIFY(child.waitForStarted(10000));
        QByteArray said;
        while (!said.contains("paused") && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("step 3\n") && said.contains("paused"), said.constData());
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // A killed process finishes with CrashExit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        {
            // Version 1 with its old schema and rows shows that none of the steps already run were
            // committed.
            auto db = Database::open(old);
            QCOMPARE(schemaOf(*db), schemaBefore);
            QCOMPARE(rowsOf(*db, libraryTables()), rowsBefore);
            QCOMPARE(DatabaseSchemaVersion(*db), 1);
        }
        // A normal upgrade afterwards must still reach the fresh schema without losing rows.
        const Result second = RunAdminCommand({"upgrade-db", "--connection", old});
        QVERIFY2(second.status == 0, qPrintable(second.err));
        QCOMPARE(schemaOf(*Database::open(old)), schemaOf(*Database::open(freshDatabase())));
        QCOMPARE(rowsOf(*Database::open(old), libraryTables()), rowsBefore);
    }

    // Which indexes to drop, and the version DatabaseSchemaVersion must infer from the rest: none
    // dropped gives the current version, the two loan-date indexes give 4, the open-loan index and
    // one loan-date index give 3.
    void unversionedDatabasesAreRecognisedByTheirIndexes_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<int>("version");
        QTest::newRow("every index") << QStringList {} << CurrentSchemaVersion();
        QTest::newRow("before the loan-date indexes")
            << QStringList {"IX_LoanList_tab_FactReturnDate", "IX_LoanList_tab_ReLoanDate"} << 4;
        QTest::newRow("before the open-loan index")
            << QStringList {"UX_LoanList_tab_OpenCopy", "IX_LoanList_tab_FactReturnDate"} << 3;
    }

    void unversionedDatabasesAreRecognisedByTheirIndexes()
    {
        QFETCH(QStringList, dropped);
        QFETCH(int, version);
        const QString connection = freshDatabase();
        auto db = Database::open(connection);
        QCOMPARE(DatabaseSchemaVersion(*db), CurrentSchemaVersion());
        QVERIFY(!SchemaUpgradeNeeded(*db));
        // Without SchemaVersion_tab the version has to be inferred from the indexes.
        db->exec("DROP TABLE SchemaVersion_tab");
        for (const QString& index : dropped)
            db->exec("DROP INDEX " + index);
        QCOMPARE(DatabaseSchemaVersion(*db), version);
        QVERIFY(SchemaUpgradeNeeded(*db));

        const QStringList rowsBefore = rowsOf(*db, libraryTables());
        const Result upgraded = RunAdminCommand({"upgrade-db", "--connection", connection});
        QVERIFY2(upgraded.status == 0, qPrintable(upgraded.err));
        // db was opened before the upgrade, which ran on another connection, and must now see the
        // upgraded schema.
        QCOMPARE(schemaOf(*db), schemaOf(*Database::open(freshDatabase())));
        QCOMPARE(rowsOf(*db, libraryTables()), rowsBefore);
    }

    // Connecting at start-up: the desk takes an older database to upgrade it after the
    // login, the kiosk refuses it, and nobody works on a newer one.
    void programsCompareTheVersionsAtConnection()
    {
        const QString old = version1Database();
        const QString newer = freshDatabase();
        // This database claims one version above what the program supports.
        Database::open(newer)->exec(
            QStringLiteral("UPDATE SchemaVersion_tab SET Version = %1").arg(CurrentSchemaVersion() + 1));
        QTemporaryDir folder;
        RecordingPresenter messages;

        configure(folder.path(), old);
        TConfigManager config(folder.path());
        {
            // Each program object is scoped so its connection closes before the next one opens.
            TDM1 desk;
            // The default use accepts the older database and reports version 1.
            QVERIFY(desk.ConnDB(config));
            QCOMPARE(desk.SchemaVersion(), 1);
        }
        {
            TDM1 kiosk;
            QVERIFY(!kiosk.ConnDB(config, SchemaUse::Kiosk));
            QCOMPARE(messages.textsOf(MessageKind::Error).size(), 1);
            QVERIFY(messages.textsOf(MessageKind::Error)
                        .constLast()
                        .contains(
                            QStringLiteral("数据库的版本（1）低于本程序所需的版本（%1）").arg(CurrentSchemaVersion())));
        }

        configure(folder.path(), newer);
        // Desk and kiosk both refuse the newer database. Together with the kiosk's earlier
        // refusal, that makes three errors.
        for (SchemaUse use : {SchemaUse::Desk, SchemaUse::Kiosk}) {
            TDM1 program;
            QVERIFY(!program.ConnDB(config, use));
            QVERIFY(messages.textsOf(MessageKind::Error)
                        .constLast()
                        .contains(QStringLiteral("数据库的版本（%1）高于本程序支持的版本（%2）")
                                      .arg(CurrentSchemaVersion() + 1)
                                      .arg(CurrentSchemaVersion())));
        }
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 3);

        const Result refused = RunAdminCommand({"upgrade-db", "--connection", newer});
        QCOMPARE(refused.status, 1);
        QVERIFY(refused.err.contains(QString::number(CurrentSchemaVersion() + 1)));
    }

    // systemRight is the user's right, answer is the queued reply to a question, and goesOn is the
    // expected result. Without the right, the queued yes must not lead to an upgrade.
    void deskOffersTheUpgradeToTheSystemRightOnly_data()
    {
        QTest::addColumn<bool>("systemRight");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("user without the right") << false << true << false;
        QTest::newRow("administrator declines") << true << false << false;
        QTest::newRow("administrator upgrades") << true << true << true;
    }

    void deskOffersTheUpgradeToTheSystemRightOnly()
    {
        QFETCH(bool, systemRight);
        QFETCH(bool, answer);
        QFETCH(bool, goesOn);
        const QString old = version1Database();
        RecordingPresenter messages;
        messages.answers.enqueue(answer);
        // The database is upgraded, with one backup on SQLite, only when the offer returns true.
        QCOMPARE(OfferSchemaUpgrade(old, 1, systemRight), goesOn);
        QCOMPARE(versionOf(old), goesOn ? CurrentSchemaVersion() : 1);
        QCOMPARE(backupsBeside(old).size(), goesOn && !isPostgres() ? 1 : 0);
        if (!systemRight)
            QVERIFY(messages.textsOf(MessageKind::Warning).constFirst().contains("请联系系统管理员升级数据库"));
        if (systemRight)
            QVERIFY(messages.textsOf(MessageKind::Question).constFirst().contains("现在升级吗"));
    }

    // PostgreSQL only: template0 lets the new database take the LC_CTYPE 'C.UTF-8'. A lone
    // Books_tab table is enough for the desk to look at it and refuse with a single error naming
    // LC_CTYPE and README. upgrade-db must refuse too.
    void serverDatabaseWithAnotherCharacterClassificationIsRefused()
    {
        if (!isPostgres())
            QSKIP("server databases only");
        const QString name = QStringLiteral("upgrade_ctype_%1").arg(QCoreApplication::applicationPid());
        Database::open(testServerConnection())
            ->exec("CREATE DATABASE " + name + " ENCODING 'UTF8' LC_CTYPE 'C.UTF-8' TEMPLATE template0");
        m_serverDatabases.append(name);
        Database::open(testServerConnection(name))->exec("CREATE TABLE Books_tab (BookID integer)");
        QTemporaryDir folder;
        configure(folder.path(), testServerConnection(name));
        TConfigManager config(folder.path());
        RecordingPresenter messages;
        TDM1 desk;
        QVERIFY(!desk.ConnDB(config));
        QCOMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        QVERIFY(messages.textsOf(MessageKind::Error).constFirst().contains("LC_CTYPE"));
        QVERIFY(messages.textsOf(MessageKind::Error).constFirst().contains("README"));
        QCOMPARE(RunAdminCommand({"upgrade-db", "--connection", testServerConnection(name)}).status, 1);
    }

    // A missing connection, a --connection without a value, and an unknown option must each exit
    // with 2 and print the usage line, while --help exits with 0.
    void misuseExitsWithTwo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no connection") << QStringList {"upgrade-db"};
        QTest::newRow("connection without value") << QStringList {"upgrade-db", "--connection"};
        QTest::newRow("unknown option") << QStringList {"upgrade-db", "--connection", "x", "--force"};
    }

    void misuseExitsWithTwo()
    {
        QFETCH(QStringList, args);
        const Result result = RunAdminCommand(args);
        QCOMPARE(result.status, 2);
        QVERIFY(result.err.contains("upgrade-db --connection"));
        QCOMPARE(RunAdminCommand({"upgrade-db", "--help"}).status, 0);
    }
};

// The child of the killed-upgrade test: upgrades and, when the step of `pauseAt` is about to
// run, says so and waits to be killed.
static int runUpgradeChild(const QString& connection, int pauseAt)
{
    auto db = Database::open(connection);
    // Called before each step. The flush makes "paused" reach the waiting parent, and the long
    // sleep keeps the child inside the step until it is killed.
    UpgradeWithBackup(*db, [&](const SchemaUpgradeStep& step) {
        QTextStream out(stdout);
        out << "step " << step.version << '\n';
        if (step.version == pauseAt) {
            out << "paused\n";
            out.flush();
            QThread::sleep(600);
        }
    });
    return 0;
}

// With exactly three arguments after the program name, starting with --upgrade-child, the binary
// runs as the child; otherwise it runs the tests. QTEST_SET_MAIN_SOURCE_PATH lets the test locate
// files relative to its source.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--upgrade-child") == 0)
        return runUpgradeChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    SchemaUpgradeTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_schemaupgrade.moc"
