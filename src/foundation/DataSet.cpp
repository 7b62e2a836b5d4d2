/*
 * Holds the result of a SQL select in memory as rows of values in field order, edits them through
 * a buffer, and writes the changes back to one update table. openSelect reads the rows and asks
 * DescribeFields which result columns map to which schema columns and may be written. m_view lists
 * storage indexes of the rows that pass the filters, and m_current is a position in m_view. post
 * and remove either write at once, with a re-read of the record, or, with cached updates, mark
 * rows and hold deletes until applyUpdates writes them in one transaction. Every stored or typed
 * value passes through NormaliseValue, and typed values also pass through CheckedFieldValue.
 */
#include "foundation/DataSet.h"

#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/UtilsCommon.h"
#include "foundation/UtilsDB.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

// The first table or view named after any FROM, for labels of a select over a sub-select.
QString FirstSourceName(const QString& sql)
{
    // Matches FROM followed by blanks or opening brackets and captures the identifier after it.
    // For "SELECT * FROM (SELECT a FROM Books_tab) x" the first match captures SELECT, which the
    // loop skips, and the second gives Books_tab.
    static const QRegularExpression from(QStringLiteral("\\bFROM[\\s(]+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (auto it = from.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
            return name;
    }
    // Empty when no FROM is followed by a table name; DescribeFields then skips this lookup.
    return {};
}

namespace {

// Finds a column's schema definition by table or view name. For a view it checks the view's own
// extra columns first (case-insensitively), then its base table. Returns nullptr when neither name
// is known.
const ColumnDef* schemaColumn(const QString& tableOrView, const QString& column)
{
    const Schema& schema = Schema::instance();
    if (const TableDef* table = schema.table(tableOrView))
        return table->column(column);
    if (const ViewDef* view = schema.view(tableOrView)) {
        for (const ColumnDef& c : view->extraColumns) {
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return &c;
        }
        if (!view->baseTable.isEmpty())
            return schemaColumn(view->baseTable, column);
        // A view without a base table gets no further lookup, except LoanList_view: its joined
        // tables are searched in this order, and the first table that has the column wins.
        if (view->name == QLatin1String("LoanList_view")) {
            for (const char* table : {"LoanList_tab", "Books_tab", "Copies_tab", "Readers_tab", "ReaderCate_tab"}) {
                if (const ColumnDef* c = schemaColumn(QString::fromLatin1(table), column))
                    return c;
            }
        }
    }
    return nullptr;
}

// Last resort for a result column with no known source: the first table in schema order that has
// the name decides its type and label. After that, only the views' extra columns are searched.
const ColumnDef* anySchemaColumn(const QString& column)
{
    for (const TableDef& table : Schema::instance().tables()) {
        if (const ColumnDef* c = table.column(column))
            return c;
    }
    for (const ViewDef& view : Schema::instance().views()) {
        for (const ColumnDef& c : view.extraColumns) {
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return &c;
        }
    }
    return nullptr;
}

// Used only when no schema column matches; maps the driver's value type. Bool counts as Int, any
// floating type as Money, and every other type as Text.
ColumnType typeOfValue(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ColumnType::Int;
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnType::Money;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ColumnType::DateTime;
    case QMetaType::QByteArray:
        return ColumnType::Blob;
    default:
        return ColumnType::Text;
    }
}

// A null equals only a null, and byte arrays compare byte by byte. Other values compare by their
// ValueText rendering, so values of different variant types count as equal when they render alike.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return ValueText(a) == ValueText(b);
}

// Raised by updateRow when the UPDATE matches no row.
const QString NotFoundForUpdate = QStringLiteral("找不到要保存的记录，它可能已被其他用户删除。");

} // namespace

// Builds a literal to embed in SQL text (key conditions), as opposed to BoundFieldValue for bound
// parameters. An invalid or null value becomes NULL whatever the type.
QString FieldLiteral(const Dialect& dialect, ColumnType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (type) {
    case ColumnType::DateTime: {
        // Text is parsed with ParseDateTimeText and a plain date gets midnight. Text that does not
        // parse is quoted as it stands, so the database decides what to make of it.
        QDateTime dateTime = value.toDateTime();
        if (value.typeId() == QMetaType::QString)
            dateTime = ParseDateTimeText(value.toString());
        else if (value.typeId() == QMetaType::QDate)
            dateTime = QDateTime(value.toDate(), QTime(0, 0));
        return dateTime.isValid() ? Dialect::quote(DateTimeText(dateTime)) : Dialect::quote(value.toString());
    }
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool: {
        // Bools become 1 or 0. Numeric text goes in unquoted; anything else is quoted rather than
        // pasted raw into the statement.
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        const QString text = ValueText(value).trimmed();
        return IsNumberText(text) ? text : Dialect::quote(text);
    }
    case ColumnType::Money: {
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            return IsNumberText(text) ? text : Dialect::quote(text);
        }
        // A number is written with four decimals, e.g. 12.5 becomes 12.5000.
        return QString::number(value.toDouble(), 'f', 4);
    }
    case ColumnType::Blob:
        return dialect.blobLiteral(value.toByteArray());
    case ColumnType::Text:
    case ColumnType::Memo:
        break;
    }
    // Text and Memo values, like the quoted fallbacks above, go through Dialect::quote.
    return Dialect::quote(ValueText(value));
}

