#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Database;
class Dialect;

// The periods the loan windows offer, in the order of their range combos.
enum class TDateRange { drToday, drThreeDays, drThisWeek, drThisMonth, drThisYear, drCustom };

QString DateRangeCaption(TDateRange range);
// The ranges each window lists.
QList<TDateRange> ExceedDateRanges(); // 今天, 三日内, 本周, 自定义
QList<TDateRange> StatDateRanges(); // 今天, 本周, 本月, 本年, 自定义

struct TDatePeriod
{
    QDate from;
    QDate to;
    bool operator==(const TDatePeriod&) const = default;
};

// The period of a range around `today`; none for 自定义 (the dates stay as they are).
// Weeks run from Monday to Sunday, also across a year end.
std::optional<TDatePeriod> DateRangePeriod(TDateRange range, const QDate& today);

// The earlier and the later of two dates.
TDatePeriod OrderedPeriod(const QDate& a, const QDate& b);

// Loans made, returned or renewed on `day` (the loan list's opening condition).
QString LoanActivityCondition(const QDate& day);

// The overdue list's categories.
enum class TExceedCate { ecAll, ecDue, ecOverdue };
QString ExceedCateCaption(TExceedCate cate);
// Open loans: due by the later date (全部), due within the period (到期), or overdue at the
// earlier date (超期).
QString ExceedCondition(TExceedCate cate, const QDate& a, const QDate& b);

// The room part of a list's always-condition: loans of copies kept in `room`; empty when
// `room` is empty.
QString LoanRoomCondition(const QString& room,
                          const QString& prefix = QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                          const QString& suffix = QStringLiteral(")"));

// The statistics' rankings.
enum class TRankingKind { rkTitles, rkReaders };
QString RankingKindCaption(TRankingKind kind);
// The ranking of a period as a list query: the grid's unique key is the first column
// (BookID or ReaderID, hidden), and the order names the count column so that a page can
// be read from the result.
QString RankingSql(TRankingKind kind, const QDate& from, const QDate& to, const QString& room = {});
QString RankingKey(TRankingKind kind);
// A cheaper SELECT with as many rows as a list query, for counting: the ranking's groups
// without their names, and the loan list's loans without the joined columns (its joins
// are on unique keys). Empty when `unordered` (a list query without its order) is not
// that list's.
QString RankingCountSelect(TRankingKind kind, const QDate& from, const QDate& to, const QString& room,
                           const QString& unordered);
QString LoanListCountSelect(const Dialect& dialect, const QString& unordered);
// The column that names a ranking's chart categories.
QString RankingCategoryField(TRankingKind kind);

// The counts behind the summary table.
struct TLoanSummary
{
    qint64 copies = 0; // 馆藏总数
    qint64 readers = 0; // 读者总数
    qint64 loans = 0; // 借阅总册数
    qint64 readerDays = 0; // 借阅总人数: a reader borrowing on two days counts twice
};

TLoanSummary ReadLoanSummary(Database& database, const QDate& from, const QDate& to, const QString& room = {});
// The nine rows of the summary table (caption, value), its title row first. A ratio whose
// denominator is 0 is 0.
QList<QPair<QString, QString>> LoanSummaryRows(const TLoanSummary& summary);

// The batch return of the loan list. `returnLoan` returns one loan as the desk does (in a
// transaction of its own) and answers false when the loan was no longer open; a failure
// throws and stops the batch, the loans returned before it staying returned.
struct TBatchReturnRow
{
    qint64 loanListID = 0;
    bool isReturn = false;
};
struct TBatchReturnResult
{
    int returned = 0;
    int skipped = 0;
    bool stopped = false;
};
using TReturnLoan = std::function<bool(qint64 loanListID)>;
// `rows` in selection order; they are walked from the last to the first. `step` runs
// before each row and answers false to stop.
TBatchReturnResult BatchReturn(const QList<TBatchReturnRow>& rows, const TReturnLoan& returnLoan,
                               const std::function<bool()>& step = {});
QString BatchReturnMessage(const TBatchReturnResult& result);
