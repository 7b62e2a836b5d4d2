/*
 * Database helpers for forms and queries, mostly on the shared connection: running statements,
 * reading a scalar or a column, reopening data sets, and the required and unique checks made
 * before saving. Both checks report through failRule, which shows the message and then throws
 * SilentAbort, so the save stops without a second error. Server time is read from the server
 * except on the file database.
 */
#include "foundation/UtilsDB.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsCommon.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

bool quotedType(ColumnType type)
{
    // Values of these types are always quoted in RecordExists; values of other types are quoted
    // only when their text is not a number.
    return type == ColumnType::Text || type == ColumnType::Memo || type == ColumnType::DateTime;
}

QString labelOf(const DataField& field, const QString& label)
{
    return label.isEmpty() ? field.displayLabel() : label;
}

[[noreturn]] void failRule(const DataField& field, const QString& message)
{
    ShowInfo(message);
    throw SilentAbort(field.name());
}

} // namespace

QSqlQuery ExecQuery(Database& database, const QString& sql)
{
    return database.exec(sql);
}

std::unique_ptr<DataSet> NewQuery()
{
    return std::make_unique<DataSet>(QStringLiteral("Query"));
}

void FreeQuery(std::unique_ptr<DataSet>& query)
{
    // A null pointer is accepted, and the data set is closed before it is destroyed.
    if (!query)
        return;
    query->close();
    query.reset();
}

void OpenSQL(DataSet& query, const QString& sql)
{
    // Closing first lets the SQL be replaced, and the old filter is cleared so it does not hide
    // the new rows.
    query.close();
    query.setSQL(sql);
    query.clearFilter();
    query.open();
}

QString QueryScalar(Database& database, const QString& sql)
{
    QSqlQuery query = ExecQuery(database, sql);
    if (!query.next())
        return {};
    return ValueText(query.value(0));
}

QString QueryScalar(const QString& sql)
{
    return QueryScalar(SharedConnection(), sql);
}

void QueryList(Database& database, QStringList& list, const QString& sql, const QString& field)
{
    QSqlQuery query = ExecQuery(database, sql);
    int column = 0;
    // Without a field name the first column is read. The list is appended to and never cleared.
    if (!field.isEmpty()) {
        column = query.record().indexOf(field); // ignores case
        if (column < 0)
            throw AppError(QStringLiteral("找不到字段 %1。").arg(field));
    }
    while (query.next())
        list.append(ValueText(query.value(column)));
}

void QueryList(QStringList& list, const QString& sql, const QString& field)
{
    QueryList(SharedConnection(), list, sql, field);
}

bool TableExists(const QString& name)
{
    return SharedConnection().tables().contains(name, Qt::CaseInsensitive);
}

bool RecordExists(const QString& value, const QString& field, const QString& table, const QString& condition,
                  bool quote)
{
    // A number is written bare and trimmed, so " 42 " becomes 42; any other text, or any value
    // when quote is set, is quoted as given.
    const QString literal = quote || !IsNumberText(value.trimmed()) ? Dialect::quote(value) : value.trimmed();
    QString sql = QStringLiteral("SELECT COUNT(%1) FROM %2 WHERE %1 = ").arg(field, table) + literal;
    // The condition is joined with AND exactly as written, so a condition holding OR needs its own
    // parentheses.
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    return QueryScalar(sql).toLongLong() > 0;
}

void CheckRequired(const DataField& field, const QString& label)
{
    // A value of spaces only counts as empty.
    if (field.isNull() || field.asString().trimmed().isEmpty())
        failRule(field, QStringLiteral("%1不能为空。").arg(labelOf(field, label)));
}

void CheckUnique(const DataField& field, const QString& table, const QString& condition, const QString& label)
{
    const QString value = field.asString().trimmed();
    if (value.isEmpty())
        return;
    DataSet* dataSet = field.dataSet();
    QString where = condition;
    if (dataSet->state() == DataSetState::Edit) {
        const QString loaded = ValueText(field.oldValue()).trimmed();
        // A value that is unchanged, ignoring case, cannot have become a duplicate in this edit.
        if (loaded.compare(value, Qt::CaseInsensitive) == 0)
            return;
        // A record is never a duplicate of itself, whatever else changed in it.
        const QString key = dataSet->keyFieldName();
        if (!key.isEmpty() && table.compare(dataSet->updateTable(), Qt::CaseInsensitive) == 0) {
            const DataField keyField = dataSet->findField(key);
            // The key's loaded value is used, so the record is excluded even when its key was
            // edited. Condition X and key 12 give "(X) AND Key <> 12".
            const QString self = key + QStringLiteral(" <> ") +
                FieldLiteral(dataSet->connection().dialect(), keyField.type(), keyField.oldValue());
            where = where.isEmpty() ? self : QStringLiteral("(%1) AND %2").arg(where, self);
        }
    }
    if (RecordExists(value, field.name(), table, where, quotedType(field.type())))
        failRule(field, QStringLiteral("您输入的%1已存在。").arg(labelOf(field, label)));
}

QDateTime ServerNow()
{
    Database& database = SharedConnection();
    QDateTime now;
    if (database.isFileDatabase()) {
        now = QDateTime::currentDateTime();
    } else {
        const QVariant value = database.scalar(QStringLiteral("SELECT ") + database.dialect().nowExpression());
        // A server that returns the time as text has it parsed by the rules for typed dates.
        now = value.typeId() == QMetaType::QString ? ParseDateTimeText(value.toString()) : value.toDateTime();
    }
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QString ServerDateText(bool withTime)
{
    const QDateTime now = ServerNow();
    return withTime ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : DateText(now.date());
}

QString DateLiteral(const QDate& date)
{
    return Dialect::quote(DateText(date));
}

// Midnight is written as the date alone, the form dates are stored in on the file database.
QString DateTimeLiteral(const QDateTime& dateTime)
{
    return Dialect::quote(DateTimeText(dateTime));
}

QString ServerDateLiteral()
{
    return DateLiteral(ServerNow().date());
}

bool HasBookRoom()
{
    return !CurrentUser.BookRoom.trimmed().isEmpty();
}

QString BookRoomCondition(const QString& prefix, const QString& suffix, bool readers)
{
    if (!HasBookRoom())
        return {};
    // For readers the room is held in the HomePhone column.
    const QString column = readers ? QStringLiteral("HomePhone") : QStringLiteral("BookRoom");
    // The result is empty when the user has no room, so callers can append it in every case;
    // prefix and suffix carry the joining words, such as " AND ".
    return prefix + column + QStringLiteral(" = ") + Dialect::quote(CurrentUser.BookRoom) + suffix;
}

void ReopenQuery(DataSet& query, const QString& sql)
{
    BusyCursor busy;
    query.close();
    if (!sql.isEmpty())
        query.setSQL(sql);
    query.clearFilter();
    query.open();
}