// Turns a value into the parameter bound by execBound. Dates are bound as DateTimeText strings,
// integer kinds as qlonglong and money as double. A null or invalid value becomes an invalid
// QVariant.
QVariant BoundFieldValue(ColumnType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case ColumnType::DateTime:
        return DateTimeText(value.toDateTime());
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool:
        return value.toLongLong();
    case ColumnType::Money:
        return value.toDouble();
    case ColumnType::Blob:
        return value.toByteArray();
    case ColumnType::Text:
    case ColumnType::Memo:
        break;
    }
    return ValueText(value);
}

namespace {

// Whole and finite, and below 9.2e18 in magnitude, so the later conversion to qlonglong stays
// inside the long long range. For example, 3.0 passes, while 1.5 and 1e19 fail.
bool integral(double number)
{
    return std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.2e18;
}

} // namespace

// Both engines get the same value or the same refusal: SQLite would keep 'abc' in an
// integer column and PostgreSQL would round 1.5.
QVariant CheckedFieldValue(ColumnType type, const QVariant& value, const QString& label, const QString& field)
{
    // A null value, or blank text in a number or date field (see NormaliseValue), is accepted as
    // null before any check runs.
    const QVariant normal = NormaliseValue(type, value);
    if (normal.isNull())
        return normal;
    // Throws InvalidFieldValue naming the label and the field. It is declared to return QVariant
    // so that each case can `return refuse(...)`.
    const auto refuse = [&](const QString& what) -> QVariant {
        throw InvalidFieldValue(QStringLiteral("%1必须是%2。").arg(label, what), field);
    };
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool: {
        // Checks the caller's raw value rather than the normalised one: any integral variant type
        // is accepted as already converted.
        const int raw = value.typeId();
        if (raw == QMetaType::Bool || raw == QMetaType::Int || raw == QMetaType::LongLong || raw == QMetaType::UInt ||
            raw == QMetaType::Short || raw == QMetaType::UShort || raw == QMetaType::ULongLong)
            return normal;
        bool ok = false;
        // Text is trimmed and read as a double. " 3.0 " gives 3.0, which is whole, so it is stored
        // as int 3; "1.5" and "abc" are refused. NormaliseValue alone would keep "3.0" as text,
        // because it does not parse as an integer.
        const double number = raw == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                        : value.toDouble(&ok);
        if (ok && integral(number))
            return NormaliseValue(type, qlonglong(number));
        return refuse(QStringLiteral("整数"));
    }
    case ColumnType::Money:
        // NormaliseValue gives a Double only when conversion succeeded, so unparsable text arrives
        // here with its own type and is refused; infinities and NaN are refused too.
        if (normal.typeId() == QMetaType::Double && std::isfinite(normal.toDouble()))
            return normal;
        return refuse(QStringLiteral("数字"));
    case ColumnType::DateTime:
        // Date text that ParseDateTimeText could not read stays a string after normalising and is
        // refused here.
        if (normal.typeId() == QMetaType::QDateTime && normal.toDateTime().isValid())
            return normal;
        return refuse(QStringLiteral("日期"));
    case ColumnType::Text:
    case ColumnType::Memo:
        // Text containing a NUL character is refused for both engines alike.
        if (normal.toString().contains(QChar(0)))
            throw InvalidFieldValue(QStringLiteral("%1中不能含有空字符。").arg(label), field);
        return normal;
    case ColumnType::Blob:
        return normal;
    }
    return normal;
}

// ---- DataField ----

const DataFieldDef& DataField::def() const
{
    // Every accessor that needs the definition throws for an invalid field instead of indexing out
    // of range.
    if (!isValid())
        throw AppError(QStringLiteral("字段不存在。"));
    return m_dataSet->m_fields[m_index];
}

QVariant DataField::value() const
{
    if (!isValid())
        return {};
    // Reads the edit buffer while editing and the current row otherwise. An index past the list
    // gives an invalid QVariant.
    const QVariantList& values = m_dataSet->currentValues();
    return m_index < values.size() ? values[m_index] : QVariant();
}

QVariant DataField::oldValue() const
{
    // During an insert there is no stored value yet. During an edit the current row still holds
    // the stored values, because typing goes only to the buffer.
    if (!isValid() || m_dataSet->m_state == DataSetState::Insert)
        return {};
    const DataSet::Row* row = m_dataSet->currentRow();
    return row ? row->values.value(m_index) : QVariant();
}

void DataField::setValue(const QVariant& value)
{
    // def() throws first for an invalid field, then the editing and read-only checks follow.
    // Read-only means not posted, or an Identity column.
    const DataFieldDef& field = def();
    if (!m_dataSet->isEditing())
        throw AppError(QStringLiteral("数据集不在编辑状态。"));
    if (field.readOnly)
        throw AppError(QStringLiteral("%1: 字段“%2”不能修改。").arg(m_dataSet->objectName(), field.label));
    // CheckedFieldValue throws before the assignment, so a refused value leaves the buffer
    // unchanged.
    m_dataSet->m_buffer[m_index] = CheckedFieldValue(field.type, value, field.label, field.name);
}

bool DataField::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString DataField::asString() const
{
    return ValueText(value());
}

// ---- DataSet ----

DataSet::DataSet(const QString& name, ConnectionProvider connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    // The object name prefixes every error message the data set raises.
    setObjectName(name);
}

DataSet::~DataSet() = default;

Database& DataSet::connection() const
{
    // Without a provider every statement goes to the shared connection, which throws while there
    // is no data module.
    if (m_connection)
        return m_connection();
    return SharedConnection();
}

void DataSet::setSQL(const QString& sql)
{
    // Setting the same SQL keeps an open data set open. Any other SQL closes it first, and close
    // throws while changes are pending.
    if (sql == m_sql)
        return;
    if (isActive())
        close();
    m_sql = sql;
}

