#pragma once

#include "foundation/Schema.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class Database;
class Dialect;
class TProgressService;

// The server-side work of a grid-mode list, apart from any widget: each function derives a
// new SQL text from the list's builder text (see TSQLBuilder) or reads from it. Conditions
// built here write every value through FieldLiteral / Dialect::quote.
namespace GridService {

struct SortColumn
{
    QString field;
    bool descending = false;
};

// "BookName, Author DESC"; empty for no sort (which removes the ORDER BY line).
QString SortOrderText(const QList<SortColumn>& columns);
// `sql` ordered by `columns`.
QString SortedSql(const QString& sql, const QList<SortColumn>& columns);

// The distinct non-NULL values of `field` over `sql`: the user's condition is replaced by
// "field IS NOT NULL", the always-condition stays.
QString ValueListSql(const QString& sql, const QString& field);

struct ValueItem
{
    QVariant value;
    QString text;
};
// The text a value list shows: "男"/"女" for the column Sex, "是"/"否" for other booleans.
QString ValueText(const QString& field, ColumnType type, const QVariant& value);
QList<ValueItem> ReadValueList(Database& database, const QString& sql, const QString& field, ColumnType type);

// "SUM(f1), SUM(f2)" over `sql` without its ORDER BY line.
QString FooterSumSql(const QString& sql, const QStringList& fields);
// One value per field; 0 for NULL.
QList<QVariant> ReadFooterSums(Database& database, const QString& sql, const QStringList& fields);

// The grid's own filter on one column: a check list of values and/or a text the column
// contains (meant literally).
struct ColumnFilter
{
    QString field;
    ColumnType type = ColumnType::Text;
    QList<QVariant> values; // empty: no value restriction
    QString contains; // empty: no text restriction
    bool isEmpty() const { return values.isEmpty() && contains.isEmpty(); }
};
// The column filters joined with " AND "; empty when none restricts. `indexedTable` is the
// table whose key the list's rows carry under its own name: a contains filter on one of its
// substring-indexed columns is narrowed by the index (the LIKE still decides).
QString FilterCondition(const Dialect& dialect, const QList<ColumnFilter>& filters, const QString& indexedTable = {});

// Throws DatabaseError when the engine refuses `sql`; reads no rows.
void CheckQuery(Database& database, const QString& sql);

// The deletion of selected rows, last to first, in one transaction on `database`.
struct DeleteRequest
{
    int count = 0; // selected rows
    std::function<qint64(int index)> keyAt; // goes to the index-th selected row, gives its key
    std::function<bool(qint64 key)> canDelete;
    // Deletes the row unless it must stay; false when it stayed (another desk lent it since
    // canDelete answered: the delete decides again inside the transaction).
    std::function<bool(qint64 key)> doDelete;
    std::function<void()> processEvents; // lets pending user-interface events run
};
struct DeleteOutcome
{
    int deleted = 0;
    int skipped = 0;
    bool stopped = false;
    bool confirmed = false;
};
inline const QString NothingSelectedMessage = QStringLiteral("未选中任何记录。");
inline const QString ConfirmDeleteMessage = QStringLiteral("即将删除 %d 条记录，确定吗？");
inline const QString DeletingTitle = QStringLiteral("正在删除记录...");
inline const QString SkippedMessage = QStringLiteral("%d 条记录因存在未归还借阅记录而无法删除。");
// Asks, deletes with progress and stop, commits what was deleted (also after a stop), and
// tells how many rows were skipped. An error rolls every deletion of the run back and is
// passed on.
DeleteOutcome DeleteRecords(Database& database, TProgressService& progress, const DeleteRequest& request);

} // namespace GridService
