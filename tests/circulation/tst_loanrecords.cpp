#include "TestDatabase.h"

#include "catalogue/Books.h"
#include "circulation/CirculationService.h"
#include "circulation/LoanListGenerator.h"
#include "circulation/LoanRecords.h"
#include "foundation/BulkInsert.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

// The loan records' periods, overdue conditions, rankings, summary, batch return and the
// record generator, on a small library.
class LoanRecordsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;

    Database& db() { return m_test->db(); }
    qint64 count(const QString& sql) { return db().scalar(sql).toLongLong(); }
    qint64 rowsOf(const QString& select) { return count(db().dialect().countSql(select)); }

    // `n` readers named R1… in room `room` and `n` copies of title `book` kept in `room`.
    void addReaders(int n, const QString& room = {})
    {
        BulkInsert insert(db(), "Readers_tab", {"ReaderName", "ReaderCode", "ReaderCateID", "HomePhone", "Sex"});
        const qint64 first = count("SELECT COUNT(*) FROM Readers_tab") + 1;
        for (qint64 i = first; i < first + n; ++i)
            insert.add({QStringLiteral("R%1").arg(i), QStringLiteral("RC%1").arg(i), 1, room, i % 2});
        insert.flush();
    }
    void addTitleWithCopies(const QString& name, int n, const QString& room = {})
    {
        db().exec(
            QStringLiteral("INSERT INTO Books_tab (BookName, BookType) VALUES (%1, '图书')").arg(Dialect::quote(name)));
        const qint64 book = count("SELECT MAX(BookID) FROM Books_tab");
        BulkInsert insert(db(), "Copies_tab", {"BookID", "BookBarCode", "BookState", "BookRoom"});
        for (int i = 0; i < n; ++i)
            insert.add({book, QStringLiteral("%1-%2").arg(name).arg(i), QStringLiteral("可借"), room});
        insert.flush();
    }
    qint64 copyOf(const QString& title, int index = 0)
    {
        return count(QStringLiteral("SELECT CopyID FROM Copies_tab WHERE BookBarCode = '%1-%2'").arg(title).arg(index));
    }
    // A loan as the desk writes it; returned when `returned` is valid.
    qint64 addLoan(qint64 copy, qint64 reader, const QDate& loanDate, const QDate& due, const QDate& returned = {},
                   const QDate& renewed = {}, const QString& operatorCode = QStringLiteral("desk"))
    {
        db().execBound(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, ShouldReturnDate, "
            "IsReturn, FactReturnDate, ReLoanDate, LoanOperator, ReturnOperator) "
            "VALUES (?, (SELECT BookID FROM Copies_tab WHERE CopyID = ?), ?, ?, '09:00:00', ?, ?, ?, ?, ?, ?)",
            {copy, copy, reader, iso(loanDate), iso(due), returned.isValid() ? 1 : 0,
             returned.isValid() ? QVariant(iso(returned)) : QVariant(),
             renewed.isValid() ? QVariant(iso(renewed)) : QVariant(), operatorCode,
             returned.isValid() ? QVariant(operatorCode) : QVariant()});
        return count("SELECT MAX(LoanListID) FROM LoanList_tab");
    }
    // The LoanListIDs the loan list shows for `condition`.
    QList<qint64> listed(const QString& condition)
    {
        QList<qint64> ids;
        QSqlQuery query = db().exec(LoanListSql(db().dialect(), condition) + " ORDER BY LoanListID");
        while (query.next())
            ids.append(query.value(0).toLongLong());
        return ids;
    }
    QList<QPair<QString, qint64>> ranking(TRankingKind kind, const QDate& from, const QDate& to,
                                          const QString& room = {})
    {
        QList<QPair<QString, qint64>> rows;
        QSqlQuery query = db().exec(RankingSql(kind, from, to, room));
        const QString name = RankingCategoryField(kind);
        while (query.next())
            rows.append({query.value(name).toString(), query.value("LoanCount").toLongLong()});
        return rows;
    }

    // Every row of a ranking statement as text, in the order of count and key.
    QStringList rankingRows(const QString& sql, const QString& key)
    {
        const QString ordered = QString(sql).replace(TSQLBuilder::LineBreak + TSQLBuilder::OrderByPrefix, " ORDER BY ");
        QSqlQuery query = db().exec(QStringLiteral("SELECT * FROM (%1) AS R ORDER BY LoanCount DESC, %2")
                                        .arg(ordered.left(ordered.indexOf(" ORDER BY ")), key));
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.record().fieldName(i).toLower() + "=" + query.value(i).toString();
            rows << values.join('|');
        }
        return rows;
    }

    // The desk's return of one loan: false when the loan was no longer open.
    bool deskReturn(qint64 loan) { return bool(CirculationService(db(), QStringLiteral("desk")).ReturnLoan(loan)); }

