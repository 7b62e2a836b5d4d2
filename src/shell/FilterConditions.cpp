/*
 * Turns the query dialog's condition list into a WHERE text. setFields keeps the visible fields
 * and a dialect. add checks each condition against its field's type before appending it. GetFilter
 * joins each condition's SQL with AND or OR in list order. Operators are numbered 0..11:
 * conditionSql turns the six comparison numbers into SQL operators and the six LIKE numbers into
 * patterns. Numeric values are checked both when added and when rendered, because they go into the
 * SQL unquoted. setFields must run before add, because add indexes the field list it fills.
 */
#include "shell/FilterConditions.h"

#include "foundation/Dialect.h"
#include "foundation/Errors.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString Yes = QStringLiteral("是");

// Plain decimal notation only: the text goes into the SQL as typed, so nothing else may pass.
bool isNumberText(const QString& text)
{
    // "12", "-3.5", ".5", "2." and "1e3" match; "0x10", "1,000", " 7" and "inf" do not, so no hex,
    // grouping, padding or infinity reaches the SQL.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

bool isLikeOperator(int op)
{
    // Relies on the enum order: StartsWith (6) through NotContains (11) are the LIKE operators,
    // and the forms table in conditionSql covers only 0..5.
    return op >= TFilterConditions::StartsWith && op <= TFilterConditions::NotContains;
}

// The user's text is meant literally. Text without wildcard or escape characters keeps the
// plain form; otherwise an escape character is named, which also stops the server engine
// from reading a backslash as its default escape.
QString likeSql(const QString& column, const QString& text, int op)
{
    const bool negated = op == TFilterConditions::NotStartsWith || op == TFilterConditions::NotEndsWith ||
        op == TFilterConditions::NotContains;
    const QString escaped = Dialect::escapeLike(text);
    QString pattern;
    switch (op) {
    case TFilterConditions::StartsWith:
    case TFilterConditions::NotStartsWith:
        pattern = escaped + '%';
        break;
    case TFilterConditions::EndsWith:
    case TFilterConditions::NotEndsWith:
        pattern = '%' + escaped;
        break;
    // Contains and NotContains: the text may sit anywhere, so "ab" becomes %ab%.
    default:
        pattern = '%' + escaped + '%';
        break;
    }
    QString sql = column + (negated ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) +
        Dialect::quote(pattern);
    // The clause is added when escapeLike changed the text or the text holds a backslash; plain
    // "abc" with Contains gives only the LIKE with the quoted %abc%.
    if (escaped != text || text.contains(u'\\'))
        sql += QStringLiteral(" ESCAPE ") + Dialect::quote(QString(Dialect::LikeEscape));
    return sql;
}

QDate parsedDate(const FilterCondition& condition)
{
    // A date picked in the editor wins; otherwise the text is read as ISO, then in the locale's
    // short format, and an invalid date comes back when neither reads.
    if (condition.date.isValid())
        return condition.date;
    QDate date = QDate::fromString(condition.value.trimmed(), Qt::ISODate);
    if (!date.isValid())
        date = QLocale().toDate(condition.value.trimmed(), QLocale::ShortFormat);
    return date;
}

} // namespace

QString FilterCondition::text() const
{
    // Connector and operator are written as numbers, so an OR condition with Contains on "x" gives
    // "1;10;x".
    return QStringLiteral("%1;%2;%3").arg(connector).arg(op).arg(value);
}

const QStringList& TFilterConditions::OperatorCaptions()
{
    // The order must match the Operator enum, because a caption's index is its operator number.
    static const QStringList captions = {
        QStringLiteral("等于"), QStringLiteral("不等于"),     QStringLiteral("大于"), QStringLiteral("大于或等于"),
        QStringLiteral("小于"), QStringLiteral("小于或等于"), QStringLiteral("始于"), QStringLiteral("并非起始于"),
        QStringLiteral("止于"), QStringLiteral("并非结束于"), QStringLiteral("包含"), QStringLiteral("不包含")};
    return captions;
}

QString TFilterConditions::OperatorCaption(int op)
{
    // value() gives an empty caption for a number outside 0..11.
    return OperatorCaptions().value(op);
}

bool TFilterConditions::IsNumeric(ColumnType type)
{
    // Only these four types get the number check and unquoted values; DateTime shares their
    // comparison operators but is rendered as a date literal.
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Money:
        return true;
    default:
        return false;
    }
}

QList<int> TFilterConditions::OperatorsFor(ColumnType type)
{
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Money:
    case ColumnType::DateTime:
        return {Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual};
    case ColumnType::Bool:
        return {Equal, NotEqual};
    case ColumnType::Blob:
        return {};
    case ColumnType::Text:
    case ColumnType::Memo:
        // Text and Memo leave the switch and are offered every operator, 0 through 11.
        break;
    }
    QList<int> all;
    for (int op = Equal; op <= NotContains; ++op)
        all.append(op);
    return all;
}

int TFilterConditions::DefaultOperator(ColumnType type)
{
    // Text starts with Contains rather than Equal, the first offered; a Blob gets -1 because it is
    // offered nothing.
    if (type == ColumnType::Text || type == ColumnType::Memo)
        return Contains;
    const QList<int> offered = OperatorsFor(type);
    return offered.isEmpty() ? -1 : offered.first();
}

