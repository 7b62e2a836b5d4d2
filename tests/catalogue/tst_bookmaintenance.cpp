/*
 * Tests the duplicate-title search, MergeBooks and the book list's actions over them, each test on
 * a fresh TestDatabase. init installs the data module, an Admin current user and one reader for
 * loans. cleanup resets the global chooser and user before dropping the data module and then the
 * database. Helpers add titles and copies by SQL, keeping TotalCount in step, and lend through
 * CirculationService. verifyDeskInvariants then checks that loans, copy states and counts still
 * agree after a merge. One test races a merge against a loan or a return on a second connection to
 * prove the two run one after the other.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/DuplicateCheckFrm.h"
#include "catalogue/books/BookMaintenance.h"
#include "catalogue/books/BooksFrm.h"
#include "circulation/CirculationService.h"
#include "foundation/DataModule.h"
#include "foundation/Dialect.h"
#include "foundation/UserInfo.h"
#include "shell/GridView.h"

#include <QDir>
#include <QListWidget>
#include <QTableView>
#include <QtTest>
#include <thread>

// Duplicate titles found by one grouped query, merged in one transaction, and the title
// list's actions over them.
class BookMaintenanceTest : public QObject
{
    Q_OBJECT

private:
    // Owns the database. It is reset last in cleanup, after the data module installed on it.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    // The ReaderID of the single reader init creates; every loan in these tests goes to this
    // reader.
    qint64 m_reader = 0;

    Database& db() { return m_dm->CodexaConn(); }
    // The first value of the query's first row, as a qint64.
    qint64 number(const QString& sql) { return db().scalar(sql).toLongLong(); }
    // Titles start with TotalCount and LoanCount at 0. addCopy and the desk raise them, so the
    // counts always match the rows.
    void addTitle(qint64 id, const QString& name, const QString& author = QStringLiteral("著者"))
    {
        db().execBound(
            QStringLiteral("INSERT INTO Books_tab (BookID, BookName, Author, BookType, TotalCount, LoanCount) "
                           "VALUES (?, ?, ?, '图书', 0, 0)"),
            {id, name, author});
    }
    // Adds an available (可借) copy and raises its title's TotalCount by one. It returns the new
    // CopyID by looking the barcode up, so the barcodes within a test must be unique.
    qint64 addCopy(qint64 book, const QString& barCode, const QString& room = QStringLiteral("一室"))
    {
        db().execBound(
            QStringLiteral(
                "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) VALUES (?, ?, '可借', ?)"),
            {book, barCode, room});
        db().exec(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = %1").arg(book));
        return number(QStringLiteral("SELECT CopyID FROM Copies_tab WHERE BookBarCode = ") + Dialect::quote(barCode));
    }
    // Lends through the desk, so the loan row, the copy state and LoanCount change together. The
    // connection is a parameter so a loan can run inside a transaction already open on it. A
    // refused loan fails the test.
    void lend(Database& database, qint64 copy)
    {
        CirculationService desk(database, QStringLiteral("Admin"));
        QVERIFY2(desk.Lend(copy, m_reader).Done, "the loan was refused");
    }
    // A picture row that belongs to a title through its category 'Book' and JoinID.
    void addPicture(qint64 book)
    {
        db().execBound(QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID) VALUES ('Book', ?)"), {book});
    }
    // The desk's invariants over the whole library.
    void verifyDeskInvariants()
    {
        // Each query counts violations, and each count must be 0. First: no copy has two open
        // loans.
        QCOMPARE(number("SELECT COUNT(*) FROM (SELECT CopyID FROM LoanList_tab WHERE IsReturn = 0 "
                        "GROUP BY CopyID HAVING COUNT(*) > 1) AS Twice"),
                 qint64(0));
        // A copy is 借出 exactly when it has an open loan.
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE (BookState = '借出') <> "
                        "(CopyID IN (SELECT CopyID FROM LoanList_tab WHERE IsReturn = 0))"),
                 qint64(0));
        // Each title's LoanCount equals its open loans.
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab WHERE LoanCount <> (SELECT COUNT(*) FROM LoanList_tab "
                        "WHERE IsReturn = 0 AND LoanList_tab.BookID = Books_tab.BookID)"),
                 qint64(0));
        // No loan or copy may point at a title that no longer exists, as a merge deletes its
        // source titles.
        QCOMPARE(number("SELECT COUNT(*) FROM LoanList_tab WHERE BookID NOT IN (SELECT BookID FROM Books_tab)"),
                 qint64(0));
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID NOT IN (SELECT BookID FROM Books_tab)"),
                 qint64(0));
    }
    // The duplicate fields narrowed to BookName alone.
    QList<TDuplicateField> byName() { return SelectDuplicateFields(BookDuplicateFields(), {"BookName"}); }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        CurrentUser = TUserInfo();
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = QStringLiteral("Admin");
        // The reader category allows 50 books, enough for every loan these tests make. The reader
        // is then inserted with the ReaderCateID found by name.
        db().exec(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, "
                                 "ReLoanDays) VALUES ('合并测试', 50, 30, 2, 15)"));
        db().exec(QStringLiteral(
            "INSERT INTO Readers_tab (ReaderName, CardID, ReaderCode, ReaderCateID, Sex) "
            "SELECT '李明', 'C1', 'R1', ReaderCateID, 1 FROM ReaderCate_tab WHERE ReaderCateName = '合并测试'"));
        m_reader = number("SELECT ReaderID FROM Readers_tab");
    }
    void cleanup()
    {
        // Clears the chooser, so one test's lambda cannot answer the duplicate dialog in the next.
        SetDuplicateCheckChooser({});
        CurrentUser = TUserInfo();
        // The data module is dropped before the database it was installed on.
        m_dm.reset();
        m_test.reset();
    }

    // Names are compared trimmed and ignoring case, so "  red BOOK " joins the "Red Book" titles.
    // The blank names "   " and "" form a group of their own. ListCondition joins every key, in
    // group order, into one IN condition for the list.
    void duplicatesAreFoundTrimmedIgnoringCase()
    {
        addTitle(1, QStringLiteral("Red Book"));
        addTitle(2, QStringLiteral("Red Book"));
        addTitle(3, QStringLiteral("Blue Book"));
        addTitle(4, QStringLiteral("  red BOOK "));
        addTitle(5, QStringLiteral("   "), QStringLiteral("甲"));
        addTitle(6, QStringLiteral(""), QStringLiteral("乙"));
        const QList<TDuplicateGroup> groups = TDuplicateTitleSearch(byName()).Run(db());
        QCOMPARE(groups, (QList<TDuplicateGroup> {{5, 6}, {1, 2, 4}}));
        QCOMPARE(TDuplicateTitleSearch::ListCondition(groups), QStringLiteral("BookID IN (5, 6, 1, 2, 4)"));

        // Blank names alike, authors not: no group across both fields.
        const QList<TDuplicateField> both = SelectDuplicateFields(BookDuplicateFields(), {"BookName", "Author"});
        // With Author also required to match, the blank-named titles 5 and 6 no longer group,
        // because their authors differ.
        QCOMPARE(TDuplicateTitleSearch(both).Run(db()), (QList<TDuplicateGroup> {{1, 2, 4}}));
    }

    // With no groups, the condition is "1<>1", which matches no row, so the list shows nothing
    // rather than every title.
    void nothingFoundGivesAnEmptyList()
    {
        addTitle(1, QStringLiteral("A"));
        addTitle(2, QStringLiteral("B"));
        const QList<TDuplicateGroup> groups = TDuplicateTitleSearch(byName()).Run(db());
        QVERIFY(groups.isEmpty());
        QCOMPARE(TDuplicateTitleSearch::ListCondition(groups), QStringLiteral("1<>1"));
    }

    // Once CurrentUser.BookRoom is set, only titles with a copy in that room are searched. Title 2
    // has its copy in 二室, so the group is 1 and 3.
    void aBoundUserFindsOnlyTheTitlesOfTheRoom()
    {
        for (qint64 id : {1, 2, 3})
            addTitle(id, QStringLiteral("A"));
        addCopy(1, QStringLiteral("B1"), QStringLiteral("一室"));
        addCopy(2, QStringLiteral("B2"), QStringLiteral("二室"));
        addCopy(3, QStringLiteral("B3"), QStringLiteral("一室"));
        CurrentUser.BookRoom = QStringLiteral("一室");
        QCOMPARE(TDuplicateTitleSearch(byName()).Run(db()), (QList<TDuplicateGroup> {{1, 3}}));
        // Searched aside on a connection of its own, as the window does.
        QCOMPARE(*TDuplicateTitleSearch(byName()).RunAside(m_test->connectionString(), [] { return true; }),
                 (QList<TDuplicateGroup> {{1, 3}}));
        // When the callback returns false, RunAside yields no result.
        QVERIFY(!TDuplicateTitleSearch(byName()).RunAside(m_test->connectionString(), [] { return false; }));
    }

    // X has 2 copies and Y has 3, so the merged TotalCount is 5. x1 is on loan and y1 was lent and
    // returned, so LoanCount is 1, while both loan rows move to title 10. Y's picture goes with Y,
    // and X keeps its one picture.
    void mergeMovesCopiesAndLoansAndRecounts()
    {
        addTitle(10, QStringLiteral("X"));
        addTitle(20, QStringLiteral("Y"));
        const qint64 x1 = addCopy(10, QStringLiteral("X1"));
        addCopy(10, QStringLiteral("X2"));
        const qint64 y1 = addCopy(20, QStringLiteral("Y1"));
        addCopy(20, QStringLiteral("Y2"));
        addCopy(20, QStringLiteral("Y3"));
        lend(db(), x1);
        lend(db(), y1);
        CirculationService(db(), QStringLiteral("Admin")).ReturnCopy(y1); // Y's history: one returned loan
        addPicture(10);
        addPicture(20);

        // MergeBooks returns the target's recounted totals, which must also match what is stored.
        const TMergeResult result = MergeBooks(db(), 10, {20});
        QCOMPARE(result.TotalCount, qint64(5));
        QCOMPARE(result.LoanCount, qint64(1));
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 10"), qint64(5));
        QCOMPARE(number("SELECT LoanCount FROM Books_tab WHERE BookID = 10"), qint64(1));
        QCOMPARE(number("SELECT COUNT(*) FROM LoanList_tab WHERE BookID = 10"), qint64(2));
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab WHERE BookID = 20"), qint64(0));
        QCOMPARE(number("SELECT COUNT(*) FROM Pictures_tab WHERE JoinID = 20"), qint64(0));
        QCOMPARE(number("SELECT COUNT(*) FROM Pictures_tab WHERE JoinID = 10"), qint64(1));
        verifyDeskInvariants();
    }

    // Merging a title into itself, merging nothing, and merging into a missing title each throw
    // AppError with its own message. Afterwards Y's copy and both titles are untouched.
    void mergeRefusesWhatCannotBeMerged()
    {
        addTitle(10, QStringLiteral("X"));
        addTitle(20, QStringLiteral("Y"));
        addCopy(20, QStringLiteral("Y1"));
        for (const auto& [target, sources, message] :
             {std::tuple {qint64(10), QList<qint64> {10, 20}, MergeIntoItselfMessage},
              std::tuple {qint64(10), QList<qint64> {}, MergeNothingMessage},
              std::tuple {qint64(99), QList<qint64> {20}, MergeTargetMissingMessage}}) {
            try {
                MergeBooks(db(), target, sources);
                // Reached only if MergeBooks returned instead of throwing.
                QFAIL("the merge was not refused");
            } catch (const AppError& error) {
                QCOMPARE(error.message(), message);
            }
        }
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 20"), qint64(1));
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), qint64(2));
    }

    // Expected LoanCount after each race. y2 is already lent, so lending y1 and x1 first gives 3,
    // lending y1 after the merge gives 2, and returning y2 gives 0.
    void mergeRacingALendKeepsTheDeskRight_data()
    {
        QTest::addColumn<QString>("race");
        QTest::addColumn<qint64>("loanCount");
        QTest::newRow("a loan in flight, then the merge") << QStringLiteral("lend, merge") << qint64(3);
        QTest::newRow("a merge in flight, then the loan") << QStringLiteral("merge, lend") << qint64(2);
        QTest::newRow("a merge in flight, then a return") << QStringLiteral("merge, return") << qint64(0);
    }
    void mergeRacingALendKeepsTheDeskRight()
    {
        QFETCH(QString, race);
        QFETCH(qint64, loanCount);
        // Only the "lend, merge" row lends on the main connection first; the other two rows merge
        // first.
        const bool lendFirst = race == QLatin1String("lend, merge");
        addTitle(10, QStringLiteral("X"));
        addTitle(20, QStringLiteral("Y"));
        const qint64 x1 = addCopy(10, QStringLiteral("X1"));
        const qint64 y1 = addCopy(20, QStringLiteral("Y1"));
        const qint64 y2 = addCopy(20, QStringLiteral("Y2"));
        // y2 is lent before the race, so the merge has an open loan to carry and the return row
        // has something to return.
        lend(db(), y2);

        // The first party holds its transaction open while the second starts and must wait.
        const QString connection = m_test->connectionString();
        // secondDone is atomic because the worker writes it while this thread reads it.
        // secondError is read only after join.
        std::atomic<bool> secondDone = false;
        QString secondError;
        // Starts a thread that opens its own connection with the same connection string, runs work
        // on it, and records any AppError. work is copied into the thread. Everything else is
        // captured by reference, which holds because the thread is joined before this function
        // returns.
        auto second = [&](auto work) {
            return std::thread([&, work] {
                try {
                    auto other = Database::open(connection);
                    work(*other);
                } catch (const AppError& error) {
                    secondError = error.message();
                }
                secondDone = true;
            });
        };
        std::thread worker;
        {
            // The first party's transaction stays open until commit at the end of this block. The
            // second party's work must block on it.
            TransactionGuard first(db());
            if (lendFirst) {
                lend(db(), y1);
                lend(db(), x1);
                worker = second([](Database& other) { MergeBooks(other, 10, {20}); });
            } else {
                MergeBooks(db(), 10, {20});
                // y1, y2 and race are copied into the lambda. m_reader is read through this.
                worker = second([this, y1, y2, race](Database& other) {
                    CirculationService desk(other, QStringLiteral("Admin"));
                    const bool done = race == QLatin1String("merge, lend") ? desk.Lend(y1, m_reader).Done
                                                                           : desk.ReturnCopy(y2).Done;
                    // A refused loan or return becomes an AppError, so secondError reports it.
                    if (!done)
                        throw AppError(QStringLiteral("refused"));
                });
            }
            // After 400 ms the second party must still be blocked. Had it finished, the two would
            // not have been serialised.
            QTest::qWait(400);
            QVERIFY2(!secondDone, "the second party did not wait for the first");
            // The commit releases the first party's hold and lets the second party finish.
            first.commit();
        }
        worker.join();
        QCOMPARE(secondError, QString());
        // In every order, title 20 is gone and title 10 has all three copies.
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab WHERE BookID = 20"), qint64(0));
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 10"), qint64(3));
        QCOMPARE(number("SELECT LoanCount FROM Books_tab WHERE BookID = 10"), loanCount);
        verifyDeskInvariants();
    }

    // Titles 1, 2 and 4 are duplicates by name (" a" is trimmed and case is ignored). Only title
    // 2's copy is lent, so "show loaned" leaves just that title.
    void listFindsDuplicatesMergesAndShowsLoans()
    {
        addTitle(1, QStringLiteral("A"));
        addTitle(2, QStringLiteral("A"));
        addTitle(3, QStringLiteral("B"));
        addTitle(4, QStringLiteral(" a"));
        const qint64 copy = addCopy(2, QStringLiteral("C2"));
        addCopy(4, QStringLiteral("C4"));
        lend(db(), copy);
        RecordingPresenter presenter;
        TBooksForm list;
        list.resize(1366, 700);
        list.show();
        TGridView* grid = list.Grid();
        QTRY_COMPARE(grid->rowCount(), 4);

        list.ActionShowLoaned->trigger();
        QTRY_COMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->keyAt(0).toLongLong(), qint64(2));

        // A chooser that accepts without checking any field gets the request to set a condition
        // instead of a search.
        SetDuplicateCheckChooser([](TDuplicateCheckForm&) { return true; });
        list.ActionFindDuplicates->trigger();
        QCOMPARE(presenter.textsOf(MessageKind::Info).value(0), QStringLiteral("请设置重复记录判定条件。"));
        // The second chooser checks BookName. The dialog is also saved as an image, but only when
        // VELMORA_SCREENSHOTS names a folder.
        SetDuplicateCheckChooser([](TDuplicateCheckForm& form) {
            form.SetChecked({QStringLiteral("BookName")});
            if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
                form.show();
                QTest::qWait(100);
                form.grab().save(QDir(folder).filePath(QStringLiteral("duplicate-dialog.png")));
            }
            return true;
        });
        list.ActionFindDuplicates->trigger();
        // The search reports 3 duplicates, and the grid narrows to those rows.
        QCOMPARE(presenter.textsOf(MessageKind::Info).value(1), QStringLiteral("共查找到重复书刊信息：3 条。"));
        QTRY_COMPARE(grid->rowCount(), 3);
        // The list is enabled again once the search has finished.
        QVERIFY(list.isEnabled());
        if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
            QTest::qWait(300);
            list.grab().save(QDir(folder).filePath(QStringLiteral("book-list-duplicates.png")));
        }

        // One current row is not enough to merge, and the refusal is an Info message.
        grid->setCurrentRow(0);
        list.ActionMerge->trigger();
        QVERIFY(presenter.textsOf(MessageKind::Info).value(2).startsWith(QStringLiteral("必须选择两条或两条以上记录")));
        // The current row is set to 0 between two selectAll calls, so all three rows stay chosen
        // with row 0 current.
        grid->tableView()->selectAll();
        grid->setCurrentRow(0);
        grid->tableView()->selectAll();
        // The confirmation is answered yes in advance, because the merge asks before it changes
        // anything.
        presenter.answers.enqueue(true);
        // The current row's title is the merge target.
        const qint64 target = list.CurrentKey().toLongLong();
        list.ActionMerge->trigger();
        QVERIFY(presenter.messages.last().text.startsWith(QStringLiteral("您选择了 3 条书刊信息")));
        // Three titles merge into one and B remains, leaving 2 titles. The target holds the copies
        // of titles 2 and 4, one of them on loan.
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), qint64(2));
        QCOMPARE(number(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(target)), qint64(2));
        QCOMPARE(number(QStringLiteral("SELECT LoanCount FROM Books_tab WHERE BookID = %1").arg(target)), qint64(1));
        verifyDeskInvariants();
    }
};

QTEST_MAIN(BookMaintenanceTest)
#include "tst_bookmaintenance.moc"
