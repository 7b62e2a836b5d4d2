/*
 * Checks that the import sources turn every supported kind of file into the same TImportData rows,
 * and that damaged inputs raise an AppError with a readable message. Fixture files are written
 * into a temporary directory that lasts as long as the test object, so files written by a _data
 * function are still there for its test function. Each case follows one order of calls: create a
 * source with NewImportSource, set FileName and CurrentFileFormat (plus ConnString for the
 * database source), call OpenConnection, then list Tables and call ReadTable. The read helper
 * encodes that order, and the MARC case checks per-record errors and the preset column mapping.
 */
#include "ImportFixtures.h"

#include "import/ImportSources.h"
#include "import/MarcFile.h"
#include "import/SpreadsheetReaders.h"

#include <QTemporaryDir>
#include <QtTest>
#include <xlsxwriter.h>

using namespace ImportFixtures;

// Every kind of source file read into the same rows; damaged files refused with a message.
class ImportSourcesTest : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so all fixture files share one
    // lifetime.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // OpenConnection must come before Tables or ReadTable. With no table given it reads the first
    // listed table, and value(0) yields an empty name when Tables() is empty.
    static TImportData read(TImportSource& source, const QString& table = {})
    {
        source.OpenConnection();
        return source.ReadTable(table.isEmpty() ? source.Tables().value(0) : table);
    }

