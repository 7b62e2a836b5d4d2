/*
 * Splits barcodes into a prefix, a digit run and a suffix, steps through and ranges over their
 * numbers, and proposes the next call number of a class. TBarCode::Parse and number feed Inc,
 * BarCodeSequence and ParseBarCodeRange. MissingBarCodeFinder takes a parsed range, loads the
 * range's stored Copies_tab barcodes in one query, and then answers by number which candidates are
 * absent. Digit widths keep their zero padding throughout, so "A009" steps to "A010".
 */
#include "catalogue/BarCode.h"

#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/TextRules.h"
#include "foundation/UtilsDB.h"

#include <limits>

namespace {

bool isDigit(QChar c)
{
    // Accepts ASCII digits only; QChar::isDigit would also accept digits from other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digitCount(qint64 value)
{
    // Zero and negative values count as one digit; 999 gives 3 and 1000 gives 4.
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

QString padded(qint64 value, int width)
{
    // Pads with zeros to at least width without cutting: padded(7, 3) is "007", and padded(1234,
    // 3) stays "1234".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

bool TBarCode::Parse(const QString& text, TBarCode& barCode)
{
    barCode = {};
    // The last digit run is taken: "AB0012X" gives Prefix "AB", Digits "0012", Suffix "X", and
    // "A1B22" gives Prefix "A1B", Digits "22". Text with no digits returns false and leaves
    // barCode empty.
    qsizetype end = text.size() - 1;
    while (end >= 0 && !isDigit(text.at(end)))
        --end;
    if (end < 0)
        return false;
    qsizetype begin = end;
    while (begin > 0 && isDigit(text.at(begin - 1)))
        --begin;
    barCode.Prefix = text.left(begin);
    barCode.Digits = text.mid(begin, end - begin + 1);
    barCode.Suffix = text.mid(end + 1);
    return true;
}

std::optional<qint64> TBarCode::number() const
{
    bool ok = false;
    const qint64 value = Digits.toLongLong(&ok);
    // toLongLong fails on a run too long for 64 bits, so such barcodes have no number.
    if (!ok || Digits.isEmpty())
        return std::nullopt;
    return value;
}

QString TBarCode::Inc(const TBarCode& barCode, qint64 n)
{
    const std::optional<qint64> value = barCode.number();
    qint64 next = 0;
    // Refuses digits that do not parse, overflow past the 64-bit maximum and results below zero,
    // so the number never wraps or turns negative.
    if (!value || (n > 0 && *value > std::numeric_limits<qint64>::max() - n) || (n < 0 && *value + n < 0))
        throw AppError(QStringLiteral("条码号超出范围：%1").arg(barCode.Prefix + barCode.Digits + barCode.Suffix));
    next = *value + n;
    // The original digit count is the minimum width: "0099" plus 1 gives "0100", and "99" plus 1
    // gives "100".
    return barCode.Prefix + padded(next, int(barCode.Digits.size())) + barCode.Suffix;
}

QStringList BarCodeSequence(const QString& start, int count)
{
    QStringList list;
    TBarCode barCode;
    if (!TBarCode::Parse(start, barCode))
        return list;
    // The start itself comes first, at step 0, so a count of 3 from "A08" gives A08, A09 and A10;
    // a zero or negative count, or a start that does not parse, gives an empty list.
    for (int i = 0; i < count; ++i)
        list.append(TBarCode::Inc(barCode, i));
    return list;
}

bool BarCodeExists(const QString& text, qint64 copyKey)
{
    // The copy with key copyKey is left out, so a copy does not clash with its own stored barcode.
    return RecordExists(text.trimmed(), QStringLiteral("BookBarCode"), QStringLiteral("Copies_tab"),
                        QStringLiteral("CopyID <> %1").arg(copyKey));
}

QStringList GridBarCodes(DataSet& copies, bool leaveOutCurrent)
{
    QStringList list;
    // current is compared with the row indexes, so leaveOutCurrent skips the row at recNo().
    const int current = copies.recNo();
    const int barCode = copies.fieldIndex(QStringLiteral("BookBarCode"));
    for (int row = 0; row < copies.recordCount(); ++row) {
        if (leaveOutCurrent && row == current)
            continue;
        list.append(copies.value(row, barCode).toString().trimmed());
    }
    return list;
}

QString NextBookCodeSql(Database& database, const QString& classNumber)
{
    const QString code = classNumber.trimmed();
    // The range lets the call-number index find the class's copies; the dialect's own
    // condition then matches the prefix literally.
    const QString prefix = code + QLatin1Char('/');
    // For class TP31 the range is "TP31/" up to but not including "TP310", which holds every code
    // that begins with "TP31/" and no code of another class.
    const QString past = code + QLatin1Char('0'); // '0' follows '/'
    return database.dialect().nextCallNumberSql(code) +
        QStringLiteral(" AND BookCode >= %1 AND BookCode < %2").arg(Dialect::quote(prefix), Dialect::quote(past));
}

QString NextBookCode(Database& database, const QString& classNumber)
{
    const QString code = classNumber.trimmed();
    if (code.isEmpty())
        return {};
    const qint64 next = database.scalar(NextBookCodeSql(database, code)).toLongLong();
    // A null or non-positive result counts as no earlier number, so the first call number is
    // "TP31/1"; blank class text gives an empty result.
    return code + QLatin1Char('/') + QString::number(next > 0 ? next : 1);
}

QString NextBookCode(const QString& classNumber)
{
    return NextBookCode(SharedConnection(), classNumber);
}

std::optional<BarCodeRange> ParseBarCodeRange(const QString& start, const QString& end, QString& error)
{
    TBarCode first;
    TBarCode last;
    if (!TBarCode::Parse(start, first) || !TBarCode::Parse(end, last)) {
        error = InvalidBarCodeMessage;
        return std::nullopt;
    }
    // Prefixes and suffixes compare exactly, so "A001" and "a010" do not form one range.
    if (first.Prefix != last.Prefix || first.Suffix != last.Suffix) {
        error = BarCodeFormatMismatchMessage;
        return std::nullopt;
    }
    // "A001" to "A120" passes with 1 and 120, while "A100" to "A99" fails because the end has
    // fewer digits.
    const std::optional<qint64> s = first.number();
    const std::optional<qint64> e = last.number();
    // Ranges beyond the 64-bit numbers or of more than 2^31-1 barcodes are not ordered ranges
    // this check can walk.
    if (!s || !e || last.Digits.size() < first.Digits.size() || *e < *s ||
        *e - *s >= qint64(std::numeric_limits<int>::max())) {
        error = BarCodeRangeOrderMessage;
        return std::nullopt;
    }
    error.clear();
    return BarCodeRange {first, *s, *e};
}

MissingBarCodeFinder::MissingBarCodeFinder(Database& database, const BarCodeRange& range)
    : m_range(range)
{
    // Candidates are compared as BarCodeExists compares them: trimmed (the digits stand
    // between, so only the prefix's start and the suffix's end can hold spaces), ignoring
    // ASCII case.
    QString prefix = range.start.Prefix;
    while (!prefix.isEmpty() && prefix.front().isSpace())
        prefix.remove(0, 1);
    QString suffix = range.start.Suffix;
    while (!suffix.isEmpty() && suffix.back().isSpace())
        suffix.chop(1);
    // m_prefix and m_suffix hold the trimmed, folded forms that candidateNumber compares against.
    m_prefix = FoldAsciiCase(prefix);
    m_suffix = FoldAsciiCase(suffix);
    m_width = int(range.start.Digits.size());
    // Candidates of one digit count sort as text in number order, so each digit count is one
    // BETWEEN; the stored values found are matched exactly below.
    const int width = int(range.start.Digits.size());
    QStringList conditions;
    qint64 lo = range.first;
    while (lo <= range.last) {
        // Example with width 3 and range 5 to 1200: the first pass covers "A005" to "A999", the
        // second covers "A1000" to "A1200" and then stops.
        const int w = qMax(width, digitCount(lo));
        qint64 hi = range.last;
        // From 19 digits on, 10^w no longer fits in qint64, so the range's last number stays the
        // upper bound.
        if (w < 19) {
            qint64 top = 1;
            for (int i = 0; i < w; ++i)
                top *= 10;
            hi = qMin(hi, top - 1);
        }
        // The bounds are trimmed, just as BarCodeExists trims the text it checks.
        const QString a = (range.start.Prefix + padded(lo, width) + range.start.Suffix).trimmed();
        const QString b = (range.start.Prefix + padded(hi, width) + range.start.Suffix).trimmed();
        conditions.append(QStringLiteral("BookBarCode BETWEEN %1 AND %2").arg(Dialect::quote(a), Dialect::quote(b)));
        if (hi == range.last)
            break;
        lo = hi + 1;
    }
    QSqlQuery query = database.exec(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE ") +
                                    conditions.join(QStringLiteral(" OR ")));
    while (query.next()) {
        // Rows that BETWEEN matched only loosely, and that are not exactly a candidate of the
        // range, return -1 and are dropped.
        const qint64 number = candidateNumber(query.value(0).toString());
        if (number >= 0)
            m_stored.insert(number);
    }
}

qint64 MissingBarCodeFinder::candidateNumber(const QString& barCode) const
{
    const QString value = FoldAsciiCase(barCode);
    // At least one digit must remain between the folded prefix and suffix.
    if (value.size() < m_prefix.size() + m_suffix.size() + 1 || !value.startsWith(m_prefix) ||
        !value.endsWith(m_suffix))
        return -1;
    const QStringView digits = QStringView(value).mid(m_prefix.size(),
                                                      value.size() - m_prefix.size() - m_suffix.size());
    for (const QChar c : digits) {
        if (!isDigit(c))
            return -1;
    }
    // With width 3, the number 5 is accepted only as "005" and 1000 only as "1000"; "05" and
    // "0005" are rejected.
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // A candidate is written with exactly max(width, its own digits) digits.
    if (!ok || number < m_range.first || number > m_range.last || digits.size() != qMax(m_width, digitCount(number)))
        return -1;
    return number;
}

bool MissingBarCodeFinder::isMissing(const QString& candidate) const
{
    const qint64 number = candidateNumber(candidate.trimmed());
    // Text that is not a candidate of this range is reported as missing.
    return number < 0 || !m_stored.contains(number);
}

QStringList MissingBarCodeFinder::all() const
{
    QStringList missing;
    // Walks every position of the range in order and keeps the ones that isMissingAt reports.
    for (qint64 i = 0; i < m_range.size(); ++i) {
        if (isMissingAt(i))
            missing.append(m_range.at(i));
    }
    return missing;
}
