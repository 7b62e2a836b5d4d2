/*
 * Writes an Excel 97-2003 workbook in two phases. begin() and addRow() stream each sheet's BIFF8
 * records into a temporary file as rows arrive. Meanwhile Sheet entries track each sheet's offset,
 * byte size, row count and the position of its DIMENSIONS body. finish() closes the last sheet and
 * patches the row counts in place. It then builds the workbook globals, whose sheet records must
 * hold each sheet's stream position, and wraps globals plus sheet bytes in a compound file saved
 * through QSaveFile. begin() must come first, because writeRecord and addRow work on the current
 * sheet that it creates.
 */
#include "shell/Biff8Writer.h"

#include "foundation/Errors.h"
#include "foundation/UtilsCommon.h"

#include <QSaveFile>
#include <QtEndian>

namespace {

// Special entries of the compound file's allocation tables: a free sector, the end of a chain, a
// sector holding the FAT, a sector holding the DIFAT; NoStream marks a directory entry with no
// sibling or child.
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr qint64 SectorSize = 512;
// Smaller streams would belong in the mini stream; the Workbook is padded up to this size.
constexpr qint64 MiniStreamCutoff = 4096;
// Largest body of one BIFF8 record; fitLabel keeps every LABEL body within it, so a label never
// needs a second record.
constexpr int MaxRecordBody = 8224;

// BIFF8 record types.
enum : quint16 {
    RecBof = 0x0809,
    RecEof = 0x000A,
    RecCodePage = 0x0042,
    RecDateMode = 0x0022,
    RecWindow1 = 0x003D,
    RecFont = 0x0031,
    RecFormat = 0x041E,
    RecXf = 0x00E0,
    RecStyle = 0x0293,
    RecBoundSheet = 0x0085,
    RecDimensions = 0x0200,
    RecWindow2 = 0x023E,
    RecLabel = 0x0204,
    RecNumber = 0x0203,
};

// Cell formats (XF indexes) after the fifteen style XFs every workbook starts with.
enum : quint16 { XfGeneral = 15, XfDate = 16, XfDateTime = 17, XfMoney = 18, XfHeader = 19 };
// Number-format indexes the cell XFs point at; 164 and 165 are defined by the FORMAT records that
// globals() writes.
constexpr quint16 FormatDate = 164;
constexpr quint16 FormatDateTime = 165;
constexpr quint16 FormatMoney = 2; // built-in "0.00"

// Appends fields to a growing byte array in little-endian order; each method returns itself, so a
// record body is built in one chained expression.
class Bytes
{
public:
    Bytes& u8(quint8 v)
    {
        m_data.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
        return *this;
    }
    Bytes& f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        m_data.append(b, 8);
        return *this;
    }
    Bytes& zeros(qsizetype n)
    {
        m_data.append(n, '\0');
        return *this;
    }
    Bytes& raw(const QByteArray& bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    // The characters of a BIFF8 string after its length: the option byte and the text,
    // one byte per character when every character fits, UTF-16 otherwise.
    Bytes& chars(const QString& text)
    {
        // A string is stored one byte per character only when every UTF-16 unit is below 0x100, so
        // toLatin1 loses nothing; "abc" becomes 0x00 plus 3 bytes, "宋体" becomes 0x01 plus 4 bytes.
        const bool compressed = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
        u8(compressed ? 0x00 : 0x01);
        if (compressed)
            m_data.append(text.toLatin1());
        else
            for (QChar c : text)
                u16(c.unicode());
        return *this;
    }
    Bytes& shortString(const QString& text)
    {
        // The length counts characters, not bytes, so it is the same for both encodings chars()
        // may choose.
        u8(quint8(text.size()));
        return chars(text);
    }
    Bytes& longString(const QString& text)
    {
        u16(quint16(text.size()));
        return chars(text);
    }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// Frames a body with its type and byte length; the length field is 16 bits, which the body size
// must fit.
QByteArray record(quint16 type, const QByteArray& body)
{
    return Bytes().u16(type).u16(quint16(body.size())).raw(body).data();
}

QByteArray bof(quint16 kind)
{
    // `kind` is 0x0005 for the workbook globals and 0x0010 for a worksheet, as the callers pass.
    return record(RecBof, Bytes().u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06).data());
}

// `style` true gives the fifteen style XFs every workbook starts with; false gives a cell XF that
// uses `font` and `format`.
QByteArray xf(quint16 font, quint16 format, bool style)
{
    Bytes b;
    b.u16(font).u16(format).u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20).u8(0).u8(0).u8(style ? 0xF4 : 0xFC); // bottom-aligned; attribute flags
    b.u32(0).u32(0).u16(0x20C0); // no borders, default pattern colours
    return record(RecXf, b.data());
}

