/*
 * Tests CirculationService in-process, across threads on separate connections, and across killed
 * processes, each test on a fresh database built by the desk fixture. init and cleanup also reset
 * the global CurrentUser so a room binding cannot leak between tests, and cleanup checks the desk
 * invariants after a passing test. snapshot captures the counters a refused operation must leave
 * alone. The binary doubles as its own crash child: main, given --desk-stream and three values,
 * runs runDeskStream instead of the tests, and killedDesksLeaveWholeOperations starts and kills
 * that mode.
 */
#include "DeskFixture.h"
#include "TestDatabase.h"

#include "circulation/CirculationService.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// An engine may return a date column as a string, possibly with a time after the date, or as a
// date; for "2023-03-01 00:00:00" the first ten characters give 2023-03-01.
QDate dateOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    return value.toDate();
}

// What a refused operation must leave untouched.
QString snapshot(Database& db)
{
    // Five counters joined with '/': all loans, open loans, the sum of LoanCount, copies on loan
    // and the sum of renewals. Equal strings mean none of them moved.
    QStringList parts;
    for (const QString& sql : {QStringLiteral("SELECT COUNT(*) FROM LoanList_tab"),
                               QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0"),
                               QStringLiteral("SELECT SUM(LoanCount) FROM Books_tab"),
                               QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'"),
                               QStringLiteral("SELECT SUM(ReLoanTimes) FROM LoanList_tab")})
        parts.append(db.scalar(sql).toString());
    return parts.join('/');
}

// The child of the crash test: lends, returns and renews at random until it is killed.
int runDeskStream(const QString& connectionString, const QString& copies, const QString& readers)
{
    // Copy and reader ids arrive as comma-separated lists on the command line.
    QList<qint64> copyIDs;
    for (const QString& id : copies.split(','))
        copyIDs.append(id.toLongLong());
    QList<qint64> readerIDs;
    for (const QString& id : readers.split(','))
        readerIDs.append(id.toLongLong());
    auto db = Database::open(connectionString);
    CirculationService desk(*db, QStringLiteral("crash"));
    // The parent waits for this line, so the kill delay starts only once the connection is open
    // and the desk exists.
    QTextStream(stdout) << "ready" << Qt::endl;
    // Seeding with the process id gives each round's child a different stream of operations.
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    // The loop never ends; the process only stops by being killed, part-way through any operation.
    for (;;) {
        const qint64 copy = copyIDs[random.bounded(int(copyIDs.size()))];
        const qint64 reader = readerIDs[random.bounded(int(readerIDs.size()))];
        try {
            switch (random.bounded(3)) {
            case 0:
                desk.Lend(copy, reader);
                break;
            case 1:
                desk.ReturnCopy(copy);
                break;
            default:
                // Renews for whoever holds the copy; for a copy not on loan BorrowerOf gives 0,
                // and the renewal is refused.
                desk.Renew(copy, desk.BorrowerOf(copy));
                break;
            }
        } catch (const DatabaseError&) {
            // a busy database: go on with the next one
        }
    }
}

} // namespace

// The desk's operations on the engine of this run: the refusals with their warnings, the
// dates, renewals and returns, the lookups, and the invariants under racing desks and
// killed processes.
class CirculationServiceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    DeskLibrary m_lib;

    Database& db() { return m_test->db(); }

