/*
 * Builds the record sources that label reports print from: database lists fetched in the order of
 * given keys, one record per text line, or values computed from each record number. Text files are
 * read under a size limit and decoded as UTF-8, falling back to GB18030. A condition typed by a
 * user is screened by ConditionRefusal before it reaches a WHERE, and ReadOnlyScope keeps the
 * connection from writing while such a condition runs.
 */
#include "printing/PrintingService.h"

#include "catalogue/Books.h"
#include "foundation/Database.h"

#include <QFile>
#include <QStringDecoder>

TListRecords::ListSql PrintingListSql(const Database& database, TPrintingUtility utility)
{
    if (utility == puReaderCard)
        return [](const QString& condition) { return ReaderListSql(condition); };
    const Dialect* dialect = &database.dialect();
    // The lambda keeps a pointer to the database's dialect, so the returned function must not
    // outlive the database.
    return [dialect](const QString& condition) { return CopyListSql(*dialect, condition); };
}

std::unique_ptr<TListRecords> ListRecords(Database& database, TPrintingUtility utility, const QList<qint64>& keys,
                                          bool withPictures)
{
    auto records = std::make_unique<TListRecords>(database, UtilityDataSetName(utility),
                                                  PrintingListSql(database, utility), UtilityListKey(utility), keys);
    // Pictures are attached only on request, using the utility's picture category and join field.
    if (withPictures)
        records->setPictures(UtilityPictureCate(utility), UtilityPictureJoinField(utility));
    return records;
}

std::unique_ptr<TReportRecords> TextRecords(TPrintingUtility utility, const QStringList& lines)
{
    // The lines are copied into the function; a record number outside them gives an empty value
    // through QList::value.
    return std::make_unique<TGeneratedRecords>(UtilityDataSetName(utility), UtilityCustomField(utility), lines.size(),
                                               [lines](qint64 record) { return lines.value(record); });
}

std::unique_ptr<TReportRecords> GeneratedBarCodes(TPrintingUtility utility, const TNumberedText& text, qint64 count)
{
    return std::make_unique<TGeneratedRecords>(UtilityDataSetName(utility), UtilityCustomField(utility), count,
                                               [text](qint64 record) { return NumberedText(text, record); });
}

std::unique_ptr<TReportRecords> GeneratedSpineLabels(const TNumberedText& rowOne, const TNumberedText& rowTwo,
                                                     qint64 count)
{
    return std::make_unique<TGeneratedRecords>(
        UtilityDataSetName(puBookLabel), UtilityCustomField(puBookLabel), count,
        [rowOne, rowTwo](qint64 record) { return NumberedSpineLabel(rowOne, rowTwo, record); });
}

QStringList TextLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    // E.g. "a\r\nb\n" becomes "a\nb\n", splits into a, b and an empty string, and the last is
    // dropped; "\n" alone gives one empty line, and a lone CR is kept as a character.
    if (lines.last().isEmpty())
        lines.removeLast(); // the break that ends the last line starts no new one
    return lines;
}

bool ReadTextLines(const QString& path, QStringList& lines, QString& error, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取文件：%1").arg(path);
        return false;
    }
    // The first check uses the reported size; reading at most maxBytes + 1 bytes then catches a
    // file that turns out larger than reported.
    if (file.size() > maxBytes) {
        error = QStringLiteral("文件过大：%1").arg(path);
        return false;
    }
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        error = QStringLiteral("文件过大：%1").arg(path);
        return false;
    }
    // Stateless UTF-8 decoding records any invalid sequence in hasError; if GB18030 is
    // unavailable, the UTF-8 result with its replacement characters is kept.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder gbk("GB18030");
        if (gbk.isValid())
            text = gbk.decode(bytes);
    }
    // A byte-order mark survives decoding, so it is removed before the text is split into lines.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    lines = TextLines(text);
    return true;
}

QString ConditionRefusal(const QString& condition)
{
    if (condition.trimmed().isEmpty())
        return QStringLiteral("条件为空。");
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < condition.size(); ++i) {
        const QChar c = condition[i];
        // Characters inside quotes are skipped, so ';' or '--' within a string literal is
        // accepted, and a doubled quote closes and reopens the literal, keeping 'it''s' balanced.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            return QStringLiteral("条件中不能含有分号。");
        } else if ((c == QLatin1Char('-') && condition.mid(i, 2) == QLatin1String("--")) ||
                   (c == QLatin1Char('/') && condition.mid(i, 2) == QLatin1String("/*"))) {
            return QStringLiteral("条件中不能含有注释。");
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth < 0) {
            return QStringLiteral("条件中的括号不配对。");
        } else if (c.unicode() == 0) {
            return QStringLiteral("条件中含有无效字符。");
        }
    }
    if (!quote.isNull())
        return QStringLiteral("条件中的引号不配对。");
    if (depth != 0)
        return QStringLiteral("条件中的括号不配对。");
    return {};
}

ReadOnlyScope::ReadOnlyScope(Database& database)
    : m_database(database)
{
    // SQLite gets query_only; any other engine gets a read-only transaction that the destructor
    // rolls back.
    if (database.engine() == DatabaseEngine::SQLite) {
        database.exec(QStringLiteral("PRAGMA query_only = ON"));
    } else {
        database.beginTransaction();
        database.exec(QStringLiteral("SET TRANSACTION READ ONLY"));
    }
}

ReadOnlyScope::~ReadOnlyScope()
{
    // Destructors are noexcept by default, so an exception escaping here would terminate the
    // program.
    try {
        if (m_database.engine() == DatabaseEngine::SQLite)
            m_database.exec(QStringLiteral("PRAGMA query_only = OFF"));
        else
            m_database.rollback();
    } catch (...) {
        // the connection is closed with the command anyway
    }
}
