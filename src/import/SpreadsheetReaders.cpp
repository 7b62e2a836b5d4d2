/*
 * Reads Excel workbooks and delimited text files into TImportData rows, each throwing
 * ImportFileError with a message for the user when the file cannot be read. TXlsxWorkbook opens
 * the ZIP package, maps each sheet to its XML part through the workbook relationships, and loads
 * the shared strings and date styles once. ReadSheet then uses them to turn every cell into
 * display text. TXlsWorkbook wraps a FreeXL handle opened in its constructor and closed in its
 * destructor. Text files are decoded as UTF-8, falling back to GB18030, and split on commas or
 * tabs with quoting. All readers drop trailing blank cells and blank rows.
 */
#include "import/SpreadsheetReaders.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <freexl.h>
#include <iconv.h>
#include <memory>
#include <zip.h>

namespace {

const QString NotXlsxMessage = QStringLiteral("文件“%1”不是 Excel 2007 及以上格式的工作簿，或文件已损坏。");
const QString EncryptedMessage = QStringLiteral(
    "文件“%1”设置了打开密码或不是 Excel 2007 及以上格式的工作簿，无法读取。请在 Excel 中取消密码，或按文件的实际格式选择文件类型。");
const QString DamagedPartMessage = QStringLiteral("文件“%1”已损坏，无法读取其中的 %2。");
const QString TooLargeMessage = QStringLiteral("文件“%1”太大，无法导入。");

// Returns up to count bytes. A shorter file returns fewer, which then fails the signature checks
// below.
QByteArray leadingBytes(const QString& fileName, int count)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportFileError(QStringLiteral("无法打开文件“%1”：%2").arg(fileName, file.errorString()));
    return file.read(count);
}

// Compares the first eight bytes with a fixed signature. Both Excel 97-2003 workbooks and
// password-protected Excel 2007 workbooks start this way, which is why the .xlsx reader reports it
// with EncryptedMessage.
bool isCompoundFile(const QByteArray& head)
{
    return head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}
bool isZipFile(const QByteArray& head)
{
    return head.startsWith("PK\x03\x04");
}

// Excel's serial day number as the cell shows it: a date, a time or both.
QString serialDateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return QString::number(serial, 'g', 15);
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double whole = std::floor(serial);
    qint64 seconds = qRound64((serial - whole) * 86400.0);
    // Rounding can reach a full day. For example, 1.9999999 rounds to 86400 seconds, which carries
    // into day 2 with zero seconds and so prints as a date only.
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const QDate date = base.addDays(qint64(whole));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    if (whole == 0)
        return time.toString(QStringLiteral("hh:mm:ss"));
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Integral values below 10^15 print without a decimal part, so 3.0 becomes "3". Everything else
// uses up to 15 significant digits, so 0.1 stays "0.1".
QString numberText(double value)
{
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// These fixed id ranges of built-in number formats are treated as dates or times. Any other
// built-in id is a plain number.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A number format code shows a date or time when, outside quoted text, brackets and
// escapes, it holds a date or time letter.
bool isDateFormatCode(const QString& code)
{
    QString plain;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            bracket = qMax(0, bracket - 1);
        else if (bracket == 0)
            plain.append(c.toLower());
    }
    if (plain.contains(QLatin1String("general")))
        return false;
    for (const QChar c : plain) {
        if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u's' || c == u'e')
            return true;
    }
    return false;
}

// The text of an <si> or <is> element: its <t> elements, phonetic runs left out.
QString richText(QXmlStreamReader& xml)
{
    // Remembers the element that opened the run so the loop stops at its own end tag. A <t> nested
    // inside rPh is skipped by counting rPh depth.
    const QString element = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == element)
                break;
        }
    }
    return text;
}

// Lets unique_ptr close an archive opened read-only without writing anything back.
struct ZipDeleter
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Resolves a relationship target against a folder. "worksheets/sheet1.xml" under "xl" gives
// "xl/worksheets/sheet1.xml", a leading "/" makes the rest relative to the package root, and ".."
// drops the last folder.
QString joinPath(const QString& folder, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".."))
            parts.removeLast();
        else if (piece != QLatin1String("."))
            parts.append(piece);
    }
    return parts.join(u'/');
}

// Checked before any reading so that an oversized file is refused without being loaded.
void checkFileSize(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        throw ImportFileError(QStringLiteral("文件“%1”不存在。").arg(fileName));
    if (file.size() > MaxImportFileBytes)
        throw ImportFileError(TooLargeMessage.arg(fileName));
}

} // namespace

