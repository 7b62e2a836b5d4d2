/*
 * Reads ISO 2709 MARC exchange files into grid rows. The file's bytes are split into records, and
 * each record's leader and directory are checked before its fields are turned into TMarc text
 * lines. IsoRecordToResource then converts each record, and ResourceRow lays the result out in the
 * fixed order of MarcColumns. A damaged or unconvertible record does not stop the file; it becomes
 * a blank row that carries its reason.
 */
#include "import/MarcFile.h"

#include "import/SpreadsheetReaders.h"
#include "netcat/MarcMapping.h"

#include <QFile>
#include <QStringDecoder>

namespace {

constexpr char RecordEnd = '\x1D';
constexpr char FieldEnd = '\x1E';
constexpr char SubfieldMark = '\x1F';

// Returns the decimal number in bytes[from, from+count), or -1 when the range runs past the end or
// holds any non-digit. For example, "00123" at 0 with count 5 gives 123.
int digits(const QByteArray& bytes, int from, int count)
{
    if (from + count > bytes.size())
        return -1;
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = bytes[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct RawField
{
    QByteArray tag;
    QByteArray data;
};

// When the record is known to be UTF-8, a plain UTF-8 decoder is used. Otherwise the text is
// guessed as UTF-8 first and then GBK.
QString decode(const QByteArray& bytes, bool utf8)
{
    if (utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        return decoder(bytes);
    }
    return DecodeUtf8OrGbk(bytes);
}

// UNIMARC and CNMARC name their character set in 100 $a, positions 26-27 ("50": Unicode).
bool field100SaysUnicode(const QList<RawField>& fields)
{
    // Fields without a long enough $a are skipped, so the first tag-100 field whose $a reaches
    // positions 26-27 decides the result.
    for (const RawField& field : fields) {
        if (field.tag != "100")
            continue;
        const qsizetype at = field.data.indexOf(QByteArray(1, SubfieldMark) + 'a');
        // at points at the subfield mark and at+2 at the first byte of $a's value. The value must
        // therefore hold at least 28 bytes for positions 26-27 to exist.
        if (at >= 0 && field.data.size() >= at + 2 + 28)
            return field.data.mid(at + 2 + 26, 2) == "50";
    }
    return false;
}

// Builds one text line per field. Tags starting with "00" keep their whole data after the tag.
// Other fields get two indicator characters, padded with spaces, followed by "|" plus the code and
// value of each subfield. For example, indicators "1 " with $aTitle and $fName give "200 1
// |aTitle|fName".
QString fieldLine(const RawField& field, bool utf8)
{
    const QString tag = QString::fromLatin1(field.tag);
    if (field.tag.startsWith("00"))
        return tag + u' ' + decode(field.data, utf8);
    const QByteArray indicators = field.data.left(2);
    QString line = tag + u' ' + QString::fromLatin1(indicators).leftJustified(2, u' ');
    // pieces[0] holds whatever follows the indicators before the first subfield mark. It is
    // skipped because it belongs to no subfield.
    const QList<QByteArray> pieces = field.data.mid(2).split(SubfieldMark);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (pieces[i].isEmpty())
            continue;
        QString value = decode(pieces[i].mid(1), utf8);
        value.replace(u'|', u'/'); // the line form separates subfields with "|"
        // The subfield code is the first raw byte of the piece, taken as Latin-1. The rest of the
        // piece is decoded as the value.
        line += u'|' + QChar(QLatin1Char(pieces[i][0])) + value;
    }
    return line;
}

} // namespace

// Expects one record with its RecordEnd already removed. Any failure returns a record with an
// empty Marc and a reason, which ReadMarcFile turns into an error row.
TIsoRecord ReadIsoRecord(const QByteArray& record)
{
    TIsoRecord result;
    // The lambda clears Marc as well, so a record that fails partway through never carries fields
    // that were already read.
    const auto fail = [&result](const QString& reason) {
        result.Marc.clear();
        result.Error = QStringLiteral("MARC 记录已损坏：") + reason;
        return result;
    };
    if (record.size() < 25)
        return fail(QStringLiteral("记录太短。"));
    // Leader layout: record length at 0-4, base address of data at 12-16, and the digit counts for
    // directory field length and start at 20 and 21.
    const int length = digits(record, 0, 5);
    const int base = digits(record, 12, 5);
    const int lengthDigits = digits(record, 20, 1);
    const int startDigits = digits(record, 21, 1);
    if (length < 0 || base < 0)
        return fail(QStringLiteral("记录头标中的记录长度或数据起始地址无效。"));
    if (length != record.size() + 1) // the file split the record end off
        return fail(QStringLiteral("记录长度与记录头标不符。"));
    // base must leave room for the 24-byte leader. The byte just before the data must be the
    // FieldEnd that closes the directory.
    if (base < 25 || base > record.size() || record[base - 1] != FieldEnd)
        return fail(QStringLiteral("数据起始地址无效。"));
    // A zero or non-digit count falls back to 4 length digits and 5 start digits. That makes each
    // directory entry 12 bytes: a 3-byte tag plus 4 plus 5.
    const int fieldLengthDigits = lengthDigits > 0 ? lengthDigits : 4;
    const int fieldStartDigits = startDigits > 0 ? startDigits : 5;
    const int entrySize = 3 + fieldLengthDigits + fieldStartDigits;
    QList<RawField> fields;
    // Entries are read from byte 24 up to the directory's closing FieldEnd. With base 49 the
    // directory spans bytes 24-47, which is two 12-byte entries.
    for (int at = 24; at + entrySize <= base - 1; at += entrySize) {
        const QByteArray tag = record.mid(at, 3);
        const int fieldLength = digits(record, at + 3, fieldLengthDigits);
        const int start = digits(record, at + 3 + fieldLengthDigits, fieldStartDigits);
        // The sum is taken in qint64 so that large offsets from the directory cannot overflow int
        // and slip past the bounds check.
        if (fieldLength < 1 || start < 0 || qint64(base) + start + fieldLength > record.size())
            return fail(QStringLiteral("字段 %1 的目录项无效。").arg(QString::fromLatin1(tag)));
        QByteArray data = record.mid(base + start, fieldLength);
        if (data.endsWith(FieldEnd))
            data.chop(1);
        fields.append({tag, data});
    }
    // The directory must be a whole number of entries. A remainder means the loop above stopped
    // short of a partial entry, so the record is rejected.
    if ((base - 1 - 24) % entrySize != 0)
        return fail(QStringLiteral("目录区长度无效。"));
    // Leader position 9 set to 'a' is checked before field 100. Either one makes every field of
    // the record decode as UTF-8.
    const bool utf8 = record[9] == 'a' || field100SaysUnicode(fields);
    for (const RawField& field : fields)
        result.Marc.append(fieldLine(field, utf8));
    result.Marc.Format = DetectMarcFormat(result.Marc);
    if (record[5] == 'p' || record[17] == '3') // record status / encoding level: incomplete
        result.Marc.State = msIncomplete;
    return result;
}

// Splits the bytes at each RecordEnd and reads every non-empty piece. A last piece without a
// RecordEnd is still read, but its declared length then no longer equals its size plus one, so it
// comes back as damaged.
QList<TIsoRecord> ReadIsoRecords(const QByteArray& bytes)
{
    QList<TIsoRecord> records;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf(RecordEnd, start);
        if (end < 0)
            end = bytes.size();
        QByteArray record = bytes.mid(start, end - start);
        start = end + 1;
        // Line breaks and spaces between records are dropped. This means a trailing newline after
        // the last record yields no extra record.
        while (!record.isEmpty() && (record.front() == '\r' || record.front() == '\n' || record.front() == ' '))
            record.remove(0, 1);
        if (record.isEmpty())
            continue;
        records.append(ReadIsoRecord(record));
    }
    return records;
}

