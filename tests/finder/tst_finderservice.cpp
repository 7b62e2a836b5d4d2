/*
 * Runs TFinderService against the fixture's database to check searching end to end. Search builds
 * the statement, the titles model fills in the background, titleCountKnown reports the count, and
 * the copies model follows the current title. Because results arrive off the calling thread, tests
 * call Search or SelectTitle and then wait for both models to go idle before reading. Failures
 * surface through the titles model's readFailed signal and do not block a later search.
 */
#include "FinderFixture.h"

#include "finder/FinderService.h"
#include "foundation/Errors.h"
#include "foundation/PagedQueryModel.h"

#include <QSet>
#include <QSignalSpy>
#include <QtTest>

// Searching the catalogue on each engine: what is found, the count, the copies that
// follow the current title, and that a large result is read lazily in the background.
class FinderServiceTest : public QObject
{
    Q_OBJECT

private:
    static qint64 bookIdAt(const TFinderService& service, qint64 row)
    {
        PagedQueryModel* books = service.BooksQuery();
        // Reads the BookID of one title row. A row with no value converts to 0.
        return books->valueNow(row, books->fieldIndex("BookID")).toLongLong();
    }

    static QStringList copyBarcodes(const TFinderService& service)
    {
        PagedQueryModel* copies = service.CopiesQuery();
        // QVERIFY returns from the enclosing function on failure, and that function must return
        // void, so the check is wrapped in a lambda. After a failed wait, the barcodes are still
        // collected.
        [&] { QVERIFY(copies->waitForIdle()); }();
        QStringList barcodes;
        for (int row = 0; row < copies->rowCount(); ++row)
            barcodes.append(copies->value(row, copies->fieldIndex("BookBarCode")).toString());
        // Sorted so the comparison does not depend on the order in which the copies come back.
        barcodes.sort();
        return barcodes;
    }

    // Until the titles, their count and the copies of the current title are read.
    static void settle(const TFinderService& service)
    {
        QVERIFY(service.BooksQuery()->waitForIdle());
        QVERIFY(service.CopiesQuery()->waitForIdle());
    }

private slots:
    void emptyTextListsEveryTitleLazily()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        QSignalSpy counted(&service, &TFinderService::titleCountKnown);
        service.Search("BookName", "");
        QCOMPARE(service.lastStatement(), "SELECT * FROM Books_view\r\nWHERE 1=1");
        QCOMPARE(service.BooksQuery()->rowCount(), 0); // nothing read on this thread
        settle(service);
        QCOMPARE(counted.size(), 1);
        // The signal fires once per search and carries the count as its first argument.
        QCOMPARE(counted.first().first().toLongLong(), fixture.totalTitles);
        QCOMPARE(service.TitleCount(), fixture.totalTitles);
        QCOMPARE(service.BooksQuery()->rowCount(), fixture.totalTitles);
        // Only the first page was read; the copies follow the first title.
        QCOMPARE(service.BooksQuery()->cachedPageCount(), 1);
        QCOMPARE(service.currentTitle(), 0);
        QCOMPARE(service.CopiesQuery()->rowCount(), fixture.copiesOf(bookIdAt(service, 0)));

