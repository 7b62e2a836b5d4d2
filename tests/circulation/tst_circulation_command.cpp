/*
 * Runs the velmora-admin executable as a child process against a fresh test database and checks
 * its exit status, standard output and standard error for each verb. Before each test, init builds
 * the database, the fixture library and the single user lib01. After each test, cleanup checks the
 * desk invariants only if the test passed, then drops the database. The admin helper appends the
 * connection option unless told not to, so every case reaches the same database the test then
 * inspects.
 */
#include "DeskFixture.h"
#include "TestDatabase.h"

#include <QProcess>
#include <QtTest>

// velmora-admin lend / return / renew against the engine of this run: one line on
// standard output when done, the desk's warning on standard error with status 1, status 2
// for misuse.
class CirculationCommandTest : public QObject
{
    Q_OBJECT

private:
    // The database of the current test: created in init, destroyed in cleanup.
    std::unique_ptr<TestDatabase> m_test;
    DeskLibrary m_lib;

    // One finished run. status is the exit code after a normal exit and -1 after a crash, so a
    // crash can never pass for status 0, 1 or 2.
    struct Run
    {
        int status;
        QString out;
        QString err;
    };

    // arguments is taken by value, so appending the connection option leaves the caller's list
    // untouched; help passes false because it must work without a database.
    Run admin(QStringList arguments, bool withConnection = true)
    {
        if (withConnection)
            arguments << "--connection" << m_test->connectionString();
        QProcess process;
        process.start(VELMORA_ADMIN, arguments);
        // qFatal aborts the whole run instead of failing one test, since a child that hangs for 60
        // seconds leaves nothing to inspect.
        if (!process.waitForFinished(60000))
            qFatal("velmora-admin did not finish");
        // Both streams are read whole after the exit and decoded as UTF-8, so the Chinese warnings
        // and names compare as text.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_lib = makeDeskLibrary(m_test->db());
        // Only lib01 exists, which is why --user lib01 is accepted and the "unknown user" row with
        // nobody is refused.
        m_test->db().exec(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName) VALUES ('lib01', '管理员')"));
    }
    void cleanup()
    {
        // A failing VERIFY here marks the current test as failed, so the invariants are checked
        // only after a test that otherwise passed.
        if (!QTest::currentTestFailed())
            VERIFY_DESK_INVARIANTS(m_test->db());
        m_test.reset();
    }

    // Traces one loan: lent on 2023-03-01 to C1, whose category gives 30 days, so it is due
    // 2023-03-31. Renewed late on 2023-06-01, it still gets 15 days from the old due date:
    // 2023-04-15. A return naming C2 and a second return are refused with status 1; the return in
    // between closes the loan.
    void aDayAtTheDesk()
    {
        const QStringList user = {"--user", "lib01"};
        Run r = admin(QStringList {"lend", "--copy", "B001", "--reader", "C1", "--date", "2023-03-01"} + user);
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());
        // Success prints exactly one line.
        QCOMPARE(r.out.count('\n'), 1);
        QVERIFY2(r.out.contains("B001") && r.out.contains("2023-03-31") && r.out.contains(QStringLiteral("李明")),
                 qPrintable(r.out));

