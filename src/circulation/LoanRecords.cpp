/*
 * Builds the pieces the loan list, overdue and statistics windows share. It turns range choices
 * into date periods and SQL condition fragments, builds the ranking query with a cheaper query for
 * counting its rows, and reads and formats the summary counts. It also walks a batch return. SQL
 * is put together as text, with dates passed through DateLiteral and room names through
 * Dialect::quote.
 */
#include "circulation/LoanRecords.h"

#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"

// drCustom, and any value outside the switch, fall through to 自定义.
QString DateRangeCaption(TDateRange range)
{
    switch (range) {
    case TDateRange::drToday:
        return QStringLiteral("今天");
    case TDateRange::drThreeDays:
        return QStringLiteral("三日内");
    case TDateRange::drThisWeek:
        return QStringLiteral("本周");
    case TDateRange::drThisMonth:
        return QStringLiteral("本月");
    case TDateRange::drThisYear:
        return QStringLiteral("本年");
    case TDateRange::drCustom:
        break;
    }
    return QStringLiteral("自定义");
}

QList<TDateRange> ExceedDateRanges()
{
    return {TDateRange::drToday, TDateRange::drThreeDays, TDateRange::drThisWeek, TDateRange::drCustom};
}

QList<TDateRange> StatDateRanges()
{
    return {TDateRange::drToday, TDateRange::drThisWeek, TDateRange::drThisMonth, TDateRange::drThisYear,
            TDateRange::drCustom};
}

std::optional<TDatePeriod> DateRangePeriod(TDateRange range, const QDate& today)
{
    switch (range) {
    case TDateRange::drToday:
        return TDatePeriod {today, today};
    case TDateRange::drThreeDays:
        // Yesterday to tomorrow: three days centred on today.
        return TDatePeriod {today.addDays(-1), today.addDays(1)};
    case TDateRange::drThisWeek: {
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday). A Wednesday (3) steps back 2 days and a
        // Sunday (7) steps back 6, so Sunday closes the week that began the Monday before.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return TDatePeriod {monday, monday.addDays(6)};
    }
    case TDateRange::drThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // The first of the next month minus one day gives the month's last day, whether the month
        // has 28, 29, 30 or 31 days.
        return TDatePeriod {first, first.addMonths(1).addDays(-1)};
    }
    case TDateRange::drThisYear:
        return TDatePeriod {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case TDateRange::drCustom:
        break;
    }
    return std::nullopt;
}

TDatePeriod OrderedPeriod(const QDate& a, const QDate& b)
{
    // Equal dates give a one-day period.
    return a <= b ? TDatePeriod {a, b} : TDatePeriod {b, a};
}

QString LoanActivityCondition(const QDate& day)
{
    const QString d = DateLiteral(day);
    // arg fills every %1, so the one date literal is tested against all three date columns.
    return QStringLiteral("(LoanDate = %1 OR FactReturnDate = %1 OR ReLoanDate = %1)").arg(d);
}

QString ExceedCateCaption(TExceedCate cate)
{
    switch (cate) {
    case TExceedCate::ecDue:
        return QStringLiteral("到期");
    case TExceedCate::ecOverdue:
        return QStringLiteral("超期");
    case TExceedCate::ecAll:
        break;
    }
    return QStringLiteral("全部");
}

QString ExceedCondition(TExceedCate cate, const QDate& a, const QDate& b)
{
    const TDatePeriod period = OrderedPeriod(a, b);
    const QString s = DateLiteral(period.from);
    const QString e = DateLiteral(period.to);
    // Only open loans take part in any category.
    QString condition = QStringLiteral("IsReturn = 0 AND ");
    switch (cate) {
    case TExceedCate::ecAll:
        condition += QStringLiteral("ShouldReturnDate <= ") + e;
        break;
    case TExceedCate::ecDue:
        condition += QStringLiteral("ShouldReturnDate BETWEEN ") + s + QStringLiteral("AND") + e;
        break;
    case TExceedCate::ecOverdue:
        // Overdue means due before the period's first day, so the later date plays no part here.
        condition += QStringLiteral("ShouldReturnDate <  ") + s;
        break;
    }
    return condition;
}