        // Reading on to the end gives every title exactly once.
        QSet<qint64> seen;
        for (qint64 row = 0; row < fixture.totalTitles; ++row)
            seen.insert(bookIdAt(service, row));
        QCOMPARE(seen.size(), fixture.totalTitles);
        // No row reads back as id 0, the value an unfilled row would convert to.
        QVERIFY(!seen.contains(0));
    }

    void searches_data()
    {
        // clang-format off
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("barcodes");  // of the one title expected

        const QStringList obrien{"QB-0001", "QB-0002", "QB-0003"};
        QTest::newRow("quote in the text") << "Author" << "O'Brien" << obrien;
        // The same title is found with a lower-case author, so the match ignores case.
        QTest::newRow("another case") << "Author" << "o'brien" << obrien;
        QTest::newRow("barcode of the last copy") << "BookBarCode" << "QB-0003" << obrien;
        QTest::newRow("call number of one copy") << "BookCode" << "ZZ7/16" << obrien;
        // _ stays a one-character wildcard, so 尤利_斯 matches 尤利西斯.
        QTest::newRow("wildcard as typed") << "BookName" << "尤利_斯" << obrien;
        QTest::newRow("backslash") << "BookName" << "C:\\Temp" << QStringList{"QB-0100"};
        // clang-format on
    }

    void searches()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, barcodes);
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        service.Search(field, text);
        settle(service);
        QCOMPARE(service.TitleCount(), 1);
        QCOMPARE(service.BooksQuery()->rowCount(), 1);
        QCOMPARE(copyBarcodes(service), barcodes);
    }

    void copyFieldFindsEachTitleOnce()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        // Three matching copies still yield a single title, because copy fields are matched
        // through a BookID IN subquery.
        service.Search("BookBarCode", "QB-000"); // three copies of one title
        settle(service);
        QCOMPARE(service.TitleCount(), 1);
        QCOMPARE(bookIdAt(service, 0), fixture.obrienId);
    }

    void noMatchEmptiesTheCopies()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        // The copies are filled first so that emptying them is observable. The spy is created
        // afterwards, so it counts only the second search.
        service.Search("BookName", "");
        settle(service);
        QVERIFY(service.CopiesQuery()->rowCount() > 0);
        QSignalSpy counted(&service, &TFinderService::titleCountKnown);
        service.Search("Publisher", "不存在的出版社");
        settle(service);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(counted.first().first().toLongLong(), 0);
        QCOMPARE(service.BooksQuery()->rowCount(), 0);
        QCOMPARE(service.CopiesQuery()->rowCount(), 0);
        // With no titles there is no current title, which is reported as -1.
        QCOMPARE(service.currentTitle(), -1);
    }

    void copiesFollowTheCurrentTitle()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        service.Search("BookName", "");
        settle(service);
        const qint64 last = fixture.totalTitles - 1;
        service.SelectTitle(last); // a row not read yet: its copies follow when it is
        // QTRY_COMPARE spins the event loop until the page holding the last row is read and the
        // selection lands on it.
        QTRY_COMPARE(service.currentTitle(), last);
        PagedQueryModel* copies = service.CopiesQuery();
        QVERIFY(copies->waitForIdle());
        QCOMPARE(copies->rowCount(), fixture.copiesOf(bookIdAt(service, last)));
        for (int row = 0; row < copies->rowCount(); ++row)
            QCOMPARE(copies->value(row, copies->fieldIndex("BookID")).toLongLong(), bookIdAt(service, last));

        // A row past the end clears the copies and the current title at once.
        service.SelectTitle(fixture.totalTitles); // past the end
        QCOMPARE(copies->rowCount(), 0);
        QCOMPARE(service.currentTitle(), -1);
    }

    void databaseErrorIsReportedByTheTitles()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        // The spy is attached before searching, so it relies on BooksQuery returning the same
        // model across searches.
        QSignalSpy failed(service.BooksQuery(), &PagedQueryModel::readFailed);
        // A column that does not exist makes the statement fail on the database.
        service.Search("NoSuchColumn", "x");
        settle(service);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(service.BooksQuery()->rowCount(), 0);
        QCOMPARE(service.CopiesQuery()->rowCount(), 0);
        service.Search("BookName", "尤利西斯");
        settle(service);
        QCOMPARE(service.TitleCount(), 1);
        // A later good search succeeds and raises no further failure.
        QCOMPARE(failed.size(), 1);
    }
};

// The background reads and signals need a core event loop, but no widgets.
QTEST_GUILESS_MAIN(FinderServiceTest)
#include "tst_finderservice.moc"
