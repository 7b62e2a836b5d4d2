/*
 * Checks that GenerateDemoLibrary fills a test database with books, copies, readers and loans
 * whose counters, copy states, loan limits and dates agree with each other. Each slot gets its own
 * database from TestDatabase::create and reads the results back as plain SQL counts through the
 * count helper. Other slots check that a second run appends after the rows already there, with
 * unique barcodes and an identity counter that keeps going, and that codes already present in the
 * database are stepped over.
 */
#include "TestDatabase.h"

#include "admin/DemoLibrary.h"

#include <QtTest>

// The demo library must look like a library the desk has really worked on.
class DemoLibraryTest : public QObject
{
    Q_OBJECT

private:
    // Returns the first column of the first row as an int, so a NULL result, such as MAX over no
    // rows, reads as 0.
    static int count(Database& db, const QString& sql) { return db.scalar(sql).toInt(); }

private slots:
    void countersAndStatesAgreeWithTheLoans()
    {
        auto test = TestDatabase::create();
        Database& db = test->db();
        // 200 titles with 3 copies each must give 600 copy rows, and the run must report exactly
        // 50 of its 500 loans as still open.
        const DemoLibraryCounts counts = GenerateDemoLibrary(db, {200, 3, 40, 500, 7});
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Books_tab"), 200);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Copies_tab"), 600);
        // Only readers with a non-empty ReaderInputCode are counted here.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Readers_tab WHERE ReaderInputCode <> ''"), 40);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM LoanList_tab"), 500);
        QCOMPARE(counts.openLoans, 50);
        QVERIFY(counts.overdueLoans > 0);

        // Each book's TotalCount must equal the number of its copy rows.
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM Books_tab b WHERE TotalCount <> "
                       "(SELECT COUNT(*) FROM Copies_tab c WHERE c.BookID = b.BookID)"),
                 0);
        // Each book's LoanCount must equal its loans with IsReturn = 0.
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM Books_tab b WHERE LoanCount <> "
                       "(SELECT COUNT(*) FROM LoanList_tab l WHERE l.BookID = b.BookID AND IsReturn = 0)"),
                 0);
        // Two truth values are compared, so a copy fails if it is in the state '借出' without an
        // open loan, or has an open loan in another state.
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM Copies_tab c WHERE (BookState = '借出') <> "
                       "(EXISTS (SELECT 1 FROM LoanList_tab l WHERE l.CopyID = c.CopyID AND IsReturn = 0))"),
                 0);
        // A loan's BookID must be the BookID of the copy it refers to.
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM LoanList_tab l JOIN Copies_tab c ON l.CopyID = c.CopyID "
                       "WHERE l.BookID <> c.BookID"),
                 0);
        // No reader holds more open loans than the category allows.
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM Readers_view r JOIN ReaderCate_tab k ON r.ReaderCateID = k.ReaderCateID "
                       "WHERE (SELECT COUNT(*) FROM LoanList_tab l WHERE l.ReaderID = r.ReaderID AND IsReturn = 0) "
                       "> k.LimitBooksCount"),
                 0);
        // Returned loans end before the open loans of the same copy begin.
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM LoanList_tab o JOIN LoanList_tab r ON o.CopyID = r.CopyID "
                       "WHERE o.IsReturn = 0 AND r.IsReturn <> 0 AND r.FactReturnDate > o.LoanDate"),
                 0);
        // Every BookCode must contain a slash.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Copies_tab WHERE BookCode NOT LIKE '%/%'"), 0);
    }

    void addsAfterExistingRowsAndIsRepeatable()
    {
        auto test = TestDatabase::create();
        Database& db = test->db();
        // Two runs of 30 titles and 2 copies each: 60 books, and 120 distinct barcodes show that
        // the second run's copies got new ones.
        GenerateDemoLibrary(db, {30, 2, 10, 40, 1});
        GenerateDemoLibrary(db, {30, 2, 10, 40, 1});
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Books_tab"), 60);
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT BookBarCode) FROM Copies_tab"), 120);
        // An insert that leaves BookID to the database must get 61, right after the generated
        // rows.
        db.exec("INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('新书', '人', '图书')");
        QCOMPARE(count(db, "SELECT MAX(BookID) FROM Books_tab"), 61);
    }

    // Codes typed by hand in the generator's ranges (in another case, too) are stepped over:
    // barcodes, reader codes and cards are unique in the database.
    void stepsOverCodesAlreadyTaken()
    {
        auto test = TestDatabase::create();
        Database& db = test->db();
        // Pre-existing codes: a barcode, a lower-case reader code with its card, and a reader with
        // both codes empty.
        db.exec("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (99, '10000003')");
        db.exec("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID) VALUES ('甲', 'r000003', '3000000004')");
        db.exec("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID) VALUES ('乙', '', '')");
        GenerateDemoLibrary(db, {4, 2, 5, 6, 3});
        // 4 titles with 2 copies each, plus the copy inserted above, give 9 copies, and all 9
        // barcodes must differ.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Copies_tab"), 9);
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT BookBarCode) FROM Copies_tab"), 9);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Readers_tab"), 7);
        // 2 hand-made readers plus 5 generated ones make 7. The 6 non-empty codes must stay
        // distinct even in lower case, so 'r000003' counts as taken against an upper-case code.
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT LOWER(ReaderCode)) FROM Readers_tab WHERE ReaderCode <> ''"), 6);
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT CardID) FROM Readers_tab WHERE CardID <> ''"), 6);
        // The code 'R000004' must be used by exactly one reader.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Readers_tab WHERE ReaderCode = 'R000004'"), 1);
    }
};

// The Q_OBJECT class lives in this .cpp file, so the generated moc file is included at the end.
// The test runs without a GUI application.
QTEST_GUILESS_MAIN(DemoLibraryTest)
#include "tst_demolibrary.moc"