QByteArray font(bool bold)
{
    Bytes b;
    // The regular and bold fonts differ only in weight, 400 against 700.
    b.u16(200).u16(0).u16(0x7FFF).u16(bold ? 700 : 400).u16(0).u8(0).u8(0).u8(134).u8(0);
    b.shortString(QStringLiteral("宋体"));
    return record(RecFont, b.data());
}

// A string cell keeps to one record: longer text is cut at the record's size.
QString fitLabel(const QString& text)
{
    const bool compressed = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    // Nine body bytes go to row, column, XF, length and option byte (2+2+2+2+1), leaving 8215
    // characters of one-byte text or 4107 of UTF-16 text.
    const qsizetype room = (MaxRecordBody - 9) / (compressed ? 1 : 2);
    if (text.size() <= room)
        return text;
    qsizetype cut = room;
    // Cutting after a high surrogate would split a pair, so that unit is dropped too.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// Days since 1899-12-30, as spreadsheets count them (valid from March 1900 on).
double serialDate(const QDateTime& value)
{
    // Counting from 1899-12-30 makes serials match spreadsheet dates from March 1900 on:
    // 1900-03-01 is day 61, and 12:00 adds 0.5.
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

// Overwrites four bytes already in `data`; used to fill in sheet offsets once the globals' size is
// known.
void putU32(QByteArray& data, qsizetype at, quint32 value)
{
    qToLittleEndian(value, data.data() + at);
}

} // namespace

Biff8Writer::Biff8Writer(QString path, int rowsPerSheet)
    : m_path(std::move(path))
    , m_rowsPerSheet(rowsPerSheet)
{
    // At least two rows per sheet leaves room for the header plus one data row.
    Q_ASSERT(rowsPerSheet >= 2 && rowsPerSheet <= MaxRowsPerSheet);
    RequireWritableFile(m_path); // the workbook is written only at the end
    if (!m_cells.open())
        throw AppError(ExportWriteError(m_path));
}

Biff8Writer::~Biff8Writer() = default;

void Biff8Writer::begin(const QList<ExportColumn>& columns)
{
    // BIFF8 sheets have at most 256 columns; more are refused before any sheet is started.
    if (columns.size() > MaxColumns)
        throw AppError(QStringLiteral("Excel 97-2003 格式最多只能导出 %1 列。").arg(MaxColumns));
    m_columns = columns;
    startSheet();
}

void Biff8Writer::writeRecord(quint16 type, const QByteArray& body)
{
    const QByteArray bytes = record(type, body);
    if (m_cells.write(bytes) != bytes.size())
        throw AppError(ExportWriteError(m_path));
    // Every record counts into the current sheet's size, so writeRecord needs a sheet already
    // started.
    m_sheets.last().size += bytes.size();
}

void Biff8Writer::startSheet()
{
    // A new sheet first closes the previous one with its EOF and row count.
    if (!m_sheets.isEmpty())
        endSheet();
    Sheet sheet;
    // Offset inside the temporary file; globals() turns it into a position in the Workbook stream.
    sheet.offset = m_cells.pos();
    m_sheets.append(sheet);
    const QByteArray start = bof(0x0010);
    m_cells.write(start);
    m_sheets.last().size += start.size();
    // The +4 skips the record's type and length, so this is the DIMENSIONS body; finish() writes
    // the row count into its second field, one past the last row.
    m_sheets.last().dimensionsAt = m_cells.pos() + 4;
    writeRecord(RecDimensions, Bytes().u32(0).u32(0).u16(0).u16(quint16(m_columns.size())).u16(0).data());
    const quint16 options = m_sheets.size() == 1 ? 0x06B6 : 0x00B6; // the first sheet is the selected one
    writeRecord(RecWindow2, Bytes().u16(options).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0).data());
    // Row 0 of every sheet holds the header, so data rows start at 1.
    m_row = 0;
    writeHeader();
}

