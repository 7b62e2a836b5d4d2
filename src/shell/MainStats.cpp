/*
 * ComputeStats reads the server's date on the given connection, has StatsSql build five COUNT
 * statements for that date and book room, runs them one after another and fills a TStatsCounts in
 * the statements' order. The three text functions turn those counts into the captions of the
 * statistics box. A blank book room leaves every statement unfiltered. Copies and titles are
 * filtered on Copies_tab.BookRoom, while readers are matched on their HomePhone column against the
 * same value.
 */
#include "shell/MainStats.h"

#include "foundation/Database.h"
#include "foundation/UtilsDB.h"

#include <QDateTime>

namespace {

// Returns an empty string for a blank or whitespace-only room, so the caller's statement keeps no
// WHERE part. Otherwise it returns prefix, column, " = ", the quoted room and suffix; for example
// " WHERE " with readers false gives " WHERE BookRoom = " followed by the quoted room.
QString roomCondition(const QString& bookRoom, const QString& prefix, const QString& suffix, bool readers)
{
    if (bookRoom.trimmed().isEmpty())
        return {};
    const QString column = readers ? QStringLiteral("HomePhone") : QStringLiteral("BookRoom");
    return prefix + column + QStringLiteral(" = ") + Dialect::quote(bookRoom) + suffix;
}

QDate serverToday(Database& database)
{
    // A driver may return the date as a date, a date-time or text. Text such as "YYYY-MM-DD
    // hh:mm:ss" keeps only its first ten characters, and an unparsable value gives an invalid
    // QDate.
    const QVariant value = database.scalar(QStringLiteral("SELECT ") + database.dialect().todayExpression());
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate();
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

qint64 countOf(Database& database, const QString& sql)
{
    bool ok = false;
    // Going through double accepts integer, decimal and numeric-text results alike.
    const qint64 count = QueryScalar(database, sql).toDouble(&ok);
    return ok ? count : 0;
}

} // namespace

QStringList StatsSql(const Dialect& dialect, const QDate& today, const QString& bookRoom)
{
    // The cutoff is the last millisecond of today, so a due time at any hour of today is covered.
    // The room filter goes through the copy, since loans carry only a CopyID.
    const QString overdue = QStringLiteral(" WHERE IsReturn = 0 AND ShouldReturnDate <= ") +
        dialect.dateTimeLiteral(QDateTime(today, QTime(23, 59, 59, 999))) +
        roomCondition(bookRoom, QStringLiteral(" AND CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                      QStringLiteral(")"), false);
    // The order is fixed: ComputeStats reads sql[0] to sql[4] as Copies, Titles, Readers,
    // OverdueCopies and OverdueReaders. Titles count books with at least one copy in the room.
    // Overdue readers reuse the overdue WHERE inside a DISTINCT ReaderID subquery, so a reader
    // with three late loans counts once.
    return {
        QStringLiteral("SELECT COUNT(*) FROM Copies_tab") +
            roomCondition(bookRoom, QStringLiteral(" WHERE "), {}, false),
        QStringLiteral("SELECT COUNT(*) FROM Books_tab") +
            roomCondition(bookRoom, QStringLiteral(" WHERE BookID IN(SELECT BookID FROM Copies_tab WHERE "),
                          QStringLiteral(")"), false),
        QStringLiteral("SELECT COUNT(*) FROM Readers_tab") +
            roomCondition(bookRoom, QStringLiteral(" WHERE "), {}, true),
        QStringLiteral("SELECT COUNT(*) FROM LoanList_tab") + overdue,
        QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT ReaderID FROM LoanList_tab %1) AS TempReaders")
            .arg(overdue),
    };
}

TStatsCounts ComputeStats(Database& database, const QString& bookRoom)
{
    const QStringList sql = StatsSql(database.dialect(), serverToday(database), bookRoom);
    TStatsCounts counts;
    counts.Copies = countOf(database, sql[0]);
    counts.Titles = countOf(database, sql[1]);
    counts.Readers = countOf(database, sql[2]);
    counts.OverdueCopies = countOf(database, sql[3]);
    counts.OverdueReaders = countOf(database, sql[4]);
    return counts;
}

QString BookStatsText(const TStatsCounts& counts)
{
    return QStringLiteral("书刊总计：%1 册 %2 种").arg(counts.Copies).arg(counts.Titles);
}

QString ReaderStatsText(const TStatsCounts& counts)
{
    return QStringLiteral("读者总计：%1 人").arg(counts.Readers);
}

QString OverdueStatsText(const TStatsCounts& counts)
{
    return QStringLiteral("逾期总计：%1 册 %2 人").arg(counts.OverdueCopies).arg(counts.OverdueReaders);
}