void DataSet::setUpdateTable(const QString& table, const QString& keyColumn)
{
    // Field descriptions are computed only when the set is opened, so a new update table takes
    // effect at the next open.
    requireNoPendingChanges("SetUpdateTable");
    const TableDef* def = Schema::instance().table(table);
    if (!def || !def->column(keyColumn))
        throw AppError(QStringLiteral("%1: 数据表 %2 或其主键 %3 不存在。").arg(objectName(), table, keyColumn));
    // Stores the schema's own spelling of the table and key names, which the generated SQL then
    // uses.
    m_updateTable = def->name;
    m_keyColumn = def->column(keyColumn)->name;
}

const TableDef* DataSet::baseTable() const
{
    return Schema::instance().table(m_updateTable);
}

void DataSet::open()
{
    if (isActive())
        return;
    // Data sets marked for keyed opening only must go through openWhere or openRecord.
    if (m_keyedOpenOnly)
        throw AppError(QStringLiteral("%1: 数据量大，只能按记录打开。").arg(objectName()));
    // Clearing the remembered condition makes refresh reopen the whole select.
    m_condition.clear();
    m_orderBy.clear();
    openSelect(m_sql);
}

void DataSet::openWhere(const QString& condition, const QString& orderBy)
{
    requireNoPendingChanges("Open");
    if (isActive())
        close();
    // The condition and order are remembered only after the open succeeded, and refresh reuses
    // them.
    QString select = selectWhere(condition);
    if (!orderBy.isEmpty())
        select += QStringLiteral(" ORDER BY ") + orderBy;
    openSelect(select);
    m_condition = condition;
    m_orderBy = orderBy;
}

void DataSet::openRecord(const QVariant& key)
{
    // Opens only the record whose key column equals `key`; the select must expose the key under
    // the key column's own name.
    openWhere(keyCondition(key));
}

// The data set's SQL as a sub-select, so that a condition on its result columns holds
// whatever WHERE, join or order the SQL has.
QString DataSet::selectWhere(const QString& condition) const
{
    // For example, with SQL "SELECT * FROM T ORDER BY Name" and condition "ID = 5" this gives
    // "SELECT * FROM (SELECT * FROM T ORDER BY Name) AS KeyedRows WHERE ID = 5".
    return QStringLiteral("SELECT * FROM (%1) AS KeyedRows WHERE %2").arg(m_sql, condition);
}

QString DataSet::keyCondition(const QVariant& key) const
{
    // Needs an update table set by setUpdateTable. Its key column was checked there, so the column
    // lookup below finds it.
    const TableDef* table = baseTable();
    if (!table)
        throw AppError(QStringLiteral("%1: 没有指定数据表，无法按记录打开。").arg(objectName()));
    const ColumnDef* column = table->column(m_keyColumn);
    return m_keyColumn + QStringLiteral(" = ") + FieldLiteral(connection().dialect(), column->type, key);
}

void DataSet::openSelect(const QString& select)
{
    // Not forward-only: only then does every driver name the table each column comes from.
    QSqlQuery query = connection().exec(select, false);
    // Fields are described from m_sql, not from the wrapped select, so keyed and full opens give
    // the same field list.
    m_fields = DescribeFields(m_sql, m_updateTable, query.record());

    // Rows from before are dropped. m_nextId only grows, so bookmarks from an earlier open never
    // match the new rows.
    m_rows.clear();
    m_deleted.clear();
    const int count = int(m_fields.size());
    while (query.next()) {
        Row row;
        row.values.reserve(count);
        for (int i = 0; i < count; ++i)
            row.values.append(normalised(i, query.value(i)));
        row.id = m_nextId++;
        m_rows.append(std::move(row));
    }
    m_state = DataSetState::Browse;
    rebuildView();
    emit opened();
    emit stateChanged(m_state);
}

void DataSet::close()
{
    // Closing an inactive set does nothing. With pending edits or cached changes it throws before
    // anything is cleared.
    if (!isActive())
        return;
    requireNoPendingChanges("Close");
    m_rows.clear();
    m_deleted.clear();
    m_view.clear();
    m_buffer.clear();
    m_current = -1;
    // No current row: both ends are reported, and m_current of -1 makes currentRow() null.
    m_eof = m_bof = true;
    m_state = DataSetState::Inactive;
    emit rowsReset();
    emit closed();
    emit stateChanged(m_state);
}

void DataSet::discardAndClose()
{
    // Drops the edit, then every cached change. Clearing the awaiting-commit flag lets close's
    // pending check pass.
    cancel();
    if (isActive())
        cancelUpdates();
    m_applyAwaitingCommit = false;
    close();
}

void DataSet::refresh()
{
    requireNoPendingChanges("Refresh");
    const QString key = keyFieldName();
    // The current key value is remembered so the same record can be found again after reopening.
    const QVariant keyValue = key.isEmpty() || isEmpty() ? QVariant() : value(key);
    const int row = m_current;
    const QString condition = m_condition;
    const QString orderBy = m_orderBy;
    close();
    if (condition.isEmpty())
        open();
    else
        openWhere(condition, orderBy);
    // Falls back to the old position clamped to the new size, e.g. row 7 with 5 rows left becomes
    // row 4.
    if (!keyValue.isNull() && locate(key, keyValue))
        return;
    if (!isEmpty())
        moveTo(qMin(row, recordCount() - 1));
}