// Reads one to three letters, in either case, as a base-26 column number counted from 0. For
// example, "AB" gives 1*26+2-1 = 27. Longer input or any non-letter gives -1.
int ColumnIndexOfLetters(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int index = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        index = index * 26 + (u - u'A' + 1);
    }
    return index - 1;
}

// The inverse of ColumnIndexOfLetters. For 27, n=28 yields 'B', then n=1 yields 'A', giving "AB".
QString ColumnLetters(int index)
{
    QString letters;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// ---- .xlsx --------------------------------------------------------------------------

TXlsxWorkbook::TXlsxWorkbook(const QString& fileName)
    : m_fileName(fileName)
{
    // Size, then signature, then a trial open of the archive: each check gives its own message
    // before any part is parsed.
    checkFileSize(fileName);
    const QByteArray head = leadingBytes(fileName, 8);
    if (isCompoundFile(head))
        throw ImportFileError(EncryptedMessage.arg(fileName));
    if (!isZipFile(head))
        throw ImportFileError(NotXlsxMessage.arg(fileName));
    {
        int error = 0;
        std::unique_ptr<zip_t, ZipDeleter> archive(
            zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error));
        if (!archive)
            throw ImportFileError(NotXlsxMessage.arg(fileName));
    }

    // Sheets in workbook order, and the part each one lives in.
    QHash<QString, QString> targets;
    // Maps each relationship id to the part path it names, resolved under "xl", so a sheet entry
    // below can find its part by id.
    QXmlStreamReader rels(part(QStringLiteral("xl/_rels/workbook.xml.rels"), true));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == u"Relationship")
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                           joinPath(QStringLiteral("xl"), rels.attributes().value(QLatin1String("Target")).toString()));
    }
    QXmlStreamReader workbook(part(QStringLiteral("xl/workbook.xml"), true));
    while (!workbook.atEnd()) {
        workbook.readNext();
        if (!workbook.isStartElement())
            continue;
        if (workbook.name() == u"workbookPr") {
            const QStringView value = workbook.attributes().value(QLatin1String("date1904"));
            m_date1904 = value == u"1" || value == u"true";
        } else if (workbook.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& attribute : workbook.attributes()) {
                if (attribute.name() == u"id") // r:id, whatever the prefix
                    id = attribute.value().toString();
            }
            if (!targets.contains(id))
                continue; // a chart sheet or a dangling entry
            // Sheet names get "$" appended. m_sheetNames and m_sheetParts are appended together,
            // so one index always names the same sheet in both lists.
            m_sheetNames.append(workbook.attributes().value(QLatin1String("name")).toString() + u'$');
            m_sheetParts.append(targets.value(id));
        }
    }
    // A workbook with no readable worksheet is treated as damaged, just like malformed workbook
    // XML.
    if (workbook.hasError() || m_sheetNames.isEmpty())
        throw ImportFileError(DamagedPartMessage.arg(fileName, QStringLiteral("工作簿目录")));
    // Shared strings and styles are loaded once here, because cellText needs both for every cell
    // of every sheet.
    readSharedStrings();
    readStyles();
}

// Returns the whole entry, uncompressed. A missing entry throws when required and otherwise
// returns empty bytes. An entry whose size is unknown or above MaxXlsxPartBytes is refused before
// any memory is allocated.
QByteArray TXlsxWorkbook::part(const QString& name, bool required) const
{
    int error = 0;
    std::unique_ptr<zip_t, ZipDeleter> archive(zip_open(QFile::encodeName(m_fileName).constData(), ZIP_RDONLY, &error));
    if (!archive)
        throw ImportFileError(NotXlsxMessage.arg(m_fileName));
    const QByteArray entry = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.get(), entry.constData(), 0, &stat) != 0) {
        if (required)
            throw ImportFileError(NotXlsxMessage.arg(m_fileName));
        return {};
    }
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > quint64(MaxXlsxPartBytes))
        throw ImportFileError(TooLargeMessage.arg(m_fileName));
    zip_file_t* file = zip_fopen(archive.get(), entry.constData(), 0);
    if (!file)
        throw ImportFileError(DamagedPartMessage.arg(m_fileName, name));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    qint64 done = 0;
    // zip_fread may return fewer bytes than asked, so the loop reads until the buffer is full. A
    // zero or negative return stops it, and a short total is then reported as damage.
    while (done < bytes.size()) {
        const zip_int64_t n = zip_fread(file, bytes.data() + done, zip_uint64_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    zip_fclose(file);
    if (done != bytes.size())
        throw ImportFileError(DamagedPartMessage.arg(m_fileName, name));
    return bytes;
}

void TXlsxWorkbook::readSharedStrings()
{
    // The part is optional, so a workbook without one reads as empty XML and leaves the table
    // empty.
    QXmlStreamReader xml(part(QStringLiteral("xl/sharedStrings.xml"), false));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            m_sharedStrings.append(richText(xml));
    }
    // A premature end is accepted only when no string was read at all, which is the case for a
    // missing or empty part. Any other error, or a premature end after some strings, means the
    // table is damaged.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        throw ImportFileError(DamagedPartMessage.arg(m_fileName, QStringLiteral("共享字符串表")));
    if (xml.hasError() && !m_sharedStrings.isEmpty())
        throw ImportFileError(DamagedPartMessage.arg(m_fileName, QStringLiteral("共享字符串表")));
}

