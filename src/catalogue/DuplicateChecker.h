#pragma once

#include "foundation/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;
class DataField;

// One field of a duplicate condition: its column, label and type, and the value of the
// record being compared (NULL when the record has none).
struct TDuplicateField
{
    QString Name;
    QString Label;
    ColumnType Type = ColumnType::Text;
    QVariant Value;

    // The field of a data set's current record.
    static TDuplicateField FromField(const DataField& field);
};

// The fields of `table` as the schema defines them, in column order, with their labels,
// leaving out `excluded` and the columns no user sees; no values.
QList<TDuplicateField> DuplicateFieldsOf(const QString& table, const QStringList& excluded = {});
// The fields a title can be found a duplicate by: every title column but the key and the counts.
QList<TDuplicateField> BookDuplicateFields();
// The fields of `fields` whose names are in `names` (ignoring case), in the order of `fields`.
QList<TDuplicateField> SelectDuplicateFields(const QList<TDuplicateField>& fields, const QStringList& names);

// Builds the condition that finds the records equal to one record in the chosen fields.
// Texts are compared trimmed and ignoring ASCII case, as the unique indexes compare them,
// and a blank text equals NULL. Every value reaches the SQL text through Dialect::quote.
class TDuplicateChecker
{
public:
    explicit TDuplicateChecker(Database& database)
        : m_database(database)
    { }

    // One condition per field, joined with " AND "; "1=1" for no field.
    QString GetWhere(const QList<TDuplicateField>& fields) const;
    static QString GetOrderBy(const QList<TDuplicateField>& fields);
    static QString GetOrderBy(const QStringList& names);
    qint64 GetCount(const QString& table, const QString& where) const;

    // The expression two records share exactly when GetWhere of one matches the other:
    // the trimmed, case-folded text with blank and NULL alike; other fields as they are.
    static QString GroupKey(const TDuplicateField& field);

private:
    QString condition(const TDuplicateField& field) const;
    Database& m_database;
};