void Biff8Writer::writeHeader()
{
    // An empty caption leaves its header cell blank rather than writing an empty label.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i].caption.isEmpty()) {
            writeRecord(RecLabel,
                        Bytes()
                            .u16(quint16(m_row))
                            .u16(quint16(i))
                            .u16(XfHeader)
                            .longString(fitLabel(m_columns[i].caption))
                            .data());
        }
    }
    ++m_row;
}

void Biff8Writer::endSheet()
{
    writeRecord(RecEof, {});
    // The count includes the header row, and is what finish() writes into DIMENSIONS.
    m_sheets.last().rows = m_row;
}

void Biff8Writer::addRow(const QVariantList& values)
{
    // A full sheet continues on a new one with the header repeated; with 65536 rows per sheet,
    // each sheet takes 65535 data rows.
    if (m_row >= m_rowsPerSheet)
        startSheet();
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        writeCell(int(i), values.value(i), m_columns[i].type);
    ++m_row;
}

void Biff8Writer::writeCell(int column, const QVariant& value, ColumnType type)
{
    // SheetCellOf decides the cell's kind; Empty writes no record at all.
    const SheetCell cell = SheetCellOf(value, type);
    auto number = [&](double v, quint16 format) {
        writeRecord(RecNumber, Bytes().u16(quint16(m_row)).u16(quint16(column)).u16(format).f64(v).data());
    };
    QString text = cell.text;
    switch (cell.kind) {
    case SheetCell::Empty:
        return;
    case SheetCell::Number:
    case SheetCell::Money:
        number(cell.number, cell.kind == SheetCell::Money ? XfMoney : XfGeneral);
        return;
    case SheetCell::Date:
    case SheetCell::DateTime:
        // Serial dates of this format start in March 1900; earlier ones stay text.
        if (cell.when.date() >= QDate(1900, 3, 1)) {
            number(serialDate(cell.when), cell.kind == SheetCell::Date ? XfDate : XfDateTime);
            return;
        }
        // Dates before 1900-03-01 are written as their display text.
        text = DisplayText(value, type);
        break;
    case SheetCell::Text:
        break;
    }
    // Empty text writes no LABEL, leaving the cell blank.
    if (!text.isEmpty()) {
        writeRecord(RecLabel,
                    Bytes().u16(quint16(m_row)).u16(quint16(column)).u16(XfGeneral).longString(fitLabel(text)).data());
    }
}