namespace {

// The column of `base` a result column writes: its origin must be `base` itself or a view
// over it (and not one of the view's computed or joined columns). "Table.Column" aliases
// name their column; any other name must be a column of `base`.
QString postedColumn(const TableDef* base, const QString& resultName, const QString& origin)
{
    // An origin the driver left empty gives no posted column, so such fields stay read-only.
    if (!base || origin.isEmpty())
        return {};
    const Schema& schema = Schema::instance();
    QString column = resultName;
    // With base Books_tab, "Books_tab.Title" targets Title, while "Readers_tab.Name" targets
    // nothing.
    if (const qsizetype dot = resultName.indexOf('.'); dot > 0) {
        if (resultName.left(dot).compare(base->name, Qt::CaseInsensitive) != 0)
            return {};
        column = resultName.mid(dot + 1);
    }
    // A column coming from a view is writable only when the view's base table is the update table
    // and the column is not one of the view's extra columns.
    if (origin.compare(base->name, Qt::CaseInsensitive) != 0) {
        const ViewDef* view = schema.view(origin);
        if (!view || view->baseTable.compare(base->name, Qt::CaseInsensitive) != 0)
            return {};
        for (const ColumnDef& extra : view->extraColumns) {
            if (extra.name.compare(column, Qt::CaseInsensitive) == 0)
                return {};
        }
    }
    // Returns the schema's spelling, or empty when the base table has no such column.
    const ColumnDef* def = base->column(column);
    return def ? def->name : QString();
}

} // namespace

QList<DataFieldDef> DescribeFields(const QString& sql, const QString& updateTable, const QSqlRecord& record)
{
    // Maps each result column to a schema column, a unique field name, a posted target column and
    // a type and label. The record supplies the result names and origin tables.
    const QString source = FirstSourceName(sql);
    const TableDef* base = Schema::instance().table(updateTable);
    QList<DataFieldDef> fields;
    QSet<QString> used;
    QSet<QString> claimed; // columns of the update table already written by a field
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField sqlField = record.field(i);
        const QString resultName = sqlField.name();
        const QString origin = sqlField.tableName();
        const ColumnDef* column = nullptr;
        const qsizetype dot = resultName.indexOf('.');
        // A qualified result name such as "Table.Column" is looked up only through its qualifier.
        if (dot > 0)
            column = schemaColumn(resultName.left(dot), resultName.mid(dot + 1));
        // Otherwise the lookup tries, in order, the driver's origin table, the first FROM source
        // of the SQL, and finally any table or view column with that name.
        if (!column && dot < 0 && !origin.isEmpty())
            column = schemaColumn(origin, resultName);
        if (!column && dot < 0 && !source.isEmpty())
            column = schemaColumn(source, resultName);
        if (!column && dot < 0)
            column = anySchemaColumn(resultName);

        DataFieldDef field;
        field.resultName = resultName;
        // An unqualified name takes the schema's spelling; a qualified one becomes "Table.Column"
        // when the qualifier is a table.
        field.name = (column && dot < 0) ? column->name : resultName;
        if (dot > 0 && column) {
            const TableDef* table = Schema::instance().table(resultName.left(dot));
            field.name = table ? table->name + '.' + column->name : resultName;
        }
        // Both tables of a join can have a column of the same name: the later one is renamed.
        if (used.contains(field.name.toLower())) {
            // E.g. two result columns called Name become fields Name and Name_1; a third becomes
            // Name_2.
            int n = 1;
            while (used.contains(QStringLiteral("%1_%2").arg(field.name, QString::number(n)).toLower()))
                ++n;
            field.name = QStringLiteral("%1_%2").arg(field.name, QString::number(n));
        }
        used.insert(field.name.toLower());

        const QString target = postedColumn(base, resultName, origin);
        // Only the first result column that maps to a given table column writes it. Later ones
        // stay read-only, so no UPDATE sets the same column twice.
        if (!target.isEmpty() && !claimed.contains(target.toLower())) {
            claimed.insert(target.toLower());
            field.column = target;
            field.posted = true;
        }

        // Without a schema column the type comes from the driver's value type.
        field.type = column ? column->type : typeOfValue(sqlField.metaType());
        field.label = column && !column->label.isEmpty() ? column->label : QString();
        // A schema column without a label is hidden; an unknown column is shown under its field
        // name.
        field.visible = !column || !column->label.isEmpty();
        if (field.label.isEmpty())
            field.label = field.name;
        // Only posted non-Identity fields can be set through DataField::setValue.
        field.readOnly = !field.posted || field.type == ColumnType::Identity;
        fields.append(field);
    }
    return fields;
}

