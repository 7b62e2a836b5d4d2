/*
 * Writes rows into an .xlsx file in one pass. XlsxStreamWriter builds each worksheet's XML in a
 * buffer and starts a further sheet when one is full. It hands full buffers to Zip, which deflates
 * them on a worker thread into the open zip entry and patches that entry's local header when it
 * ends. Call begin first, then addRow for each row, then finish, which closes the last sheet, adds
 * the workbook, relationship, style and content-type parts and writes the central directory. The
 * target file is replaced only when Zip::commit succeeds.
 */
#include "shell/XlsxStreamWriter.h"

#include "foundation/Errors.h"
#include "foundation/UtilsCommon.h"

#include <QDateTime>
#include <QFile>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <zlib.h>

namespace {

// The sheet XML is deflated in pieces of this size; the level trades a somewhat larger
// file for several times the speed of the default.
constexpr qsizetype ChunkSize = 256 * 1024;
// Level 1 is zlib's fastest compressing level.
constexpr int DeflateLevel = 1;

// Marks a 32-bit zip field as overflowed; any size or offset at or above it is carried in the
// zip64 extra field instead.
constexpr quint32 Max32 = 0xFFFFFFFFu;

// Cell styles, in the cellXfs order of styles.xml.
constexpr const char* HeaderStyle = "1";
// Style 1 is the bold header font, 2 and 3 use the custom formats 164 and 165 for dates and
// date-times, and 4 uses built-in number format 2 for money.
constexpr const char* DateStyle = "2";
constexpr const char* DateTimeStyle = "3";
constexpr const char* MoneyStyle = "4";

// The sheets' Override elements and the closing tag are appended in finish, once the sheet count
// is known.
const char ContentTypesHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";

const char RootRels[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                        "Target=\"xl/workbook.xml\"/></Relationships>";

// Cells refer to cellXfs by position, so this order must match the style constants above.
const char Styles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></font><font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
    "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";

// Rows are written between this head and SheetTail.
const char SheetHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<sheetData>";
const char SheetTail[] = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                         "header=\"0.3\" footer=\"0.3\"/></worksheet>";

// Appends the low `bytes` bytes of value, least significant first, since every zip field is
// little-endian; putLE(out, 20, 2) appends 0x14 0x00.
void putLE(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Bijective base 26. Index 0 gives A and 25 gives Z. Index 26 gives AA: n=27 yields 'A', then n=1
// another 'A'. Index 16383 gives XFD.
QByteArray columnName(qsizetype index)
{
    QByteArray name;
    for (qsizetype n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// The spreadsheet's day number: days from 1900-01-00, counting the 29 February 1900 that
// spreadsheets keep for compatibility, the time of day as the fraction (whole seconds).
double serialOf(const QDateTime& when)
{
    // 1900-01-01 is day 1 and 1900-02-28 day 59. 1900-03-01 gives 60 and becomes 61, because 60 is
    // the kept 29 February. A time of 12:00:00 adds 0.5.
    qint64 days = QDate(1899, 12, 31).daysTo(when.date());
    if (days > 59)
        ++days;
    const QTime time = when.time();
    return double(days) + (time.hour() * 3600 + time.minute() * 60 + time.second()) / 86400.0;
}

bool isXmlBlank(char16_t c)
{
    // XML 1.0 allows no control character except tab, line feed and carriage return, and neither
    // U+FFFE nor U+FFFF; cellText turns these into spaces.
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

// A zip file written in one pass. Each entry is deflated as it comes; its local header
// is patched with the CRC and sizes once the entry ends (the file is seekable), keeping
// room for zip64 sizes that replaces a padding field only when an entry passes 4 GiB.
class XlsxStreamWriter::Zip
{
public:
    explicit Zip(const QString& path)
        : m_file(path)
    {
        // A target that cannot be opened is reported as an export error before anything is
        // written.
        if (!m_file.open(QIODevice::WriteOnly))
            throw AppError(ExportWriteError(path));
        const QDateTime now = QDateTime::currentDateTime();
        const QDate date = now.date();
        const QTime time = now.time();
        // DOS time stores seconds in two-second steps, so 14:37:58 packs as (14<<11)|(37<<5)|29;
        // every entry shares this one time.
        m_dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
        // DOS dates start in 1980, so an earlier year is stored as 1980.
        m_dosDate = quint16(((std::max(date.year(), 1980) - 1980) << 9) | (date.month() << 5) | date.day());
        // m_out is deflate's output buffer, reused for every call.
        m_out.resize(ChunkSize);
    }

    ~Zip()
    {
        // The worker is stopped before the stream it uses is ended.
        stopWorker();
        if (m_open)
            deflateEnd(&m_stream);
        // An unfinished file is dropped by the QSaveFile.
    }

    // Deflates `chunk` into the open entry on a worker thread while the caller goes on
    // with the next rows (deflate is a good share of the work). At most two chunks wait,
    // so memory stays flat. Returns an emptied buffer to fill next.
    QByteArray addInBackground(QByteArray chunk)
    {
        std::unique_lock lock(m_mutex);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { work(); });
        // The caller blocks while two chunks wait. If the worker has failed, its error is thrown
        // here instead of the chunk being queued.
        m_changed.wait(lock, [this] { return m_queue.size() < 2 || m_error; });
        rethrowWorkerError();
        m_queue.push_back(std::move(chunk));
        m_changed.notify_all();
        // An empty buffer comes back when no spare is kept; flushIfFull then reserves room again.
        QByteArray spare;
        if (!m_spare.empty()) {
            spare = std::move(m_spare.front());
            m_spare.pop_front();
        }
        return spare;
    }

    void beginEntry(const QByteArray& name)
    {
        // The entry starts at the current end of the file; endEntry uses this offset to find the
        // header fields it patches.
        m_entry = Entry {name, 0, 0, 0, m_offset, false};
        m_entry.crc = crc32(0, nullptr, 0);
        QByteArray header;
        putLE(header, 0x04034b50, 4);
        putLE(header, 20, 2); // version needed, raised to 45 if zip64
        putLE(header, 0, 2); // flags
        putLE(header, 8, 2); // deflate
        putLE(header, m_dosTime, 2);
        putLE(header, m_dosDate, 2);
        putLE(header, 0, 4); // crc, patched
        putLE(header, 0, 4); // compressed size, patched
        putLE(header, 0, 4); // size, patched
        putLE(header, quint64(name.size()), 2);
        // The 20-byte padding is exactly the size of a zip64 extra field holding both sizes, so
        // endEntry can overwrite it in place.
        putLE(header, 20, 2); // extra field length
        header += name;
        header += paddingExtra();
        write(header);
        m_stream = {};
        // Negative window bits select raw deflate with no zlib wrapper, which is what zip entries
        // hold.
        if (deflateInit2(&m_stream, DeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail();
        m_open = true;
    }

    // Deflates on the calling thread into the stream the worker also uses. It is therefore used
    // only while no chunk is queued, as in addEntry after the sheets have ended.
    void add(QByteArrayView data) { deflateFrom(data, Z_NO_FLUSH); }

    void endEntry()
    {
        // Every queued chunk must be deflated before Z_FINISH, or the entry would end early; a
        // worker error is thrown here.
        waitForWorker();
        deflateFrom({}, Z_FINISH);
        deflateEnd(&m_stream);
        m_open = false;
        // The test is >=, because a field holding exactly 0xFFFFFFFF would read as the zip64
        // marker.
        m_entry.zip64 = m_entry.size >= Max32 || m_entry.compressed >= Max32;
        QByteArray patch;
        putLE(patch, m_entry.crc, 4);
        putLE(patch, m_entry.zip64 ? Max32 : m_entry.compressed, 4);
        putLE(patch, m_entry.zip64 ? Max32 : m_entry.size, 4);
        const qint64 end = m_file.pos();
        // The CRC starts at offset 14 of the local header and is followed by the two sizes, the
        // same order as the patch.
        writeAt(qint64(m_entry.offset) + 14, patch);
        if (m_entry.zip64) {
            QByteArray version;
            putLE(version, 45, 2);
            // Offset 4 holds the version needed to extract.
            writeAt(qint64(m_entry.offset) + 4, version);
            QByteArray extra;
            putLE(extra, 0x0001, 2);
            putLE(extra, 16, 2);
            putLE(extra, m_entry.size, 8);
            putLE(extra, m_entry.compressed, 8);
            // The extra field starts after the 30 fixed header bytes and the name, so this write
            // replaces the padding.
            writeAt(qint64(m_entry.offset) + 30 + m_entry.name.size(), extra);
        }
        // The patches moved the file position, so writing resumes at the end.
        if (!m_file.seek(end))
            fail();
        m_entries.append(m_entry);
    }

    void addEntry(const QByteArray& name, QByteArrayView data)
    {
        beginEntry(name);
        add(data);
        endEntry();
    }

    void commit()
    {
        // m_offset counts only appended bytes and writeAt patches leave it alone, so it equals the
        // directory's offset.
        const quint64 directoryStart = m_offset;
        QByteArray directory;
        for (const Entry& entry : std::as_const(m_entries))
            directory += centralHeader(entry);
        write(directory);
        const quint64 directorySize = m_offset - directoryStart;
        const quint64 count = quint64(m_entries.size());
        QByteArray tail;
        // The zip64 end record and locator are added only when the entry count or a directory
        // position no longer fits the classic end record.
        const bool zip64 = count >= 0xFFFF || directoryStart >= Max32 || directorySize >= Max32;
        if (zip64) {
            const quint64 recordStart = m_offset;
            putLE(tail, 0x06064b50, 4);
            // 44 is the size of the zip64 end record after its signature and this size field.
            putLE(tail, 44, 8);
            putLE(tail, 45, 2);
            putLE(tail, 45, 2);
            putLE(tail, 0, 4);
            putLE(tail, 0, 4);
            putLE(tail, count, 8);
            putLE(tail, count, 8);
            putLE(tail, directorySize, 8);
            putLE(tail, directoryStart, 8);
            putLE(tail, 0x07064b50, 4);
            putLE(tail, 0, 4);
            putLE(tail, recordStart, 8);
            // The locator points at the zip64 record and gives one disk in total.
            putLE(tail, 1, 4);
        }
        putLE(tail, 0x06054b50, 4);
        putLE(tail, 0, 4);
        // The classic end record is still written; with zip64 its fields hold the overflow
        // markers.
        putLE(tail, zip64 ? 0xFFFF : count, 2);
        putLE(tail, zip64 ? 0xFFFF : count, 2);
        putLE(tail, zip64 ? Max32 : directorySize, 4);
        putLE(tail, zip64 ? Max32 : directoryStart, 4);
        putLE(tail, 0, 2);
        write(tail);
        // QSaveFile replaces the target only on this commit, so any earlier failure leaves the
        // target as it was.
        if (!m_file.commit())
            throw AppError(ExportWriteError(m_file.fileName()));
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The worker sleeps until a chunk waits or stopping is set. It returns only when
            // stopping with an empty queue.
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;
            QByteArray chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            // The lock is released while deflating, so the caller can fill the next chunk
            // meanwhile; m_busy tells waitForWorker that a chunk is still in flight.
            lock.unlock();
            std::exception_ptr error;
            try {
                deflateFrom(chunk, Z_NO_FLUSH);
            } catch (...) {
                error = std::current_exception();
            }
            chunk.resize(0);
            lock.lock();
            m_busy = false;
            // Only the first error is kept. Chunks already queued still run, and the error is
            // thrown on the caller's next addInBackground or waitForWorker.
            if (error && !m_error)
                m_error = error;
            // At most two emptied buffers are kept for reuse; any others are freed.
            if (m_spare.size() < 2)
                m_spare.push_back(std::move(chunk));
            m_changed.notify_all();
        }
    }

    void waitForWorker()
    {
        std::unique_lock lock(m_mutex);
        // Waits until the queue is empty and no chunk is being deflated.
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
        rethrowWorkerError();
    }

    void rethrowWorkerError()
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

    void stopWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            // Chunks not yet deflated are dropped; the one in progress finishes before join
            // returns.
            m_queue.clear(); // an abandoned file: nothing more to deflate
            m_changed.notify_all();
        }
        if (m_worker.joinable())
            m_worker.join();
    }

    // One zip entry: its CRC, both sizes, the offset of its local header and whether it needed
    // zip64.
    struct Entry
    {
        QByteArray name;
        quint32 crc;
        quint64 compressed;
        quint64 size;
        quint64 offset;
        bool zip64;
    };

    // Room for the zip64 sizes: the packaging format's growth-hint field, which readers skip.
    static QByteArray paddingExtra()
    {
        QByteArray extra;
        putLE(extra, 0xA220, 2);
        putLE(extra, 16, 2);
        putLE(extra, 0xA028, 2);
        putLE(extra, 12, 2);
        // The outer id and length take 4 bytes and the inner field's id, length and 12 zeros take
        // 16, so the padding is 20 bytes in all.
        extra += QByteArray(12, '\0');
        return extra;
    }

    QByteArray centralHeader(const Entry& entry) const
    {
        // A local header past 4 GiB needs its offset in the zip64 extra as well, even when the
        // entry itself is small.
        const bool farOffset = entry.offset >= Max32;
        QByteArray extra;
        // The zip64 values go in a fixed order, size, then compressed size, then offset, each
        // present only when its own field overflowed.
        if (entry.zip64) {
            putLE(extra, entry.size, 8);
            putLE(extra, entry.compressed, 8);
        }
        if (farOffset)
            putLE(extra, entry.offset, 8);
        if (!extra.isEmpty()) {
            QByteArray field;
            putLE(field, 0x0001, 2);
            putLE(field, quint64(extra.size()), 2);
            extra.prepend(field);
        }
        // Version 45 is claimed whenever a zip64 extra field is present.
        const bool zip64 = !extra.isEmpty();
        QByteArray header;
        putLE(header, 0x02014b50, 4);
        putLE(header, zip64 ? 45 : 20, 2); // made by
        putLE(header, zip64 ? 45 : 20, 2); // needed
        putLE(header, 0, 2);
        putLE(header, 8, 2);
        putLE(header, m_dosTime, 2);
        putLE(header, m_dosDate, 2);
        putLE(header, entry.crc, 4);
        putLE(header, entry.zip64 ? Max32 : entry.compressed, 4);
        putLE(header, entry.zip64 ? Max32 : entry.size, 4);
        putLE(header, quint64(entry.name.size()), 2);
        putLE(header, quint64(extra.size()), 2);
        putLE(header, 0, 2); // comment
        putLE(header, 0, 2); // disk
        putLE(header, 0, 2); // internal attributes
        putLE(header, 0, 4); // external attributes
        putLE(header, farOffset ? Max32 : entry.offset, 4);
        header += entry.name;
        header += extra;
        return header;
    }

    void deflateFrom(QByteArrayView data, int flush)
    {
        // crc32() of no buffer answers the initial value, not the sum so far.
        if (!data.isEmpty())
            m_entry.crc = quint32(crc32(m_entry.crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // The size counts raw input, while compressed counts what deflate produced.
        m_entry.size += quint64(data.size());
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        m_stream.avail_in = uInt(data.size());
        int result = Z_OK;
        // Loops while deflate fills the whole output buffer, which means input may remain. On
        // Z_FINISH it goes on until the stream reports its end. Each pass writes its output
        // straight to the file.
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_stream.avail_out = uInt(m_out.size());
            result = deflate(&m_stream, flush);
            if (result == Z_STREAM_ERROR)
                fail();
            const qsizetype produced = m_out.size() - qsizetype(m_stream.avail_out);
            m_entry.compressed += quint64(produced);
            write(QByteArrayView(m_out.constData(), produced));
        } while (m_stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    void write(QByteArrayView data)
    {
        if (data.isEmpty())
            return;
        // A short write counts as a failure; m_offset advances only on success.
        if (m_file.write(data.data(), data.size()) != data.size())
            fail();
        m_offset += quint64(data.size());
    }

    void writeAt(qint64 position, const QByteArray& data)
    {
        if (!m_file.seek(position) || m_file.write(data) != data.size())
            fail();
    }

    [[noreturn]] void fail()
    {
        // Cancelling the save file keeps the half-written output from ever being committed.
        m_file.cancelWriting();
        throw AppError(ExportWriteError(m_file.fileName()));
    }

    QSaveFile m_file;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue; // waiting; one more is being deflated while m_busy
    // Emptied buffers handed back to the caller for refilling.
    std::deque<QByteArray> m_spare;
    bool m_busy = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    // Touched by the worker while m_busy is set and by the caller otherwise.
    z_stream m_stream {};
    bool m_open = false;
    QByteArray m_out;
    Entry m_entry {};
    QList<Entry> m_entries;
    // Bytes appended so far, which is also the offset of the next entry or of the directory.
    quint64 m_offset = 0;
    quint16 m_dosTime = 0;
    quint16 m_dosDate = 0;
};

// The row limit counts the header row, hence at least 2, so every sheet holds one data row or
// more.
XlsxStreamWriter::XlsxStreamWriter(const QString& path, int rowsPerSheet)
    : m_path(path)
    , m_zip(std::make_unique<Zip>(path))
    , m_rowsPerSheet(std::clamp(rowsPerSheet, 2, int(MaxRowsPerSheet)))
{
    // Room beyond ChunkSize lets the row that crosses the threshold usually fit without
    // reallocating before the flush.
    m_xml.reserve(ChunkSize + 64 * 1024);
}

XlsxStreamWriter::~XlsxStreamWriter() = default;

void XlsxStreamWriter::begin(const QList<ExportColumn>& columns)
{
    // 16384 columns is the spreadsheet limit, ending at column XFD.
    if (columns.size() > 16384)
        throw AppError(QStringLiteral("导出的列数过多。"));
    m_columns = columns;
    m_columnNames.clear();
    // Column letters are computed once, since every cell reference uses them.
    for (qsizetype i = 0; i < columns.size(); ++i)
        m_columnNames.append(columnName(i));
    // The first sheet and its header row start here, so begin must come before any addRow.
    startSheet();
}

void XlsxStreamWriter::addRow(const QVariantList& values)
{
    // m_row includes the header. With rowsPerSheet 3, a sheet holds the header and two data rows,
    // and the third data row starts sheet 2 at row 2.
    if (m_row >= m_rowsPerSheet) {
        endSheet();
        startSheet();
    }
    ++m_row;
    char digits[16];
    // The row number's text is kept for every cell reference in this row.
    const auto end = std::to_chars(digits, digits + sizeof digits, m_row).ptr;
    m_rowNumber = QByteArray(digits, end - digits);
    // A row of NULLs leaves no row element, as no cell of it is written.
    const qsizetype rowStart = m_xml.size();
    m_xml += "<row r=\"";
    m_xml += m_rowNumber;
    m_xml += "\">";
    const qsizetype cellsStart = m_xml.size();
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        writeCell(i, values.value(i), m_columns[i].type);
    // The row number stays used up even when the row is dropped, so later rows keep their
    // positions.
    if (m_xml.size() == cellsStart)
        m_xml.resize(rowStart);
    else
        m_xml += "</row>";
    flushIfFull();
}

void XlsxStreamWriter::finish()
{
    endSheet();
    QByteArray contentTypes = ContentTypesHead;
    QByteArray sheets;
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int n = 1; n <= m_sheets; ++n) {
        const QByteArray number = QByteArray::number(n);
        contentTypes += "<Override PartName=\"/xl/worksheets/sheet" + number +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        // Sheet n gets relationship rId n, and styles take rId m_sheets+1 after the last sheet, so
        // the ids never clash.
        sheets += "<sheet name=\"Sheet" + number + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
        rels += "<Relationship Id=\"rId" + number +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" +
            number + ".xml\"/>";
    }
    contentTypes += "</Types>";
    const QByteArray stylesId = QByteArray::number(m_sheets + 1);
    rels += "<Relationship Id=\"rId" + stylesId +
        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    const QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<bookViews><workbookView/></bookViews><sheets>" +
        sheets + "</sheets></workbook>";
    // These small parts are deflated on this thread with addEntry, after the last sheet's entry
    // has ended.
    m_zip->addEntry("xl/workbook.xml", workbook);
    m_zip->addEntry("xl/_rels/workbook.xml.rels", rels);
    m_zip->addEntry("xl/styles.xml", Styles);
    m_zip->addEntry("_rels/.rels", RootRels);
    m_zip->addEntry("[Content_Types].xml", contentTypes);
    m_zip->commit();
}

QByteArray XlsxStreamWriter::cellText(const QString& text)
{
    // Text beyond MaxTextLength is cut off.
    QString clean = text.left(MaxTextLength);
    // The copy is modified only when it holds a character XML forbids.
    if (std::any_of(clean.cbegin(), clean.cend(), [](QChar c) { return isXmlBlank(c.unicode()); })) {
        for (QChar& c : clean) {
            if (isXmlBlank(c.unicode()))
                c = u' ';
        }
    }
    QByteArray utf8 = clean.toUtf8();
    // Quotes need no escaping, since the text is element content rather than an attribute.
    auto needsEscape = [](char c) { return c == '&' || c == '<' || c == '>' || c == '\r'; };
    // The bytes of multi-byte UTF-8 sequences never equal these ASCII characters, so a byte-wise
    // check and escape are exact.
    if (std::none_of(utf8.cbegin(), utf8.cend(), needsEscape))
        return utf8;
    QByteArray escaped;
    escaped.reserve(utf8.size() + 32);
    for (char c : std::as_const(utf8)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '\r': // a literal one would be read back as a line feed
            escaped += "&#13;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void XlsxStreamWriter::startSheet()
{
    ++m_sheets;
    // m_row restarts at 0 and becomes 1 for the header row below.
    m_row = 0;
    m_inSheet = true;
    // The entry is begun before any of its XML is queued for deflating.
    m_zip->beginEntry("xl/worksheets/sheet" + QByteArray::number(m_sheets) + ".xml");
    m_xml.resize(0);
    m_xml += SheetHead;
    m_xml += "<row r=\"1\">";
    m_rowNumber = "1";
    ++m_row;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        putText(i, m_columns[i].caption, HeaderStyle);
    m_xml += "</row>";
}

void XlsxStreamWriter::endSheet()
{
    // Does nothing when no sheet is open.
    if (!m_inSheet)
        return;
    m_xml += SheetTail;
    // The rest of the sheet, tail included, goes to the worker; endEntry then waits for it and
    // finishes the entry.
    m_xml = m_zip->addInBackground(std::move(m_xml));
    m_zip->endEntry();
    m_inSheet = false;
}

void XlsxStreamWriter::flushIfFull()
{
    if (m_xml.size() < ChunkSize)
        return;
    m_xml = m_zip->addInBackground(std::move(m_xml));
    // A returned buffer may be new and empty, so room is reserved again.
    if (m_xml.capacity() < ChunkSize)
        m_xml.reserve(ChunkSize + 64 * 1024);
}

void XlsxStreamWriter::putCellStart(qsizetype column, const char* style, const char* type)
{
    // Column 1, row 7, style "2" and no type give <c r="B7" s="2">.
    m_xml += "<c r=\"";
    m_xml += m_columnNames[column];
    m_xml += m_rowNumber;
    if (style) {
        m_xml += "\" s=\"";
        m_xml += style;
    }
    if (type) {
        m_xml += "\" t=\"";
        m_xml += type;
    }
    m_xml += "\">";
}

void XlsxStreamWriter::putText(qsizetype column, const QString& text, const char* style)
{
    // An empty text writes no cell at all.
    if (text.isEmpty())
        return;
    putCellStart(column, style, "inlineStr");
    // Leading or trailing blanks survive only where the text says so.
    const bool preserve = text.front().isSpace() || text.back().isSpace();
    m_xml += preserve ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    m_xml += cellText(text);
    m_xml += "</t></is></c>";
}

void XlsxStreamWriter::putNumber(qsizetype column, double number, const char* style)
{
    // Number cells carry no t attribute, since a number is the default cell type.
    putCellStart(column, style, nullptr);
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr; // shortest exact form
    m_xml += "<v>";
    m_xml += QByteArrayView(digits, end - digits);
    m_xml += "</v></c>";
}

void XlsxStreamWriter::writeCell(qsizetype column, const QVariant& value, ColumnType type)
{
    // SheetCellOf picks the cell kind from the value and the column type; Empty writes nothing.
    const SheetCell cell = SheetCellOf(value, type);
    switch (cell.kind) {
    case SheetCell::Empty:
        return;
    case SheetCell::Number:
    case SheetCell::Money:
        if (!std::isfinite(cell.number)) // no spreadsheet number; the grid's text instead
            return putText(column, DisplayText(value, type), nullptr);
        // Money gets the money style, and plain numbers get none.
        return putNumber(column, cell.number, cell.kind == SheetCell::Money ? MoneyStyle : nullptr);
    case SheetCell::Date:
    case SheetCell::DateTime:
        // Spreadsheet days start in 1900; an earlier date stays the text the grid shows.
        if (cell.when.date() < QDate(1900, 1, 1))
            return putText(column, DisplayText(value, type), nullptr);
        // Dates and date-times become day numbers with the date or date-time format; noon on
        // 1900-01-01 is 1.5.
        return putNumber(column, serialOf(cell.when), cell.kind == SheetCell::Date ? DateStyle : DateTimeStyle);
    case SheetCell::Text:
        putText(column, cell.text, nullptr);
        return;
    }
}