private slots:
    void init() { m_test = TestDatabase::create(); }
    void cleanup() { m_test.reset(); }

    void dateRanges_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        using R = TDateRange;
        QTest::newRow("today") << int(R::drToday) << QDate(2026, 3, 4) << QDate(2026, 3, 4) << QDate(2026, 3, 4);
        QTest::newRow("three days over a month end")
            << int(R::drThreeDays) << QDate(2026, 3, 1) << QDate(2026, 2, 28) << QDate(2026, 3, 2);
        QTest::newRow("week from its Monday")
            << int(R::drThisWeek) << QDate(2026, 3, 2) << QDate(2026, 3, 2) << QDate(2026, 3, 8);
        QTest::newRow("week from its Sunday")
            << int(R::drThisWeek) << QDate(2026, 3, 8) << QDate(2026, 3, 2) << QDate(2026, 3, 8);
        QTest::newRow("week over a year end, old year")
            << int(R::drThisWeek) << QDate(2026, 12, 31) << QDate(2026, 12, 28) << QDate(2027, 1, 3);
        QTest::newRow("week over a year end, new year")
            << int(R::drThisWeek) << QDate(2027, 1, 3) << QDate(2026, 12, 28) << QDate(2027, 1, 3);
        QTest::newRow("month of a leap February")
            << int(R::drThisMonth) << QDate(2024, 2, 29) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("month from its first day")
            << int(R::drThisMonth) << QDate(2026, 12, 1) << QDate(2026, 12, 1) << QDate(2026, 12, 31);
        QTest::newRow("year from its last day")
            << int(R::drThisYear) << QDate(2026, 12, 31) << QDate(2026, 1, 1) << QDate(2026, 12, 31);
        QTest::newRow("year from its first day")
            << int(R::drThisYear) << QDate(2027, 1, 1) << QDate(2027, 1, 1) << QDate(2027, 12, 31);
    }
    void dateRanges()
    {
        QFETCH(int, range);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const std::optional<TDatePeriod> period = DateRangePeriod(TDateRange(range), today);
        QVERIFY(period.has_value());
        QCOMPARE(period->from, from);
        QCOMPARE(period->to, to);
        QVERIFY(!DateRangePeriod(TDateRange::drCustom, today).has_value());
    }

    // A period counts loans of its first and its last day and none outside, the same on
    // both engines (dates are timestamps on the server, text on the file database).
    void periodsIncludeTheirBoundaries()
    {
        addReaders(2);
        addTitleWithCopies("T", 6);
        // Around the week 2026-12-28 (Monday) .. 2027-01-03 (Sunday).
        const QList<QDate> days = {QDate(2026, 12, 27), QDate(2026, 12, 28), QDate(2026, 12, 31),
                                   QDate(2027, 1, 1),   QDate(2027, 1, 3),   QDate(2027, 1, 4)};
        for (int i = 0; i < days.size(); ++i)
            addLoan(copyOf("T", i), 1 + i % 2, days[i], days[i].addDays(30), days[i].addDays(5));
        const auto loansIn = [this](TDateRange range, const QDate& today) {
            const TDatePeriod p = *DateRangePeriod(range, today);
            return ReadLoanSummary(db(), p.from, p.to).loans;
        };
        QCOMPARE(loansIn(TDateRange::drThisWeek, QDate(2027, 1, 1)), 4);
        QCOMPARE(loansIn(TDateRange::drThisYear, QDate(2026, 6, 1)), 3);
        QCOMPARE(loansIn(TDateRange::drThisYear, QDate(2027, 6, 1)), 3);
        QCOMPARE(loansIn(TDateRange::drThisMonth, QDate(2027, 1, 15)), 3);
        QCOMPARE(loansIn(TDateRange::drToday, QDate(2027, 1, 3)), 1);
        // The ranking reads the same period.
        const TDatePeriod week = *DateRangePeriod(TDateRange::drThisWeek, QDate(2026, 12, 31));
        QCOMPARE(ranking(TRankingKind::rkTitles, week.from, week.to), (QList<QPair<QString, qint64>> {{"T", 4}}));
    }

    // Open loans due yesterday, today and tomorrow, and a returned overdue one.
    void overdueCategories_data()
    {
        QTest::addColumn<int>("cate");
        QTest::addColumn<int>("fromOffset"); // days from today
        QTest::addColumn<int>("toOffset");
        QTest::addColumn<QStringList>("expected"); // titles of the loans listed
        using C = TExceedCate;
        QTest::newRow("today, overdue") << int(C::ecOverdue) << 0 << 0 << QStringList {"yesterday"};
        QTest::newRow("today, due") << int(C::ecDue) << 0 << 0 << QStringList {"today"};
        QTest::newRow("today, all") << int(C::ecAll) << 0 << 0 << QStringList {"yesterday", "today"};
        QTest::newRow("three days, due") << int(C::ecDue) << -1 << 1 << QStringList {"yesterday", "today", "tomorrow"};
        QTest::newRow("three days, overdue") << int(C::ecOverdue) << -1 << 1 << QStringList {};
        QTest::newRow("dates given backwards, all")
            << int(C::ecAll) << 1 << -1 << QStringList {"yesterday", "today", "tomorrow"};
    }
    void overdueCategories()
    {
        QFETCH(int, cate);
        QFETCH(int, fromOffset);
        QFETCH(int, toOffset);
        QFETCH(QStringList, expected);
        addReaders(1);
        const QDate today = QDate::currentDate();
        const QStringList titles = {"yesterday", "today", "tomorrow", "returned"};
        for (const QString& t : titles)
            addTitleWithCopies(t, 1);
        addLoan(copyOf("yesterday"), 1, today.addDays(-31), today.addDays(-1));
        addLoan(copyOf("today"), 1, today.addDays(-30), today);
        addLoan(copyOf("tomorrow"), 1, today.addDays(-29), today.addDays(1));
        addLoan(copyOf("returned"), 1, today.addDays(-60), today.addDays(-30), today.addDays(-2));

        QSqlQuery query = db().exec(
            LoanListSql(db().dialect(),
                        ExceedCondition(TExceedCate(cate), today.addDays(fromOffset), today.addDays(toOffset))) +
            " ORDER BY ShouldReturnDate");
        QStringList shown;
        QList<int> exceed;
        while (query.next()) {
            shown.append(query.value("BookName").toString());
            exceed.append(query.value("ExceedDays").toInt());
        }
        QCOMPARE(shown, expected);
        // ExceedDays counts from the due date to today: positive once overdue.
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(exceed[i], shown[i] == "yesterday" ? 1 : shown[i] == "today" ? 0 : -1);
    }

    // The loan list opens on today's activity: made, returned or renewed today, in the
    // chosen room only.
    void todaysActivityAndRoom()
    {
        addReaders(2);
        addTitleWithCopies("A", 4, "一室");
        addTitleWithCopies("B", 1, "二室");
        const QDate today = QDate::currentDate();
        const qint64 made = addLoan(copyOf("A", 0), 1, today, today.addDays(30));
        const qint64 returned = addLoan(copyOf("A", 1), 1, today.addDays(-5), today.addDays(25), today);
        const qint64 renewed = addLoan(copyOf("A", 2), 2, today.addDays(-40), today.addDays(20), {}, today);
        addLoan(copyOf("A", 3), 2, today.addDays(-1), today.addDays(29));
        const qint64 otherRoom = addLoan(copyOf("B", 0), 2, today, today.addDays(30));

        QCOMPARE(listed(LoanActivityCondition(today)), (QList<qint64> {made, returned, renewed, otherRoom}));
        const QString roomOnly = TSQLBuilder::WhereAlways(LoanListSql(db().dialect(), LoanActivityCondition(today)),
                                                          LoanRoomCondition("二室"));
        QSqlQuery query = db().exec(roomOnly);
        QVERIFY(query.next());
        QCOMPARE(query.value("LoanListID").toLongLong(), otherRoom);
        QVERIFY(!query.next());
    }

    // Rankings count loans per title or reader in the period, most first, within a room.
    void rankings()
    {
        addReaders(3, "一室");
        addTitleWithCopies("甲", 3, "一室");
        addTitleWithCopies("乙", 2, "二室");
        const QDate d(2026, 5, 10);
        addLoan(copyOf("甲", 0), 1, d, d.addDays(30), d.addDays(3));
        addLoan(copyOf("甲", 1), 2, d, d.addDays(30));
        addLoan(copyOf("甲", 2), 2, d.addDays(1), d.addDays(31));
        addLoan(copyOf("乙", 0), 2, d, d.addDays(30));
        addLoan(copyOf("乙", 1), 3, d.addDays(40), d.addDays(70)); // outside the period

        using List = QList<QPair<QString, qint64>>;
        QCOMPARE(ranking(TRankingKind::rkTitles, d, d.addDays(10)), (List {{"甲", 3}, {"乙", 1}}));
        QCOMPARE(ranking(TRankingKind::rkReaders, d, d.addDays(10)), (List {{"R2", 3}, {"R1", 1}}));
        QCOMPARE(ranking(TRankingKind::rkTitles, d, d.addDays(10), "二室"), (List {{"乙", 1}}));
        QCOMPARE(ranking(TRankingKind::rkReaders, d.addDays(100), d.addDays(110)), List {});
        // The reader ranking carries the reader's columns.
        QSqlQuery query = db().exec(RankingSql(TRankingKind::rkReaders, d, d));
        QVERIFY(query.next());
        QCOMPARE(query.value("ReaderCode").toString(), QStringLiteral("RC2"));
        QCOMPARE(query.value("ReaderID").toLongLong(), 2);
        QVERIFY(query.record().indexOf("DeptName") >= 0);
    }

    // The ranking counts from the loan-date index and joins the names afterwards: its rows
    // are exactly those of grouping the joined loan view by key and names, ties, loans of
    // a title or reader that no longer exists and rooms included.
    void rankingsEqualTheGroupingOfTheLoanView()
    {
        addReaders(4, "一室");
        addTitleWithCopies("甲", 3, "一室");
        addTitleWithCopies("乙", 3, "二室");
        addTitleWithCopies("丙", 2, "一室");
        const QDate d(2026, 5, 10);
        int n = 0;
        for (const char* title : {"甲", "乙", "丙"}) {
            for (int copy = 0; copy < 2; ++copy, ++n)
                addLoan(copyOf(title, copy), 1 + n % 4, d.addDays(n % 5), d.addDays(30), d.addDays(7));
        }
        addLoan(copyOf("甲", 2), 2, d, d.addDays(30));
        addLoan(copyOf("乙", 2), 99, d.addDays(1), d.addDays(30)); // a reader deleted since
        db().exec("DELETE FROM Books_tab WHERE BookName = '丙'"); // a title deleted since
        addLoan(copyOf("甲", 0), 3, d.addDays(-1), d.addDays(30)); // before the period

        const QString titleColumns = "BookName,BookType";
        const QString readerColumns = "ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName";
        for (TRankingKind kind : {TRankingKind::rkTitles, TRankingKind::rkReaders}) {
            const QString key = RankingKey(kind);
            const QString columns = kind == TRankingKind::rkTitles ? titleColumns : readerColumns;
            for (const QString& room : {QString(), QStringLiteral("一室"), QStringLiteral("无此书室")}) {
                const QString roomCondition = room.isEmpty()
                    ? QString()
                    : QStringLiteral(" AND CopyID IN(SELECT CopyID FROM Copies_tab WHERE BookRoom = '%1')").arg(room);
                const QString regroup =
                    QStringLiteral("SELECT %1,COUNT(*)AS LoanCount,%2 FROM LoanList_view WHERE LoanDate BETWEEN %3 "
                                   "AND %4%5 GROUP BY %1,%2")
                        .arg(key, columns, DateLiteral(d), DateLiteral(d.addDays(4)), roomCondition);
                QCOMPARE(rankingRows(RankingSql(kind, d, d.addDays(4), room), key),
                         rankingRows(regroup + " ORDER BY LoanCount DESC", key));
            }
        }
        QCOMPARE(rankingRows(RankingSql(TRankingKind::rkTitles, d, d.addDays(4)), "BookID").size(), 3);
    }

    // The lists count, and read pages in another order, from the cheaper SELECT of the
    // same rows; what they show is what reading the list itself shows, and a condition or
    // order on columns only the list has falls back to the list.
    void listsReadThroughTheirCheaperSelect()
    {
        addReaders(3, "一室");
        addTitleWithCopies("甲", 3, "一室");
        addTitleWithCopies("乙", 3, "二室");
        const QDate d(2026, 5, 10);
        for (int i = 0; i < 5; ++i)
            addLoan(copyOf(i % 2 ? "甲" : "乙", i / 2), 1 + i % 3, d.addDays(i), d.addDays(i - 2),
                    i % 2 ? d.addDays(i + 1) : QDate());
        const auto modelRows = [this](const QString& sql, const QString& key, bool rewrite) {
            PagedQueryModel model;
            model.setConnection(&db());
            model.setPageSize(2);
            if (rewrite) {
                model.setCountRewrite([this, sql](const QString& unordered) {
                    const QString loans = LoanListCountSelect(db().dialect(), unordered);
                    return loans.isEmpty() ? RankingCountSelect(TRankingKind::rkTitles, QDate(2026, 5, 1),
                                                                QDate(2026, 5, 31), {}, unordered)
                                           : loans;
                });
            }
            model.setQuery(sql, key);
            [&] { QVERIFY(model.waitForIdle()); }();
            QStringList rows;
            for (int row = 0; row < model.rowCount(); ++row) {
                QStringList values;
                for (int column = 0; column < model.columnCount(); ++column)
                    values << model.valueNow(row, column).toString();
                rows << values.join('|');
            }
            rows << QString::number(model.exactCount());
            return rows;
        };
        const QString order = TSQLBuilder::LineBreak + TSQLBuilder::OrderByPrefix;
        const QStringList lists = {
            LoanListSql(db().dialect(), {}),
            LoanListSql(db().dialect(), ExceedCondition(TExceedCate::ecOverdue, d.addDays(3), d.addDays(3))),
            LoanListSql(db().dialect(), LoanActivityCondition(d.addDays(1))),
            LoanListSql(db().dialect(), "BookName = '甲'"), // a joined column: the list counts itself
            LoanListSql(db().dialect(), {}) + order + "LoanDate DESC",
            LoanListSql(db().dialect(), {}) + order + "BookName", // likewise for an order
            RankingSql(TRankingKind::rkTitles, QDate(2026, 5, 1), QDate(2026, 5, 31)),
        };
        for (const QString& sql : lists) {
            const QString key = sql.startsWith("SELECT Counted") ? "BookID" : "LoanListID";
            const QStringList plain = modelRows(sql, key, false);
            QCOMPARE(modelRows(sql, key, true), plain);
            QVERIFY2(plain.size() > 1, qPrintable(sql));
        }
    }

    void summary_data()
    {
        QTest::addColumn<int>("loans");
        QTest::addColumn<QStringList>("values"); // rows 1..8
        QTest::newRow("no loans") << 0 << QStringList {"1000", "200", "0", "0", "0.00", "0.00%", "0.00%", "0.00%"};
        QTest::newRow("ten loans, four reader-days")
            << 10 << QStringList {"1000", "200", "10", "4", "2.50", "250.00%", "2.00%", "1.00%"};
    }
    // The summary against 200 readers and 1,000 copies; a loan outside the period and
    // another room's library stay out.
    void summary()
    {
        QFETCH(int, loans);
        QFETCH(QStringList, values);
        addReaders(200, "一室");
        addTitleWithCopies("C", 1000, "一室");
        addReaders(5, "二室");
        addTitleWithCopies("D", 7, "二室");
        const QDate d(2026, 9, 7);
        // Ten loans: reader 1 on two days (3 + 2), reader 2 on one day (4), reader 3 once.
        const QList<QPair<int, int>> readerDay = {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1},
                                                  {2, 0}, {2, 0}, {2, 0}, {2, 0}, {3, 2}};
        for (int i = 0; i < loans; ++i)
            addLoan(copyOf("C", i), readerDay[i].first, d.addDays(readerDay[i].second), d.addDays(30));
        addLoan(copyOf("C", 999), 4, d.addDays(-1), d.addDays(29));
        addLoan(copyOf("D", 0), 201, d, d.addDays(29));

        const QList<QPair<QString, QString>> rows = LoanSummaryRows(ReadLoanSummary(db(), d, d.addDays(6), "一室"));
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows[0], (QPair<QString, QString> {"统计项目", "统计值"}));
        QCOMPARE(rows[6].first, QStringLiteral("借阅率(借阅总册数/借阅总人数)"));
        QStringList shown;
        for (int i = 1; i < rows.size(); ++i)
            shown.append(rows[i].second);
        QCOMPARE(shown, values);

        // Without a room every reader, copy and loan of the period counts.
        const TLoanSummary all = ReadLoanSummary(db(), d, d.addDays(6));
        QCOMPARE(all.copies, 1007);
        QCOMPARE(all.readers, 205);
        QCOMPARE(all.loans, loans + 1);
    }

    // Zero denominators give 0, never an infinity or NaN.
    void summaryOfAnEmptyLibrary()
    {
        const QList<QPair<QString, QString>> rows = LoanSummaryRows(TLoanSummary {0, 0, 3, 0});
        QCOMPARE(rows[5].second, QStringLiteral("0.00"));
        QCOMPARE(rows[6].second, QStringLiteral("0.00%"));
        QCOMPARE(rows[7].second, QStringLiteral("0.00%"));
        QCOMPARE(rows[8].second, QStringLiteral("0.00%"));
    }

    // Three selected rows, one of them returned already: two returned, one skipped; the
    // rows are walked from the last selected to the first.
    void batchReturnCountsSkippedRows()
    {
        addReaders(1);
        addTitleWithCopies("B", 3);
        const QDate today = QDate::currentDate();
        const qint64 a = addLoan(copyOf("B", 0), 1, today.addDays(-3), today.addDays(27));
        const qint64 b = addLoan(copyOf("B", 1), 1, today.addDays(-3), today.addDays(27), today.addDays(-1));
        const qint64 c = addLoan(copyOf("B", 2), 1, today.addDays(-3), today.addDays(27));
        db().exec("UPDATE Books_tab SET LoanCount = 2");
        db().exec("UPDATE Copies_tab SET BookState = '借出' WHERE BookBarCode <> 'B-1'");

        QList<qint64> order;
        const TBatchReturnResult result = BatchReturn({{a, false}, {b, true}, {c, false}}, [&](qint64 loan) {
            order.append(loan);
            return deskReturn(loan);
        });
        QCOMPARE(result.returned, 2);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(order, (QList<qint64> {c, a}));
        QCOMPARE(BatchReturnMessage(result), QStringLiteral("2 条已归还，1 条被跳过。"));
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0"), 0);
        QCOMPARE(count("SELECT LoanCount FROM Books_tab"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '可借'"), 3);
    }

    // A row the grid still shows open but another desk has returned counts as skipped; a
    // failing return stops the batch and keeps the loans returned before it.
    void batchReturnRacesAndFailures()
    {
        addReaders(1);
        addTitleWithCopies("B", 3);
        const QDate today = QDate::currentDate();
        QList<qint64> loans;
        for (int i = 0; i < 3; ++i)
            loans.append(addLoan(copyOf("B", i), 1, today, today.addDays(30)));
        QVERIFY(deskReturn(loans[1]));
        TBatchReturnResult raced = BatchReturn({{loans[1], false}}, [&](qint64 loan) { return deskReturn(loan); });
        QCOMPARE(raced.returned, 0);
        QCOMPARE(raced.skipped, 1);

        const auto failOnFirst = [&](qint64 loan) -> bool {
            if (loan == loans[0])
                throw DatabaseError("磁盘已满");
            return deskReturn(loan);
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, BatchReturn({{loans[0], false}, {loans[2], false}}, failOnFirst));
        QCOMPARE(count(QStringLiteral("SELECT IsReturn FROM LoanList_tab WHERE LoanListID = %1").arg(loans[2])), 1);
        QCOMPARE(count(QStringLiteral("SELECT IsReturn FROM LoanList_tab WHERE LoanListID = %1").arg(loans[0])), 0);

        // Stopping before the first row returns nothing.
        const TBatchReturnResult stopped = BatchReturn(
            {{loans[0], false}}, [&](qint64 loan) { return deskReturn(loan); }, [] { return false; });
        QVERIFY(stopped.stopped);
        QCOMPARE(stopped.returned + stopped.skipped, 0);
    }

    // Saturday to Monday: loans on the Monday only, returned, with the generator's marks,
    // the due date 60 days on and the return 20 to 50 days on; the counts within their bounds
    // (given backwards); every loan names an existing reader and copy, also across gaps in
    // the keys.
    void generatorWritesWeekdaysOnly()
    {
        addReaders(40);
        addTitleWithCopies("G", 30);
        addTitleWithCopies("H", 30);
        db().exec("DELETE FROM Readers_tab WHERE ReaderID > 5 AND ReaderID < 35");
        db().exec("DELETE FROM Copies_tab WHERE CopyID > 10 AND CopyID < 50");

        TLoanListGenerator generator(db());
        TLoanListGenerator::Options options;
        options.from = QDate(2026, 3, 16); // Monday
        options.to = QDate(2026, 3, 14); // Saturday before it
        options.readersFrom = 4;
        options.readersTo = 2;
        options.copiesFrom = 3;
        options.copiesTo = 1;
        QCOMPARE(TLoanListGenerator::DayCount(options), 3);
        int steps = 0;
        const TLoanListGenerator::Result result = generator.Generate(options, [&] { return ++steps > 0; });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(steps, 3);
        QCOMPARE(result.daysWritten, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), result.loans);
        QVERIFY(result.loans >= 2 && result.loans <= 12);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab WHERE LoanDate = '2026-03-16' AND IsReturn = 1 AND "
                       "ShouldReturnDate = '2026-05-15' AND FactReturnDate BETWEEN '2026-04-05' AND '2026-05-05' AND "
                       "LoanTime = '00:00:00' AND FactReturnTime = '00:00:00' AND LoanOperator = 'systemadming' AND "
                       "ReturnOperator = 'systemadming'"),
                 result.loans);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab L JOIN Readers_tab R ON L.ReaderID = R.ReaderID "
                       "JOIN Copies_tab C ON L.CopyID = C.CopyID AND L.BookID = C.BookID"),
                 result.loans);
        // Readers per day: distinct readers may repeat, but no more than 4 groups of 1..3 copies.
        QVERIFY(count("SELECT COUNT(DISTINCT ReaderID) FROM LoanList_tab") <= 4);
    }

    // Deleting generated loans leaves the desk's loans, returned or open, alone.
    void deleteRemovesGeneratedLoansOnly()
    {
        addReaders(3);
        addTitleWithCopies("G", 5);
        const QDate d(2026, 3, 16);
        addLoan(copyOf("G", 0), 1, d, d.addDays(30));
        addLoan(copyOf("G", 1), 2, d, d.addDays(30), d.addDays(2));
        // Marked on one side only: still a desk loan.
        addLoan(copyOf("G", 2), 2, d, d.addDays(30), d.addDays(2), {}, "systemadming");
        db().exec("UPDATE LoanList_tab SET ReturnOperator = 'desk' WHERE CopyID = " + QString::number(copyOf("G", 2)));
        TLoanListGenerator generator(db());
        const TLoanListGenerator::Result result = generator.Generate({d, d.addDays(4), 2, 2, 2, 2});
        QCOMPARE(result.loans, 5 * 2 * 2);
        QCOMPARE(generator.DeleteGenerated(), 20);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 3);
    }

    // Without readers nothing is written and the error says so; a day that fails keeps the
    // days before it.
    void generatorErrorsKeepWrittenDays()
    {
        addTitleWithCopies("G", 5);
        TLoanListGenerator generator(db());
        const TLoanListGenerator::Options options {QDate(2026, 3, 16), QDate(2026, 3, 18), 1, 1, 1, 1};
        TLoanListGenerator::Result none = generator.Generate(options);
        QCOMPARE(none.error, TLoanListGenerator::NoDataMessage);
        QCOMPARE(none.daysWritten, 0);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 0);

        addReaders(2);
        int day = 0;
        TLoanListGenerator::Result broken = generator.Generate(options, [&] {
            if (++day == 1)
                db().exec("DELETE FROM Readers_tab"); // the next day finds no reader
            return true;
        });
        QCOMPARE(broken.error, TLoanListGenerator::NoDataMessage);
        QCOMPARE(broken.daysWritten, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab WHERE LoanDate = '2026-03-16'"), 1);
    }
};

QTEST_GUILESS_MAIN(LoanRecordsTest)
#include "tst_loanrecords.moc"