// Brings a value to the one representation each type uses in rows and buffers, so that values
// read, typed and re-read compare alike.
QVariant NormaliseValue(ColumnType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    // A blank entry in a number or date field means no value, as an empty edit box does.
    const bool typed = type != ColumnType::Text && type != ColumnType::Memo && type != ColumnType::Blob;
    if (typed && value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return QVariant();
    switch (type) {
    case ColumnType::DateTime:
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // Milliseconds are dropped, e.g. 10:15:30.250 becomes 10:15:30.
            return QDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
        }
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (value.typeId() == QMetaType::QString) {
            const QDateTime parsed = ParseDateTimeText(value.toString());
            // Unparsable date text is kept as text; CheckedFieldValue later refuses it.
            return parsed.isValid() ? QVariant(parsed) : value;
        }
        return value;
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        bool ok = false;
        // Values that fit an int become int, and larger ones such as 3000000000 stay qlonglong.
        // Text that is not an integer (e.g. "3.0") is returned unchanged.
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            return value;
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return number;
    }
    case ColumnType::Money: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? QVariant(number) : value;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
        // Non-text values in a text field are stored as their ValueText rendering.
        return value.typeId() == QMetaType::QString ? value : QVariant(ValueText(value));
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

int DataSet::fieldIndex(const QString& name) const
{
    // Compares field names, not result names, ignoring case; the first match wins.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

DataField DataSet::fieldByName(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw AppError(QStringLiteral("%1: 找不到字段 %2。").arg(objectName(), name));
    return DataField(this, index);
}

QVariant DataSet::value(const QString& fieldName) const
{
    const int index = fieldIndex(fieldName);
    if (index < 0)
        throw AppError(QStringLiteral("%1: 找不到字段 %2。").arg(objectName(), fieldName));
    return currentValues().value(index);
}

// `row` is a view position. Only a record in Edit state shows its buffer here; a record being
// inserted is not in the rows yet.
QVariant DataSet::value(int row, int column) const
{
    if (row < 0 || row >= m_view.size())
        return {};
    if (row == m_current && isEditing() && m_state == DataSetState::Edit)
        return m_buffer.value(column);
    return m_rows[m_view[row]].values.value(column);
}

QVariant DataSet::valueIn(const QVariantList& values, const QString& fieldName) const
{
    // An unknown name gives index -1, for which QList::value returns an invalid QVariant.
    return values.value(fieldIndex(fieldName));
}

QString DataSet::keyFieldName() const
{
    const int key = keyField();
    return key < 0 ? QString() : m_fields[key].name;
}

// The posted field that writes the key column. It is -1 when the result lacks that column or
// cannot write it; updates and deletes then refuse.
int DataSet::keyField() const
{
    if (m_keyColumn.isEmpty())
        return -1;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].posted && m_fields[i].column.compare(m_keyColumn, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QVariantList& DataSet::currentValues() const
{
    // Shared empty list for when there is no current row; callers get a reference.
    static const QVariantList none;
    if (isEditing())
        return m_buffer;
    const Row* row = currentRow();
    return row ? row->values : none;
}

DataSet::Row* DataSet::currentRow()
{
    // Translates the view position into the storage row, or null when out of range.
    return m_current >= 0 && m_current < m_view.size() ? &m_rows[m_view[m_current]] : nullptr;
}

const DataSet::Row* DataSet::currentRow() const
{
    return m_current >= 0 && m_current < m_view.size() ? &m_rows[m_view[m_current]] : nullptr;
}

void DataSet::requireActive() const
{
    if (!isActive())
        throw AppError(QStringLiteral("%1: 数据集未打开。").arg(objectName()));
}

void DataSet::requireBrowse(const char* operation) const
{
    requireActive();
    if (isEditing())
        throw AppError(
            QStringLiteral("%1: 请先保存或取消正在编辑的记录（%2）。").arg(objectName(), QLatin1String(operation)));
}

void DataSet::requireNoPendingChanges(const char* operation) const
{
    // Unlike requireBrowse this does not demand an open set, and it also counts cached and not yet
    // committed changes.
    if (isEditing())
        throw AppError(
            QStringLiteral("%1: 请先保存或取消正在编辑的记录（%2）。").arg(objectName(), QLatin1String(operation)));
    if (updatesPending())
        throw AppError(
            QStringLiteral("%1: 有尚未保存的修改，请先保存或取消（%2）。").arg(objectName(), QLatin1String(operation)));
}

void DataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void DataSet::setCurrent(int row)
{
    // Clamped into the view, or -1 when it is empty; currentChanged is emitted even when the row
    // did not move.
    m_current = m_view.isEmpty() ? -1 : qBound(0, row, int(m_view.size()) - 1);
    emit currentChanged(m_current);
}

// The rows that pass the filter, and the row `keep` whatever the filter says (the record
// being edited or just inserted must not vanish under the user). Makes `keep`, or else the
// first row, current.
void DataSet::rebuildView(Bookmark keep)
{
    // Bookmark 0 means keep nothing; bookmark() itself returns 0 when there is no row.
    m_view.clear();
    int kept = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool isKept = keep != 0 && m_rows[i].id == keep;
        if (isKept)
            kept = int(m_view.size());
        if (isKept || passesFilter(m_rows[i]))
            m_view.append(i);
    }
    emit rowsReset();
    // BOF holds unless the kept row sits below the first; without a kept row the first row becomes
    // current.
    m_bof = kept <= 0;
    m_eof = m_view.isEmpty();
    setCurrent(qMax(kept, 0));
}

void DataSet::first()
{
    requireBrowse("First");
    setCurrent(0);
    m_bof = true;
    m_eof = m_view.isEmpty();
}

void DataSet::last()
{
    requireBrowse("Last");
    setCurrent(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.isEmpty();
}

void DataSet::next()
{
    requireBrowse("Next");
    m_bof = false;
    // At the last row only EOF is set and the position stays, so a loop of "while not EOF: use;
    // next()" visits each row once.
    if (m_current + 1 >= m_view.size()) {
        m_eof = true;
        return;
    }
    m_eof = false;
    setCurrent(m_current + 1);
}

void DataSet::prior()
{
    requireBrowse("Prior");
    m_eof = false;
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    setCurrent(m_current - 1);
}

// An out-of-range row returns false and leaves the position unchanged.
bool DataSet::moveTo(int row)
{
    requireBrowse("MoveTo");
    if (row < 0 || row >= m_view.size())
        return false;
    m_bof = m_eof = false;
    setCurrent(row);
    return true;
}

void DataSet::requireWritable() const
{
    if (isReadOnly())
        throw AppError(QStringLiteral("%1: 数据集是只读的。").arg(objectName()));
}

void DataSet::startNewRecord(bool atCurrent)
{
    requireBrowse("Insert");
    requireWritable();
    // One invalid value per field, so unset fields are null and are left out of the INSERT.
    m_buffer = QVariantList(m_fields.size());
    // The storage index of the current row, so the new row is placed before it, or the end for
    // append.
    m_insertAt = atCurrent && m_current >= 0 ? m_view[m_current] : int(m_rows.size());
    setState(DataSetState::Insert);
    if (onNewRecord) {
        try {
            // A failing new-record rule cancels the insert before the exception goes on, so the
            // set is back in browse state.
            onNewRecord(*this);
        } catch (...) {
            cancel();
            throw;
        }
    }
}

void DataSet::append()
{
    startNewRecord(false);
}

void DataSet::insert()
{
    startNewRecord(true);
}

void DataSet::edit()
{
    // Calling edit while already editing, even during an insert, keeps the existing buffer.
    if (isEditing())
        return;
    requireBrowse("Edit");
    requireWritable();
    const Row* row = currentRow();
    if (!row)
        throw AppError(QStringLiteral("%1: 没有可以编辑的记录。").arg(objectName()));
    m_buffer = row->values;
    setState(DataSetState::Edit);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    m_buffer.clear();
    m_insertAt = -1;
    setState(DataSetState::Browse);
    // The position does not change, but views must show the stored values again instead of the
    // buffer.
    emit currentChanged(m_current);
}

void DataSet::post()
{
    if (!isEditing())
        return;
    // A throwing beforePost leaves the record in its editing state with the buffer intact.
    if (beforePost)
        beforePost(*this);

    if (m_state == DataSetState::Insert) {
        Row row;
        row.values = m_buffer;
        row.id = m_nextId++;
        if (m_cachedUpdates) {
            row.status = RowStatus::Inserted;
        } else {
            // The insert and the re-read stand or fall together: a record that is in the
            // table is never left in insert state, where saving again would add it twice.
            TransactionGuard transaction(connection());
            // Null fields are left out so column defaults apply. The key comes back from RETURNING
            // and replaces whatever the buffer held.
            const QVariant key = insertRow(row.values);
            if (const int k = keyField(); k >= 0 && !key.isNull())
                row.values[k] = normalised(k, key);
            refreshRow(row);
            transaction.commit();
        }
        // Kept within the storage range before insertion.
        const int at = qBound(0, m_insertAt, int(m_rows.size()));
        m_rows.insert(at, std::move(row));
        m_buffer.clear();
        m_insertAt = -1;
        m_state = DataSetState::Browse;
        // The new record stays current even when a filter would hide it.
        const Bookmark id = m_rows[at].id;
        m_view.clear();
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].id == id || passesFilter(m_rows[i]))
                m_view.append(i);
        }
        // The view position of the new storage row, which stays visible even when a filter would
        // hide it.
        const int visible = int(m_view.indexOf(at));
        m_current = visible;
        m_bof = m_eof = false;
        emit rowInserted(visible);
        emit currentChanged(visible);
    } else {
        Row& row = *currentRow();
        if (m_cachedUpdates) {
            // Only the first change keeps the original values; updateRow later compares against
            // them, and cancelUpdates restores them.
            if (row.status == RowStatus::Unchanged) {
                row.original = row.values;
                row.status = RowStatus::Modified;
            }
            row.values = m_buffer;
        } else {
            // The stored row changes only after the commit, so a failed write leaves it as read
            // and the buffer still editing.
            Row written = row;
            written.values = m_buffer;
            TransactionGuard transaction(connection());
            // Compared with the stored values, only changed columns are set.
            updateRow(m_buffer, row.values);
            refreshRow(written);
            transaction.commit();
            row.values = written.values;
        }
        m_buffer.clear();
        m_state = DataSetState::Browse;
        emit rowChanged(m_current);
    }
    emit stateChanged(m_state);
    if (afterPost)
        afterPost(*this);
}

