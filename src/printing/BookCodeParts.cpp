/*
 * Splits a call number into parts in one left-to-right scan: blanks between parts are skipped,
 * each part is read either as a quoted run or as a plain run up to a slash or a character at or
 * below space, and one slash after a part is consumed. For example, A/"B C"/ gives A, B C and a
 * final empty part.
 */
#include "printing/BookCodeParts.h"

namespace {

bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

bool endsPart(QChar c)
{
    return c == QLatin1Char('/') || c.unicode() <= 32;
}

void skipBlanks(const QString& text, qsizetype& i)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
}

QString quotedPart(const QString& text, qsizetype& i)
{
    QString part;
    ++i; // opening quote
    while (i < text.size()) {
        if (text[i] == QLatin1Char('"')) {
            // A doubled quote adds one literal quote and keeps the part open, so "a""b" reads as
            // a"b.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                part += QLatin1Char('"');
                i += 2;
                continue;
            }
            ++i; // closing quote
            return part;
        }
        part += text[i++];
    }
    return part; // an unclosed quote runs to the end
}

QString plainPart(const QString& text, qsizetype& i)
{
    const qsizetype start = i;
    while (i < text.size() && !endsPart(text[i]))
        ++i;
    return text.mid(start, i - start);
}

} // namespace

QStringList SplitBookCode(const QString& BookCode)
{
    QStringList parts;
    qsizetype i = 0;
    skipBlanks(BookCode, i);
    while (i < BookCode.size()) {
        const qsizetype before = i;
        parts.append(BookCode[i] == QLatin1Char('"') ? quotedPart(BookCode, i) : plainPart(BookCode, i));
        skipBlanks(BookCode, i);
        if (i < BookCode.size() && BookCode[i] == QLatin1Char('/')) {
            // Only a slash that is the very last character adds the empty part: "A/" gives A and
            // an empty part, while "A/ " gives only A.
            if (i == BookCode.size() - 1)
                parts.append(QString());
            ++i;
            skipBlanks(BookCode, i);
        } else if (i == before && i < BookCode.size()) {
            ++i; // a NUL character: no part can start here
        }
    }
    return parts;
}

QString GetBookCodePart(const QString& BookCode, int PartIndex)
{
    const QStringList parts = SplitBookCode(BookCode);
    if (PartIndex < 1 || PartIndex > parts.size())
        return {};
    return parts[PartIndex - 1];
}
