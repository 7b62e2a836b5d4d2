#pragma once

#include "foundation/DataSet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Dialect;

// The value editor the query dialog shows for a field.
enum class FilterValueEditor { Text, Boolean, Date };

// One line of the condition list: connector ("0" AND, "1" OR), operator number (0..11,
// see TFilterConditions::OperatorCaptions) and the value as the user sees it, with its field.
struct FilterCondition
{
    int connector = 0;
    int op = 0;
    QString value; // the editor's text, "是"/"否", or the date in the short date format
    QDate date; // the picked date of a date field (the text is for display only)
    DataFieldDef field;

    // "connector;operator;value"
    QString text() const;
};

// The widget-free half of the query dialog: the fields offered, the operators and value
// editor per field type, the condition list with its display texts, and the WHERE text.
class TFilterConditions
{
public:
    enum Connector { And = 0, Or = 1 };
    enum Operator {
        Equal,
        NotEqual,
        Greater,
        GreaterOrEqual,
        Less,
        LessOrEqual,
        StartsWith,
        NotStartsWith,
        EndsWith,
        NotEndsWith,
        Contains,
        NotContains
    };

    // The twelve captions by operator number.
    static const QStringList& OperatorCaptions();
    static QString OperatorCaption(int op);
    // The operator numbers a field of `type` is offered; empty when it cannot be queried.
    static QList<int> OperatorsFor(ColumnType type);
    // The operator preselected for `type`; -1 when none is offered.
    static int DefaultOperator(ColumnType type);
    static FilterValueEditor EditorFor(ColumnType type);
    static bool IsNumeric(ColumnType type);
    // The information text for a value that is not a number of a numeric field; empty when
    // `text` is acceptable for `field`.
    static QString CheckValue(const DataFieldDef& field, const QString& text);

    // Keeps the visible fields (in their order) and empties the condition list. The dialect
    // must outlive this object.
    void setFields(const QList<DataFieldDef>& fields, const Dialect& dialect);
    const QList<DataFieldDef>& fields() const { return m_fields; }
    bool hasFields() const { return m_dialect != nullptr; }
    int fieldIndex(const QString& name) const;

    // Adds a condition on field number `fieldIndex`; returns the number check's text and
    // adds nothing when the value is refused, an empty text otherwise.
    QString add(Connector connector, int fieldIndex, int op, const QString& value, const QDate& date = {});
    void remove(int index);
    void clear() { m_conditions.clear(); }
    int count() const { return int(m_conditions.size()); }
    bool isEmpty() const { return m_conditions.isEmpty(); }
    const FilterCondition& condition(int index) const { return m_conditions.at(index); }

    // "或者 著者 等于 X 。": connector word (none for the first), label, operator, value.
    QString displayText(int index) const;
    QStringList displayTexts() const;

    // The WHERE text of the list; " 1=1 " when it is empty. Throws AppError for a value the
    // quoting refuses.
    QString GetFilter() const;

private:
    QString conditionSql(const FilterCondition& condition) const;

    QList<DataFieldDef> m_fields;
    QList<FilterCondition> m_conditions;
    const Dialect* m_dialect = nullptr;
};