void DataSet::remove()
{
    requireBrowse("Delete");
    requireWritable();
    Row* row = currentRow();
    if (!row)
        throw AppError(QStringLiteral("%1: 没有可以删除的记录。").arg(objectName()));
    if (beforeDelete)
        beforeDelete(*this);
    if (m_cachedUpdates) {
        // A cached row that was never applied just disappears. Other rows are held with the values
        // as read, so the delete uses the original key and an undo restores them unmodified.
        if (row->status != RowStatus::Inserted) {
            Row held = *row;
            if (held.status == RowStatus::Modified)
                held.values = held.original;
            m_deleted.append(held);
        }
    } else {
        deleteRow(row->values);
    }
    const int removed = m_current;
    // Storage indexes after the removed row shift down, hence the view is rebuilt.
    m_rows.removeAt(m_view[removed]);
    m_view.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (passesFilter(m_rows[i]))
            m_view.append(i);
    }
    emit rowRemoved(removed);
    m_eof = m_view.isEmpty();
    // The next row moves into the old position, or the last row when the removed one was last;
    // e.g. removing position 4 of 5 leaves current 3.
    setCurrent(qMin(removed, int(m_view.size()) - 1));
}

QVariant DataSet::boundValue(int field, const QVariant& value) const
{
    return BoundFieldValue(m_fields[field].type, value);
}

QVariant DataSet::insertRow(const QVariantList& values)
{
    requireWritable();
    QStringList columns;
    QStringList markers;
    QVariantList bound;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Only posted fields with a value are written; all-null gives INSERT ... DEFAULT VALUES.
        if (!m_fields[i].posted || values.value(i).isNull())
            continue;
        columns.append(m_fields[i].column);
        markers.append(QStringLiteral("?"));
        bound.append(boundValue(i, values[i]));
    }
    const QString sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_updateTable)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(m_updateTable, columns.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")));
    QSqlQuery query = connection().execBound(sql + QStringLiteral(" RETURNING ") + m_keyColumn, bound);
    // Invalid when the statement returned no row.
    return query.next() ? query.value(0) : QVariant();
}

