#include "ExportReaders.h"

#include "foundation/Errors.h"
#include "shell/Biff8Writer.h"
#include "shell/ExportWriters.h"
#include "shell/GridExport.h"
#include "shell/XlsxStreamWriter.h"

#include <QTemporaryDir>
#include <zlib.h>
#include <QtTest>

namespace {

const QList<ExportColumn> Columns = {
    {"BookID", "书刊序号", ColumnType::Int},       {"BookName", "书刊名称", ColumnType::Text},
    {"Author", "著者", ColumnType::Text},          {"BookPrice", "书刊定价", ColumnType::Money},
    {"RegDate", "登记日期", ColumnType::DateTime},
};

const QString Tricky = QStringLiteral("He said \"hi\" & <b>'it'</b>");

// Values as data sets present them: a plain date, a date with time, money, NULLs, an empty
// text, a quote-and-markup text and a text with a tab and a line break.
QList<QVariantList> fixtureRows()
{
    return {
        {1, QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"), 90.2, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {2, Tricky, QVariant(), 12.0, QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10))},
        {3, QStringLiteral("第三\t行\n换行"), QString(), QVariant(), QVariant()},
    };
}

// The grid's text of every cell, header first.
const QList<QStringList> DisplayedRows = {
    {"书刊序号", "书刊名称", "著者", "书刊定价", "登记日期"},
    {"1", "红楼梦", "曹雪芹", "90.20", "2024-05-01"},
    {"2", Tricky, "", "12.00", "2024-05-01 13:45:10"},
    {"3", "第三\t行\n换行", "", "", ""},
};

qint64 writeFixture(ExportFormat format, const QString& path)
{
    auto writer = CreateExportWriter(format, path);
    writer->begin(Columns);
    for (const QVariantList& row : fixtureRows())
        writer->addRow(row);
    writer->finish();
    return 3;
}

QString text(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// A spreadsheet cell read back as the grid would show it: numbers by their format, dates
// as ISO text.
QString shown(const ReadCell& cell)
{
    switch (cell.kind) {
    case ReadCell::Empty:
        return {};
    case ReadCell::Text:
        return cell.text;
    case ReadCell::Date:
        return cell.text.endsWith(" 00:00:00") ? cell.text.left(10) : cell.text;
    case ReadCell::Number:
        if (cell.format == "0.00")
            return QString::number(cell.number, 'f', 2);
        if (cell.format.startsWith("yyyy-mm-dd")) {
            const QDateTime when =
                QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qRound64(cell.number * 86400000.0));
            return cell.format == "yyyy-mm-dd" ? when.toString("yyyy-MM-dd") : when.toString("yyyy-MM-dd HH:mm:ss");
        }
        return QString::number(cell.number, 'g', 15);
    }
    return {};
}

QList<QStringList> shownRows(const ReadSheet& sheet, int columns)
{
    QList<QStringList> rows;
    for (const QList<ReadCell>& row : sheet) {
        QStringList texts;
        for (int c = 0; c < columns; ++c) {
            ReadCell cell = row.value(c);
            // FreeXL tells dates from numbers but gives no other number format.
            if (cell.kind == ReadCell::Number && cell.format.isEmpty() && Columns.value(c).type == ColumnType::Money)
                cell.format = "0.00";
            texts << shown(cell);
        }
        rows << texts;
    }
    return rows;
}

// The entries of a zip whose CRC does not match their data (libzip reads them regardless).
QString xlsxChecksums(const QString& path)
{
    QString wrong;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    if (!archive)
        return "unreadable";
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        const QByteArray data = zipEntry(archive, stat.name);
        if (crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())) != stat.crc)
            wrong += QString::fromUtf8(stat.name) + " ";
    }
    zip_close(archive);
    return wrong;
}

} // namespace

