#pragma once

#include "catalogue/DuplicateChecker.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Database;

// The titles with at least one open loan.
inline const QString LoanedBooksCondition = QStringLiteral(
    "BookID IN (SELECT BookID FROM LoanList_tab WHERE IsReturn = 0)");

// A group of duplicate titles: their keys, smallest first.
using TDuplicateGroup = QList<qint64>;

// The duplicate titles by the chosen fields, as one grouped query: two titles are
// duplicates when every field agrees as the duplicate condition compares them (trimmed,
// ignoring ASCII case, blank equal to NULL). A user bound to a book room sees only the
// titles with a copy in that room.
class TDuplicateTitleSearch
{
public:
    explicit TDuplicateTitleSearch(const QList<TDuplicateField>& fields);

    // The query: one row per duplicate title, groups together, keys ascending in a group.
    const QString& Sql() const { return m_sql; }
    // The list order that puts duplicates together.
    QString OrderBy() const;

    // Runs the query on `database`.
    QList<TDuplicateGroup> Run(Database& database) const;
    // Runs it on a connection of its own on another thread; `keepWaiting` is called on
    // this thread about every 50 ms and stops the search (the statement is cancelled) by
    // returning false, which gives no result.
    std::optional<QList<TDuplicateGroup>> RunAside(const QString& connectionString,
                                                   const std::function<bool()>& keepWaiting) const;

    static QList<qint64> Keys(const QList<TDuplicateGroup>& groups);
    // "BookID IN (…)" of the keys, or "1<>1" when there are none.
    static QString ListCondition(const QList<TDuplicateGroup>& groups);

private:
    QList<TDuplicateField> m_fields;
    QString m_sql;
};

// What a merge left the target with.
struct TMergeResult
{
    qint64 TotalCount = 0;
    qint64 LoanCount = 0;
};

inline const QString MergeIntoItselfMessage = QStringLiteral("不能将书刊信息合并至其自身。");
inline const QString MergeTargetMissingMessage = QStringLiteral("要合并至的书刊信息已不存在。");
inline const QString MergeNothingMessage = QStringLiteral("没有要合并的书刊信息。");

// Moves the copies and loan history of `sources` to `target`, recounts the target's
// copies and open loans, and deletes the sources and their pictures: all in one
// transaction. The rows a desk lends from are locked first, in the desk's order (loans,
// copies, titles), so that a loan made meanwhile is either moved and counted or made on
// the target afterwards. Refuses (AppError) a source equal to the target, no sources and
// a target that does not exist.
TMergeResult MergeBooks(Database& database, qint64 target, const QList<qint64>& sources);