        r = admin(QStringList {"renew", "--copy", "B001", "--date", "2023-06-01"} + user);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("2023-04-15"), qPrintable(r.out));

        r = admin(QStringList {"return", "--copy", "B001", "--reader", "C2"} + user);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("该读者未借阅该书刊。\n"));
        QVERIFY(r.out.isEmpty());
        r = admin(QStringList {"return", "--copy", "B001"} + user);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.count('\n'), 1);
        r = admin(QStringList {"return", "--copy", "B001"} + user);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("该读者未借阅该书刊。\n"));
        // There is only one loan row, so this reads both operators of that loan.
        QCOMPARE(m_test->db().scalar("SELECT LoanOperator || '/' || ReturnOperator FROM LoanList_tab").toString(),
                 QStringLiteral("lib01/lib01"));
    }

    // Titles and names holding "%1" come out as stored, in every verb's line.
    void percentSignsInTextsStayAsStored()
    {
        // The stored title and name contain %1 and %2, which an output built with chained
        // QString::arg could fill in; the checks expect them printed literally.
        m_test->db().exec(QStringLiteral("UPDATE Books_tab SET BookName = '物权法%1%2'"));
        m_test->db().exec(QStringLiteral("UPDATE Readers_tab SET ReaderName = '李%1' WHERE CardID = 'C1'"));
        const QStringList user = {"--user", "lib01"};
        // The three verbs run in this order on the same copy B001, so they act on a single loan:
        // lend, then renew, then return.
        const QList<QStringList> verbs = {
            {"lend", "--reader", "C1", "--date", "2023-03-01"}, {"renew", "--date", "2023-06-01"}, {"return"}};
        for (const QStringList& verb : verbs) {
            const Run r = admin(verb + QStringList {"--copy", "B001"} + user);
            QVERIFY2(r.status == 0, qPrintable(r.err));
            // Each verb's line must end with the id of that one loan.
            const QString loan = m_test->db().scalar("SELECT MAX(LoanListID) FROM LoanList_tab").toString();
            QVERIFY2(r.out.contains(QStringLiteral("B001《物权法%1%2》")) &&
                         r.out.contains(QStringLiteral("李%1（C1）")) &&
                         r.out.endsWith(QStringLiteral("借阅序号 %1\n").arg(loan)),
                     qPrintable(r.out));
        }
    }

    // For status 1 the whole standard error must match; for status 2 (misuse) it only has to
    // mention the offending option or value.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // the whole standard error, or a part of it for misuse
        QTest::newRow("broken copy") << QStringList {"lend", "--copy", "X-BROKEN", "--reader", "C1", "--user", "lib01"}
                                     << 1 << "该书刊为不可借状态，其当前状态为：破损。\n";
        // C3's category has a NULL limit, which the desk treats as a limit of zero.
        QTest::newRow("no limit value") << QStringList {"lend", "--copy", "B002", "--reader", "C3", "--user", "lib01"}
                                        << 1 << "该读者借书数量已到限额。\n";
        QTest::newRow("unknown copy") << QStringList {"lend", "--copy", "NOPE", "--reader", "C1", "--user", "lib01"}
                                      << 1 << "找不到条码为“NOPE”的书刊。\n";
        QTest::newRow("unknown card") << QStringList {"lend", "--copy", "B002", "--reader", "C9", "--user", "lib01"}
                                      << 1 << "找不到证卡编码为“C9”的读者。\n";
        QTest::newRow("unknown user") << QStringList {"lend", "--copy", "B002", "--reader", "C1", "--user", "nobody"}
                                      << 1 << "用户“nobody”不存在。\n";
        QTest::newRow("renew not lent") << QStringList {"renew", "--copy", "B002", "--user", "lib01"} << 1
                                        << "该读者未借阅该书刊。\n";
        QTest::newRow("lend without reader")
            << QStringList {"lend", "--copy", "B002", "--user", "lib01"} << 2 << "--reader";
        QTest::newRow("without user") << QStringList {"return", "--copy", "B002"} << 2 << "--user";
        QTest::newRow("unknown option") << QStringList {"lend",   "--copy", "B002",    "--reader", "C1",
                                                        "--user", "lib01",  "--force", "1"}
                                        << 2 << "--force";
        // Dates must be ISO (2023-03-01); anything else is misuse, not a refusal.
        QTest::newRow("bad date") << QStringList {"lend",   "--copy", "B002",   "--reader", "C1",
                                                  "--user", "lib01",  "--date", "3/1/2023"}
                                  << 2 << "3/1/2023";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        const Run r = admin(arguments);
        QCOMPARE(r.status, status);
        QVERIFY(r.out.isEmpty());
        if (status == 1)
            QCOMPARE(r.err, error);
        else
            QVERIFY2(r.err.contains(error), qPrintable(r.err));
        // No refusal or misuse may write a loan row: the table stays empty.
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM LoanList_tab").toInt(), 0);
    }

    // Help for each verb needs no connection, exits with 0 and lists --copy.
    void help()
    {
        for (const char* verb : {"lend", "return", "renew"}) {
            const Run r = admin({verb, "--help"}, false);
            QCOMPARE(r.status, 0);
            QVERIFY(r.out.contains("--copy"));
        }
    }
};

// Creates a QCoreApplication, with no GUI, and runs the test object.
QTEST_GUILESS_MAIN(CirculationCommandTest)
#include "tst_circulation_command.moc"
