/*
 * Reads spreadsheet files back into plain grids of ReadCell so tests can check what an exporter
 * wrote. readXls walks every worksheet of a binary workbook through FreeXL and converts each cell
 * with freexlCell. readXlsx opens the zip package with libzip and pulls entries with zipEntry. It
 * builds the shared-string table and the style-to-format list from xlsxStyleFormats, then walks
 * each numbered sheet XML, placing cells at the column xlsxColumn decodes. Both return one
 * ReadSheet per sheet and report trouble through an optional error string.
 */
#pragma once

// Reads exported files back with independent readers: FreeXL for .xls, libzip and the
// sheet XML for .xlsx.

#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <freexl.h>
#include <zip.h>

// One cell as read back from either file type; kind says whether text or number carries the value,
// and a cell never filled stays Empty.
struct ReadCell
{
    enum Kind { Empty, Number, Text, Date } kind = Empty;
    QString text; // the text, or the date as "yyyy-MM-dd[ HH:mm:ss]"
    double number = 0;
    QString format; // .xlsx: the number format code of the cell's style
};
using ReadSheet = QList<QList<ReadCell>>; // rows of cells

// Integer and double cells both become Number, plain and shared-string text both become Text, and
// dates keep FreeXL's text; any other type, such as a blank cell, leaves the cell Empty.
inline ReadCell freexlCell(const FreeXL_CellValue& value)
{
    ReadCell cell;
    switch (value.type) {
    case FREEXL_CELL_INT:
        cell.kind = ReadCell::Number;
        cell.number = value.value.int_value;
        break;
    case FREEXL_CELL_DOUBLE:
        cell.kind = ReadCell::Number;
        cell.number = value.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        cell.kind = ReadCell::Text;
        cell.text = QString::fromUtf8(value.value.text_value);
        break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        cell.kind = ReadCell::Date;
        cell.text = QString::fromUtf8(value.value.text_value);
        break;
    default:
        break;
    }
    return cell;
}

// Every sheet of an .xls file; empty with `error` set when FreeXL refuses the file.
inline QList<ReadSheet> readXls(const QString& path, QString* error = nullptr)
{
    QList<ReadSheet> sheets;
    const void* handle = nullptr;
    // encodeName passes non-ASCII paths to the C library in the file-system encoding; on failure
    // the FreeXL code goes into the message and no sheet is returned.
    int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    if (rc != FREEXL_OK) {
        if (error)
            *error = QStringLiteral("freexl_open: %1").arg(rc);
        return sheets;
    }
    unsigned int count = 0;
    // count starts at zero, so if the query leaves it untouched the sheet loop is skipped.
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short s = 0; s < count; ++s) {
        ReadSheet sheet;
        unsigned int rows = 0;
        unsigned short columns = 0;
        // A sheet that cannot be selected or measured stops the walk, but the sheets already read
        // are still returned.
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            if (error)
                *error = QStringLiteral("sheet %1 unreadable").arg(s);
            break;
        }
        // Every position within the sheet dimensions yields a cell, so rows are rectangular and
        // blanks come back Empty.
        for (unsigned int r = 0; r < rows; ++r) {
            QList<ReadCell> row;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                // One unreadable cell discards everything read so far; the handle is closed before
                // returning.
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) {
                    if (error)
                        *error = QStringLiteral("cell %1,%2 unreadable").arg(r).arg(c);
                    freexl_close(handle);
                    return {};
                }
                row.append(freexlCell(value));
            }
            sheet.append(row);
        }
        sheets.append(sheet);
    }
    freexl_close(handle);
    return sheets;
}

// Returns the whole entry, or an empty array when it is missing, cannot be opened or reads back
// short; a zero-length entry is empty too, so callers cannot tell it from a missing one.
inline QByteArray zipEntry(zip_t* archive, const char* name)
{
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) != 0)
        return {};
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file)
        return {};
    QByteArray data(qsizetype(stat.size), '\0');
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    return read == zip_int64_t(stat.size) ? data : QByteArray();
}