private slots:
    void everyKindReadsTheSameRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("namesRow");
        // One sample table is written in five formats, so every data row can be compared against
        // the same expected rows.
        const QList<QStringList> table = SampleTable();
        WriteXlsx(path("books.xlsx"), table);
        WriteXls(path("books.xls"), table);
        WriteText(path("books.csv"), table, ',', false);
        // The row name marks this file as GBK text, tab-separated, unlike the comma-separated
        // UTF-8 one.
        WriteText(path("books-gbk.txt"), table, '\t', true);
        WriteSqlite(path("other.db"), "Books", table);
        QTest::newRow("xlsx") << "Excel" << path("books.xlsx") << false;
        QTest::newRow("xls") << "Excel" << path("books.xls") << false;
        QTest::newRow("csv utf-8") << "Excel" << path("books.csv") << false;
        QTest::newRow("txt gbk tab") << "Excel" << path("books-gbk.txt") << false;
        // Only the SQLite row sets namesRow. There the first sample row becomes the table's column
        // names and comes back in FieldNames, while the spreadsheet and text readers return it as
        // an ordinary row and set FirstRowIsTitles.
        QTest::newRow("sqlite database") << "Other" << path("other.db") << true;
    }

    void everyKindReadsTheSameRows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(bool, namesRow);
        std::unique_ptr<TImportSource> source = NewImportSource(kind);
        // The database source is reached through ConnString; FileName is still set below for every
        // kind.
        if (auto* other = dynamic_cast<TImportSourceOther*>(source.get()))
            other->ConnString = "Provider = SQLite; Data Source = " + file;
        source->FileName = file;
        // The format is derived from the file name, so the xls and txt rows exercise different
        // readers.
        source->CurrentFileFormat = ImportFileFormatOf(file);
        const TImportData data = read(*source);
        QList<QStringList> expected = SampleTable();
        // takeFirst removes the names row from expected, so Rows is compared with the remaining
        // data rows only.
        if (namesRow)
            QCOMPARE(data.FieldNames, expected.takeFirst());
        QCOMPARE(data.Rows, expected);
        QCOMPARE(data.FirstRowIsTitles, !namesRow);
    }

    // Sheets are listed with a trailing "$". Such a name works in generated and hand-written SQL,
    // where the first column of a sheet without titles is addressed as F1.
    void sheetsAreOfferedWithDollarAndSqlReadsThem()
    {
        const QString file = path("two.xlsx");
        lxw_workbook* workbook = workbook_new(file.toUtf8().constData());
        // The first sheet stays empty but is still listed first, in workbook order.
        workbook_add_worksheet(workbook, "书目");
        lxw_worksheet* second = workbook_add_worksheet(workbook, "Sheet2");
        worksheet_write_string(second, 0, 0, "甲", nullptr);
        worksheet_write_string(second, 1, 0, "乙", nullptr);
        workbook_close(workbook);
        TImportSourceExcel source;
        source.FileName = file;
        source.OpenConnection();
        QCOMPARE(source.Tables(), QStringList({"书目$", "Sheet2$"}));
        QCOMPARE(source.TableSql("Sheet2$"), QString("SELECT * FROM [Sheet2$]"));
        const TImportData data = source.ReadSql("SELECT F1 FROM [Sheet2$] WHERE F1 = '乙'");
        QCOMPARE(data.Rows, QList<QStringList>({{"乙"}}));
    }

    // The xlsx reader gives each cell its displayed text, not its stored value.
    void xlsxCellsReadAsTheyShow()
    {
        const QString file = path("kinds.xlsx");
        lxw_workbook* workbook = workbook_new(file.toUtf8().constData());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format* date = workbook_add_format(workbook);
        format_set_num_format(date, "yyyy-mm-dd");
        // Written with the yyyy-mm-dd number format, so the reader must show it as a formatted
        // date instead of a day serial number.
        lxw_datetime day = {2024, 3, 1, 0, 0, 0};
        worksheet_write_number(sheet, 0, 0, 45, nullptr);
        worksheet_write_number(sheet, 0, 1, 12.5, nullptr);
        worksheet_write_datetime(sheet, 0, 2, &day, date);
        worksheet_write_boolean(sheet, 0, 3, 1, nullptr);
        worksheet_write_string(sheet, 0, 5, "  空格  ", nullptr); // column E left empty
        worksheet_write_string(sheet, 2, 0, "第三行", nullptr); // row 2 left empty
        workbook_close(workbook);
        TXlsxWorkbook book(file);
        const TImportData data = book.ReadSheet(0);
        // Traced: 45 reads as "45" rather than "45.0", the boolean 1 as "TRUE", the skipped column
        // as "", and the padding around the text is kept. The unwritten row between the two
        // written ones produces no entry.
        QCOMPARE(data.Rows, QList<QStringList>({{"45", "12.5", "2024-03-01", "TRUE", "", "  空格  "}, {"第三行"}}));
    }

    // Each row writes its bytes under its file name, and the extension picks the reader.
    void damagedFilesGiveAMessage_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QFile sample(path("sample.xlsx"));
        WriteXlsx(sample.fileName(), SampleTable());
        sample.open(QIODevice::ReadOnly);
        const QByteArray xlsx = sample.readAll();
        QByteArray corrupted = xlsx;
        // Overwrites the middle third, so a 3000-byte file has bytes 1000 to 1999 replaced while
        // its start and end stay as written.
        for (qsizetype i = corrupted.size() / 3; i < corrupted.size() * 2 / 3; ++i)
            corrupted[i] = char(i * 7);
        // An eight-byte header, which the row names call a compound file, followed by 4096 zero
        // bytes; it is reused as an xlsx and as an xls.
        const QByteArray compound = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(4096, '\0');
        QTest::newRow("xlsx of random bytes") << "Excel" << "random.xlsx" << QByteArray(5000, 'x');
        QTest::newRow("xlsx cut short") << "Excel" << "short.xlsx" << xlsx.left(xlsx.size() / 2);
        QTest::newRow("xlsx with damaged inside") << "Excel" << "inside.xlsx" << corrupted;
        QTest::newRow("encrypted xlsx (compound file)") << "Excel" << "locked.xlsx" << compound;
        // Real xlsx content behind an .xls name, so the chosen reader does not match the content.
        QTest::newRow("xls that is an xlsx") << "Excel" << "renamed.xls" << xlsx;
        QTest::newRow("xls of zero bytes") << "Excel" << "empty.xls" << QByteArray();
        QTest::newRow("xls compound file without workbook") << "Excel" << "hollow.xls" << compound;
        QTest::newRow("mdb of random bytes") << "Access" << "random.mdb" << QByteArray(8192, 'z');
        QTest::newRow("marc without records") << "MARC" << "plain.iso" << QByteArray("no record here");
        // clang-format on
    }

    // Passes only if an AppError is thrown at some step: opening, listing tables or reading any of
    // them.
    void damagedFilesGiveAMessage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFile out(path(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        std::unique_ptr<TImportSource> source = NewImportSource(kind);
        source->FileName = out.fileName();
        source->CurrentFileFormat = ImportFileFormatOf(file);
        try {
            source->OpenConnection();
            for (const QString& table : source->Tables())
                source->ReadTable(table);
            // The MARC file is also read under the empty name that read() passes when no table is
            // listed.
            if (kind == "MARC")
                source->ReadTable({});
        } catch (const AppError& error) {
            // Any message containing a full-width full stop or comma passes; the text itself is
            // printed on failure.
            QVERIFY2(error.message().contains(u'。') || error.message().contains(u'，'), qPrintable(error.message()));
            return;
        }
        // Reached only when every step returned normally.
        QFAIL("a damaged file was read without complaint");
    }

    // Three records are written: one with MARC 21 tags, a malformed one, and one with UNIMARC tags
    // whose text is GBK-encoded.
    void marcFilesOfBothFamiliesWithADamagedRecord()
    {
        QByteArray file;
        file += IsoRecord(
            {{"001", "m21"},
             {"020", "  " + Subfield('a', "9787111213826") + Subfield('c', "CNY45.00")},
             {"100", "1 " + Subfield('a', "王利明")},
             {"245", "10" + Subfield('a', "物权法 /") + Subfield('c', "王利明著.")},
             {"260", "  " + Subfield('a', "北京 :") + Subfield('b', "法律出版社,") + Subfield('c', "2005.")},
             {"650", " 0" + Subfield('a', "物权法") + Subfield('x', "研究")}},
            'a');
        // A leader followed by bytes that are not valid directory entries. It must still yield a
        // row, flagged in RowErrors, without stopping the records after it.
        file += "00099nam  2200049   4500" + QByteArray("broken directory\x1E", 17) + "\x1D";
        file += IsoRecord(
            {{"001", "cn1"},
             {"100", "  " + Subfield('a', "20050101d2005    em y0chiy0120    ea")},
             {"200", "1 " + Subfield('a', ToGbk("民法总论")) + Subfield('f', ToGbk("张三著"))},
             {"210", "  " + Subfield('a', ToGbk("上海")) + Subfield('c', ToGbk("人民出版社")) + Subfield('d', "2010")},
             {"690", "  " + Subfield('a', "D923.1")},
             {"701", " 0" + Subfield('a', ToGbk("张三")) + Subfield('4', ToGbk("著"))}},
            ' ');
        QFile out(path("records.iso"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();

        TImportSourceMARC source;
        source.FileName = out.fileName();
        const TImportData data = read(source);
        QCOMPARE(data.Rows.size(), 3);
        // PresetMapping names a target field for each column; cell() finds a column by that name,
        // and value() gives "" for a missing one.
        QCOMPARE(data.PresetMapping.size(), data.ColumnCount);
        const auto cell = [&](int row, const QString& field) {
            return data.Rows[row].value(data.PresetMapping.indexOf(field));
        };
        // Traced from the first record: 020$a gives the ISBN, "CNY45.00" in 020$c becomes the
        // price "45", the trailing " /" and punctuation in 245 and 260 are stripped, and 650$a and
        // $x join with "--".
        QCOMPARE(cell(0, "ISBNISSN"), QString("9787111213826"));
        QCOMPARE(cell(0, "BookName"), QString("物权法"));
        QCOMPARE(cell(0, "Author"), QString("王利明"));
        QCOMPARE(cell(0, "Publisher"), QString("法律出版社"));
        QCOMPARE(cell(0, "PublishPlace"), QString("北京"));
        QCOMPARE(cell(0, "PublishDate"), QString("2005"));
        QCOMPARE(cell(0, "BookPrice"), QString("45"));
        QCOMPARE(cell(0, "Keywords"), QString("物权法--研究"));
        QVERIFY(data.RowErrors[0].isEmpty());
        QVERIFY2(data.RowErrors[1].startsWith("MARC 记录已损坏"), qPrintable(data.RowErrors[1]));
        QCOMPARE(cell(2, "BookName"), QString("民法总论"));
        QCOMPARE(cell(2, "Publisher"), QString("人民出版社"));
        QCOMPARE(cell(2, "PublishPlace"), QString("上海"));
        QCOMPARE(cell(2, "CateCode"), QString("D923.1"));
        // Only the start of the third record's author is fixed.
        QVERIFY(cell(2, "Author").startsWith("张三"));
        QVERIFY(data.RowErrors[2].isEmpty());
    }
};

QTEST_GUILESS_MAIN(ImportSourcesTest)
#include "tst_importsources.moc"
