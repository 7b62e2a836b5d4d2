/*
 * Writes the source files the import tests read at test time: xlsx through libxlsxwriter, xls
 * through the shell's Biff8Writer, delimited text in UTF-8 or GBK, a SQLite table, and ISO 2709
 * records. For every table writer, the first row of `rows` is the header and the rest are data.
 */
#include "ImportFixtures.h"

#include "shell/Biff8Writer.h"
#include "shell/GridExport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <iconv.h>
#include <stdexcept>
#include <xlsxwriter.h>

namespace ImportFixtures {

QList<QStringList> SampleTable()
{
    // The second data row holds a comma and quotes, so the text writers must quote it.
    return {{"书刊名称", "著者", "书刊条码"}, {"物权法", "王利明", "B001"}, {"Qt 编程", "Lee, \"Jr\"", "B002"}};
}

void WriteXlsx(const QString& path, const QList<QStringList>& rows, const QString& sheet)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.toUtf8().constData());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(worksheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    }
    // libxlsxwriter writes the file only on close, so errors appear here, not at workbook_new.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("xlsx not written");
}

void WriteXls(const QString& path, const QList<QStringList>& rows)
{
    Biff8Writer writer(path);
    QList<ExportColumn> columns;
    // Each header cell is both the column's field and its caption, typed as text.
    for (const QString& caption : rows.first())
        columns.append({caption, caption, ColumnType::Text});
    writer.begin(columns);
    for (int r = 1; r < rows.size(); ++r) {
        QVariantList values;
        for (const QString& cell : rows[r])
            values.append(cell);
        writer.addRow(values);
    }
    writer.finish();
}

QByteArray ToGbk(const QString& text)
{
    iconv_t converter = iconv_open("GBK", "UTF-8");
    QByteArray input = text.toUtf8();
    // The buffer is twice the UTF-8 size plus slack, so it cannot run out; GBK needs two bytes
    // where UTF-8 needs three for a Chinese character.
    QByteArray output(input.size() * 2 + 8, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = size_t(input.size()), outLeft = size_t(output.size());
    iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // Whatever iconv did not fill is cut off the end.
    output.truncate(output.size() - qsizetype(outLeft));
    return output;
}

void WriteText(const QString& path, const QList<QStringList>& rows, char separator, bool gbk)
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (QString cell : row) {
            // Quoting follows CSV: the Lee, "Jr" cell becomes "Lee, ""Jr""".
            if (cell.contains(u',') || cell.contains(u'"'))
                cell = u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
            cells.append(cell);
        }
        // Rows end in CRLF; cells are joined with the given separator.
        text += cells.join(QChar(QLatin1Char(separator))) + QStringLiteral("\r\n");
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(gbk ? ToGbk(text) : text.toUtf8());
}

void WriteSqlite(const QString& path, const QString& table, const QList<QStringList>& rows)
{
    // A unique connection name keeps repeated calls from reusing or colliding with another
    // connection.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner scope ends db and query before removeDatabase, which Qt requires for a
        // connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        QStringList columns;
        for (const QString& column : rows.first())
            columns.append(u'"' + column + u'"');
        query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(',')));
        for (int r = 1; r < rows.size(); ++r) {
            // The statement has three placeholders, so each data row must have three cells, as
            // SampleTable's do.
            query.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(table));
            for (const QString& cell : rows[r])
                query.addBindValue(cell);
            query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QByteArray Subfield(char code, const QByteArray& value)
{
    // 0x1F is the ISO 2709 subfield delimiter, followed by the one-character code.
    return QByteArray("\x1F") + code + value;
}

QByteArray IsoRecord(const QList<QPair<QByteArray, QByteArray>>& fields, char leader9)
{
    QByteArray directory, data;
    for (const auto& [tag, body] : fields) {
        // Each field ends with the 0x1E field terminator, counted in its length.
        const QByteArray field = body + '\x1E';
        // A directory entry is the tag, a 4-digit length and a 5-digit start offset. One 10-byte
        // body gives length 11 at offset 0.
        directory += tag + QByteArray::number(field.size()).rightJustified(4, '0') +
            QByteArray::number(data.size()).rightJustified(5, '0');
        data += field;
    }
    directory += '\x1E';
    // Base address = 24-byte leader + directory. With one field: 12-byte entry + terminator = 13,
    // base 37, total 37 + 11 + 1 = 49.
    const int base = 24 + int(directory.size());
    const int total = base + int(data.size()) + 1;
    // The leader is the record length, status/type/level "nam", a blank, `leader9`, indicator and
    // subfield-code counts "22", the base address, then the entry map "4500".
    QByteArray leader = QByteArray::number(total).rightJustified(5, '0') + "nam" + ' ' + leader9 + "22" +
        QByteArray::number(base).rightJustified(5, '0') + "   4500";
    return leader + directory + data + '\x1D';
}

} // namespace ImportFixtures
