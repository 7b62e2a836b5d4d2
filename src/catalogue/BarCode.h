#pragma once

#include <QString>
#include <QStringList>
#include <QSet>
#include <optional>

class Database;
class DataSet;

// A barcode read as Prefix + Digits + Suffix: Digits is the last run of decimal digits,
// Suffix what follows it and Prefix what precedes it.
struct TBarCode
{
    QString Prefix;
    QString Digits;
    QString Suffix;

    // False (all three empty) when the text holds no digit.
    static bool Parse(const QString& text, TBarCode& barCode);
    // Digits + n written with at least as many digits as Digits has, between Prefix and
    // Suffix. Throws AppError when the number leaves the signed 64-bit range.
    static QString Inc(const TBarCode& barCode, qint64 n);
    // Digits as a number; empty when it does not fit a signed 64-bit integer.
    std::optional<qint64> number() const;
};

// The call-number statement NextBookCode runs.
QString NextBookCodeSql(Database& database, const QString& classNumber);

// `count` barcodes counting up from `start`; empty when `start` holds no digit.
QStringList BarCodeSequence(const QString& start, int count);

// Another stored copy (not `copyKey`; 0 for a copy not stored yet) carries the trimmed text.
bool BarCodeExists(const QString& text, qint64 copyKey = 0);
// The trimmed barcodes of the copy rows in order, without the current row's when asked;
// the data set's position does not change.
QStringList GridBarCodes(DataSet& copies, bool leaveOutCurrent = false);

// The proposed call number of a title's first copy: the class number, "/" and one more
// than the largest number following "<class>/" among the stored call numbers. Empty for
// an empty class number.
QString NextBookCode(const QString& classNumber);
QString NextBookCode(Database& database, const QString& classNumber);

// A range of barcodes for the missing-barcode check: the same prefix and suffix, numbers
// first to last, written with at least `width` digits.
struct BarCodeRange
{
    TBarCode start;
    qint64 first = 0;
    qint64 last = 0;
    qint64 size() const { return last - first + 1; }
    QString at(qint64 i) const { return TBarCode::Inc(start, i); }
};

inline const QString InvalidBarCodeMessage = QStringLiteral(
    "无效的条码号。\r\n只有包含数字的条码号才能用于漏号检查，不要求纯数字。");
inline const QString BarCodeFormatMismatchMessage = QStringLiteral("起始条码号和结束条码号格式不匹配。");
inline const QString BarCodeRangeOrderMessage = QStringLiteral("输入的条码范围无法形成递增有序的条码号。");

// The range from `start` to `end`, or the refusal's message in `error`.
std::optional<BarCodeRange> ParseBarCodeRange(const QString& start, const QString& end, QString& error);

// Reads the stored barcodes that can equal a candidate of the range in one query and
// answers, per candidate, whether no copy carries it (compared as BarCodeExists does:
// trimmed, ignoring ASCII case).
class MissingBarCodeFinder
{
public:
    MissingBarCodeFinder(Database& database, const BarCodeRange& range);
    // The range's i-th candidate (from 0).
    bool isMissingAt(qint64 i) const { return !m_stored.contains(m_range.first + i); }
    bool isMissing(const QString& candidate) const;
    // Every missing barcode of the range, in order.
    QStringList all() const;

private:
    // The number a barcode stands for in this range, or -1 when it is no candidate.
    qint64 candidateNumber(const QString& barCode) const;

    BarCodeRange m_range;
    QString m_prefix; // trimmed and folded as stored values compare
    QString m_suffix;
    int m_width = 0;
    QSet<qint64> m_stored;
};
