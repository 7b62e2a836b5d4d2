/*
 * Exercises the administration services on a fresh database per test, on whichever engine
 * TestDatabase provides: room and overdue statistics, the bulk-clearing buttons and their
 * rollback, and backup and restore. init creates the database, reads today's date from the server,
 * makes a temporary folder and seeds a small library whose loan dates are relative to that day;
 * cleanup drops the database and the folder. figures and figureSql turn a fixed list of table
 * counts and derived sums into a snapshot map, so clearing tests compare whole snapshots. Tests
 * that apply to one engine skip on the other.
 */
#include "TestDatabase.h"

#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/Database.h"
#include "shell/BackupService.h"
#include "shell/DataClearing.h"
#include "shell/MainStats.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Today's date comes from the database so seeded due dates follow the server clock; a text answer
// such as "yyyy-MM-dd HH:mm:ss" is cut to its first ten characters before parsing.
QDate serverToday(Database& db)
{
    const QVariant value = db.scalar(QStringLiteral("SELECT ") + db.dialect().todayExpression());
    return value.typeId() == QMetaType::QString ? QDate::fromString(value.toString().left(10), Qt::ISODate)
                                                : value.toDate();
}

// Counts the clearing tests compare before and after a button.
const QStringList ClearingFigures = {
    "Books_tab",    "Copies_tab",     "Readers_tab",  "LoanList_tab", "ReaderCate_tab",   "Publishers_tab",
    "BookCate_tab", "Bylaw_tab",      "Items_tab",    "Users_tab",    "UserAccredit_tab", "UserLog_tab",
    "BookPictures", "ReaderPictures", "OnLoanCopies", "LoanCountSum", "TotalCountSum",
};

// Five names are derived figures with their own queries; any other name is taken as a table and
// counted. COALESCE makes the sums read 0 once Books_tab is empty.
QString figureSql(const QString& figure)
{
    if (figure == "BookPictures")
        return "SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Book'";
    if (figure == "ReaderPictures")
        return "SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Reader'";
    if (figure == "OnLoanCopies")
        return "SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'";
    if (figure == "LoanCountSum")
        return "SELECT COALESCE(SUM(LoanCount), 0) FROM Books_tab";
    if (figure == "TotalCountSum")
        return "SELECT COALESCE(SUM(TotalCount), 0) FROM Books_tab";
    return "SELECT COUNT(*) FROM " + figure;
}

} // namespace