// Builds the globals stream; each BOUNDSHEET's first field is the stream position of that sheet's
// BOF, which is the globals' size plus `sheetsStart` plus the sheet's offset in the temporary
// file.
QByteArray Biff8Writer::globals(qint64 sheetsStart) const
{
    QByteArray g = bof(0x0005);
    g += record(RecCodePage, Bytes().u16(1200).data());
    g += record(RecDateMode, Bytes().u16(0).data());
    g += record(RecWindow1,
                Bytes().u16(0).u16(0).u16(16000).u16(9000).u16(0x0038).u16(0).u16(0).u16(1).u16(600).data());
    // Font index 4 does not exist in this format: the fifth record is font 5, the header's.
    for (int i = 0; i < 4; ++i)
        g += font(false);
    g += font(true);
    g += record(RecFormat, Bytes().u16(FormatDate).longString(QStringLiteral("yyyy-mm-dd")).data());
    g += record(RecFormat, Bytes().u16(FormatDateTime).longString(QStringLiteral("yyyy-mm-dd hh:mm:ss")).data());
    // Fifteen style XFs come first so the cell XFs land at indexes 15 to 19; the order of the five
    // below must match the XfGeneral..XfHeader values.
    for (int i = 0; i < 15; ++i)
        g += xf(0, 0, true);
    g += xf(0, 0, false); // XfGeneral
    g += xf(0, FormatDate, false); // XfDate
    g += xf(0, FormatDateTime, false); // XfDateTime
    g += xf(0, FormatMoney, false); // XfMoney
    g += xf(5, 0, false); // XfHeader
    g += record(RecStyle, Bytes().u16(0x8000).u8(0).u8(0xFF).data());

    // The sheet offsets count from the start of the stream, after these globals.
    QList<qsizetype> offsetAt;
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        // Points past the record header at the zero placeholder, which is filled in once the
        // globals' final size is known.
        offsetAt.append(g.size() + 4);
        g += record(RecBoundSheet, Bytes().u32(0).u8(0).u8(0).shortString(QStringLiteral("Sheet%1").arg(i + 1)).data());
    }
    g += record(RecEof, {});
    for (qsizetype i = 0; i < m_sheets.size(); ++i)
        putU32(g, offsetAt[i], quint32(g.size() + sheetsStart + m_sheets[i].offset));
    return g;
}

void Biff8Writer::finish()
{
    // endSheet closes the last sheet so its row count is known before DIMENSIONS is patched.
    endSheet();
    // Each sheet's DIMENSIONS names its rows now that they are known.
    for (const Sheet& sheet : std::as_const(m_sheets)) {
        char rows[4];
        qToLittleEndian(quint32(sheet.rows), rows);
        // Seeking four bytes into the body reaches the second field, the row count.
        if (!m_cells.seek(sheet.dimensionsAt + 4) || m_cells.write(rows, 4) != 4)
            throw AppError(ExportWriteError(m_path));
    }
    if (!m_cells.flush())
        throw AppError(ExportWriteError(m_path));
    // The flush above makes the temporary file's size and contents complete before
    // writeCompoundFile reads them.
    writeCompoundFile(globals(0));
}