void TXlsxWorkbook::readStyles()
{
    QXmlStreamReader xml(part(QStringLiteral("xl/styles.xml"), false));
    // Custom formats are keyed by id, and they override the built-in meaning of the same id when a
    // cell style looks it up.
    QHash<int, bool> customIsDate;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                customIsDate.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                    isDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.name() == u"xf" && inCellXfs) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // Only xf entries inside cellXfs are counted, so m_styleIsDate[i] belongs to the
                // style a cell names with s="i". xf entries elsewhere in the part are ignored.
                m_styleIsDate.append(customIsDate.contains(id) ? customIsDate.value(id) : isBuiltInDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
}

// Turns a cell's raw value into display text by its type attribute: "s" indexes the shared
// strings, "b" gives TRUE or FALSE, and "n" or no type gives a number or, with a date style, a
// date. "d" is an ISO timestamp cut to 19 characters with its T replaced by a space. Other types
// return the raw text.
QString TXlsxWorkbook::cellText(const QString& type, int style, const QString& value) const
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        // An index outside the shared strings means the sheet and the table do not agree, so the
        // table is reported as damaged.
        if (!ok || index < 0 || index >= m_sharedStrings.size())
            throw ImportFileError(DamagedPartMessage.arg(m_fileName, QStringLiteral("共享字符串表")));
        return m_sharedStrings[index];
    }
    if (type == QLatin1String("b"))
        return value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type.isEmpty() || type == QLatin1String("n")) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A value that does not parse as a number is shown as it stands.
        if (!ok)
            return value;
        // A cell without a style, or with a style id beyond the list, prints as a plain number.
        if (style >= 0 && style < m_styleIsDate.size() && m_styleIsDate[style])
            return serialDateText(number, m_date1904);
        return numberText(number);
    }
    if (type == QLatin1String("d"))
        return value.left(19).replace(u'T', u' ');
    return value; // str (a formula's text), e (an error such as #N/A)
}

// Reads one sheet into rows, with cells placed by their reference where one is given and otherwise
// just after the previous cell. Trailing blank cells are dropped, rows left empty are skipped, and
// the first row is marked as titles.
TImportData TXlsxWorkbook::ReadSheet(int index) const
{
    if (index < 0 || index >= m_sheetParts.size())
        throw ImportFileError(QStringLiteral("工作簿中没有这个工作表。"));
    QXmlStreamReader xml(part(m_sheetParts[index], true));
    TImportData data;
    data.FirstRowIsTitles = true;
    QStringList cells;
    int nextColumn = 0;
    bool inRow = false;
    // Cuts trailing cells that are blank after trimming, then keeps the row only if something
    // remains. A row of blank cells therefore disappears and later rows move up.
    const auto endRow = [&] {
        while (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        if (!cells.isEmpty())
            data.appendRow(cells);
        cells.clear();
        inRow = false;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"row") {
            endRow();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            inRow = true;
            nextColumn = 0;
            continue;
        }
        if (xml.name() != u"c" || !inRow)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        int column = nextColumn;
        // A reference such as "C7" gives the column from its letters, here 2. Without a reference
        // the cell follows the previous one in the row.
        const QStringView reference = attributes.value(QLatin1String("r"));
        if (!reference.isEmpty()) {
            qsizetype letters = 0;
            while (letters < reference.size() && reference[letters].isLetter())
                ++letters;
            column = ColumnIndexOfLetters(reference.first(letters));
        }
        // Columns beyond MaxImportColumns are treated as damage, so a large column reference
        // cannot make the row list grow without bound.
        if (column < 0 || column >= MaxImportColumns)
            throw ImportFileError(DamagedPartMessage.arg(m_fileName, m_sheetNames[index]));
        const QString type = attributes.value(QLatin1String("t")).toString();
        const int style = attributes.hasAttribute(QLatin1String("s")) ? attributes.value(QLatin1String("s")).toInt()
                                                                      : -1;
        QString raw;
        // Reads the cell's children up to its own end tag. Only <v> and <is> give a value, and any
        // other child, such as a formula, is skipped whole.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"v")
                    raw = xml.readElementText();
                else if (xml.name() == u"is")
                    raw = richText(xml);
                else
                    xml.skipCurrentElement();
            } else if (xml.isEndElement() && xml.name() == u"c") {
                break;
            }
        }
        // Inline strings already hold their text. Every other type goes through cellText.
        const QString text = type == QLatin1String("inlineStr") ? raw : cellText(type, style, raw);
        // Skipped columns are padded with empty strings, so a row holding only B1 becomes ["",
        // value].
        while (cells.size() <= column)
            cells.append(QString());
        cells[column] = text;
        nextColumn = column + 1;
    }
    if (xml.hasError())
        throw ImportFileError(DamagedPartMessage.arg(m_fileName, m_sheetNames[index]));
    // A sheet whose XML ends inside a row still keeps that row.
    if (inRow)
        endRow();
    return data;
}

