/*
 * Builds the SQL and texts behind a data grid's operations: sort order, distinct value lists for
 * column filters, footer sums, filter conditions, a plan-only query check, and the deletion of
 * selected records. The SQL functions only rewrite statement text through TSQLBuilder and Dialect
 * and keep no state, while the Read functions run that text on a Database. DeleteRecords asks for
 * confirmation, then handles the selection key by key inside one transaction under the progress
 * service, counting deleted and skipped keys.
 */
#include "shell/GridService.h"

#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Messages.h"
#include "foundation/ProgressFrm.h"
#include "foundation/SQLBuilder.h"
#include "foundation/SubstringIndex.h"

#include <QSqlQuery>
#include <memory>

namespace GridService {

namespace {

// Replaces every %d in the text with the count.
QString withCount(QString text, qint64 count)
{
    return text.replace(QStringLiteral("%d"), QString::number(count));
}

// The types whose values are numbers; FilterCondition matches these on their text.
bool isNumeric(ColumnType type)
{
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool:
    case ColumnType::Money:
        return true;
    default:
        return false;
    }
}

} // namespace

QString SortOrderText(const QList<SortColumn>& columns)
{
    QStringList parts;
    for (const SortColumn& column : columns)
        parts.append(column.descending ? column.field + QStringLiteral(" DESC") : column.field);
    return parts.join(QStringLiteral(", "));
}

QString SortedSql(const QString& sql, const QList<SortColumn>& columns)
{
    return TSQLBuilder::OrderBy(sql, SortOrderText(columns));
}

QString ValueListSql(const QString& sql, const QString& field)
{
    // The select list becomes the distinct values of the one field, nulls are excluded, and the
    // result is ordered by that field.
    QString result = TSQLBuilder::SelectList(sql, QStringLiteral("DISTINCT ") + field);
    result = TSQLBuilder::Where(result, field + QStringLiteral(" IS NOT NULL"));
    return TSQLBuilder::OrderBy(result, field);
}