// Layout: the Workbook stream from sector 0, one directory sector, the FAT sectors, and
// DIFAT sectors when the FAT has more sectors than the header lists (above ~7 MB).
void Biff8Writer::writeCompoundFile(const QByteArray& globalsStream)
{
    const qint64 cellsSize = m_cells.size();
    // The stream is at least 4096 bytes, so it stays a regular stream and never belongs in the
    // mini stream.
    const qint64 streamSize = std::max<qint64>(globalsStream.size() + cellsSize, MiniStreamCutoff);
    // Rounded up to whole sectors: 5000 bytes take 10 sectors.
    const quint32 streamSectors = quint32((streamSize + SectorSize - 1) / SectorSize);
    const quint32 dirSector = streamSectors;
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    // The FAT must map every sector, its own and the DIFAT's included, at 128 entries per sector;
    // the header lists 109 FAT sectors and each DIFAT sector 127 more. The count grows until it
    // suffices: 1000 stream sectors give 1002 with one FAT sector, needing 8, and 1009 with 8
    // still needs 8.
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 needed = (total + 127) / 128;
        if (needed <= fatSectors)
            break;
        fatSectors = needed;
    }
    // The directory follows the stream, then the FAT sectors, then any DIFAT sectors; sector
    // numbers count from after the 512-byte header.
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(ExportWriteError(m_path));
    auto put = [&](const QByteArray& bytes) {
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            throw AppError(ExportWriteError(m_path));
        }
    };

    Bytes header;
    header.raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).zeros(16);
    header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).zeros(6);
    header.u32(0).u32(fatSectors).u32(dirSector).u32(0).u32(quint32(MiniStreamCutoff));
    // No mini FAT (end of chain, zero sectors); the DIFAT chain starts at firstDifat only when
    // there is one.
    header.u32(EndOfChain).u32(0).u32(difatSectors ? firstDifat : EndOfChain).u32(difatSectors);
    // The header holds the first 109 FAT sector numbers; unused slots are free.
    for (quint32 i = 0; i < 109; ++i)
        header.u32(i < fatSectors ? firstFat + i : FreeSector);
    put(header.data());

    // The Workbook stream is the globals followed directly by the sheet bytes, which the
    // BOUNDSHEET positions assume.
    put(globalsStream);
    m_cells.seek(0);
    while (!m_cells.atEnd()) {
        const QByteArray chunk = m_cells.read(1 << 20);
        // An empty read before the end of the temporary file means the read failed.
        if (chunk.isEmpty())
            throw AppError(ExportWriteError(m_path));
        put(chunk);
    }
    // Zero padding fills the stream out to whole sectors, including up to the 4096-byte minimum.
    put(QByteArray(qint64(streamSectors) * SectorSize - globalsStream.size() - cellsSize, '\0'));

    // Builds one 128-byte directory entry: the UTF-16 name padded to 64 bytes, then its byte
    // length with terminator ("Workbook" gives 18), the type, links, the start sector and the
    // 64-bit size split into two halves.
    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, qint64 size) {
        Bytes e;
        for (QChar c : name)
            e.u16(c.unicode());
        e.zeros(64 - 2 * name.size());
        e.u16(quint16(name.isEmpty() ? 0 : 2 * (name.size() + 1))).u8(type).u8(name.isEmpty() ? 0 : 1);
        e.u32(NoStream).u32(NoStream).u32(child).zeros(16).u32(0).zeros(16);
        e.u32(start).u32(quint32(size)).u32(quint32(size >> 32));
        return e.data();
    };
    // Four entries fill the one 512-byte directory sector; the root's child 1 is the Workbook
    // entry, and the last two are empty.
    put(entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0) +
        entry(QStringLiteral("Workbook"), 2, NoStream, 0, streamSize) + entry({}, 0, NoStream, 0, 0) +
        entry({}, 0, NoStream, 0, 0));

    Bytes fat;
    // The stream occupies sectors 0 to n-1 in order, each pointing at the next, the last ending
    // the chain.
    for (quint32 i = 0; i < streamSectors; ++i)
        fat.u32(i + 1 < streamSectors ? i + 1 : EndOfChain);
    fat.u32(EndOfChain); // the directory
    for (quint32 i = 0; i < fatSectors; ++i)
        fat.u32(FatSector);
    for (quint32 i = 0; i < difatSectors; ++i)
        fat.u32(DifatSector);
    // The rest of the last FAT sector is marked free.
    for (quint32 i = streamSectors + 1 + fatSectors + difatSectors; i < fatSectors * 128; ++i)
        fat.u32(FreeSector);
    put(fat.data());

    for (quint32 d = 0; d < difatSectors; ++d) {
        Bytes difat;
        for (quint32 i = 0; i < 127; ++i) {
            // DIFAT sector d continues the list at FAT number 109 + 127·d; its last field links to
            // the next DIFAT sector or ends the chain.
            const quint32 index = 109 + d * 127 + i;
            difat.u32(index < fatSectors ? firstFat + index : FreeSector);
        }
        difat.u32(d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
        put(difat.data());
    }
    // The target file is replaced only on commit; an uncommitted QSaveFile leaves it unchanged.
    if (!file.commit())
        throw AppError(ExportWriteError(m_path));
}
