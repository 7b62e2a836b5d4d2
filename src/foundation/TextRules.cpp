/*
 * Text helpers that do in C++ what the database does when it trims, compares and lists values, so
 * that checks made here agree with the SQL.
 */
#include "foundation/TextRules.h"

#include <QStringList>

QString TrimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    // The second loop stops at begin, so a text of spaces only gives an empty result and the two
    // indexes never cross.
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString FoldAsciiCase(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

QString KeyList(const QList<qint64>& keys)
{
    QStringList texts;
    texts.reserve(keys.size());
    for (qint64 key : keys)
        texts.append(QString::number(key));
    return texts.join(QStringLiteral(", "));
}