FilterValueEditor TFilterConditions::EditorFor(ColumnType type)
{
    switch (type) {
    case ColumnType::Bool:
        return FilterValueEditor::Boolean;
    case ColumnType::DateTime:
        return FilterValueEditor::Date;
    default:
        return FilterValueEditor::Text;
    }
}

QString TFilterConditions::CheckValue(const DataFieldDef& field, const QString& text)
{
    // Non-numeric fields accept any text here; their quoting is checked in add.
    if (!IsNumeric(field.type))
        return {};
    const QString trimmed = text.trimmed();
    bool ok = false;
    // "12.5" reads, is finite, nonzero and plain, so it passes; "0.0" reads as 0 and is refused,
    // since only "0" itself counts; "1e999" is refused because it does not read as a finite
    // number.
    const double number = QLocale::c().toDouble(trimmed, &ok);
    // A text reading as 0 counts only when it is "0" itself.
    if (trimmed == QLatin1String("0") || (ok && number != 0 && std::isfinite(number) && isNumberText(trimmed)))
        return {};
    return QStringLiteral("请输入正确的") + field.label + QStringLiteral("。");
}

void TFilterConditions::setFields(const QList<DataFieldDef>& fields, const Dialect& dialect)
{
    // Hidden fields are dropped, so add's field index counts visible fields only. Conditions are
    // cleared because they belong to the previous field list.
    m_fields.clear();
    for (const DataFieldDef& field : fields)
        if (field.visible)
            m_fields.append(field);
    m_dialect = &dialect;
    m_conditions.clear();
}

int TFilterConditions::fieldIndex(const QString& name) const
{
    // Compares without case against the visible fields only; -1 when the name is absent or hidden.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TFilterConditions::add(Connector connector, int fieldIndex, int op, const QString& value, const QDate& date)
{
    // The caller must pass an index into fields(); nothing here checks the range.
    const DataFieldDef& field = m_fields.at(fieldIndex);
    // An operator not offered for the type throws, while a refused number only returns text for
    // the dialog to show.
    if (!OperatorsFor(field.type).contains(op))
        throw AppError(QStringLiteral("该项目不能使用此条件。"));
    if (const QString refusal = CheckValue(field, value); !refusal.isEmpty())
        return refusal;
    Dialect::quote(value); // refuses what no condition can hold, before it is listed
    FilterCondition condition;
    condition.connector = connector;
    condition.op = op;
    // Numbers are stored trimmed so they render exactly as checked; other text is kept as typed.
    condition.value = IsNumeric(field.type) ? value.trimmed() : value;
    condition.date = date;
    // The field is copied into the condition, so rendering needs only the condition and the
    // dialect.
    condition.field = field;
    m_conditions.append(condition);
    return {};
}

void TFilterConditions::remove(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < m_conditions.size())
        m_conditions.removeAt(index);
}

QString TFilterConditions::displayText(int index) const
{
    const FilterCondition& condition = m_conditions.at(index);
    QStringList parts;
    // The first condition's connector is neither shown nor used in GetFilter.
    if (index > 0)
        parts << (condition.connector == Or ? QStringLiteral("或者") : QStringLiteral("并且"));
    parts << condition.field.label << OperatorCaption(condition.op) << condition.value;
    // A second condition with OR, label L, Contains and "x" reads "或者 L 包含 x 。".
    return parts.join(u' ') + QStringLiteral(" 。");
}

QStringList TFilterConditions::displayTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_conditions.size(); ++i)
        texts << displayText(i);
    return texts;
}

QString TFilterConditions::conditionSql(const FilterCondition& condition) const
{
    const QString& column = condition.field.name;
    const ColumnType type = condition.field.type;
    // LIKE operators skip the type branches below; OperatorsFor offers them only for Text and
    // Memo.
    if (isLikeOperator(condition.op))
        return likeSql(column, condition.value, condition.op);

    QString value;
    if (IsNumeric(type)) {
        // Checked when added; a text that is no number must not reach the SQL as it is.
        if (!CheckValue(condition.field, condition.value).isEmpty())
            throw AppError(QStringLiteral("请输入正确的") + condition.field.label + QStringLiteral("。"));
        value = condition.value.trimmed();
    } else if (type == ColumnType::Bool) {
        // Only the exact Yes text renders as 1; any other value renders as 0.
        value = condition.value == Yes ? QStringLiteral("1") : QStringLiteral("0");
    } else if (type == ColumnType::DateTime) {
        const QDate date = parsedDate(condition);
        // When neither the picker nor parsing gives a date, the quoted text goes to the engine to
        // read or refuse.
        value = date.isValid() ? m_dialect->dateLiteral(date) : Dialect::quote(condition.value);
    } else {
        value = Dialect::quote(condition.value);
    }

    // Indexed by operator number and valid only for 0..5; the LIKE numbers returned above.
    static const char* const forms[] = {" = ", " <> ", " >", " >= ", " < ", " <= "};
    return column + QLatin1String(forms[condition.op]) + value;
}

QString TFilterConditions::GetFilter() const
{
    // An empty list gives an always-true condition, so callers can use the result without a
    // special case.
    if (m_conditions.isEmpty())
        return QStringLiteral(" 1=1 ");
    QString filter;
    for (int i = 0; i < m_conditions.size(); ++i) {
        if (i > 0)
            filter += m_conditions[i].connector == Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        filter += conditionSql(m_conditions[i]);
    }
    return filter.trimmed();
}