QString ValueText(const QString& field, ColumnType type, const QVariant& value)
{
    if (type == ColumnType::Bool) {
        const bool on = value.toInt() != 0;
        // Bool fields named Sex, in any case, read 男/女, and other Bool fields read 是/否. Any
        // nonzero value counts as true.
        if (field.compare(QStringLiteral("Sex"), Qt::CaseInsensitive) == 0)
            return on ? QStringLiteral("男") : QStringLiteral("女");
        return on ? QStringLiteral("是") : QStringLiteral("否");
    }
    const QVariant normal = NormaliseValue(type, value);
    if (normal.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = normal.toDateTime();
        // A DateTime at midnight shows only its ISO date; any other time shows in full to the
        // second.
        return dateTime.time() == QTime(0, 0) ? dateTime.date().toString(Qt::ISODate)
                                              : dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return normal.toString();
}

QList<ValueItem> ReadValueList(Database& database, const QString& sql, const QString& field, ColumnType type)
{
    QList<ValueItem> items;
    QSqlQuery query = database.exec(ValueListSql(sql, field));
    while (query.next()) {
        const QVariant value = NormaliseValue(type, query.value(0));
        // Each item keeps the normalised value for filtering and its text for display.
        items.append({value, ValueText(field, type, value)});
    }
    return items;
}

QString FooterSumSql(const QString& sql, const QStringList& fields)
{
    QStringList sums;
    for (const QString& field : fields)
        sums.append(QStringLiteral("SUM(") + field + QLatin1Char(')'));
    // Result column i is SUM(fields[i]), and OrderBy is given an empty order list.
    return TSQLBuilder::OrderBy(TSQLBuilder::SelectList(sql, sums.join(QStringLiteral(", "))), {});
}

QList<QVariant> ReadFooterSums(Database& database, const QString& sql, const QStringList& fields)
{
    QList<QVariant> sums;
    if (fields.isEmpty())
        return sums;
    QSqlQuery query = database.exec(FooterSumSql(sql, fields));
    const bool found = query.next();
    for (int i = 0; i < fields.size(); ++i) {
        // No row, or a NULL sum, is shown as 0.
        const QVariant value = found ? query.value(i) : QVariant();
        if (value.isNull()) {
            sums.append(0);
            continue;
        }
        // Integer sums stay integers; sums of money (a double or a decimal text, by engine)
        // stay numbers with decimals even when whole.
        bool whole = value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
        // Values that are not floating point go through their text: an integer 42 stays 42, the
        // decimal text "12.50" fails toLongLong and becomes 12.5, and a double stays a double even
        // at 3.0.
        const qlonglong integer = whole ? value.toString().toLongLong(&whole) : 0;
        sums.append(whole ? QVariant(integer) : QVariant(value.toDouble()));
    }
    return sums;
}

QString FilterCondition(const Dialect& dialect, const QList<ColumnFilter>& filters, const QString& indexedTable)
{
    QStringList parts;
    for (const ColumnFilter& filter : filters) {
        QStringList conditions;
        // Chosen values become `field = literal` for one value or `field IN (...)` for several,
        // each literal formatted by FieldLiteral for the dialect and type.
        if (!filter.values.isEmpty()) {
            QStringList literals;
            for (const QVariant& value : filter.values)
                literals.append(FieldLiteral(dialect, filter.type, value));
            conditions.append(literals.size() == 1 ? filter.field + QStringLiteral(" = ") + literals.first()
                                                   : filter.field + QStringLiteral(" IN (") +
                                      literals.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        if (!filter.contains.isEmpty()) {
            // Numbers and dates are matched on their text; the pattern is literal either way.
            const bool asText = isNumeric(filter.type) || filter.type == ColumnType::DateTime;
            // Text columns use the substring index when a table for it is given. Numbers and dates
            // always use LIKE on the column cast to VARCHAR(40).
            if (!asText && !indexedTable.isEmpty()) {
                conditions.append(IndexedContainsCondition(dialect, indexedTable, filter.field, filter.contains));
            } else {
                const QString column = asText
                    ? QStringLiteral("CAST(") + filter.field + QStringLiteral(" AS VARCHAR(40))")
                    : filter.field;
                conditions.append(Dialect::likeCondition(column, filter.contains, LikeMatch::Contains));
            }
        }
        // Conditions are joined with AND, both within a filter and between filters. For example,
        // Qty with values 1 and 2 and contains "3" gives Qty IN (1, 2) AND a LIKE on CAST(Qty AS
        // VARCHAR(40)). No filters give an empty string.
        if (!conditions.isEmpty())
            parts.append(conditions.join(QStringLiteral(" AND ")));
    }
    return parts.join(QStringLiteral(" AND "));
}

// Wraps the statement in a derived table named CheckedQuery, so its text is checked as given.
void CheckQuery(Database& database, const QString& sql)
{
    // A false outer condition lets both engines plan the statement without reading rows.
    database.exec(QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") CheckedQuery WHERE 1=0"));
}

DeleteOutcome DeleteRecords(Database& database, TProgressService& progress, const DeleteRequest& request)
{
    DeleteOutcome outcome;
    // With nothing selected, nothing is confirmed or deleted, and the outcome keeps its defaults.
    if (request.count == 0) {
        ShowInfo(NothingSelectedMessage);
        return outcome;
    }
    if (!Confirm(withCount(ConfirmDeleteMessage, request.count), DefaultAnswer::Cancel))
        return outcome;
    // From here the caller knows the user agreed, even if every key is then skipped.
    outcome.confirmed = true;

    progress.SetTitle(DeletingTitle);
    progress.SetMax(request.count);
    progress.Start();
    // The progress window goes away however the loop ends.
    const std::unique_ptr<TProgressService, void (*)(TProgressService*)> hideProgress(&progress,
                                                                                      [](TProgressService* p) {
                                                                                          if (p->form())
                                                                                              p->form()->hide();
                                                                                      });
    {
        TransactionGuard transaction(database);
        // Keys are visited from the last index down to 0, and processEvents lets the stop button
        // register between keys.
        for (int index = request.count - 1; index >= 0; --index) {
            if (request.processEvents)
                request.processEvents();
            if (progress.IsStoped()) {
                outcome.stopped = true;
                break;
            }
            const qint64 key = request.keyAt(index);
            // A key is deleted only if canDelete is absent or approves it and doDelete succeeds;
            // otherwise it counts as skipped. The bar steps once per key either way.
            if ((!request.canDelete || request.canDelete(key)) && request.doDelete(key)) {
                ++outcome.deleted;
            } else {
                ++outcome.skipped;
            }
            progress.StepIt();
        }
        // What was deleted before a stop stays deleted.
        transaction.commit();
    }
    // The skipped count is reported only after the transaction has been committed.
    if (outcome.skipped > 0)
        ShowInfo(withCount(SkippedMessage, outcome.skipped));
    return outcome;
}

} // namespace GridService