// Number format codes of the style indexes (cellXfs order) of styles.xml.
inline QList<QString> xlsxStyleFormats(const QByteArray& styles)
{
    static const QHash<int, QString> builtIn = {
        {0, "General"}, {1, "0"}, {2, "0.00"}, {14, "mm-dd-yy"}, {22, "m/d/yy h:mm"}};
    QHash<int, QString> custom;
    QList<QString> formats;
    QXmlStreamReader xml(styles);
    // Only xf elements inside cellXfs are cell styles; cellStyleXfs holds xf elements as well, and
    // counting those would shift every index a cell's s attribute refers to.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Custom formats are recorded as they stream past, so a numFmt must come before the xf
        // that uses it, as styles.xml orders them.
        if (xml.isStartElement() && xml.name() == u"numFmt")
            custom.insert(xml.attributes().value("numFmtId").toInt(), xml.attributes().value("formatCode").toString());
        else if (xml.isStartElement() && xml.name() == u"cellXfs")
            inCellXfs = true;
        else if (xml.isEndElement() && xml.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
            const int id = xml.attributes().value("numFmtId").toInt();
            // List position is the style index. An xf with numFmtId 164 takes the custom code for
            // 164; one with 14 and no custom entry takes the built-in date code; an id in neither
            // gives an empty string.
            formats.append(custom.value(id, builtIn.value(id)));
        }
    }
    return formats;
}

// Reads the letters of a reference as base 26, stopping at the first non-letter: "A1" gives 0,
// "AB12" gives (1*26+2)-1 = 27; it expects upper-case letters, and a reference without letters
// gives -1.
inline int xlsxColumn(QStringView reference)
{
    int column = 0;
    for (QChar c : reference) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column - 1;
}

// Every sheet of an .xlsx file, reading the sheet XML, sharedStrings (when there) and styles.
inline QList<ReadSheet> readXlsx(const QString& path, QString* error = nullptr)
{
    QList<ReadSheet> sheets;
    int rc = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &rc);
    if (!archive) {
        if (error)
            *error = QStringLiteral("zip_open: %1").arg(rc);
        return sheets;
    }
    QStringList shared;
    {
        // Without sharedStrings.xml the entry is empty and the table stays empty.
        QXmlStreamReader xml(zipEntry(archive, "xl/sharedStrings.xml"));
        while (!xml.atEnd()) {
            // Each si starts a new string and every t inside it is appended, so rich text split
            // into runs reads back whole; the list index is the number an s-type cell stores.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                shared.append(QString());
            else if (xml.isStartElement() && xml.name() == u"t")
                shared.last() += xml.readElementText();
        }
    }
    const QList<QString> formats = xlsxStyleFormats(zipEntry(archive, "xl/styles.xml"));
    // Sheets are found by file name, sheet1.xml, sheet2.xml and on, until the first number without
    // an entry.
    for (int n = 1;; ++n) {
        const QByteArray data = zipEntry(archive,
                                         QStringLiteral("xl/worksheets/sheet%1.xml").arg(n).toUtf8().constData());
        if (data.isEmpty())
            break;
        ReadSheet sheet;
        QXmlStreamReader xml(data);
        ReadCell* cell = nullptr;
        QString type;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"row") {
                // r is 1-based; empty rows are added up to it, so r="3" on a fresh sheet makes
                // three rows and the cells go into the third.
                const int row = xml.attributes().value("r").toInt() - 1;
                while (sheet.size() <= row)
                    sheet.append(QList<ReadCell>());
            } else if (xml.isStartElement() && xml.name() == u"c") {
                const int column = xlsxColumn(xml.attributes().value("r"));
                QList<ReadCell>& row = sheet.last();
                // Skipped columns are padded with Empty cells so each cell sits at its real column
                // index.
                while (row.size() <= column)
                    row.append(ReadCell());
                // Nothing is appended to this row before the closing c resets the pointer, so it
                // stays valid; t and v are read only while it is set.
                cell = &row[column];
                type = xml.attributes().value("t").toString();
                // A missing s reads as style 0; an index beyond the list gives an empty format.
                const int style = xml.attributes().value("s").toInt();
                cell->format = formats.value(style);
            } else if (cell && xml.isStartElement() && xml.name() == u"t") {
                cell->kind = ReadCell::Text;
                cell->text += xml.readElementText();
            } else if (cell && xml.isStartElement() && xml.name() == u"v") {
                const QString v = xml.readElementText();
                if (type == u"s") {
                    cell->kind = ReadCell::Text;
                    cell->text = shared.value(v.toInt());
                } else if (type == u"str" || type == u"inlineStr") {
                    cell->kind = ReadCell::Text;
                    cell->text = v;
                } else {
                    cell->kind = ReadCell::Number;
                    cell->number = v.toDouble();
                }
            } else if (xml.isEndElement() && xml.name() == u"c") {
                cell = nullptr;
            }
        }
        // A parse error keeps the rows read so far, and a later sheet's error replaces an earlier
        // message.
        if (xml.hasError() && error)
            *error = xml.errorString();
        sheets.append(sheet);
    }
    zip_close(archive);
    return sheets;
}
