/*
 * Implements the export writers: TXT and HTML share a buffering base that writes through a
 * QSaveFile, and an .xlsx writer drives libxlsxwriter in constant-memory mode, starting a new
 * sheet when one fills. CreateExportWriter first refuses the open database file, then picks a
 * writer by format, taking .xls and .xlsx from Biff8Writer and XlsxStreamWriter. SheetCellOf
 * decides how one value is stored in a spreadsheet cell. A writer needs begin, then one addRow or
 * addDisplayRow per row, then finish. The writers here leave no target file when destroyed before
 * finish.
 */
#include "shell/ExportWriters.h"

#include "shell/Biff8Writer.h"
#include "shell/XlsxStreamWriter.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "foundation/UtilsCommon.h"

#include <QFile>
#include <QDir>
#include <algorithm>
#include <QSaveFile>
#include <xlsxwriter.h>

namespace {

// Text formats: a QSaveFile, so that a failed or abandoned export leaves no half file.
class TextWriter : public ExportWriter
{
public:
    // The file is opened here, so an unwritable path throws before any row is read. The buffers
    // reserve slack above BufferSize because endRow flushes only after a whole row has pushed them
    // past it.
    explicit TextWriter(const QString& path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw AppError(ExportWriteError(path));
        m_buffer.reserve(BufferSize + 8192);
        m_bytes.reserve(2 * BufferSize + 8192);
    }

    // commit moves QSaveFile's temporary file onto the target. Until then the target path keeps
    // its old content, or stays absent.
    void finish() override
    {
        flush();
        if (!m_file.commit())
            throw AppError(ExportWriteError(m_file.fileName()));
    }

protected:
    // Text is gathered as UTF-16 and converted in large pieces, not cell by cell.
    static constexpr qsizetype BufferSize = 128 * 1024;

    void put(const QString& text) { m_buffer += text; }
    void put(QLatin1StringView text) { m_buffer += text; }
    // UTF-8 already: after the text put before it.
    void putUtf8(QByteArrayView bytes)
    {
        if (!m_buffer.isEmpty()) {
            m_bytes += m_buffer.toUtf8();
            m_buffer.resize(0);
        }
        m_bytes += bytes;
    }
    // The size is checked only between rows. The threshold counts UTF-16 units plus bytes, so
    // 100000 pending chars plus 31072 pending bytes reaches 131072 and flushes.
    void endRow()
    {
        if (m_buffer.size() + m_bytes.size() >= BufferSize)
            flush();
    }
    void flush()
    {
        // Emptied, not freed: the buffers keep their size for the next rows.
        m_bytes += m_buffer.toUtf8();
        m_buffer.resize(0);
        // A short write counts as failure. cancelWriting makes the later commit fail, which
        // discards the temporary file and leaves the target as it was.
        if (!m_bytes.isEmpty() && m_file.write(m_bytes) != m_bytes.size()) {
            m_file.cancelWriting();
            throw AppError(ExportWriteError(m_file.fileName()));
        }
        m_bytes.resize(0);
    }

    // Filled by each subclass's begin. addRow walks these columns, so begin must come first.
    QList<ExportColumn> m_columns;

private:
    QSaveFile m_file;
    QString m_buffer;
    QByteArray m_bytes;
};

// Tab-separated UTF-8, a header line of captions. A tab or line break inside a value would
// start a new cell or row, so it becomes a blank.
class TxtWriter : public TextWriter
{
public:
    using TextWriter::TextWriter;

    // Captions get the same tab and line-break cleaning as values, so the header stays one line
    // with one cell per column.
    void begin(const QList<ExportColumn>& columns) override
    {
        m_columns = columns;
        QStringList captions;
        for (const ExportColumn& column : columns)
            captions << cell(column.caption);
        put(captions.join(u'\t'));
        put(QLatin1StringView("\n"));
    }

    void addRow(const QVariantList& values) override
    {
        // The loop runs over the columns, not over the values. A short row passes invalid
        // QVariants for its missing cells, and extra values are dropped.
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            if (i > 0)
                put(QLatin1StringView("\t"));
            put(cell(DisplayText(values.value(i), m_columns[i].type)));
        }
        put(QLatin1StringView("\n"));
        endRow();
    }

    bool takesDisplayText() const override { return true; }

    // Here the cell count comes from `cells`, not from m_columns. The bytes are already UTF-8, so
    // they go straight to the byte buffer.
    void addDisplayRow(const QList<QByteArrayView>& cells) override
    {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                putUtf8("\t");
            putCellUtf8(cells[i]);
        }
        putUtf8("\n");
        endRow();
    }