QString LoanRoomCondition(const QString& room, const QString& prefix, const QString& suffix)
{
    // Returning empty lets callers append the result unconditionally; the prefix and suffix are
    // dropped too.
    if (room.isEmpty())
        return {};
    return prefix + QStringLiteral("BookRoom = ") + Dialect::quote(room) + suffix;
}

QString RankingKindCaption(TRankingKind kind)
{
    return kind == TRankingKind::rkTitles ? QStringLiteral("书刊借阅排行") : QStringLiteral("读者借阅排行");
}

QString RankingKey(TRankingKind kind)
{
    return kind == TRankingKind::rkTitles ? QStringLiteral("BookID") : QStringLiteral("ReaderID");
}

QString RankingCategoryField(TRankingKind kind)
{
    return kind == TRankingKind::rkTitles ? QStringLiteral("BookName") : QStringLiteral("ReaderName");
}

namespace {

// The loans of a period counted per title or reader, from the loan-date index alone.
QString rankingCounts(TRankingKind kind, const QDate& from, const QDate& to, const QString& room)
{
    // %4 adds the room filter as an extra AND on copies kept in that room. With no room it adds
    // nothing, and every loan in the period is counted.
    return QStringLiteral("SELECT %1,COUNT(*)AS LoanCount FROM LoanList_tab WHERE LoanDate BETWEEN %2 AND %3%4 "
                          "GROUP BY %1")
        .arg(RankingKey(kind), DateLiteral(from), DateLiteral(to),
             LoanRoomCondition(room, QStringLiteral(" AND CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                               QStringLiteral(")")));
}

QString rankingRows(TRankingKind kind, const QDate& from, const QDate& to, const QString& room)
{
    const bool titles = kind == TRankingKind::rkTitles;
    const QString key = RankingKey(kind);
    const QStringList columns = titles
        ? QStringList {"BookName", "BookType"}
        : QStringList {"ReaderCode", "CardID", "ReaderName", "Sex", "ReaderCateName", "DeptName"};
    const QString source = titles ? QStringLiteral("Books_tab") : QStringLiteral("Readers_view");
    // The names of a key are looked up for the rows shown only: the server computes such
    // columns after sorting and limiting, and the file engine's pages are read by their
    // keys first. The names depend on the key alone, so the groups are those of grouping
    // the joined loans by key and names. The grouping key leads the columns: the paged
    // grid needs a unique column to read its pages in a stable order.
    QString names;
    // Each name column becomes a correlated subquery on the grouping key, e.g. for titles
    // ",(SELECT BookName FROM Books_tab WHERE Books_tab.BookID = Counted.BookID) AS BookName".
    for (const QString& column : columns)
        names += QStringLiteral(",(SELECT %1 FROM %2 WHERE %2.%3 = Counted.%3) AS %1").arg(column, source, key);
    return QStringLiteral("SELECT Counted.%1 AS %1,Counted.LoanCount AS LoanCount%2 FROM (%3) AS Counted")
        .arg(key, names, rankingCounts(kind, from, to, room));
}

} // namespace

QString RankingSql(TRankingKind kind, const QDate& from, const QDate& to, const QString& room)
{
    // RankingCountSelect recognises a list query by comparing its text with rankingRows exactly,
    // so the rows part must stay separate from what follows the line break, or the count rewrite
    // comes back empty.
    return rankingRows(kind, from, to, room) + TSQLBuilder::LineBreak + TSQLBuilder::OrderByPrefix +
        QStringLiteral("LoanCount DESC");
}

QString RankingCountSelect(TRankingKind kind, const QDate& from, const QDate& to, const QString& room,
                           const QString& unordered)
{
    // rankingCounts yields one row per group, as many rows as the named query, without the name
    // subqueries. A query built from other arguments does not match and gives an empty string.
    return unordered == rankingRows(kind, from, to, room) ? rankingCounts(kind, from, to, room) : QString();
}

QString LoanListCountSelect(const Dialect& dialect, const QString& unordered)
{
    const QString joined = dialect.loanListSelect();
    // Only a query that starts with the dialect's joined loan-list SELECT is rewritten; whatever
    // text follows that prefix, such as its WHERE, is kept unchanged after the plain table.
    if (!unordered.startsWith(joined))
        return {};
    return QStringLiteral("SELECT * FROM LoanList_tab") + unordered.mid(joined.size());
}

TLoanSummary ReadLoanSummary(Database& database, const QDate& from, const QDate& to, const QString& room)
{
    // Each count is a single scalar read as a 64-bit integer.
    const auto count = [&database](const QString& sql) { return database.scalar(sql).toLongLong(); };
    const QString quotedRoom = Dialect::quote(room);
    // The same period and room condition serves both the loan count and the reader-day count, so
    // the ratios between them compare like with like.
    const QString w = QStringLiteral("WHERE LoanDate BETWEEN ") + DateLiteral(from) + QStringLiteral(" AND ") +
        DateLiteral(to) +
        LoanRoomCondition(room, QStringLiteral(" AND CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                          QStringLiteral(")"));
    TLoanSummary summary;
    summary.copies = count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab") +
                           (room.isEmpty() ? QString() : QStringLiteral(" WHERE BookRoom = ") + quotedRoom));
    // With a room given, readers are narrowed by HomePhone equal to the room name.
    summary.readers = count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab") +
                            (room.isEmpty() ? QString() : QStringLiteral(" WHERE HomePhone = ") + quotedRoom));
    summary.loans = count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab ") + w);
    // Distinct (ReaderID, LoanDate) pairs count a reader once per day; the derived table carries
    // an alias, as SQL requires for a subquery in FROM.
    summary.readerDays = count(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT ReaderID, LoanDate FROM LoanList_tab ") + w +
        QStringLiteral(") AS TempTable"));
    return summary;
}

namespace {

// A ratio in hundredths; a zero denominator gives 0 rather than an infinity or NaN.
QString ratio(qint64 numerator, qint64 denominator, double factor, const QString& suffix = {})
{
    // For 45 loans over 20 reader-days, factor 1 gives "2.25", and factor 100 with the suffix
    // gives "225.00%".
    const double value = denominator == 0 ? 0.0 : double(numerator) / double(denominator) * factor;
    return QString::number(value, 'f', 2) + suffix;
}

} // namespace

// The list always has nine entries, matching the nine rows of the statistics window's summary
// table.
QList<QPair<QString, QString>> LoanSummaryRows(const TLoanSummary& s)
{
    const QString percent = QStringLiteral("%");
    return {
        {QStringLiteral("统计项目"), QStringLiteral("统计值")},
        {QStringLiteral("馆藏总数"), QString::number(s.copies)},
        {QStringLiteral("读者总数"), QString::number(s.readers)},
        {QStringLiteral("借阅总册数"), QString::number(s.loans)},
        {QStringLiteral("借阅总人数"), QString::number(s.readerDays)},
        {QStringLiteral("人均借阅册数"), ratio(s.loans, s.readerDays, 1)},
        {QStringLiteral("借阅率(借阅总册数/借阅总人数)"), ratio(s.loans, s.readerDays, 100, percent)},
        {QStringLiteral("到馆率(借阅总人数/读者总数)"), ratio(s.readerDays, s.readers, 100, percent)},
        {QStringLiteral("流通率(借阅总册数/馆藏总数)"), ratio(s.loans, s.copies, 100, percent)},
    };
}

TBatchReturnResult BatchReturn(const QList<TBatchReturnRow>& rows, const TReturnLoan& returnLoan,
                               const std::function<bool()>& step)
{
    TBatchReturnResult result;
    // Walks from the last row to the first and checks the step before each row, so stopping leaves
    // the remaining earlier rows untouched.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (step && !step()) {
            result.stopped = true;
            break;
        }
        const TBatchReturnRow& row = rows[i];
        // A row already marked returned is skipped without calling returnLoan. An exception from
        // returnLoan leaves this function, and the counts so far are lost with it.
        if (row.isReturn || !returnLoan(row.loanListID))
            ++result.skipped;
        else
            ++result.returned;
    }
    return result;
}

QString BatchReturnMessage(const TBatchReturnResult& result)
{
    // Reports only the returned and skipped counts; a stopped batch is not mentioned.
    return QStringLiteral("%1 条已归还，%2 条被跳过。").arg(result.returned).arg(result.skipped);
}