// The statistics counts, the bulk clearing plans, backup and restore, on both engines.
class AdminServicesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    // Server date read in init; every date makeLibrary writes is an offset from it.
    QDate m_today;

    Database& db() { return m_test->db(); }
    // Quoted SQL literal for m_today plus days, optionally with a time: date(-1) is yesterday,
    // date(0, "18:30:00") is this evening.
    QString date(int days, const QString& time = {})
    {
        const QString text = m_today.addDays(days).toString(Qt::ISODate);
        return Dialect::quote(time.isEmpty() ? text : text + ' ' + time);
    }
    // Snapshot of all clearing figures keyed by name, so two snapshots compare figure by figure.
    QMap<QString, qint64> figures()
    {
        QMap<QString, qint64> result;
        for (const QString& figure : ClearingFigures)
            result[figure] = db().scalar(figureSql(figure)).toLongLong();
        return result;
    }

    // Two rooms; one loan overdue since yesterday, one due today in the evening, one due
    // tomorrow, one returned late; reader 1 has two overdue loans.
    void makeLibrary()
    {
        // Book 3 has no copies: it counts as a title but adds no copy.
        db().exec(
            "INSERT INTO Books_tab(BookID, BookName, TotalCount, LoanCount) VALUES(1, '甲书', 2, 1), (2, '乙书', 2, 2), "
            "(3, '丙书', 0, 0)");
        db().exec("INSERT INTO Copies_tab(CopyID, BookID, BookBarCode, BookState, BookRoom) VALUES"
                  "(1, 1, 'B1', '借出', '一室'), (2, 1, 'B2', '可借', '一室'), (3, 2, 'B3', '借出', '二室'), "
                  "(4, 2, 'B4', '借出', '一室')");
        db().exec(
            "INSERT INTO Readers_tab(ReaderID, ReaderName, ReaderCateID, HomePhone) VALUES(1, '张三', 1, '一室'), "
            "(2, '李四', 1, '二室'), (3, '王五', 1, '')");
        // Reader 1 holds copies 1 and 4, due yesterday and this evening; reader 2 holds copy 3,
        // due tomorrow; reader 3 returned copy 2, a row in LoanList_tab that is not on loan.
        db().exec("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate, IsReturn) VALUES"
                  "(1, 1, 1, " +
                  date(-30) + ", " + date(-1) +
                  ", 0), "
                  "(4, 2, 1, " +
                  date(-30) + ", " + date(0, "18:30:00") +
                  ", 0), "
                  "(3, 2, 2, " +
                  date(-30) + ", " + date(1) +
                  ", 0), "
                  "(2, 1, 3, " +
                  date(-60) + ", " + date(-40) + ", 1)");
        db().exec("INSERT INTO Pictures_tab(PictureCate, JoinID) VALUES('Book', 1), ('Reader', 1)");
        db().exec("INSERT INTO Publishers_tab(PublisherName) VALUES('某出版社')");
        db().exec("INSERT INTO Bylaw_tab(BylawTitle) VALUES('借阅规则')");
        db().exec("INSERT INTO Users_tab(UserCode, UserName) VALUES('lib1', '甲')");
        db().exec("INSERT INTO UserAccredit_tab(UserID, FunID, IsOpen, IsOperate, IsPrint) VALUES(1, 1, 1, 1, 1)");
        db().exec("INSERT INTO UserLog_tab(WinName, OperateContent) VALUES('进入系统', '打开')");
        // These tables got explicit keys; the dialect's follow-up statements let later inserts
        // without a key, such as the readers added in several tests, receive new IDs.
        for (const auto& [table, key] :
             {std::pair {"Books_tab", "BookID"}, {"Copies_tab", "CopyID"}, {"Readers_tab", "ReaderID"}})
            for (const QString& statement : db().dialect().afterExplicitIdentity(table, key))
                db().exec(statement);
    }

    // Folder for backup targets and restore files, made fresh each test.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        // The database must exist before its date is read, and m_today must be set before
        // makeLibrary builds dates from it.
        m_test = TestDatabase::create();
        m_today = serverToday(db());
        m_dir = std::make_unique<QTemporaryDir>();
        makeLibrary();
    }
    void cleanup()
    {
        m_test.reset();
        m_dir.reset();
    }

    void statisticsCountTheRoomAndTodaysDueLoans_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QList<qint64>>("expected"); // copies, titles, readers, overdue copies, overdue readers
        // Whole library: 4 copies, 3 titles, 3 readers; copies 1 and 4 are overdue or due today,
        // both held by reader 1; copy 3, due tomorrow, and the returned loan do not count.
        QTest::newRow("whole library") << QString() << QList<qint64> {4, 3, 3, 2, 1};
        // Room one holds copies 1, 2 and 4 of books 1 and 2, including both overdue copies.
        QTest::newRow("room one") << QStringLiteral("一室") << QList<qint64> {3, 2, 1, 2, 1};
        QTest::newRow("room two: due tomorrow only") << QStringLiteral("二室") << QList<qint64> {1, 1, 1, 0, 0};
        QTest::newRow("room without anything") << QStringLiteral("三室") << QList<qint64> {0, 0, 0, 0, 0};
    }
    void statisticsCountTheRoomAndTodaysDueLoans()
    {
        QFETCH(QString, room);
        QFETCH(QList<qint64>, expected);
        // Counted on a connection of its own, as the worker thread does.
        auto worker = m_test->openAnother();
        // Fields read in order: copies, titles, readers, overdue copies, overdue readers.
        const TStatsCounts counts = ComputeStats(*worker, room);
        QCOMPARE(
            (QList<qint64> {counts.Copies, counts.Titles, counts.Readers, counts.OverdueCopies, counts.OverdueReaders}),
            expected);
        // HasOverdue must agree with whether any copy is overdue.
        QCOMPARE(HasOverdue(counts), expected[3] > 0);
    }

    void statisticsLinesReadAsTheBoxShowsThem()
    {
        const TStatsCounts counts {4, 3, 12, 2, 1};
        QCOMPARE(BookStatsText(counts), QStringLiteral("书刊总计：4 册 3 种"));
        QCOMPARE(ReaderStatsText(counts), QStringLiteral("读者总计：12 人"));
        QCOMPARE(OverdueStatsText(counts), QStringLiteral("逾期总计：2 册 1 人"));
        // With no overdue copies or readers HasOverdue is false.
        QVERIFY(!HasOverdue(TStatsCounts {4, 3, 12, 0, 0}));
    }

    void eachClearingButtonEmptiesItsTables_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("zeroed");
        // Each button that removes books, readers or copies takes the loan records with it.
        const QStringList loans {"LoanList_tab", "OnLoanCopies", "LoanCountSum"};
        QTest::newRow("titles") << "删除所有书刊信息"
                                << (QStringList {"Books_tab", "Copies_tab", "BookPictures", "TotalCountSum"} + loans);
        QTest::newRow("readers") << "删除所有读者信息" << (QStringList {"Readers_tab", "ReaderPictures"} + loans);
        QTest::newRow("loans") << "删除所有借阅记录" << loans;
        QTest::newRow("copies keep titles")
            << "删除所有复本信息" << (QStringList {"Copies_tab", "TotalCountSum"} + loans);
        QTest::newRow("publishers") << "删除所有出版单位" << QStringList {"Publishers_tab"};
        QTest::newRow("classes") << "删除所有书刊类别" << QStringList {"BookCate_tab"};
        // Clearing reader categories removes the readers as well but, unlike the readers button,
        // leaves the loans.
        QTest::newRow("reader categories keep loans")
            << "删除所有读者类别" << QStringList {"ReaderCate_tab", "Readers_tab", "ReaderPictures"};
        QTest::newRow("bylaws") << "删除所有规章制度" << QStringList {"Bylaw_tab"};
        QTest::newRow("dictionary") << "删除所有数据字典" << QStringList {"Items_tab"};
        QTest::newRow("users") << "删除所有用户信息" << QStringList {"Users_tab", "UserAccredit_tab"};
        QTest::newRow("log") << "删除所有用户日志" << QStringList {"UserLog_tab"};
    }
    void eachClearingButtonEmptiesItsTables()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, zeroed);
        const QMap<QString, qint64> before = figures();
        // Every figure must start above zero, or one that stayed zero could not show whether the
        // button cleared it.
        for (auto it = before.begin(); it != before.end(); ++it)
            QVERIFY2(it.value() > 0, qPrintable(it.key()));
        RunDeletionPlans(db(), FindClearAction(button).Plans);
        // Only the listed figures may drop to zero; any other change fails the comparison.
        QMap<QString, qint64> expected = before;
        for (const QString& figure : zeroed)
            expected[figure] = 0;
        QCOMPARE(figures(), expected);
    }

    void aFailureHalfwayLeavesNothingCleared_data()
    {
        // clang-format off
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("missingTable");
        // The second plan fails after the first one emptied its tables.
        QTest::newRow("titles without the loan table") << "删除所有书刊信息" << "LoanList_tab";
        QTest::newRow("categories without the pictures") << "删除所有读者类别" << "Pictures_tab";
        QTest::newRow("copies: the first plan's update fails") << "删除所有复本信息" << "Books_tab";
        // clang-format on
    }
    void aFailureHalfwayLeavesNothingCleared()
    {
        QFETCH(QString, button);
        QFETCH(QString, missingTable);
        // The figures that the missing table does not take part in.
        QMap<QString, qint64> before;
        // The dropped table is left out, since counting it afterwards would itself fail.
        for (const char* table : {"Copies_tab", "Readers_tab", "ReaderCate_tab", "LoanList_tab", "Books_tab"})
            if (table != missingTable)
                before[table] = db().scalar(figureSql(table)).toLongLong();
        const qint64 onLoan = db().scalar(figureSql("OnLoanCopies")).toLongLong();
        // On the server CASCADE keeps dependent objects from blocking the drop.
        db().exec("DROP TABLE " + missingTable + (m_test->isPostgres() ? " CASCADE" : ""));
        // The failing run must throw and roll back the whole clearing, leaving no open transaction
        // and every count as in the snapshot, even though the first plan had already emptied its
        // tables.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, RunDeletionPlans(db(), FindClearAction(button).Plans));
        QVERIFY(!db().inTransaction());
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(db().scalar(figureSql(it.key())).toLongLong(), it.value());
        QCOMPARE(db().scalar(figureSql("OnLoanCopies")).toLongLong(), onLoan);
    }

    void clearingOnTheServerRestartsTheNumbering()
    {
        if (!m_test->isPostgres())
            QSKIP("the file database keeps its numbering, as DELETE does");
        RunDeletionPlans(db(), FindClearAction("删除所有读者信息").Plans);
        db().exec("INSERT INTO Readers_tab(ReaderName) VALUES('新读者')");
        // The seed used reader IDs up to 3, so ID 1 shows the identity was restarted.
        QCOMPARE(db().scalar("SELECT ReaderID FROM Readers_tab").toInt(), 1);
    }

    void backupFileNames_data()
    {
        // clang-format off
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file database") << true << "/srv/lib/Codexa.DB" << "/backups" << "/backups/Codexa-20260305-070809.DB";
        // Only the last suffix of the name is dropped, a folder's trailing separator is not
        // doubled, and file databases get .DB.
        QTest::newRow("folder with separator, dotted name")
            << true << "/srv/lib/my.lib.db" << "/backups/" << "/backups/my.lib-20260305-070809.DB";
        // Server dumps use the database name with .backup, and spaces around the folder are
        // trimmed.
        QTest::newRow("server database") << false << "CodexaDB" << " /backups " << "/backups/CodexaDB-20260305-070809.backup";
        // clang-format on
    }
    void backupFileNames()
    {
        QFETCH(bool, file);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        TCurrentDBInfo info;
        info.CurrentDBIsFile = file;
        info.CurrentDBName = name;
        const QString stamp = BackupStamp(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
        // The stamp is a dash, the date as yyyyMMdd, another dash and the time as HHmmss.
        QCOMPARE(stamp, QStringLiteral("-20260305-070809"));
        QCOMPARE(BackupTargetFile(folder, info, stamp), expected);
    }

    void backupIsReadableAndNeverOverwritten()
    {
        // A dump archive for the server engine, a database copy for the file engine.
        const QString target = m_dir->filePath(m_test->isPostgres() ? "lib-1.backup" : "lib-1.DB");
        auto backup = [&] {
            if (m_test->isPostgres())
                BackupServerDatabase(m_test->connectionString(), target);
            else
                BackupFileDatabase(db(), target);
        };
        backup();
        QVERIFY(QFileInfo::exists(target));
        if (m_test->isPostgres()) {
            QProcess list;
            list.start(FindPostgresTool("pg_restore"), {"--list", target});
            QVERIFY(list.waitForFinished(60000));
            QCOMPARE(list.exitCode(), 0);
            // The archive must be readable by pg_restore and list the books table; case is ignored
            // because the server folds unquoted names to lower case.
            QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains("books_tab", Qt::CaseInsensitive));
        } else {
            auto copy = Database::open("Provider = SQLite; Data Source = " + target);
            // The copy must open as a database holding the four seeded copies.
            QCOMPARE(copy->scalar("SELECT COUNT(*) FROM Copies_tab").toInt(), 4);
        }
        const QByteArray first = [&] {
            QFile f(target);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // Data changes before the second attempt, so any overwrite would change the file's bytes.
        db().exec("INSERT INTO Readers_tab(ReaderName) VALUES('后来者')");
        try {
            backup();
            QFAIL("a second backup under the same name was taken");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains("已存在"), qPrintable(error.message()));
        }
        QFile again(target);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), first);
        // The refused attempt leaves no .part file behind.
        QVERIFY(!QFileInfo::exists(target + ".part"));
    }

    void olderDumpProgramGivesAClearMessageAndNoFile()
    {
        // A stand-in pg_dump that fails the way an older client does against a newer server.
        const QString program = m_dir->filePath("pg_dump");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script empties whatever file --file= names and prints a version mismatch on stderr,
        // so a service that kept that file would fail the final folder check.
        script.write("#!/bin/sh\nfor a; do case $a in --file=*) : > \"${a#--file=}\";; esac; done\n"
                     "echo 'pg_dump: error: aborting because of server version mismatch' >&2\n"
                     "echo 'pg_dump: detail: server version: 16.2; pg_dump version: 15.5' >&2\nexit 1\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString target = m_dir->filePath("CodexaDB-20260305-070809.backup");
        try {
            BackupServerDatabase("Provider = PostgreSQL; Data Source = /nowhere; Port = 1; Initial Catalog = CodexaDB",
                                 target, program);
            QFAIL("the failed dump was reported as a success");
        } catch (const AppError& error) {
            // The message must carry both versions taken from the error text.
            QVERIFY2(error.message().contains("pg_dump 版本（15.5）低于数据库服务器的版本（16.2）"),
                     qPrintable(error.message()));
        }
        // Only the script remains: the empty dump file was removed.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {"pg_dump"});
    }

    // Restore works on the file database only; the tests run it on a file of their own so
    // that they own every connection to it.
    void restoreRoundTripKeepsTheReplacedDatabase()
    {
        if (m_test->isPostgres())
            QSKIP("restore is offered for the file database only");
        // live is a private copy of the test database and saved a backup of it, taken before the
        // extra reader is written.
        const QString live = m_dir->filePath("Codexa.DB");
        const QString saved = m_dir->filePath("Codexa-1.DB");
        BackupFileDatabase(db(), live);
        auto connection = Database::open("Provider = SQLite; Data Source = " + live);
        BackupFileDatabase(*connection, saved);
        connection->exec("INSERT INTO Readers_tab(ReaderName) VALUES('恢复后应消失')");
        int closed = 0;
        // The first callback drops the program's connection to live, the second opens a new one.
        RestoreFileDatabase(live, saved,
                            {[&] {
                                 ++closed;
                                 connection.reset();
                             },
                             [&] { connection = Database::open("Provider = SQLite; Data Source = " + live); }});
        // Closed exactly once, reopened, back to the three seeded readers, and writable again.
        QCOMPARE(closed, 1);
        QVERIFY(connection);
        QCOMPARE(connection->scalar("SELECT COUNT(*) FROM Readers_tab").toInt(), 3);
        connection->exec("INSERT INTO Readers_tab(ReaderName) VALUES('恢复后写入')");
        // The replaced file is kept under BeforeRestoreSuffix and still holds the row written
        // after the backup.
        auto kept = Database::open("Provider = SQLite; Data Source = " + live + BeforeRestoreSuffix);
        QCOMPARE(kept->scalar("SELECT COUNT(*) FROM Readers_tab WHERE ReaderName = '恢复后应消失'").toInt(), 1);
        // No temporary .restore file is left.
        QVERIFY(!QFileInfo::exists(live + ".restore"));
    }

    void restoreRefusesWhatIsNotOurDatabase_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text file") << "text" << "不是本系统的数据库文件";
        QTest::newRow("other SQLite database") << "foreign" << "缺少数据表";
        // An empty reason matches any message, so for the truncated copy only the refusal is
        // checked.
        QTest::newRow("truncated backup") << "truncated" << "";
        QTest::newRow("the live file itself") << "live" << "无需恢复";
        // clang-format on
    }
    void restoreRefusesWhatIsNotOurDatabase()
    {
        if (m_test->isPostgres())
            QSKIP("restore is offered for the file database only");
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString live = m_dir->filePath("Codexa.DB");
        BackupFileDatabase(db(), live);
        QString chosen = m_dir->filePath("chosen.DB");
        if (kind == "text") {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (kind == "foreign") {
            auto other = Database::open("Provider = SQLite; Data Source = " + chosen,
                                        Database::OpenMode::CreateIfMissing);
            other->exec("CREATE TABLE Notes(Text)");
        } else if (kind == "truncated") {
            QVERIFY(QFile::copy(live, chosen));
            QFile f(chosen);
            QVERIFY(f.resize(f.size() / 2));
        } else {
            // Choosing the live file itself must be refused too.
            chosen = live;
        }
        auto connection = Database::open("Provider = SQLite; Data Source = " + live);
        int closed = 0;
        try {
            RestoreFileDatabase(live, chosen,
                                {[&] {
                                     ++closed;
                                     connection.reset();
                                 },
                                 [&] { connection = Database::open("Provider = SQLite; Data Source = " + live); }});
            QFAIL("the file was restored");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
        // Refusal comes before the close callback, so the connection was never dropped and still
        // sees three readers; no side files were made.
        QCOMPARE(closed, 0);
        QCOMPARE(connection->scalar("SELECT COUNT(*) FROM Readers_tab").toInt(), 3);
        QVERIFY(!QFileInfo::exists(live + BeforeRestoreSuffix));
        QVERIFY(!QFileInfo::exists(live + ".restore"));
    }

    void restoreWhileAnotherProgramHoldsTheFileChangesNothing()
    {
        if (m_test->isPostgres())
            QSKIP("restore is offered for the file database only");
        const QString live = m_dir->filePath("Codexa.DB");
        const QString saved = m_dir->filePath("Codexa-1.DB");
        BackupFileDatabase(db(), live);
        BackupFileDatabase(db(), saved);
        // A second connection stands for another program holding the file and adds a fourth
        // reader.
        auto kiosk = Database::open("Provider = SQLite; Data Source = " + live);
        kiosk->exec("INSERT INTO Readers_tab(ReaderName) VALUES('查询机读者')");
        std::unique_ptr<Database> connection = Database::open("Provider = SQLite; Data Source = " + live);
        int opened = 0;
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 RestoreFileDatabase(live, saved,
                                                     {[&] { connection.reset(); },
                                                      [&] {
                                                          ++opened;
                                                          connection = Database::open(
                                                              "Provider = SQLite; Data Source = " + live);
                                                      }}));
        // Restore fails, the reopen callback still runs once so the program has a connection
        // again, and the fourth reader still being there shows the file was not replaced.
        QCOMPARE(opened, 1);
        QCOMPARE(connection->scalar("SELECT COUNT(*) FROM Readers_tab").toInt(), 4);
        QVERIFY(!QFileInfo::exists(live + BeforeRestoreSuffix));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(AdminServicesTest)
#include "tst_adminservices.moc"