private:
    // UTF-8 never holds these bytes inside a multi-byte character.
    void putCellUtf8(QByteArrayView text)
    {
        auto isBreak = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
        // The usual case appends the view without copying. Only a cell that contains a break is
        // copied and patched.
        if (std::none_of(text.begin(), text.end(), isBreak)) {
            putUtf8(text);
            return;
        }
        QByteArray copy = text.toByteArray();
        std::replace_if(copy.begin(), copy.end(), isBreak, ' ');
        putUtf8(copy);
    }

    // Taken by value, so the replacement edits a local copy. A text without breaks is returned
    // unchanged.
    static QString cell(QString text)
    {
        auto isBreak = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
        if (std::any_of(text.cbegin(), text.cend(), isBreak)) // scanning does not copy the text
            std::replace_if(text.begin(), text.end(), isBreak, u' ');
        return text;
    }
};

// Writes one HTML table. Captions and values are HTML-escaped, numeric columns get class "n" to
// align right, and pre-wrap keeps a value's own line breaks visible inside its cell.
class HtmlWriter : public TextWriter
{
public:
    using TextWriter::TextWriter;

    void begin(const QList<ExportColumn>& columns) override
    {
        m_columns = columns;
        put(QLatin1StringView(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<style>table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 6px;"
            "white-space:pre-wrap}td.n{text-align:right}</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>"));
        for (const ExportColumn& column : columns) {
            put(QLatin1StringView("<th>"));
            put(column.caption.toHtmlEscaped());
            put(QLatin1StringView("</th>"));
        }
        put(QLatin1StringView("</tr>\n</thead>\n<tbody>\n"));
    }

    void addRow(const QVariantList& values) override
    {
        put(QLatin1StringView("<tr>"));
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const ColumnType type = m_columns[i].type;
            // Bool is not among these types, so boolean columns stay left-aligned.
            const bool number = type == ColumnType::Int || type == ColumnType::SmallInt ||
                type == ColumnType::Identity || type == ColumnType::Money;
            put(number ? QLatin1StringView("<td class=\"n\">") : QLatin1StringView("<td>"));
            put(DisplayText(values.value(i), type).toHtmlEscaped());
            put(QLatin1StringView("</td>"));
        }
        put(QLatin1StringView("</tr>\n"));
        endRow();
    }

    // The closing tags are added only here. A writer dropped without finish is never committed, so
    // no truncated page is left.
    void finish() override
    {
        put(QLatin1StringView("</tbody>\n</table>\n</body>\n</html>\n"));
        TextWriter::finish();
    }
};

// libxlsxwriter in constant-memory mode: each row goes to a temporary file once the next
// one starts, strings are written inline (no shared-string table kept in memory).
class XlsxWriter : public ExportWriter
{
public:
    // The row and cell-text limits of the xlsx format. Rows beyond the first limit go to a further
    // sheet, and longer texts are cut to the second.
    static constexpr lxw_row_t MaxRowsPerSheet = 1048576;
    static constexpr int MaxTextLength = 32767;

    explicit XlsxWriter(const QString& path)
        : m_path(path)
    {
        RequireWritableFile(path); // the library writes the file only on close
        lxw_workbook_options options = {};
        // constant_memory streams rows to temporary files. use_zip64 lets the archive grow past
        // the 4 GiB that plain ZIP allows.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_workbook)
            throw AppError(ExportWriteError(path));
        m_header = workbook_add_format(m_workbook);
        format_set_bold(m_header);
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "yyyy-mm-dd");
        m_dateTime = workbook_add_format(m_workbook);
        format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
        m_money = workbook_add_format(m_workbook);
        format_set_num_format(m_money, "0.00");
    }

    // m_workbook is still set only when finish never ran, because finish takes the pointer out
    // first.
    ~XlsxWriter() override
    {
        if (m_workbook) {
            // Abandoned: close it to free its temporary files, then drop the half file.
            workbook_close(m_workbook);
            QFile::remove(m_path);
        }
    }

    void begin(const QList<ExportColumn>& columns) override
    {
        // 16384 is the xlsx column limit.
        if (columns.size() > 16384)
            throw AppError(QStringLiteral("导出的列数过多。"));
        m_columns = columns;
        startSheet();
    }

    void addRow(const QVariantList& values) override
    {
        // The header takes row 0, so each sheet holds 1048575 data rows. Once m_row reaches
        // 1048576, the next data row opens Sheet2 with a new header.
        if (m_row >= MaxRowsPerSheet)
            startSheet();
        for (qsizetype i = 0; i < m_columns.size(); ++i)
            writeCell(lxw_col_t(i), values.value(i), m_columns[i].type);
        ++m_row;
    }

    void finish() override
    {
        // The pointer is taken before closing, so the destructor does not close it a second time
        // even when closing fails.
        lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            QFile::remove(m_path);
            throw AppError(ExportWriteError(m_path));
        }
    }

