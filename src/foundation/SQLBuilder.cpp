#include "foundation/SQLBuilder.h"

#include "foundation/Errors.h"
#include "foundation/SqlQuotes.h"

#include <QStringList>

namespace {

// The lines of the text: CR LF or LF outside quotes ends a line; line breaks inside a
// literal belong to it and are kept as they are.
QStringList linesOf(const QString& sql)
{
    QStringList lines;
    SqlQuoteTracker quotes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (!quotes.outside(sql[i]) || sql[i] != u'\n')
            continue;
        const qsizetype end = i > start && sql[i - 1] == u'\r' ? i - 1 : i;
        lines.append(sql.mid(start, end - start));
        start = i + 1;
    }
    lines.append(sql.mid(start));
    return lines;
}

QString joined(const QStringList& lines)
{
    return lines.join(TSQLBuilder::LineBreak);
}

// Position of `needle` starting outside quotes, from `from` on; -1 when there is none.
qsizetype indexOutsideQuotes(const QString& text, const QString& needle, qsizetype from = 0)
{
    SqlQuoteTracker quotes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (quotes.outside(text[i]) && i >= from && QStringView(text).mid(i).startsWith(needle))
            return i;
    }
    return -1;
}

// A caller's condition or order as one line that cannot be mistaken for the builder's
// layout: outside quotes, a run of blanks holding a line break, or as long as the AND
// separator's, becomes one blank. What cannot be placed on the line is refused: an open
// quote or a comment would swallow the always-condition after it.
QString oneLine(const QString& part)
{
    QString result;
    result.reserve(part.size());
    SqlQuoteTracker quotes;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (!quotes.outside(c)) {
            result += c;
            continue;
        }
        if (c.isSpace()) {
            qsizetype end = i;
            bool lineBreak = false;
            while (end < part.size() && part[end].isSpace()) {
                lineBreak = lineBreak || part[end] == u'\r' || part[end] == u'\n';
                ++end;
            }
            if (lineBreak || end - i >= 5)
                result += u' ';
            else
                result += QStringView(part).mid(i, end - i);
            i = end - 1;
            continue;
        }
        const QStringView pair = QStringView(part).mid(i, 2);
        if (pair == u"--" || pair == u"/*")
            throw AppError(QStringLiteral("查询条件中不能含有 SQL 注释：%1").arg(part));
        result += c;
    }
    if (quotes.open())
        throw AppError(QStringLiteral("查询条件中的引号不成对：%1").arg(part));
    return result;
}

QString conditionOrNone(const QString& condition)
{
    return condition.trimmed().isEmpty() ? TSQLBuilder::NoCondition : condition;
}

// True when `condition` has an OR outside quotes and parentheses: followed by the AND
// separator it would let rows past the always-condition.
bool hasTopLevelOr(const QString& condition)
{
    SqlQuoteTracker quotes;
    int depth = 0;
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype i = 0; i < condition.size(); ++i) {
        const QChar c = condition[i];
        if (!quotes.outside(c))
            continue;
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && QStringView(condition).mid(i, 2).compare(u"OR", Qt::CaseInsensitive) == 0 &&
                 (i == 0 || !isWordChar(condition[i - 1])) &&
                 (i + 2 >= condition.size() || !isWordChar(condition[i + 2])))
            return true;
    }
    return false;
}

QString grouped(const QString& condition)
{
    return hasTopLevelOr(condition) ? '(' + condition + ')' : condition;
}

qsizetype firstLineStartingWith(const QStringList& lines, const QString& prefix)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix, Qt::CaseSensitive))
            return i;
    }
    return -1;
}

struct WhereLine
{
    QString condition;
    QString always; // blank when the line has no always-condition

    static WhereLine parse(const QString& line)
    {
        const QString rest = line.mid(TSQLBuilder::WherePrefix.size());
        const qsizetype separator = indexOutsideQuotes(rest, TSQLBuilder::AlwaysSeparator);
        if (separator < 0)
            return {rest, {}};
        return {rest.left(separator), rest.mid(separator + TSQLBuilder::AlwaysSeparator.size())};
    }

    QString text() const
    {
        QString line = TSQLBuilder::WherePrefix;
        if (always.trimmed().isEmpty())
            return line + conditionOrNone(condition);
        return line + grouped(conditionOrNone(condition)) + TSQLBuilder::AlwaysSeparator + grouped(always);
    }
};

} // namespace

QString TSQLBuilder::SQL(const QString& ASelect, const QString& AWhere, const QString& AWhereAlways,
                         const QString& AOrderBy)
{
    QStringList lines {ASelect, WhereLine {oneLine(AWhere), oneLine(AWhereAlways)}.text()};
    const QString order = oneLine(AOrderBy);
    if (!order.trimmed().isEmpty())
        lines.append(OrderByPrefix + order);
    return joined(lines);
}

QString TSQLBuilder::SelectList(const QString& sql, const QString& ASelectList)
{
    if (!sql.startsWith(SelectPrefix, Qt::CaseSensitive))
        return sql;
    const qsizetype from = indexOutsideQuotes(sql, QStringLiteral(" FROM "), SelectPrefix.size());
    if (from < 0)
        return sql;
    const QString list = ASelectList.isEmpty() ? QStringLiteral("*") : ASelectList;
    return SelectPrefix + list + sql.mid(from);
}

namespace {

// Rewrites the first WHERE line with `change`. A text without one is refused: silently
// leaving it alone could drop a restriction the caller relies on.
template <typename Change>
QString changeWhereLine(const QString& sql, Change change)
{
    QStringList lines = linesOf(sql);
    const qsizetype at = firstLineStartingWith(lines, TSQLBuilder::WherePrefix);
    if (at < 0)
        throw AppError(QStringLiteral("SQL 语句中没有以“WHERE ”开头的行，无法设置查询条件：%1").arg(sql));
    WhereLine line = WhereLine::parse(lines[at]);
    change(line);
    lines[at] = line.text();
    return joined(lines);
}

} // namespace

QString TSQLBuilder::Where(const QString& sql, const QString& AWhere)
{
    const QString condition = oneLine(AWhere);
    return changeWhereLine(sql, [&](WhereLine& line) { line.condition = condition; });
}

QString TSQLBuilder::WhereAlways(const QString& sql, const QString& AWhereAlways)
{
    const QString always = oneLine(AWhereAlways);
    return changeWhereLine(sql, [&](WhereLine& line) { line.always = always; });
}

QString TSQLBuilder::OrderBy(const QString& sql, const QString& AOrderBy)
{
    const QString order = oneLine(AOrderBy);
    QStringList lines = linesOf(sql);
    const qsizetype at = firstLineStartingWith(lines, OrderByPrefix);
    const bool none = order.trimmed().isEmpty();
    if (at >= 0) {
        if (none)
            lines.removeAt(at);
        else
            lines[at] = OrderByPrefix + order;
    } else if (!none) {
        lines.append(OrderByPrefix + order);
    }
    return joined(lines);
}