private slots:
    void init()
    {
        // CurrentUser is global state read by the desk; a default value means no room binding.
        CurrentUser = TUserInfo();
        m_test = TestDatabase::create();
        m_lib = makeDeskLibrary(db());
    }
    void cleanup()
    {
        // Checks the invariants only if a database exists and the test has not already failed.
        if (m_test && !QTest::currentTestFailed())
            VERIFY_DESK_INVARIANTS(db());
        m_test.reset();
        CurrentUser = TUserInfo();
    }

    void refusedLoansChangeNothing_data()
    {
        // copy indexes Copies, with -1 for the broken copy; heldByReader loans are made first;
        // copyLentToOther lends copy 0 to Other beforehand.
        QTest::addColumn<int>("copy"); // index into Copies, -1 for the broken copy
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("heldByReader"); // loans the reader has already
        QTest::addColumn<bool>("copyLentToOther");
        QTest::addColumn<QString>("warning");
        QTest::newRow("broken copy") << -1 << "Reader" << 0 << false << "该书刊为不可借状态，其当前状态为：破损。";
        QTest::newRow("copy on loan") << 0 << "Reader" << 0 << true << "该书刊为不可借状态，其当前状态为：借出。";
        // The reader already holds copies 1 to 3, so copy 5 would be the fourth against a limit of
        // 3.
        QTest::newRow("fourth of three") << 5 << "Reader" << 3 << false << "该读者借书数量已到限额。";
        QTest::newRow("category without limit") << 5 << "Unlimited" << 0 << false << "该读者借书数量已到限额。";
        // A reader with no category is treated like a limit of zero.
        QTest::newRow("reader without category") << 5 << "Homeless" << 0 << false << "该读者借书数量已到限额。";
        // Both the copy state and the limit would refuse; the state warning is the one reported.
        QTest::newRow("both: state first")
            << -1 << "Reader" << 3 << false << "该书刊为不可借状态，其当前状态为：破损。";
    }
    void refusedLoansChangeNothing()
    {
        QFETCH(int, copy);
        QFETCH(QString, reader);
        QFETCH(int, heldByReader);
        QFETCH(bool, copyLentToOther);
        QFETCH(QString, warning);
        const QHash<QString, qint64> readers = {
            {"Reader", m_lib.Reader}, {"Unlimited", m_lib.Unlimited}, {"Homeless", m_lib.Homeless}};
        CirculationService desk(db(), QStringLiteral("desk"));
        if (copyLentToOther)
            QVERIFY(desk.Lend(m_lib.Copies[0], m_lib.Other));
        // Pre-held loans use Copies[1..3], so they never touch copy 0 or the copy under test, 5.
        for (int i = 0; i < heldByReader; ++i)
            QVERIFY(desk.Lend(m_lib.Copies[1 + i], readers[reader]));
        const QString before = snapshot(db());
        const qint64 copyID = copy < 0 ? m_lib.Broken : m_lib.Copies[copy];
        const TCirculationResult result = desk.Lend(copyID, readers[reader]);
        QVERIFY(!result);
        QCOMPARE(result.Warning, warning);
        QCOMPARE(snapshot(db()), before);
        // A refusal must not leave a transaction open on the connection.
        QVERIFY(!db().inTransaction());
    }

    // A loan counts from the desk date; each renewal from the old due date, overdue or not,
    // until the category's renewals are used up.
    void loanAndRenewalDates()
    {
        CirculationService desk(db(), QStringLiteral("lib01"));
        // The desk date is fixed at 2023-03-01: 30 days later is 2023-03-31.
        desk.SetTemporaryDate(QDate(2023, 3, 1));
        // LoanTime comes from the real clock, not the desk date, so it is checked against the time
        // taken here, to within 5 seconds.
        const QTime before = QTime::currentTime();
        const TCirculationResult loan = desk.Lend(m_lib.Copies[0], m_lib.Reader);
        QVERIFY2(loan, qPrintable(loan.Warning));
        QCOMPARE(loan.ShouldReturnDate, QDate(2023, 3, 31));
        QSqlQuery row = db().exec(QStringLiteral("SELECT LoanDate, LoanTime, ShouldReturnDate, LoanOperator, BookID, "
                                                 "ReLoanTimes, IsReturn FROM LoanList_tab WHERE LoanListID = %1")
                                      .arg(loan.LoanListID));
        QVERIFY(row.next());
        QCOMPARE(dateOf(row.value(0)), QDate(2023, 3, 1));
        const QString time = row.value(1).toString();
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch(), qPrintable(time));
        QVERIFY(qAbs(QTime::fromString(time, "HH:mm:ss").secsTo(before)) < 5);
        QCOMPARE(dateOf(row.value(2)), QDate(2023, 3, 31));
        QCOMPARE(row.value(3).toString(), QStringLiteral("lib01"));
        QCOMPARE(row.value(4).toLongLong(), m_lib.Title);
        QCOMPARE(row.value(5).toInt(), 0);
        QCOMPARE(row.value(6).toInt(), 0);
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT LoanCount FROM Books_tab WHERE BookID = %1").arg(m_lib.Title)).toInt(),
            1);

        // renewed late, on 2023-05-20: still + 15 from the due date
        desk.SetTemporaryDate(QDate(2023, 5, 20));
        const TCirculationResult first = desk.Renew(m_lib.Copies[0], m_lib.Reader);
        QVERIFY2(first, qPrintable(first.Warning));
        // 2023-03-31 + 15 = 2023-04-15, even though the renewal comes after the due date.
        QCOMPARE(first.ShouldReturnDate, QDate(2023, 4, 15));
        // With the desk date moved back to 2023-03-02, the second renewal gives 2023-04-15 + 15 =
        // 2023-04-30, and ReLoanDate records 2023-03-02.
        desk.SetTemporaryDate(QDate(2023, 3, 2));
        QCOMPARE(desk.Renew(m_lib.Copies[0], m_lib.Reader).ShouldReturnDate, QDate(2023, 4, 30));
        const QString before3 = snapshot(db());
        // The category allows 2 renewals, so the third is refused and the snapshot, including the
        // renewal sum, stays unchanged.
        const TCirculationResult third = desk.Renew(m_lib.Copies[0], m_lib.Reader);
        QVERIFY(!third);
        QCOMPARE(third.Warning, QStringLiteral("该读者可续借次数已到限额。"));
        QCOMPARE(snapshot(db()), before3);
        row = db().exec(
            QStringLiteral("SELECT ShouldReturnDate, ReLoanTimes, ReLoanDate FROM LoanList_tab WHERE LoanListID = %1")
                .arg(loan.LoanListID));
        QVERIFY(row.next());
        QCOMPARE(dateOf(row.value(0)), QDate(2023, 4, 30));
        QCOMPARE(row.value(1).toInt(), 2);
        QCOMPARE(dateOf(row.value(2)), QDate(2023, 3, 2));

        // a renewal by someone who does not hold the copy
        QCOMPARE(desk.Renew(m_lib.Copies[0], m_lib.Other).Warning, QStringLiteral("该读者未借阅该书刊。"));

        // back to the real date
        desk.SetTemporaryDate(QDate());
        // An invalid QDate clears the override; the desk date is today again.
        QCOMPARE(desk.CurrentDateTime().date(), QDate::currentDate());
    }

    void returnsCloseOnlyOpenLoans()
    {
        CirculationService desk(db(), QStringLiteral("lib02"));
        // Two loans go to Reader and one to Other; Reader then has 2 open loans.
        const TCirculationResult a = desk.Lend(m_lib.Copies[0], m_lib.Reader);
        const TCirculationResult b = desk.Lend(m_lib.Copies[1], m_lib.Reader);
        const TCirculationResult c = desk.Lend(m_lib.Copies[2], m_lib.Other);
        QVERIFY(a && b && c);
        QCOMPARE(desk.BorrowerOf(m_lib.Copies[0]), m_lib.Reader);
        QCOMPARE(desk.OpenLoanCount(m_lib.Reader), 2);

        // A return naming a reader who does not hold the copy is refused.
        QCOMPARE(desk.Return(m_lib.Copies[0], m_lib.Other).Warning, QStringLiteral("该读者未借阅该书刊。"));
        // A leap day, stored and read back unchanged.
        desk.SetTemporaryDate(QDate(2024, 2, 29));
        const TCirculationResult back = desk.Return(m_lib.Copies[0], m_lib.Reader);
        QVERIFY(back);
        QCOMPARE(back.LoanListID, a.LoanListID);
        QSqlQuery row = db().exec(QStringLiteral("SELECT IsReturn, FactReturnDate, FactReturnTime, ReturnOperator "
                                                 "FROM LoanList_tab WHERE LoanListID = %1")
                                      .arg(a.LoanListID));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(dateOf(row.value(1)), QDate(2024, 2, 29));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(row.value(2).toString()).hasMatch());
        QCOMPARE(row.value(3).toString(), QStringLiteral("lib02"));
        row.finish(); // an unfinished read keeps this connection's snapshot on the file engine

        // a second return of the same loan, from this desk or another, moves no counter
        auto otherConnection = m_test->openAnother();
        CirculationService otherDesk(*otherConnection, QStringLiteral("lib03"));
        const QString before = snapshot(db());
        // Three ways of returning the already closed loan, by copy and reader, by loan id and by
        // copy alone, each refused without touching the counters.
        QCOMPARE(desk.Return(m_lib.Copies[0], m_lib.Reader).Warning, QStringLiteral("该读者未借阅该书刊。"));
        QCOMPARE(otherDesk.ReturnLoan(a.LoanListID).Warning, QStringLiteral("该读者未借阅该书刊。"));
        QCOMPARE(otherDesk.ReturnCopy(m_lib.Copies[0]).Warning, QStringLiteral("该读者未借阅该书刊。"));
        QCOMPARE(snapshot(db()), before);

        // the loan list's batch return names loans; a copy alone finds its borrower
        QVERIFY(otherDesk.ReturnLoan(b.LoanListID));
        // Returning by copy alone finds the borrower and reports it in ReaderID.
        const TCirculationResult byCopy = otherDesk.ReturnCopy(m_lib.Copies[2]);
        QVERIFY(byCopy);
        QCOMPARE(byCopy.ReaderID, m_lib.Other);
        // All three of the title's loans are now closed, so its LoanCount is back to 0.
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT LoanCount FROM Books_tab WHERE BookID = %1").arg(m_lib.Title)).toInt(),
            0);
        // The returned copy is back in the lendable state the fixture gives its copies.
        QCOMPARE(desk.FindCopy(m_lib.Copies[2])->BookState, QStringLiteral("可借"));

        // the copy can go out again at once
        QVERIFY(desk.Lend(m_lib.Copies[0], m_lib.Other));
    }

    void lookups()
    {
        CirculationService desk(db(), QStringLiteral("lib"));
        // The copy lookup also carries its title's name, ISBN, room and position.
        const auto copy = desk.FindCopyByBarCode(QStringLiteral("B002"));
        QVERIFY(copy);
        QCOMPARE(copy->CopyID, m_lib.Copies[1]);
        QCOMPARE(copy->BookID, m_lib.Title);
        QCOMPARE(copy->BookName, QStringLiteral("数据库原理"));
        QCOMPARE(copy->ISBNISSN, QStringLiteral("9787040406641"));
        QCOMPARE(copy->BookRoom + ' ' + copy->BookPos, QStringLiteral("一室 A-2"));
        // A barcode containing a quote is looked up without an error and matches nothing.
        QVERIFY(!desk.FindCopyByBarCode(QStringLiteral("B0'02")));
        const auto reader = desk.FindReaderByCardID(QStringLiteral("C2"));
        QVERIFY(reader);
        QCOMPARE(reader->ReaderID, m_lib.Other);
        QCOMPARE(reader->ReaderName, QStringLiteral("王芳"));
        QCOMPARE(reader->ReaderCateName, QStringLiteral("三本"));
        // A reader without a category is still found.
        QVERIFY(!desk.FindReader(m_lib.Homeless)->ReaderName.isEmpty());
        QVERIFY(!desk.FindReader(999999));
        // A copy that is not on loan has borrower 0.
        QCOMPARE(desk.BorrowerOf(m_lib.Copies[1]), 0);

        // a user bound to a room sees the copies of that room only
        CurrentUser.BookRoom = QStringLiteral("二室");
        QVERIFY(!desk.FindCopyByBarCode(QStringLiteral("B002")));
        QCOMPARE(desk.FindCopyByBarCode(QStringLiteral("X-BROKEN"))->CopyID, m_lib.Broken);
    }

    // Behind the conditional updates: even a copy whose state was reset by hand while it is
    // on loan is not lent a second time.
    void openLoanIndexIsTheLastDefence()
    {
        CirculationService desk(db(), QStringLiteral("lib"));
        QVERIFY(desk.Lend(m_lib.Copies[0], m_lib.Reader));
        // Inserting a second open loan for the same copy straight into the table is rejected by
        // the database itself.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            db().exec(QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID) VALUES (%1, %2, %3)")
                          .arg(m_lib.Copies[0])
                          .arg(m_lib.Title)
                          .arg(m_lib.Other)));
        // The state is reset by hand to lendable while the loan is still open.
        db().exec(QStringLiteral("UPDATE Copies_tab SET BookState = '可借' WHERE CopyID = %1").arg(m_lib.Copies[0]));
        // The lend is refused with the on-loan warning, and the copy still has one loan row.
        const TCirculationResult again = desk.Lend(m_lib.Copies[0], m_lib.Other);
        QVERIFY(!again);
        QCOMPARE(again.Warning, QStringLiteral("该书刊为不可借状态，其当前状态为：借出。"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE CopyID = %1").arg(m_lib.Copies[0]))
                     .toInt(),
                 1);
        // returned loans do not count against the index
        db().exec(QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1").arg(m_lib.Copies[0]));
        QVERIFY(desk.ReturnCopy(m_lib.Copies[0]));
        // Once the loan is closed, the same copy can be lent again, and returned again.
        QVERIFY(desk.Lend(m_lib.Copies[0], m_lib.Other));
        QVERIFY(desk.ReturnCopy(m_lib.Copies[0]));
    }

    // Desks on their own connections lend, return and renew the same 50 copies to the same
    // readers at once.
    void racingDesks()
    {
        // Replaces the default six-copy library with one of 50 copies.
        m_test.reset();
        m_test = TestDatabase::create();
        m_lib = makeDeskLibrary(db(), 50);
        // Heavy's limit of 200 is never reached here, while Unlimited is always refused.
        const QList<qint64> readers = {m_lib.Reader, m_lib.Other, m_lib.Heavy, m_lib.Unlimited};
        const QString connection = m_test->connectionString();
        constexpr int Desks = 4;
        constexpr int Operations = 250;
        // Count successful operations; failures counts desks stopped by an exception.
        std::atomic<int> lent {0}, returned {0}, renewed {0}, failures {0};
        QStringList errors;
        std::mutex errorLock;
        std::vector<std::thread> desks;
        for (int d = 0; d < Desks; ++d) {
            desks.emplace_back([&, d] {
                try {
                    // Each thread opens its own connection; no Database object is shared between
                    // threads.
                    auto own = Database::open(connection);
                    CirculationService desk(*own, QStringLiteral("desk%1").arg(d));
                    // A fixed seed per desk makes each desk's stream of operations the same on
                    // every run.
                    QRandomGenerator random(quint32(17 + d));
                    for (int i = 0; i < Operations; ++i) {
                        const qint64 copy = m_lib.Copies[random.bounded(int(m_lib.Copies.size()))];
                        const qint64 reader = readers[random.bounded(int(readers.size()))];
                        // Kinds 0 to 2 lend, 3 returns and 4 renews.
                        const int kind = random.bounded(5);
                        if (kind < 3)
                            lent += desk.Lend(copy, reader) ? 1 : 0;
                        else if (kind == 3)
                            returned += desk.ReturnCopy(copy) ? 1 : 0;
                        else
                            renewed += desk.Renew(copy, reader) ? 1 : 0;
                    }
                } catch (const AppError& e) {
                    ++failures;
                    std::lock_guard<std::mutex> hold(errorLock);
                    errors.append(e.message());
                }
            });
        }
        for (std::thread& t : desks)
            t.join();
        QVERIFY2(failures == 0, qPrintable(errors.join('\n')));
        QVERIFY(lent > 10);
        QVERIFY(returned > 5);
        // Each successful lend adds one row, each return closes one loan and each renewal adds one
        // to ReLoanTimes, so the totals must match the counters exactly.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toInt(), lent.load());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")).toInt(),
                 lent.load() - returned.load());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COALESCE(SUM(ReLoanTimes), 0) FROM LoanList_tab")).toInt(),
                 renewed.load());
        // No loan goes past the category's 2 renewals.
        QVERIFY(db().scalar(QStringLiteral("SELECT MAX(ReLoanTimes) FROM LoanList_tab")).toInt() <= 2);
        VERIFY_DESK_INVARIANTS(db());
    }

    // Four desks lend four different copies to one reader (limit 3) at the same instant:
    // each time exactly three loans are made and the fourth desk hears the limit.
    void simultaneousLendsToOneReader()
    {
        constexpr int Desks = 4;
        const QString connection = m_test->connectionString();
        for (int round = 0; round < 15; ++round) {
            // The latch holds every desk until all four have their own connection and desk, so the
            // four lends start together.
            std::latch start(Desks);
            std::atomic<int> lent {0}, refused {0};
            QStringList errors;
            std::mutex errorLock;
            std::vector<std::thread> desks;
            for (int d = 0; d < Desks; ++d) {
                desks.emplace_back([&, d] {
                    try {
                        auto own = Database::open(connection);
                        CirculationService desk(*own, QStringLiteral("desk%1").arg(d));
                        start.arrive_and_wait();
                        // Each desk lends a different copy, so only the reader's limit of 3 can
                        // refuse one.
                        const TCirculationResult r = desk.Lend(m_lib.Copies[d], m_lib.Reader);
                        // A refusal with any other warning counts as neither, and then the counts
                        // below fail.
                        if (r)
                            ++lent;
                        else if (r.Warning == CirculationService::LimitReachedWarning)
                            ++refused;
                    } catch (const AppError& e) {
                        std::lock_guard<std::mutex> hold(errorLock);
                        errors.append(e.message());
                    }
                });
            }
            for (std::thread& t : desks)
                t.join();
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            QCOMPARE(lent.load(), 3);
            QCOMPARE(refused.load(), 1);
            VERIFY_DESK_INVARIANTS(db());
            // Returns all four copies so the next round starts with the reader holding none; the
            // never-lent copy's return is simply refused.
            CirculationService desk(db(), QStringLiteral("clear"));
            for (int d = 0; d < Desks; ++d)
                desk.ReturnCopy(m_lib.Copies[d]);
        }
    }

    // A desk process killed at random moments in a stream of operations leaves whole
    // operations behind, never half of one.
    void killedDesksLeaveWholeOperations()
    {
        QStringList copies;
        for (qint64 id : m_lib.Copies)
            copies.append(QString::number(id));
        const QString readers = QStringLiteral("%1,%2,%3").arg(m_lib.Reader).arg(m_lib.Other).arg(m_lib.Heavy);
        // A fixed seed gives the same sequence of waits, 20 to 159 ms, on every run.
        QRandomGenerator random(4711);
        for (int round = 0; round < 20; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--desk-stream"), m_test->connectionString(), copies.join(','), readers});
            // Waits for the child's "ready" line before timing the kill.
            QVERIFY(child.waitForReadyRead(20000));
            QTest::qWait(int(random.bounded(20, 160)));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            // A kill must end the child as a crash, not a normal exit.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            // The invariants must hold after every single kill, not only at the end.
            const QStringList broken = deskInvariantViolations(db());
            QVERIFY2(broken.isEmpty(),
                     qPrintable(QStringLiteral("after kill %1:\n").arg(round + 1) + broken.join('\n')));
        }
        // At least one loan was made across the rounds, so the kills did not all land before any
        // operation.
        QVERIFY(db().scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toInt() > 0);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly this argument shape turns the binary into the crash child; any other arguments run
    // the tests.
    if (argc == 5 && qstrcmp(argv[1], "--desk-stream") == 0)
        return runDeskStream(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    CirculationServiceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_circulationservice.moc"
