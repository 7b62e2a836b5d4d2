/*
 * Turns a list of TDuplicateField into SQL that finds records equal to one record.
 * DuplicateFieldsOf draws candidate fields from the schema, and SelectDuplicateFields narrows them
 * to the chosen names. TDuplicateChecker builds one condition per field from its type and the
 * compared Value; GetWhere joins them, GetCount counts the matches, and GroupKey gives the
 * grouping expression. Texts are trimmed and lower-cased on both sides, blank and NULL match each
 * other, and booleans compare as zero versus non-zero.
 */
#include "catalogue/DuplicateChecker.h"

#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/TextRules.h"

namespace {

bool isText(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo;
}

// Dates and date-times become fixed-format text; every other value uses QVariant's own conversion.
QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

// Invalid, NULL or all-space values are blank; a text of "   " counts as blank.
bool isBlank(const TDuplicateField& field)
{
    if (!field.Value.isValid() || field.Value.isNull())
        return true;
    return TrimSpaces(valueText(field.Value)).isEmpty();
}

// Strings that parse as numbers are true when non-zero, so "0" is false and "2.5" is true. Other
// strings are true only for "true" in any case or the one other word listed, so "yes" is false.
// Non-strings use QVariant::toBool.
bool isTrue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        bool number = false;
        const double n = text.toDouble(&number);
        if (number)
            return n != 0;
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("是");
    }
    return value.toBool();
}

} // namespace

TDuplicateField TDuplicateField::FromField(const DataField& field)
{
    const DataFieldDef& def = field.def();
    // The column name is preferred, and the field name is used only when no column is set.
    return {def.column.isEmpty() ? def.name : def.column, def.label, def.type, field.value()};
}

QList<TDuplicateField> DuplicateFieldsOf(const QString& table, const QStringList& excluded)
{
    QList<TDuplicateField> fields;
    const TableDef* definition = Schema::instance().table(table);
    if (!definition)
        return fields;
    for (const ColumnDef& column : definition->columns) {
        // Unlabelled, identity and blob columns are skipped, as are excluded names, which are
        // matched ignoring case.
        if (column.label.isEmpty() || column.type == ColumnType::Identity || column.type == ColumnType::Blob ||
            excluded.contains(column.name, Qt::CaseInsensitive))
            continue;
        // The value is left invalid, so condition() treats the field as blank until a value is
        // filled in.
        fields.append({column.name, column.label, column.type, {}});
    }
    return fields;
}

QList<TDuplicateField> BookDuplicateFields()
{
    return DuplicateFieldsOf(QStringLiteral("Books_tab"),
                             {QStringLiteral("BookID"), QStringLiteral("TotalCount"), QStringLiteral("LoanCount"),
                              QStringLiteral("RemainCount")});
}

QList<TDuplicateField> SelectDuplicateFields(const QList<TDuplicateField>& fields, const QStringList& names)
{
    QList<TDuplicateField> selected;
    for (const TDuplicateField& field : fields)
        if (names.contains(field.Name, Qt::CaseInsensitive))
            selected.append(field);
    return selected;
}

QString TDuplicateChecker::condition(const TDuplicateField& field) const
{
    const QString& name = field.Name;
    // A blank text field Title gives "(Title IS NULL OR RTRIM(Title) = '')"; a blank field of
    // another type gives only "IS NULL".
    if (isBlank(field))
        return isText(field.Type) ? QStringLiteral("(%1 IS NULL OR RTRIM(%1) = '')").arg(name)
                                  : name + QStringLiteral(" IS NULL");
    switch (field.Type) {
    case ColumnType::Bool:
        // Any non-zero column value counts as true, matching GroupKey's CASE expression.
        return name + (isTrue(field.Value) ? QStringLiteral(" <> 0") : QStringLiteral(" = 0"));
    case ColumnType::Text:
    case ColumnType::Memo:
        // A value of "  Abc " is trimmed to "Abc", quoted, and compared with LOWER on both sides.
        return QStringLiteral("LOWER(RTRIM(LTRIM(%1))) = LOWER(%2)")
            .arg(name, Dialect::quote(TrimSpaces(valueText(field.Value))));
    default:
        // Other types go through FieldLiteral with this database's dialect.
        return name + QStringLiteral(" = ") + FieldLiteral(m_database.dialect(), field.Type, field.Value);
    }
}

QString TDuplicateChecker::GetWhere(const QList<TDuplicateField>& fields) const
{
    QStringList conditions;
    for (const TDuplicateField& field : fields)
        conditions.append(condition(field));
    // "1=1" matches every row, so an empty field list makes GetCount count the whole table.
    return conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND "));
}

QString TDuplicateChecker::GetOrderBy(const QList<TDuplicateField>& fields)
{
    QStringList names;
    for (const TDuplicateField& field : fields)
        names.append(field.Name);
    return GetOrderBy(names);
}

QString TDuplicateChecker::GetOrderBy(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

qint64 TDuplicateChecker::GetCount(const QString& table, const QString& where) const
{
    // Table and condition are inserted into the SQL as given.
    return m_database.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toLongLong();
}

QString TDuplicateChecker::GroupKey(const TDuplicateField& field)
{
    if (isText(field.Type))
        return QStringLiteral("COALESCE(LOWER(RTRIM(LTRIM(%1))), '')").arg(field.Name);
    if (field.Type == ColumnType::Bool)
        return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %1 <> 0 THEN 1 ELSE 0 END").arg(field.Name);
    return field.Name;
}