// ---- .xls ---------------------------------------------------------------------------

TXlsWorkbook::TXlsWorkbook(const QString& fileName)
{
    // A ZIP signature gets its own message pointing to the .xlsx format, and any other
    // non-compound file is rejected before FreeXL opens it.
    checkFileSize(fileName);
    const QByteArray head = leadingBytes(fileName, 8);
    if (isZipFile(head))
        throw ImportFileError(
            QStringLiteral(
                "文件“%1”是 Excel 2007 及以上格式的工作簿，请选择“Microsoft Excel 2007 及以上 (*.xlsx)”格式。")
                .arg(fileName));
    if (!isCompoundFile(head))
        throw ImportFileError(QStringLiteral("文件“%1”不是 Excel 97-2003 格式的工作簿，或文件已损坏。").arg(fileName));
    const int opened = freexl_open(QFile::encodeName(fileName).constData(), &m_handle);
    // The handle is closed on every failed open before the throw. The destructor does not run when
    // a constructor throws, so nothing else would close it.
    if (opened != FREEXL_OK) {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
        // FREEXL_BIFF_WORKBOOK_NOT_FOUND is taken to mean a compound file without a workbook
        // stream. It shares its message with the .xlsx reader's password case.
        if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND)
            throw ImportFileError(EncryptedMessage.arg(fileName));
        throw ImportFileError(QStringLiteral("文件“%1”不是 Excel 97-2003 格式的工作簿，或文件已损坏。").arg(fileName));
    }
    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw ImportFileError(
            QStringLiteral("文件“%1”设置了打开密码，无法读取。请在 Excel 中取消密码后再导入。").arg(fileName));
    }
    unsigned int sheets = 0;
    freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    // Sheet names get "$", as in the .xlsx reader. A sheet whose name cannot be read is called
    // "Sheet<n>$", counted from 1.
    for (unsigned short i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, i, &name) == FREEXL_OK && name)
            m_sheetNames.append(QString::fromUtf8(name) + u'$');
        else
            m_sheetNames.append(QStringLiteral("Sheet%1$").arg(i + 1));
    }
    if (m_sheetNames.isEmpty()) {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw ImportFileError(QStringLiteral("文件“%1”中没有工作表。").arg(fileName));
    }
}

TXlsWorkbook::~TXlsWorkbook()
{
    if (m_handle)
        freexl_close(m_handle);
}