void DataSet::updateRow(const QVariantList& values, const QVariantList& original)
{
    requireWritable();
    const int key = keyField();
    if (key < 0)
        throw AppError(QStringLiteral("%1: 结果中没有主键 %2，无法保存。").arg(objectName(), m_keyColumn));
    QStringList assignments;
    QVariantList bound;
    for (int i = 0; i < m_fields.size(); ++i) {
        // The key column is never set, and unchanged columns per sameValue are skipped.
        if (!m_fields[i].posted || i == key || sameValue(values.value(i), original.value(i)))
            continue;
        assignments.append(m_fields[i].column + QStringLiteral(" = ?"));
        bound.append(boundValue(i, values[i]));
    }
    // Nothing changed: no statement, and no not-found check either.
    if (assignments.isEmpty())
        return;
    // The WHERE uses the original key value.
    bound.append(boundValue(key, original[key]));
    QSqlQuery query = connection().execBound(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(m_updateTable, assignments.join(QStringLiteral(", ")), m_keyColumn),
        bound);
    if (query.numRowsAffected() == 0)
        throw DatabaseError(NotFoundForUpdate);
}

void DataSet::deleteRow(const QVariantList& values)
{
    requireWritable();
    const int key = keyField();
    if (key < 0)
        throw AppError(QStringLiteral("%1: 结果中没有主键 %2，无法删除。").arg(objectName(), m_keyColumn));
    // Deletes by key alone; the number of affected rows is not checked.
    connection().execBound(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_updateTable, m_keyColumn),
                           {boundValue(key, values[key])});
}

// Re-reads a posted record through the data set's own SQL, so that defaults and computed
// columns (RemainCount, ReaderCateName) show what the database holds. Skipped when the key
// cannot be named unambiguously in the result or the SQL does not select the record.
void DataSet::refreshRow(Row& row)
{
    // Also skipped while the key is null, as after a cached insert.
    const int key = keyField();
    if (key < 0 || row.values.value(key).isNull())
        return;
    const QString keyName = m_fields[key].resultName;
    int sameName = 0;
    for (const DataFieldDef& field : std::as_const(m_fields))
        sameName += field.resultName.compare(keyName, Qt::CaseInsensitive) == 0 ? 1 : 0;
    // The condition names the key in the KeyedRows sub-select, so it must be unqualified and
    // unique; a join with two ID columns is skipped.
    if (sameName != 1 || keyName.contains('.'))
        return;
    const QString condition = keyName + QStringLiteral(" = ") +
        FieldLiteral(connection().dialect(), m_fields[key].type, row.values[key]);
    QSqlQuery query = connection().exec(selectWhere(condition));
    // A record the select no longer returns keeps the values as written.
    if (!query.next())
        return;
    // Reads by position, since the sub-select returns the columns of m_sql in field order.
    for (int i = 0; i < m_fields.size(); ++i)
        row.values[i] = normalised(i, query.value(i));
}

bool DataSet::updatesPending() const
{
    // A changeset handed to an outer transaction still counts as pending until that transaction
    // ends.
    if (!m_deleted.isEmpty() || m_applyAwaitingCommit)
        return true;
    for (const Row& row : m_rows) {
        if (row.status != RowStatus::Unchanged)
            return true;
    }
    return false;
}

void DataSet::applyUpdates()
{
    requireBrowse("ApplyUpdates");
    // A second apply before the outer transaction ends would write the same changes twice.
    if (m_applyAwaitingCommit)
        throw AppError(QStringLiteral("%1: 上次提交的修改尚未完成。").arg(objectName()));
    Database& database = connection();
    TransactionGuard transaction(database);
    QList<Bookmark> deleted;
    // Held deletes are written first, then updates and inserts in storage order, all in one
    // transaction.
    for (const Row& row : std::as_const(m_deleted)) {
        deleteRow(row.values);
        deleted.append(row.id);
    }
    QSet<Bookmark> applied;
    QList<QPair<Bookmark, QVariant>> newKeys;
    for (const Row& row : std::as_const(m_rows)) {
        if (row.status == RowStatus::Modified)
            updateRow(row.values, row.original);
        else if (row.status == RowStatus::Inserted)
            newKeys.append({row.id, insertRow(row.values)});
        else
            continue;
        applied.insert(row.id);
    }
    // Only once the outermost transaction has committed do the held changes count as
    // applied; a rollback anywhere above leaves them held.
    m_applyAwaitingCommit = true;
    // The commit and rollback callbacks may run after the data set is destroyed, so they check a
    // guarded pointer.
    QPointer<DataSet> self(this);
    const auto release = [self] {
        if (self)
            self->m_applyAwaitingCommit = false;
    };
    database.afterCommit([self, applied, newKeys, deleted] {
        if (self)
            self->finishApply(applied, newKeys, deleted);
    });
    try {
        transaction.commit();
    } catch (...) {
        release();
        throw;
    }
    // Still in a transaction means this commit was nested; a later rollback clears the flag and
    // keeps the changes held for another apply.
    if (database.inTransaction())
        database.afterRollback(release);
}

