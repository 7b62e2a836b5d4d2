#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class Database;
class Dialect;

// The five counts of the main window's statistics box.
struct TStatsCounts
{
    qint64 Copies = 0;
    qint64 Titles = 0;
    qint64 Readers = 0;
    qint64 OverdueCopies = 0;
    qint64 OverdueReaders = 0;

    bool operator==(const TStatsCounts&) const = default;
};

// The statements of the five counts in the order of TStatsCounts, for a user bound to
// `bookRoom` (blank: the whole library). A loan due on `today` already counts as overdue.
QStringList StatsSql(const Dialect& dialect, const QDate& today, const QString& bookRoom);

// Runs them on `database`; the server's date is read on that connection too, so that a
// worker thread with a connection of its own touches nothing shared. A count that is not
// a number is taken as 0.
TStatsCounts ComputeStats(Database& database, const QString& bookRoom);

QString BookStatsText(const TStatsCounts& counts);
QString ReaderStatsText(const TStatsCounts& counts);
QString OverdueStatsText(const TStatsCounts& counts);
// The overdue line is drawn in yellow while anything is overdue.
inline bool HasOverdue(const TStatsCounts& counts)
{
    return counts.OverdueCopies > 0 || counts.OverdueReaders > 0;
}