private:
    void startSheet()
    {
        // Sheets are numbered from 1: Sheet1, Sheet2, and so on.
        const QByteArray name = QStringLiteral("Sheet%1").arg(++m_sheets).toUtf8();
        m_sheet = workbook_add_worksheet(m_workbook, name.constData());
        if (!m_sheet)
            throw AppError(ExportWriteError(m_path));
        m_row = 0;
        for (qsizetype i = 0; i < m_columns.size(); ++i)
            writeText(lxw_col_t(i), m_columns[i].caption, m_header);
        ++m_row;
    }

    // The library's own message is appended to the file name, so the user sees why the write
    // failed.
    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw AppError(ExportWriteError(m_path) + QString::fromUtf8(lxw_strerror(error)));
    }

    void writeText(lxw_col_t column, const QString& text, lxw_format* format = nullptr)
    {
        // An empty text writes no cell at all, so in the sheet it looks the same as NULL.
        if (text.isEmpty())
            return;
        QString clean = text.left(MaxTextLength);
        // XML has no place for most control characters.
        for (QChar& c : clean) {
            // Tab, line feed and carriage return are kept. Every other code below 0x20 becomes a
            // blank.
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                c = u' ';
        }
        check(worksheet_write_string(m_sheet, m_row, column, clean.toUtf8().constData(), format));
    }

    void writeCell(lxw_col_t column, const QVariant& value, ColumnType type)
    {
        const SheetCell cell = SheetCellOf(value, type);
        switch (cell.kind) {
        case SheetCell::Empty:
            return;
        case SheetCell::Number:
        case SheetCell::Money:
            check(worksheet_write_number(m_sheet, m_row, column, cell.number,
                                         cell.kind == SheetCell::Money ? m_money : nullptr));
            return;
        case SheetCell::Date:
        case SheetCell::DateTime: {
            // lxw_datetime takes whole seconds here, so milliseconds are dropped.
            const QDate date = cell.when.date();
            const QTime time = cell.when.time();
            lxw_datetime when = {date.year(), date.month(),  date.day(),
                                 time.hour(), time.minute(), double(time.second())};
            check(worksheet_write_datetime(m_sheet, m_row, column, &when,
                                           cell.kind == SheetCell::Date ? m_date : m_dateTime));
            return;
        }
        case SheetCell::Text:
            writeText(column, cell.text);
            return;
        }
    }

    QString m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_money = nullptr;
    QList<ExportColumn> m_columns;
    lxw_row_t m_row = 0;
    int m_sheets = 0;
};

} // namespace

SheetCell SheetCellOf(const QVariant& value, ColumnType type)
{
    SheetCell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Int:
    case ColumnType::SmallInt:
    case ColumnType::Bool:
    case ColumnType::Money: {
        bool ok = false;
        cell.number = value.toDouble(&ok);
        if (ok) {
            cell.kind = type == ColumnType::Money ? SheetCell::Money : SheetCell::Number;
            return cell;
        }
        break;
    }
    case ColumnType::DateTime:
        if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()) {
            cell.when = value.toDateTime();
            cell.kind = cell.when.time() == QTime(0, 0) ? SheetCell::Date : SheetCell::DateTime;
            return cell;
        }
        break;
    default:
        break;
    }
    cell.kind = SheetCell::Text;
    cell.text = DisplayText(value, type);
    return cell;
}

QString ExportWriteError(const QString& path)
{
    // Native separators, so the message shows the path the way the platform writes it.
    return QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path));
}

// Append mode opens the file without truncating an existing one. The probe file is removed only if
// this call created it.
void RequireWritableFile(const QString& path)
{
    QFile probe(path);
    const bool existed = probe.exists();
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AppError(ExportWriteError(path));
    probe.close();
    if (!existed)
        probe.remove();
}

std::unique_ptr<ExportWriter> CreateLibxlsxwriterExport(const QString& path)
{
    return std::make_unique<XlsxWriter>(path);
}

std::unique_ptr<ExportWriter> CreateExportWriter(ExportFormat format, const QString& path)
{
    // Runs before any writer is built, so the open database file is never opened for writing.
    RefuseOpenDatabaseFile(path, QStringLiteral("作为导出文件"));
    switch (format) {
    case ExportFormat::Xls:
        return std::make_unique<Biff8Writer>(path);
    case ExportFormat::Xlsx:
        return std::make_unique<XlsxStreamWriter>(path);
    case ExportFormat::Html:
        return std::make_unique<HtmlWriter>(path);
    case ExportFormat::Txt:
        return std::make_unique<TxtWriter>(path);
    }
    // Reached only for a value outside the listed formats.
    throw AppError(QStringLiteral("未知的导出格式。"));
}