void DataSet::finishApply(const QSet<Bookmark>& applied, const QList<QPair<Bookmark, QVariant>>& newKeys,
                          const QList<Bookmark>& deleted)
{
    // Rows outside `applied`, e.g. changed again after the apply, keep their status.
    m_applyAwaitingCommit = false;
    const int key = keyField();
    for (Row& row : m_rows) {
        if (!applied.contains(row.id))
            continue;
        for (const auto& [id, keyValue] : newKeys) {
            if (id == row.id && key >= 0 && !keyValue.isNull())
                row.values[key] = normalised(key, keyValue);
        }
        row.status = RowStatus::Unchanged;
        row.original.clear();
    }
    // Only the deletes that were written are dropped; held deletes not yet written stay.
    m_deleted.erase(
        std::remove_if(m_deleted.begin(), m_deleted.end(), [&](const Row& row) { return deleted.contains(row.id); }),
        m_deleted.end());
    emit rowsReset();
}

void DataSet::cancelUpdates()
{
    if (isEditing())
        cancel();
    // Unapplied inserts are dropped, modified rows get their original values, and held deletes
    // return.
    QList<Row> kept;
    for (Row& row : m_rows) {
        if (row.status == RowStatus::Inserted)
            continue;
        if (row.status == RowStatus::Modified)
            row.values = row.original;
        row.status = RowStatus::Unchanged;
        row.original.clear();
        kept.append(row);
    }
    for (const Row& row : std::as_const(m_deleted))
        kept.append(row);
    // Bookmarks grow in fetch order, so sorting by them restores the order as read.
    std::sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    m_rows = kept;
    m_deleted.clear();
    // No row is kept, so the first row becomes current.
    rebuildView();
}

QVariantList DataSet::heldDeleteKeys() const
{
    QVariantList keys;
    const int key = keyField();
    // Without a key field there is nothing to match, so the list is empty.
    if (key < 0)
        return keys;
    for (const Row& row : m_deleted)
        keys.append(row.values.value(key));
    return keys;
}

void DataSet::undoHeldDeletes(const QVariantList& keys)
{
    requireBrowse("UndoDeletes");
    const int key = keyField();
    if (key < 0 || keys.isEmpty())
        return;
    // Keys are matched with sameValue, so an int key matches its text form when both render alike.
    const auto undone = [&](const Row& row) {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const QVariant& k) { return sameValue(k, row.values.value(key)); });
    };
    // The current row's bookmark is taken before insertions shift storage indexes, so the same
    // record stays current.
    const Bookmark current = currentRow() ? currentRow()->id : 0;
    for (const Row& row : std::as_const(m_deleted)) {
        if (!undone(row))
            continue;
        // Bookmarks grow with the fetch order, so the row goes back before the first later one.
        const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.id > row.id; });
        m_rows.insert(at, row);
    }
    m_deleted.erase(std::remove_if(m_deleted.begin(), m_deleted.end(), undone), m_deleted.end());
    rebuildView(current);
}

bool DataSet::locate(const QString& fieldName, const QVariant& value, int options)
{
    requireBrowse("Locate");
    const int index = fieldIndex(fieldName);
    if (index < 0)
        throw AppError(QStringLiteral("%1: 找不到字段 %2。").arg(objectName(), fieldName));
    // The wanted value is normalised to the field's type and then compared as text, e.g. "ab" with
    // PartialKey and CaseInsensitive matches "ABC".
    const QString wanted = ValueText(normalised(index, value));
    const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < m_view.size(); ++row) {
        const QVariant candidate = m_rows[m_view[row]].values.value(index);
        // A null search value matches the first visible null; otherwise nulls never match.
        if (value.isNull() ? candidate.isNull() : false) {
            moveTo(row);
            return true;
        }
        if (candidate.isNull() || value.isNull())
            continue;
        const QString text = ValueText(candidate);
        const bool match = (options & PartialKey) ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0;
        if (match) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

DataSet::Bookmark DataSet::bookmark() const
{
    const Row* row = currentRow();
    return row ? row->id : 0;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const
{
    for (int index : m_view) {
        if (m_rows[index].id == bookmark)
            return true;
    }
    return false;
}

bool DataSet::gotoBookmark(Bookmark bookmark)
{
    // Only visible rows can be reached; moveTo throws while editing.
    for (int row = 0; row < m_view.size(); ++row) {
        if (m_rows[m_view[row]].id == bookmark)
            return moveTo(row);
    }
    return false;
}

QVariant DataSet::normalised(int index, const QVariant& value) const
{
    return NormaliseValue(m_fields[index].type, value);
}

bool DataSet::passesFilter(const Row& row) const
{
    // The bookmark filter is checked first, and both filters must pass.
    if (m_bookmarkFilter && !m_bookmarkFilter->contains(row.id))
        return false;
    return !m_filter || m_filter(*this, row.values);
}

// A filter change leaves a record being edited as it is: what the user typed stays.
void DataSet::setFilter(RecordFilter filter)
{
    m_filter = std::move(filter);
    // A record being inserted is not among the rows, so only an edited record is kept.
    rebuildView(m_state == DataSetState::Edit ? bookmark() : 0);
}

void DataSet::setFilterBookmarks(const QList<Bookmark>& bookmarks)
{
    // Replaces the set; an empty list hides every row except a record being edited.
    m_bookmarkFilter = QSet<Bookmark>(bookmarks.begin(), bookmarks.end());
    rebuildView(m_state == DataSetState::Edit ? bookmark() : 0);
}

void DataSet::clearFilter()
{
    // Nothing to clear: the view and position stay as they are.
    if (!isFiltered())
        return;
    m_filter = {};
    m_bookmarkFilter.reset();
    rebuildView(m_state == DataSetState::Edit ? bookmark() : 0);
}