// The sheet is made the handle's active one before its size and cells are read, so the two calls
// below see only that sheet.
TImportData TXlsWorkbook::ReadSheet(int index) const
{
    if (index < 0 || index >= m_sheetNames.size() ||
        freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw ImportFileError(QStringLiteral("工作簿中没有这个工作表。"));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
        throw ImportFileError(QStringLiteral("工作表“%1”已损坏，无法读取。").arg(m_sheetNames[index]));
    TImportData data;
    data.FirstRowIsTitles = true;
    for (unsigned int row = 0; row < rows; ++row) {
        QStringList cells;
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            QString text;
            // A cell that cannot be read, or a type not listed below, stays an empty string and
            // keeps its column place.
            if (freexl_get_cell_value(m_handle, row, column, &cell) == FREEXL_OK) {
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = numberText(cell.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // For dates and times FreeXL already supplies the text, so it is taken as it is,
                // unlike the serial numbers in .xlsx files.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    text = QString::fromUtf8(cell.value.text_value);
                    break;
                default:
                    break;
                }
            }
            cells.append(text);
        }
        // As in the .xlsx reader, trailing blank cells are removed and rows that end up empty are
        // skipped.
        while (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        if (!cells.isEmpty())
            data.appendRow(cells);
    }
    return data;
}

// ---- text files ---------------------------------------------------------------------

QString DecodeGbk(const QByteArray& bytes)
{
    // Converts from GB18030, which covers GBK. When the converter cannot be created, each byte is
    // kept as a Latin-1 character instead.
    iconv_t converter = iconv_open("UTF-8", "GB18030");
    if (converter == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray output;
    output.reserve(bytes.size() * 3 / 2 + 16);
    // iconv needs a modifiable input pointer, so the bytes are copied into a buffer this function
    // owns.
    QByteArray input = bytes;
    char* in = input.data();
    size_t inLeft = size_t(input.size());
    char buffer[4096];
    // Output goes through a 4 KB buffer, and what iconv wrote is appended after each call. E2BIG
    // only means the buffer filled, so the loop simply continues.
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (done == size_t(-1) && errno != E2BIG) {
            output.append("\xEF\xBF\xBD"); // an undecodable byte shows as the replacement character
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return QString::fromUtf8(output);
}

QString DecodeUtf8OrGbk(const QByteArray& bytes)
{
    QByteArray body = bytes;
    // Three leading bytes of this fixed value are removed before decoding, so they neither reach
    // the text nor prevent the UTF-8 check.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // The stateless decoder reports an error for any invalid sequence in the whole body. In that
    // case the same bytes are decoded as GBK instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    return DecodeGbk(body);
}

// Parses decoded text into rows with quoted cells, doubled quotes and line breaks inside quotes,
// and accepts LF, CRLF or lone CR as line ends. The separator is chosen once from the first line.
TImportData ParseDelimitedText(const QByteArray& bytes)
{
    const QString text = DecodeUtf8OrGbk(bytes);
    const QStringView firstLine = QStringView(text).left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n'));
    // Tabs win only when the first line holds more tabs than commas. For example, "a\tb,c" has one
    // of each and so uses commas.
    const QChar separator = firstLine.count(u'\t') > firstLine.count(u',') ? QChar(u'\t') : QChar(u',');
    TImportData data;
    data.FirstRowIsTitles = true;
    QStringList cells;
    QString cell;
    bool quoted = false;
    bool lineHasText = false;
    const auto endCell = [&] {
        cells.append(cell);
        cell.clear();
    };
    const auto endLine = [&] {
        endCell();
        while (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        if (!cells.isEmpty()) {
            // Rows wider than MaxImportColumns end the read. The number reported counts only the
            // rows kept so far, plus one, so skipped blank lines are not counted.
            if (cells.size() > MaxImportColumns)
                throw ImportFileError(
                    QStringLiteral("文本文件第 %1 行的列数太多，无法导入。").arg(data.Rows.size() + 1));
            data.appendRow(cells);
        }
        cells.clear();
        lineHasText = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Inside quotes a doubled quote becomes one quote character, while a single quote
                // ends the quoting. Text after the closing quote is appended to the same cell, so
                // "ab"c reads as abc.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.append(c);
            }
        } else if (c == u'"' && cell.trimmed().isEmpty()) {
            cell.clear();
            quoted = true;
            lineHasText = true;
        } else if (c == separator) {
            endCell();
            lineHasText = true;
        } else if (c == u'\n') {
            endLine();
        } else if (c == u'\r') {
            // A CR followed by LF is skipped so that the LF ends the line. A lone CR ends the line
            // itself.
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                endLine();
        } else {
            cell.append(c);
            lineHasText = true;
        }
    }
    // The last line is kept even without a line break at the end. Text that has no line break at
    // all still gives one row.
    if (lineHasText || !cell.isEmpty())
        endLine();
    return data;
}

TImportData ReadDelimitedText(const QString& fileName)
{
    // The size is checked before the whole file is read into memory.
    checkFileSize(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportFileError(QStringLiteral("无法打开文件“%1”：%2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Any NUL byte makes the file count as binary, and it is refused before decoding.
    if (bytes.contains('\0'))
        throw ImportFileError(QStringLiteral("文件“%1”不是文本文件。").arg(fileName));
    return ParseDelimitedText(bytes);
}
