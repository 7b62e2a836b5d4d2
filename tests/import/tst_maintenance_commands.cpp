/*
 * Runs the admin command entry point in-process against a fresh test database and checks the
 * duplicates, merge and generate commands by their exit status and captured text. Each test starts
 * from the four titles and one user that init adds. Expected outputs such as group lists and
 * record counts follow from that fixture. The run helper gathers both output streams into strings
 * so a test can compare them directly.
 */
#include "TestDatabase.h"

#include "admin/AdminCommand.h"
#include "foundation/Dialect.h"

#include <QtTest>

// velmora-admin duplicates, merge and generate as scripts call them: results on stdout,
// refusals on stderr with status 1, misuse 2.
class MaintenanceCommandsTest : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        int status;
        QString out;
        QString err;
    };
    std::unique_ptr<TestDatabase> m_test;

    // Puts the command first and this test's connection string before the caller's arguments, so
    // every call reaches the database made in init. The streams are flushed before their strings
    // are copied into the result.
    Result run(const QString& command, const QStringList& args)
    {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int status = runAdmin(QStringList {command, "--connection", m_test->connectionString()} + args, outStream,
                                    errStream);
        outStream.flush();
        errStream.flush();
        return {status, out, err};
    }
    // Adds a book-type title with no copies and no loans. The default code leaves the input code
    // empty, and only-empty generation counts such titles.
    void addTitle(qint64 id, const QString& name, const QString& author, const QString& code = {})
    {
        m_test->db().execBound(
            QStringLiteral("INSERT INTO Books_tab (BookID, BookName, Author, BookType, BookInputCode, "
                           "TotalCount, LoanCount) VALUES (?, ?, ?, '图书', ?, 0, 0)"),
            {id, name, author, code});
    }

private slots:
    // Titles 1 to 3 share a name up to case and a trailing space, and titles 1 and 2 also share an
    // author. The duplicates and merge tests rely on this.
    void init()
    {
        m_test = TestDatabase::create();
        m_test->db().exec(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName) VALUES ('Admin', '管理员')"));
        addTitle(1, QStringLiteral("Red"), QStringLiteral("甲"), QStringLiteral("2"));
        addTitle(2, QStringLiteral("red "), QStringLiteral("甲"));
        addTitle(3, QStringLiteral("Red"), QStringLiteral("乙"));
        addTitle(4, QStringLiteral("Blue"), QStringLiteral("丙"));
    }
    void cleanup() { m_test.reset(); }

    void duplicatesPrintOneGroupALine()
    {
        Result result = run("duplicates", {"--fields", "BookName"});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("1,2,3\n"));
        result = run("duplicates", {"--fields", "bookname,Author"});
        QCOMPARE(result.out, QStringLiteral("1,2\n"));
        result = run("duplicates", {"--fields", "BookID"});
        QCOMPARE(result.status, 2);
        QVERIFY(result.err.contains(QStringLiteral("BookID")));
    }

    void mergeAndItsRefusals()
    {
        // Merging a title into itself and naming an unknown user are refusals (status 1). A
        // non-numeric or missing id is misuse (status 2).
        QCOMPARE(run("merge", {"--into", "1", "--from", "1,2", "--user", "Admin"}).status, 1);
        QCOMPARE(run("merge", {"--into", "1", "--from", "2", "--user", "Nobody"}).status, 1);
        QCOMPARE(run("merge", {"--into", "x", "--from", "2", "--user", "Admin"}).status, 2);
        QCOMPARE(run("merge", {"--into", "1", "--user", "Admin"}).status, 2);
        const Result result = run("merge", {"--into", "1", "--from", "2,3", "--user", "Admin"});
        QCOMPARE(result.status, 0);
        QVERIFY(result.out.contains(QStringLiteral("总册数 0，借出册数 0")));
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Books_tab").toInt(), 2);
    }

    void generatePrintsTheClosingCount()
    {
        Result result = run("generate", {"copies", "--user", "Admin"});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("复本批量生成：2 条记录进行了此操作。\n"));
        // Only titles 2, 3 and 4 were added without an input code, hence 3 records.
        result = run("generate", {"book-input-codes", "--only-empty", "--user", "Admin"});
        QCOMPARE(result.out, QStringLiteral("生成书刊名称输入码：3 条记录进行了此操作。\n"));
        QCOMPARE(run("generate", {"everything", "--user", "Admin"}).status, 2);
        QCOMPARE(run("generate", {"copies"}).status, 2);
        QCOMPARE(run("generate", {"copies", "--user", "Nobody"}).status, 1);
    }
};

QTEST_GUILESS_MAIN(MaintenanceCommandsTest)
#include "tst_maintenance_commands.moc"