// The four export writers, read back by independent readers.
class ExportWritersTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void textFileHoldsCaptionsAndDisplayTexts()
    {
        const QString path = m_dir.filePath("books.txt");
        writeFixture(ExportFormat::Txt, path);
        QStringList lines = text(path).split('\n');
        QCOMPARE(lines.takeLast(), QString()); // the file ends with a line break
        QList<QStringList> expected = DisplayedRows;
        expected[3][1] = "第三 行 换行"; // a tab or line break would split the cell
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i].split('\t'), expected[i]);
    }

    void htmlFileIsEscapedUtf8WithOneTable()
    {
        const QString path = m_dir.filePath("books.html");
        writeFixture(ExportFormat::Html, path);
        const QString html = text(path);
        QVERIFY(html.contains("<meta charset=\"utf-8\">"));
        QCOMPARE(html.count("<table"), 1);
        QCOMPARE(html.count("<th>"), 5);
        QVERIFY(html.contains("<th>书刊名称</th>"));
        QVERIFY(html.contains("<td>He said &quot;hi&quot; &amp; &lt;b&gt;'it'&lt;/b&gt;</td>"));
        QVERIFY(!html.contains("<b>"));
        QVERIFY(html.contains("<td class=\"n\">90.20</td>"));
        QVERIFY(html.contains("<td>2024-05-01 13:45:10</td>"));
        QVERIFY(html.contains("<td>第三\t行\n换行</td>"));
        // Row 3: the NULL price and date are empty cells.
        QVERIFY(html.contains("<td class=\"n\"></td><td></td></tr>\n</tbody>"));
    }

    void spreadsheetsHoldTypedCells_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("xls") << ExportFormat::Xls;
        QTest::newRow("xlsx") << ExportFormat::Xlsx;
    }

    void spreadsheetsHoldTypedCells()
    {
        QFETCH(ExportFormat, format);
        const QString path = m_dir.filePath("books" + ExportFormatExtension(format));
        writeFixture(format, path);
        QString error;
        const QList<ReadSheet> sheets = format == ExportFormat::Xls ? readXls(path, &error) : readXlsx(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(shownRows(sheets[0], 5), DisplayedRows);

        // Numbers, money and dates are typed cells, not texts; NULLs are no cells.
        const QList<ReadCell>& first = sheets[0][1];
        QCOMPARE(first[0].kind, ReadCell::Number);
        QCOMPARE(first[3].kind, ReadCell::Number);
        QCOMPARE(first[3].number, 90.2);
        QVERIFY(first[4].kind == ReadCell::Date || (first[4].kind == ReadCell::Number && first[4].number == 45413));
        QCOMPARE(sheets[0][2].value(2).kind, ReadCell::Empty);
        QCOMPARE(sheets[0][3].value(3).kind, ReadCell::Empty);
        if (format == ExportFormat::Xlsx) {
            QCOMPARE(first[3].format, QString("0.00"));
            QCOMPARE(first[4].format, QString("yyyy-mm-dd"));
        }
    }

    // Past 65,536 rows (header included) an .xls continues on a new sheet with the header
    // again. Enough rows that the compound file needs more FAT sectors than its header lists.
    void xlsContinuesOnFurtherSheets()
    {
        const QString path = m_dir.filePath("many.xls");
        const QList<ExportColumn> columns = {{"N", "序号", ColumnType::Int}, {"Name", "名称", ColumnType::Text}};
        const int total = 140000;
        {
            Biff8Writer writer(path);
            writer.begin(columns);
            for (int i = 1; i <= total; ++i)
                writer.addRow({i, QStringLiteral("第%1行 some longer text to fill the file").arg(i)});
            writer.finish();
        }
        QVERIFY(QFileInfo(path).size() > 109 * 128 * 512);
        QString error;
        const QList<ReadSheet> sheets = readXls(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 3);
        QCOMPARE(sheets[0].size(), 65536);
        QCOMPARE(sheets[1].size(), 65536);
        QCOMPARE(sheets[2].size(), total - 2 * 65535 + 1);
        int expected = 1;
        for (const ReadSheet& sheet : sheets) {
            QCOMPARE(shown(sheet[0][0]), QString("序号"));
            QCOMPARE(shown(sheet[0][1]), QString("名称"));
            QCOMPARE(sheet[1][0].number, double(expected));
            QCOMPARE(sheet[1][1].text, QStringLiteral("第%1行 some longer text to fill the file").arg(expected));
            expected += sheet.size() - 1;
        }
        QCOMPARE(sheets[2].last()[0].number, double(total));
    }

    // A small workbook is read from the regular sectors (the stream is padded past the
    // mini-stream size), also with no row at all.
    void xlsWithOnlyTheHeader()
    {
        const QString path = m_dir.filePath("empty.xls");
        auto writer = CreateExportWriter(ExportFormat::Xls, path);
        writer->begin(Columns);
        writer->finish();
        QString error;
        const QList<ReadSheet> sheets = readXls(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(shownRows(sheets[0], 5), QList<QStringList> {DisplayedRows[0]});
    }

    // A cell of the old format holds its text in one record: a very long text is cut at the
    // record's size, never spilling into a record a reader would take for another cell.
    void xlsKeepsLongTextsUpToTheRecordSize()
    {
        const QString path = m_dir.filePath("long.xls");
        const QString longText = QString(3000, u'书') + QString(3000, u'x');
        const QString latin = QString(9000, u'a');
        auto writer = CreateExportWriter(ExportFormat::Xls, path);
        writer->begin({{"A", "长文本", ColumnType::Memo}, {"B", "B", ColumnType::Memo}, {"C", "C", ColumnType::Int}});
        writer->addRow({longText, latin, 7});
        writer->finish();
        QString error;
        const QList<ReadSheet> sheets = readXls(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QList<ReadCell> row = sheets.value(0).value(1);
        QCOMPARE(row.value(0).text, longText.left(4107));
        QCOMPARE(row.value(1).text, latin.left(8215));
        QCOMPARE(row.value(2).number, 7.0);
    }

    void unwritablePlaceIsRefusedWithTheFileName_data()
    {
        QTest::addColumn<ExportFormat>("format");
        for (ExportFormat format : {ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Html, ExportFormat::Txt})
            QTest::newRow(qPrintable(ExportFormatExtension(format))) << format;
    }

    void unwritablePlaceIsRefusedWithTheFileName()
    {
        QFETCH(ExportFormat, format);
        const QString path = m_dir.filePath("no-such-folder/out" + ExportFormatExtension(format));
        try {
            writeFixture(format, path);
            QFAIL("no error");
        } catch (const AppError& error) {
            QVERIFY2(error.message().startsWith("无法写入文件") && error.message().contains("no-such-folder"),
                     qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // The streaming .xlsx writer holds what the library writer it replaced held: the same
    // cells with the same kinds, values and number formats, read back from the sheet XML.
    void xlsxStreamMatchesTheLibraryWriter()
    {
        const QList<ExportColumn> columns = {
            {"N", "序号", ColumnType::Int},
            {"Name", "名称", ColumnType::Text},
            {"Price", "定价", ColumnType::Money},
            {"When", "日期", ColumnType::DateTime},
            {"Note", "附注 & <说明>", ColumnType::Memo},
            {"Flag", "借出", ColumnType::Bool},
        };
        const QDateTime midnight(QDate(2024, 2, 29), QTime(0, 0));
        const QDateTime evening(QDate(1999, 12, 31), QTime(23, 59, 59));
        const QList<QVariantList> rows = {
            {1, QStringLiteral("红楼梦"), 90.2, midnight, QStringLiteral("It's a \\path\\"), true},
            {-42, QStringLiteral("a & b < c > d \"q\""), -0.5, evening, QVariant(), false},
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}, // no row at all
            {9007199254740993LL, QString("ctl\x01\x08\x0b\x0c\x1f end"), 1e15 + 0.25,
             QDateTime(QDate(1900, 3, 1), QTime(12, 0)), QStringLiteral("  padded\t\n"), QVariant()},
            {0, QString(40000, u'书'), 123456789.01, QDateTime(QDate(1900, 1, 1), QTime(6, 0)),
             QStringLiteral("tab\there\nline"), 1},
            {2147483647, QStringLiteral("𠀀 surrogate pair"), 0.0, QDateTime(QDate(2038, 1, 19), QTime(3, 14, 7)),
             QString(), QVariant()},
        };
        const QString library = m_dir.filePath("library.xlsx");
        const QString streamed = m_dir.filePath("streamed.xlsx");
        for (const QString& path : {library, streamed}) {
            auto writer = path == library ? CreateLibxlsxwriterExport(path)
                                          : CreateExportWriter(ExportFormat::Xlsx, path);
            writer->begin(columns);
            for (const QVariantList& row : rows)
                writer->addRow(row);
            writer->finish();
        }
        QVERIFY2(xlsxChecksums(streamed).isEmpty(), qPrintable(xlsxChecksums(streamed)));
        QString error;
        const QList<ReadSheet> expected = readXlsx(library, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QList<ReadSheet> actual = readXlsx(streamed, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(actual.size(), 1);
        QCOMPARE(actual[0].size(), expected[0].size());
        QCOMPARE(actual[0].size(), rows.size() + 1);
        for (qsizetype r = 0; r < expected[0].size(); ++r) {
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const ReadCell want = expected[0][r].value(c);
                const ReadCell got = actual[0][r].value(c);
                const QByteArray where = QStringLiteral("row %1 column %2").arg(r + 1).arg(c + 1).toUtf8();
                QVERIFY2(got.kind == want.kind, where);
                QVERIFY2(got.text == want.text, where + ": " + got.text.left(60).toUtf8());
                // The library writes 16 significant digits; the streaming writer every digit.
                QVERIFY2(qAbs(got.number - want.number) <= 1e-15 * qAbs(want.number),
                         where + ": " + QByteArray::number(got.number, 'g', 17));
                QVERIFY2(got.format == want.format, where + ": " + got.format.toUtf8());
            }
        }
        // Spot checks that the comparison saw what was meant.
        QCOMPARE(actual[0][0][4].text, QStringLiteral("附注 & <说明>"));
        QCOMPARE(actual[0][0][0].format, QString("General"));
        QCOMPARE(actual[0][1][3].format, QString("yyyy-mm-dd"));
        QCOMPARE(actual[0][2][3].format, QString("yyyy-mm-dd hh:mm:ss"));
        QCOMPARE(actual[0][2][2].format, QString("0.00"));
        QCOMPARE(actual[0][4][1].text, QString("ctl      end"));
        QCOMPARE(actual[0][4][4].text, QStringLiteral("  padded\t\n"));
        QCOMPARE(actual[0][5][1].text.size(), XlsxStreamWriter::MaxTextLength);
        QCOMPARE(actual[0][4][0].number, 9007199254740993.0);
        QCOMPARE(actual[0][4][2].number, 1e15 + 0.25);
    }

    // A carriage return inside a text survives the XML (a literal one would be read back
    // as a line feed); the libary writer lost it.
    void xlsxStreamKeepsCarriageReturns()
    {
        const QString path = m_dir.filePath("cr.xlsx");
        auto writer = CreateExportWriter(ExportFormat::Xlsx, path);
        writer->begin({{"A", "A", ColumnType::Memo}});
        writer->addRow({QStringLiteral("one\r\ntwo\rthree")});
        writer->finish();
        QString error;
        const QList<ReadSheet> sheets = readXlsx(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.value(0).value(1).value(0).text, QStringLiteral("one\r\ntwo\rthree"));
    }

    // Past the row limit a sheet is continued on the next one, the header again at its top.
    void xlsxStreamContinuesOnFurtherSheets()
    {
        const QString path = m_dir.filePath("sheets.xlsx");
        {
            XlsxStreamWriter writer(path, 4);
            writer.begin({{"N", "序号", ColumnType::Int}});
            for (int i = 1; i <= 7; ++i)
                writer.addRow({i});
            writer.finish();
        }
        QString error;
        const QList<ReadSheet> sheets = readXlsx(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 3);
        QList<QStringList> seen;
        for (const ReadSheet& sheet : sheets) {
            QStringList texts;
            for (const QList<ReadCell>& row : sheet)
                texts << shown(row.value(0));
            seen << texts;
        }
        const QList<QStringList> expected = {{"序号", "1", "2", "3"}, {"序号", "4", "5", "6"}, {"序号", "7"}};
        QCOMPARE(seen, expected);
    }

    // An export abandoned midway (an error while reading rows) leaves no file behind.
    void xlsxStreamAbandonedLeavesNoFile()
    {
        const QString path = m_dir.filePath("abandoned.xlsx");
        {
            auto writer = CreateExportWriter(ExportFormat::Xlsx, path);
            writer->begin(Columns);
            writer->addRow(fixtureRows().first());
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void formatNamesAndExtensions()
    {
        ExportFormat format;
        QVERIFY(ExportFormatFromName("XLSX", format));
        QCOMPARE(format, ExportFormat::Xlsx);
        QVERIFY(ExportFormatFromName("txt", format));
        QCOMPARE(format, ExportFormat::Txt);
        QVERIFY(!ExportFormatFromName("pdf", format));
        QVERIFY(!ExportFormatFromName("", format));
    }
};

QTEST_GUILESS_MAIN(ExportWritersTest)
#include "tst_exportwriters.moc"
