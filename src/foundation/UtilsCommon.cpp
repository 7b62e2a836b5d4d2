/*
 * Turns values into the text the program shows and stores, and reads typed dates back: dates as
 * yyyy-MM-dd, times of day to the second, booleans as 1 or 0.
 */
#include "foundation/UtilsCommon.h"

#include "foundation/Schema.h"

#include <QRegularExpression>

QString DateText(const QDate& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    // Midnight counts as a date without a time, so only the date is written.
    if (value.time() == QTime(0, 0))
        return DateText(value.date());
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ISO as stored, and the forms people type: 2024-1-5, 2024/1/5, 2024.1.5, with an optional
// time of day.
QDateTime ParseDateTimeText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?)?$"));
    // The back-reference \2 requires the same separator both times, so a dash followed by a slash
    // fails; fractions of a second are matched but dropped.
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    const QTime time = match.captured(5).isEmpty()
        ? QTime(0, 0)
        : QTime(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    // Out-of-range parts, such as month 13 or minute 75, give an invalid date or time and an empty
    // result.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return DateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits without trailing zeros, so 2.5 gives "2.5".
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString DisplayText(const QVariant& value, ColumnType type)
{
    if (type == ColumnType::Money && !value.isNull() && value.isValid())
        return QString::number(value.toDouble(), 'f', 2);
    return ValueText(value);
}

bool IsNumberText(const QString& text)
{
    // An optional leading minus, then digits, then an optional fraction of at least one digit:
    // "1.", ".5", "+1" and text with spaces around it all fail.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}
