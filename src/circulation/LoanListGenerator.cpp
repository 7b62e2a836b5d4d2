/*
 * Fills LoanList_tab with made-up loans that are already returned, over a date range, and can
 * delete them again by their operator mark. Generate reads the key ranges of Readers_tab and
 * Copies_tab once. For each weekday it calls generateDay, which picks random readers and copies
 * within those ranges and writes the day's rows through one BulkInsert in one transaction. A step
 * callback after every day can end the run, and an AppError ends it with its message in the
 * result. DeleteGenerated removes the rows whose loan and return operator both equal
 * GeneratorOperator.
 */
#include "circulation/LoanListGenerator.h"

#include "foundation/BulkInsert.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"

#include <QSqlQuery>

TLoanListGenerator::TLoanListGenerator(Database& database, QRandomGenerator* random)
    : m_database(database)
    , m_random(random)
{ }

int TLoanListGenerator::DayCount(const Options& options)
{
    // Inclusive, whatever the order: 1 to 3 March gives 3, and so does 3 to 1 March.
    return int(qAbs(options.from.daysTo(options.to))) + 1;
}

int TLoanListGenerator::between(int a, int b)
{
    const int low = qMin(a, b);
    const int high = qMax(a, b);
    // The upper bound of bounded() is exclusive, hence +1; widening to qint64 keeps high + 1 from
    // overflowing. For example, between(5, 2) yields 2 to 5.
    return int(m_random->bounded(qint64(low), qint64(high) + 1));
}

TLoanListGenerator::KeyRange TLoanListGenerator::keyRange(const QString& table, const QString& key)
{
    QSqlQuery query = m_database.exec(QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2").arg(key, table));
    KeyRange range;
    // An empty table returns a NULL minimum, and the range keeps its defaults.
    if (query.next() && !query.value(0).isNull()) {
        range.first = query.value(0).toLongLong();
        range.last = query.value(1).toLongLong();
    }
    return range;
}

qint64 TLoanListGenerator::pickReader()
{
    if (m_readers.last < m_readers.first)
        throw AppError(NoDataMessage);
    // Keys can have gaps, so the first existing ReaderID at or above k is taken. With IDs 1, 2 and
    // 7, k = 5 picks 7.
    const qint64 k = m_random->bounded(m_readers.first, m_readers.last + 1);
    const Dialect& dialect = m_database.dialect();
    QVariant id = m_database.scalar(dialect.limit(
        QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE ReaderID >= %1 ORDER BY ReaderID").arg(k), 1));
    // If no row lies at or above k, the smallest ReaderID is used.
    if (!id.isValid())
        id = m_database.scalar(QStringLiteral("SELECT MIN(ReaderID) FROM Readers_tab"));
    if (!id.isValid() || id.isNull())
        throw AppError(NoDataMessage);
    return id.toLongLong();
}

QPair<qint64, qint64> TLoanListGenerator::pickCopy()
{
    if (m_copies.last < m_copies.first)
        throw AppError(NoDataMessage);
    const qint64 k = m_random->bounded(m_copies.first, m_copies.last + 1);
    const Dialect& dialect = m_database.dialect();
    QSqlQuery query = m_database.exec(dialect.limit(
        QStringLiteral("SELECT CopyID, BookID FROM Copies_tab WHERE CopyID >= %1 ORDER BY CopyID").arg(k), 1));
    // Same gap handling as pickReader: if no copy lies at or above k, the copy with the lowest
    // CopyID is used.
    if (!query.next()) {
        query = m_database.exec(
            dialect.limit(QStringLiteral("SELECT CopyID, BookID FROM Copies_tab ORDER BY CopyID"), 1));
        if (!query.next())
            throw AppError(NoDataMessage);
    }
    return {query.value(0).toLongLong(), query.value(1).toLongLong()};
}

qint64 TLoanListGenerator::generateDay(const QDate& day, const Options& options)
{
    // One transaction per day: a commit per row costs the file database a sync each.
    TransactionGuard transaction(m_database);
    BulkInsert insert(m_database, QStringLiteral("LoanList_tab"),
                      {"CopyID", "BookID", "ReaderID", "LoanDate", "LoanTime", "ShouldReturnDate", "IsReturn",
                       "FactReturnDate", "FactReturnTime", "LoanOperator", "ReturnOperator"});
    // Every generated loan and return time is midnight.
    const QString midnight = QStringLiteral("00:00:00");
    const int readers = between(options.readersFrom, options.readersTo);
    for (int r = 0; r < readers; ++r) {
        const qint64 reader = pickReader();
        const int copies = between(options.copiesFrom, options.copiesTo);
        for (int c = 0; c < copies; ++c) {
            const auto [copy, book] = pickCopy();
            // Each row is due 60 days after the loan and returned 20 to 50 days after it, so none
            // is overdue. A loan on 1 March is due 30 April and returned between 21 March and 20
            // April.
            const int returnDelay = between(20, 50);
            insert.add({copy, book, reader, day, midnight, day.addDays(60), 1, day.addDays(returnDelay), midnight,
                        GeneratorOperator, GeneratorOperator});
        }
    }
    insert.flush();
    transaction.commit();
    return insert.rowCount();
}

TLoanListGenerator::Result TLoanListGenerator::Generate(const Options& options, const std::function<bool()>& step)
{
    Result result;
    const QDate first = qMin(options.from, options.to);
    const QDate last = qMax(options.from, options.to);
    try {
        m_readers = keyRange(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
        m_copies = keyRange(QStringLiteral("Copies_tab"), QStringLiteral("CopyID"));
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            // dayOfWeek runs from 1 (Monday) to 7, so Saturday and Sunday get no rows but still
            // count as a step.
            if (day.dayOfWeek() <= 5) {
                result.loans += generateDay(day, options);
                ++result.daysWritten;
            }
            // A stop on the last day still finished every day, so stopped is true only when days
            // were left.
            if (step && !step()) {
                result.stopped = day < last;
                break;
            }
        }
    } catch (const AppError& e) {
        // Each day commits on its own, so days written before the error stay in the table and are
        // counted in loans and daysWritten.
        result.error = e.message();
    }
    return result;
}

qint64 TLoanListGenerator::DeleteGenerated()
{
    // The operator is quoted as an SQL literal and used for both columns.
    const QString op = Dialect::quote(GeneratorOperator);
    QSqlQuery query = m_database.exec(
        QStringLiteral("DELETE FROM LoanList_tab WHERE LoanOperator = %1 AND ReturnOperator = %1").arg(op));
    return query.numRowsAffected();
}
