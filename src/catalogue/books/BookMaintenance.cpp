/*
 * Finds duplicate titles with one windowed SQL query, and merges titles into one.
 * TDuplicateTitleSearch builds its query once, in the constructor, from the chosen fields. Run
 * walks the ordered rows and starts a new group wherever the key values change. RunAside does the
 * same on a worker thread with its own connection, so the caller can cancel it. MergeBooks moves
 * copies and loans from the source titles to the target, recounts the target, and deletes the
 * sources, all inside one transaction.
 */
#include "catalogue/books/BookMaintenance.h"

#include "foundation/Database.h"
#include "foundation/QueryCancel.h"
#include "foundation/TextRules.h"
#include "foundation/UtilsDB.h"

#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

TDuplicateTitleSearch::TDuplicateTitleSearch(const QList<TDuplicateField>& fields)
    : m_fields(fields)
{
    QStringList keys;
    QStringList aliases;
    for (int i = 0; i < fields.size(); ++i) {
        // The aliases K0, K1, … let Run read the keys by position, at columns 1 to n. They also
        // let the outer ORDER BY put equal keys next to each other.
        const QString alias = QStringLiteral("K%1").arg(i);
        keys.append(TDuplicateChecker::GroupKey(fields.at(i)) + QStringLiteral(" AS ") + alias);
        aliases.append(alias);
    }
    QStringList partition;
    for (const TDuplicateField& field : fields)
        partition.append(TDuplicateChecker::GroupKey(field));
    // The room condition is wrapped in the given prefix and suffix. When it is empty, 1=1 keeps
    // the WHERE clause valid.
    const QString room = BookRoomCondition(QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE "),
                                           QStringLiteral(")"));
    // COUNT over the partition of all group keys counts the titles that share every key, and only
    // counts above 1 remain. A title whose combination of keys is unique therefore never appears.
    // With two fields, each row holds BookID, K0 and K1.
    m_sql = QStringLiteral("SELECT BookID, %1 FROM (SELECT BookID, %2, COUNT(*) OVER (PARTITION BY %3) AS Duplicates "
                           "FROM Books_tab WHERE %4) AS D WHERE Duplicates > 1 ORDER BY %1, BookID")
                .arg(aliases.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")),
                     partition.join(QStringLiteral(", ")), room.isEmpty() ? QStringLiteral("1=1") : room);
}

QString TDuplicateTitleSearch::OrderBy() const
{
    QStringList keys;
    for (const TDuplicateField& field : m_fields)
        keys.append(TDuplicateChecker::GroupKey(field));
    return keys.join(QStringLiteral(", "));
}

QList<TDuplicateGroup> TDuplicateTitleSearch::Run(Database& database) const
{
    QList<TDuplicateGroup> groups;
    QSqlQuery query = database.exec(m_sql);
    const int keyCount = int(m_fields.size());
    QVariantList previous;
    while (query.next()) {
        QVariantList current;
        current.reserve(keyCount);
        // Column 0 is BookID, so the key columns run from 1 to keyCount.
        for (int i = 1; i <= keyCount; ++i)
            current.append(query.value(i));
        // A group starts at the first row and at every row whose keys differ from the previous
        // row's. This relies on the ORDER BY keeping equal keys adjacent.
        if (groups.isEmpty() || current != previous)
            groups.append(TDuplicateGroup());
        groups.last().append(query.value(0).toLongLong());
        previous = std::move(current);
    }
    return groups;
}

std::optional<QList<TDuplicateGroup>> TDuplicateTitleSearch::RunAside(const QString& connectionString,
                                                                      const std::function<bool()>& keepWaiting) const
{
    // The mutex guards canceller and stopRequested, which both threads use. groups and failure are
    // written only by the worker and read only after join.
    std::mutex mutex;
    StatementCanceller* canceller = nullptr;
    bool stopRequested = false;
    std::atomic<bool> finished = false;
    QList<TDuplicateGroup> groups;
    std::optional<QString> failure;

    std::thread worker([&] {
        try {
            std::unique_ptr<Database> database = Database::open(connectionString);
            // The canceller lives on the worker's stack. It is published under the mutex and
            // withdrawn under it before it goes out of scope, so the waiting thread never cancels
            // through a dangling pointer.
            StatementCanceller ownCanceller(database->sql());
            {
                const std::lock_guard lock(mutex);
                canceller = &ownCanceller;
                // A stop requested before the canceller existed is honoured here, before the
                // statement starts.
                if (stopRequested)
                    ownCanceller.cancel();
            }
            try {
                groups = Run(*database);
            } catch (const AppError& error) {
                failure = error.message();
            }
            const std::lock_guard lock(mutex);
            canceller = nullptr;
        } catch (const AppError& error) {
            failure = error.message();
        }
        // This is set last, after every write to groups and failure.
        finished = true;
    });
    bool stopped = false;
    while (!finished) {
        // keepWaiting is called on each pass until it first returns false. After that, the loop
        // only waits for the worker, polling every 5 ms instead of every 50 ms.
        if (!stopped && keepWaiting && !keepWaiting()) {
            stopped = true;
            const std::lock_guard lock(mutex);
            stopRequested = true;
            if (canceller)
                canceller->cancel();
        }
        QThread::msleep(stopped ? 5 : 50);
    }
    worker.join();
    // A stopped search gives no result, even if the worker finished or failed in the meantime.
    // Otherwise a failure is rethrown on this thread as DatabaseError.
    if (stopped)
        return std::nullopt;
    if (failure)
        throw DatabaseError(*failure);
    return groups;
}