// The order here is the grid's column order and must match the order of the values in ResourceRow.
const QList<TMarcColumn>& MarcColumns()
{
    static const QList<TMarcColumn> columns = {
        {QStringLiteral("ISBN/ISSN"), QStringLiteral("ISBNISSN")},
        {QStringLiteral("题名"), QStringLiteral("BookName")},
        {QStringLiteral("责任者"), QStringLiteral("Author")},
        {QStringLiteral("资源类型"), QStringLiteral("BookType")},
        {QStringLiteral("分类号"), QStringLiteral("CateCode")},
        {QStringLiteral("出版者"), QStringLiteral("Publisher")},
        {QStringLiteral("出版地"), QStringLiteral("PublishPlace")},
        {QStringLiteral("出版日期"), QStringLiteral("PublishDate")},
        {QStringLiteral("价格"), QStringLiteral("BookPrice")},
        {QStringLiteral("主题词"), QStringLiteral("Keywords")},
        {QStringLiteral("丛编"), QStringLiteral("SeriesName")},
        {QStringLiteral("版次"), QStringLiteral("EditionTime")},
        {QStringLiteral("语种"), QStringLiteral("BookLanguage")},
        {QStringLiteral("载体形态"), QStringLiteral("BookFaceInfo")},
        {QStringLiteral("附件"), QStringLiteral("BookAddons")},
        {QStringLiteral("提要"), QStringLiteral("ContentIntro")},
    };
    return columns;
}

QStringList ResourceRow(const TResource& r)
{
    // A price equal to a default TAmount is shown as an empty cell rather than as a zero amount.
    const QString price = r.Price == TAmount() ? QString() : r.Price.toString();
    return {
        r.StandardNumber,  r.Title,  r.Responsibility, r.ResourceType, r.ClassNumber, r.Publisher, r.PublicationPlace,
        r.PublicationDate, price,    r.Subjects,       r.Series,       r.Edition,     r.Language,  r.Physical,
        r.Accompanying,    r.Summary};
}

TImportData ReadMarcFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        throw ImportFileError(QStringLiteral("您选择的文件不存在。"));
    if (file.size() > MaxImportFileBytes)
        throw ImportFileError(QStringLiteral("文件“%1”太大，无法导入。").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw ImportFileError(QStringLiteral("无法打开文件“%1”：%2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Only the presence of a record or field separator byte somewhere in the file is checked. Any
    // deeper damage is reported per record.
    if (!bytes.contains(RecordEnd) && !bytes.contains(FieldEnd))
        throw ImportFileError(QStringLiteral("文件“%1”不是 ISO 2709 格式的 MARC 文件。").arg(fileName));
    TImportData data;
    for (const TMarcColumn& column : MarcColumns()) {
        data.FieldNames.append(column.Caption);
        data.PresetMapping.append(column.BookField);
    }
    // Every MARC column has a caption and a preset book field, so the columns are mapped before
    // the user touches the grid.
    data.ColumnCount = int(MarcColumns().size());
    for (const TIsoRecord& record : ReadIsoRecords(bytes)) {
        if (!record.Error.isEmpty()) {
            // A damaged record still takes a row, filled with empty cells, so the grid shows one
            // row per record read.
            data.appendRow(QStringList(data.ColumnCount, QString()), record.Error);
            continue;
        }
        try {
            data.appendRow(ResourceRow(IsoRecordToResource(record.Marc)));
        } catch (const AppError& error) {
            data.appendRow(QStringList(data.ColumnCount, QString()),
                           QStringLiteral("MARC 记录无法读取：") + error.message());
        }
    }
    return data;
}