// Flattens the groups in order; for example, {{3,7},{5,9}} gives 3, 7, 5, 9.
QList<qint64> TDuplicateTitleSearch::Keys(const QList<TDuplicateGroup>& groups)
{
    QList<qint64> keys;
    for (const TDuplicateGroup& group : groups)
        keys.append(group);
    return keys;
}

QString TDuplicateTitleSearch::ListCondition(const QList<TDuplicateGroup>& groups)
{
    const QList<qint64> keys = Keys(groups);
    // 1<>1 matches no row, which avoids SQL with an empty IN list.
    return keys.isEmpty() ? QStringLiteral("1<>1")
                          : QStringLiteral("BookID IN (") + KeyList(keys) + QStringLiteral(")");
}

TMergeResult MergeBooks(Database& database, qint64 target, const QList<qint64>& sources)
{
    QList<qint64> moving;
    // Repeated sources are dropped. A source equal to the target aborts before anything is
    // written.
    for (qint64 source : sources) {
        if (source == target)
            throw AppError(MergeIntoItselfMessage);
        if (!moving.contains(source))
            moving.append(source);
    }
    if (moving.isEmpty())
        throw AppError(MergeNothingMessage);
    const QString sourceList = KeyList(moving);
    // The target followed by the sources: every title whose rows are locked.
    const QString all = KeyList(QList<qint64> {target} + moving);

    TransactionGuard transaction(database);
    if (!database.isFileDatabase()) {
        // A desk lending or returning holds a loan, then a copy, then a title; taking them in
        // that order here lets it finish first or wait for the merge, never both wait.
        database.exec(QStringLiteral("SELECT LoanListID FROM LoanList_tab WHERE IsReturn = 0 AND BookID IN (%1) "
                                     "ORDER BY LoanListID FOR UPDATE")
                          .arg(all));
        database.exec(
            QStringLiteral("SELECT CopyID FROM Copies_tab WHERE BookID IN (%1) ORDER BY CopyID FOR UPDATE").arg(all));
        database.exec(
            QStringLiteral("SELECT BookID FROM Books_tab WHERE BookID IN (%1) ORDER BY BookID FOR UPDATE").arg(all));
    }
    // The target is checked after the locks, so a target deleted in the meantime is caught inside
    // the transaction.
    if (database.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE BookID = %1").arg(target)).toLongLong() ==
        0)
        throw AppError(MergeTargetMissingMessage);
    // Copies and all loans, returned or not, move to the target before it is counted.
    database.exec(QStringLiteral("UPDATE Copies_tab SET BookID = %1 WHERE BookID IN (%2)").arg(target).arg(sourceList));
    database.exec(
        QStringLiteral("UPDATE LoanList_tab SET BookID = %1 WHERE BookID IN (%2)").arg(target).arg(sourceList));
    TMergeResult result;
    // The counts are taken after the move. A target with 2 copies and a source with 3 gives
    // TotalCount 5. LoanCount counts only the loans with IsReturn = 0.
    result.TotalCount =
        database.scalar(QStringLiteral("SELECT COUNT(*)FROM Copies_tab WHERE BookID = %1").arg(target)).toLongLong();
    result.LoanCount =
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND BookID = %1").arg(target))
            .toLongLong();
    database.exec(QStringLiteral("UPDATE Books_tab SET TotalCount = %1, LoanCount = %2 WHERE BookID = %3")
                      .arg(result.TotalCount)
                      .arg(result.LoanCount)
                      .arg(target));
    // The sources are deleted only after no copy or loan refers to them, and their pictures go
    // with them.
    database.exec(QStringLiteral("DELETE FROM Books_tab WHERE BookID IN (%1)").arg(sourceList));
    database.exec(
        QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Book' AND JoinID IN (%1)").arg(sourceList));
    // Nothing is committed unless every step above succeeded.
    transaction.commit();
    return result;
}
