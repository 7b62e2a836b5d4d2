/*
 * Tests exports from the database to txt, html, xls and xlsx. ExportQuery streams a SELECT, and
 * ExportDataSet writes a data set's visible rows in a given column order. Other cases cover the
 * progress callback stopping an export, files written through the engine reader matching those
 * written through Qt's SQL reader, and the velmora-admin export command with its argument and
 * statement checks. Before each case, init creates a fresh database with three books and reads
 * their engine-assigned ids into m_ids, from which the expected outputs are built. All files go
 * into one temporary folder shared by the cases.
 */
#include "AdminRun.h"
#include "ExportReaders.h"
#include "TestDatabase.h"

#include "admin/AdminCommand.h"
#include "foundation/DataSet.h"
#include "shell/GridExport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// One book name holding quotes, an ampersand, angle brackets and apostrophes. Txt output and both
// spreadsheet readers must give it back unchanged.
const QString Tricky = QStringLiteral("He said \"hi\" & <b>'it'</b>");
// Columns in the same order as m_columns. ORDER BY BookID makes the row order match m_ids.
const QString Select = QStringLiteral(
    "SELECT BookID, BookName, Author, BookPrice, RegDate FROM Books_tab ORDER BY BookID");

// Reads a whole file as UTF-8. The result of open is not checked, so a file that cannot be opened
// reads as an empty string.
QString text(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Returns one named entry of an xlsx zip archive, or an empty array when the archive cannot be
// opened. The archive is closed before the data is returned.
QByteArray xlsxEntry(const QString& path, const char* name)
{
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return {};
    const QByteArray data = zipEntry(archive, name);
    zip_close(archive);
    return data;
}

} // namespace

// Exports from the database: a query streamed, a data set's visible rows, and
// velmora-admin export.
class ExportQueryTest : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so each case starts with exactly the three seeded
    // books.
    std::unique_ptr<TestDatabase> m_test;
    QTemporaryDir m_dir;
    // BookIDs of the three seeded rows, in ascending order. Expected outputs read them from here
    // because the engine assigns them.
    QList<qint64> m_ids;

    // Each entry gives the field, its header caption and its type. Money prints two decimals, so
    // 90.2 becomes "90.20" and 12 becomes "12.00". A DateTime stored without a time prints as the
    // date alone.
    const QList<ExportColumn> m_columns = {
        {"BookID", "书刊序号", ColumnType::Identity},  {"BookName", "书刊名称", ColumnType::Text},
        {"Author", "著者", ColumnType::Text},          {"BookPrice", "书刊定价", ColumnType::Money},
        {"RegDate", "登记日期", ColumnType::DateTime},
    };

    // A header line of captions, then one tab-separated line per book. The NULL author of row two
    // is an empty cell. Row three has only its id and name: the tab inside "第三\t行" comes out as a
    // space, so the column count stays fixed.
    QString expectedText() const
    {
        return QStringLiteral("书刊序号\t书刊名称\t著者\t书刊定价\t登记日期\n"
                              "%1\t红楼梦\t曹雪芹\t90.20\t2024-05-01\n"
                              "%2\t%3\t\t12.00\t2024-05-01 13:45:10\n"
                              "%4\t第三 行\t\t\t\n")
            .arg(m_ids[0])
            .arg(m_ids[1])
            .arg(Tricky)
            .arg(m_ids[2]);
    }

    using Result = AdminResult;

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        Database& db = m_test->db();
        const QString insert = QStringLiteral(
            "INSERT INTO Books_tab (BookName, Author, BookPrice, RegDate) VALUES (?, ?, ?, ?)");
        db.execBound(insert, {QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"), 90.2, QStringLiteral("2024-05-01")});
        // A NULL author and a whole-number price exercise empty cells and money formatting.
        db.execBound(insert, {Tricky, QVariant(), 12, QStringLiteral("2024-05-01 13:45:10")});
        // A tab inside the name, with every other field NULL.
        db.execBound(insert, {QStringLiteral("第三\t行"), QVariant(), QVariant(), QVariant()});
        m_ids.clear();
        QSqlQuery ids = db.exec("SELECT BookID FROM Books_tab ORDER BY BookID");
        while (ids.next())
            m_ids << ids.value(0).toLongLong();
        QCOMPARE(m_ids.size(), 3);
    }

    void cleanup() { m_test.reset(); }

    void queryAndDataSetExportTheSameCells()
    {
        const QString fromQuery = m_dir.filePath("query.txt");
        // ExportQuery returns the number of data rows written, 3 here; the header line is not
        // counted.
        QCOMPARE(ExportQuery(m_test->db(), Select, m_columns, ExportFormat::Txt, fromQuery), 3);
        QCOMPARE(text(fromQuery), expectedText());

        // The data set reaches the database through the callback, so it reads the same rows the
        // query export saw.
        DataSet dataSet(QString(), [this]() -> Database& { return m_test->db(); });
        dataSet.setSQL(Select);
        dataSet.open();
        const QString fromDataSet = m_dir.filePath("dataset.txt");
        QCOMPARE(ExportDataSet(dataSet, m_columns, ExportFormat::Txt, fromDataSet), 3);
        QCOMPARE(text(fromDataSet), expectedText());

        // Only the visible rows of a filtered data set, in the grid's column order.
        dataSet.setFilter(
            [](const DataSet& set, const QVariantList& values) { return set.valueIn(values, "Author").isNull(); });
        const QList<ExportColumn> reordered = {m_columns[1], m_columns[0]};
        const QString filtered = m_dir.filePath("filtered.txt");
        QCOMPARE(ExportDataSet(dataSet, reordered, ExportFormat::Txt, filtered), 2);
        QCOMPARE(text(filtered),
                 QStringLiteral("书刊名称\t书刊序号\n%1\t%2\n第三 行\t%3\n").arg(Tricky).arg(m_ids[1]).arg(m_ids[2]));
    }

    void spreadsheetsFromTheDatabaseKeepTypes_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("xls") << ExportFormat::Xls;
        QTest::newRow("xlsx") << ExportFormat::Xlsx;
    }

    void spreadsheetsFromTheDatabaseKeepTypes()
    {
        QFETCH(ExportFormat, format);
        const QString path = m_dir.filePath("query" + ExportFormatExtension(format));
        QCOMPARE(ExportQuery(m_test->db(), Select, m_columns, format, path), 3);
        QString error;
        const QList<ReadSheet> sheets = format == ExportFormat::Xls ? readXls(path, &error) : readXlsx(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        const ReadSheet& sheet = sheets[0];
        // Four rows: the header plus the three books.
        QCOMPARE(sheet.size(), 4);
        QCOMPARE(sheet[0][1].text, QString("书刊名称"));
        QCOMPARE(sheet[1][0].kind, ReadCell::Number);
        QCOMPARE(sheet[1][0].number, double(m_ids[0]));
        QCOMPARE(sheet[1][1].text, QString("红楼梦"));
        QCOMPARE(sheet[1][3].number, 90.2);
        QCOMPARE(sheet[2][1].text, Tricky);
        // value() returns a default cell past the end of a row, so a trailing empty cell counts as
        // Empty whether it was written or left out.
        QCOMPARE(sheet[2].value(2).kind, ReadCell::Empty);
        QCOMPARE(sheet[3].value(3).kind, ReadCell::Empty);
        QCOMPARE(sheet[3].value(4).kind, ReadCell::Empty);
        // Xls keeps dates as text. Xlsx stores them as serial day numbers with a date format:
        // 2024-01-01 is 45292, and adding January through April (121 days) gives 45413 for
        // 2024-05-01. The row with a time gets the longer "yyyy-mm-dd hh:mm:ss" format.
        if (format == ExportFormat::Xls) {
            QCOMPARE(sheet[1][4].text, QString("2024-05-01"));
            QCOMPARE(sheet[2][4].text, QString("2024-05-01 13:45:10"));
        } else {
            QCOMPARE(sheet[1][4].number, 45413.0);
            QCOMPARE(sheet[1][4].format, QString("yyyy-mm-dd"));
            QCOMPARE(sheet[2][4].format, QString("yyyy-mm-dd hh:mm:ss"));
        }
    }

    // A stop keeps a complete file with the rows written until then.
    void progressStopsTheExport()
    {
        Database& db = m_test->db();
        // The 300 extra books go in one transaction; with the three seeded books that makes 303
        // rows.
        TransactionGuard guard(db);
        for (int i = 0; i < 300; ++i)
            db.execBound("INSERT INTO Books_tab (BookName) VALUES (?)", {QStringLiteral("书%1").arg(i)});
        guard.commit();
        QList<qint64> calls;
        const QString path = m_dir.filePath("stopped.html");
        // The callback is called after each ExportProgressInterval rows. It returns false once
        // written reaches 2 × interval, so exactly two calls happen and two intervals of rows are
        // written. The html must still be a complete document: one <tr> per data row plus the
        // header row, and the closing tag at the end.
        const qint64 rows = ExportQuery(db, Select, m_columns, ExportFormat::Html, path, [&](qint64 written) {
            calls << written;
            return written < 2 * ExportProgressInterval;
        });
        QCOMPARE(rows, 2 * ExportProgressInterval);
        QCOMPARE(calls, (QList<qint64> {ExportProgressInterval, 2 * ExportProgressInterval}));
        const QString html = text(path);
        QCOMPARE(html.count("<tr>"), int(rows) + 1);
        QVERIFY(html.endsWith("</html>\n"));

        // Run to the end, the last call reports every row.
        calls.clear();
        // With a callback that always returns true, the last call carries all 303 rows, whatever
        // the interval is.
        QCOMPARE(ExportQuery(db, Select, m_columns, ExportFormat::Txt, m_dir.filePath("all.txt"),
                             [&](qint64 written) {
                                 calls << written;
                                 return true;
                             }),
                 303);
        QCOMPARE(calls.last(), 303);
    }

    // The export reads its rows through the engine's client library; the files are those
    // the rows read through Qt's layer give, cell for cell and byte for byte.
    void engineReaderWritesWhatQtReaderWrites_data()
    {
        QTest::addColumn<QString>("select");
        QTest::newRow("titles") << QStringLiteral("SELECT * FROM Books_view ORDER BY BookID");
        // The lists' own statements, of the engine under test.
        QTest::newRow("copies with titles") << QStringLiteral("{copies} ORDER BY CopyID");
        QTest::newRow("loans") << QStringLiteral("{loans} ORDER BY LoanListID");
        QTest::newRow("expressions") << QStringLiteral(
            "SELECT BookID, BookPrice * 2 AS Twice, COUNT(*) OVER () AS Total, BookName || '·' AS Named, "
            "NULL AS NoValue, 1.5 AS Half FROM Books_tab ORDER BY BookID");
        QTest::newRow("no rows") << QStringLiteral("SELECT * FROM Books_view WHERE BookID < 0");
    }

    void engineReaderWritesWhatQtReaderWrites()
    {
        QFETCH(QString, select);
        Database& db = m_test->db();
        // Substituting the dialect's statements makes these rows run the SQL of the engine under
        // test.
        select.replace("{copies}", db.dialect().copyListSelect()).replace("{loans}", db.dialect().loanListSelect());
        const QString insert = QStringLiteral(
            "INSERT INTO Books_tab (BookName, Author, BookPrice, RegDate, TotalCount, "
            "LoanCount, ISBNISSN) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Edge values: a negative fraction, a leap-day timestamp, the largest 32-bit int, and an
        // apostrophe and backslash among non-ASCII text. The next row adds a large price with
        // three decimals, next to NULL and empty strings.
        db.execBound(insert,
                     {QStringLiteral("中华人民共"), QStringLiteral("Zoë d'Arc\\"), -0.1, "2000-02-29 23:59:59",
                      2147483647, 0, QStringLiteral("978-7-02-000220-7")});
        db.execBound(insert, {QStringLiteral("书"), QString(), 123456789.125, QVariant(), QVariant(), 1, QString()});
        const qint64 book = db.scalar("SELECT MAX(BookID) FROM Books_tab").toLongLong();
        db.execBound("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, Price, RegDate) VALUES (?, ?, ?, ?, ?)",
                     {book, QStringLiteral("B-东-1"), QStringLiteral("借出"), 9.99, "2024-01-02"});
        db.execBound("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (?, ?)", {m_ids[0], QStringLiteral("B-2")});
        db.execBound("INSERT INTO Readers_tab (ReaderName, ReaderCode, Sex) VALUES (?, ?, ?)",
                     {QStringLiteral("李明"), QStringLiteral("R1"), 1});
        const qint64 copy = db.scalar("SELECT MIN(CopyID) FROM Copies_tab").toLongLong();
        const qint64 reader = db.scalar("SELECT MAX(ReaderID) FROM Readers_tab").toLongLong();
        const QString loan = QStringLiteral(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, ShouldReturnDate, ReLoanTimes, "
            "IsReturn, FactReturnDate) VALUES (?, ?, ?, ?, '09:00:00', ?, ?, ?, ?)");
        db.execBound(loan, {copy, book, reader, "2024-03-01", "2024-03-31", 1, 1, "2024-04-02"});
        db.execBound(loan, {copy, book, reader, "2024-05-01", "2024-05-31", 0, 0, QVariant()});
        // A loan whose links are all NULL, so the joins in the loan list yield NULL cells.
        db.execBound(loan, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0, QVariant()});

        for (ExportFormat format : {ExportFormat::Txt, ExportFormat::Html, ExportFormat::Xls, ExportFormat::Xlsx}) {
            const QString extension = ExportFormatExtension(format);
            const QString engine = m_dir.filePath("engine" + extension);
            const QString qt = m_dir.filePath("qt" + extension);
            // No column list is given to either export. The default reader's output is compared
            // with the ExportReader::QtSql one, first by row count and then by content.
            const qint64 rows = ExportQuery(db, select, {}, format, engine);
            QCOMPARE(ExportQuery(db, select, {}, format, qt, {}, ExportReader::QtSql), rows);
            // Xlsx is compared entry by entry because the workbook holds its creation time. The
            // non-empty check rules out both sides lacking the sheet and comparing equal as empty
            // arrays.
            if (format == ExportFormat::Xlsx) {
                // The workbook's own creation time differs; the sheets and styles must not.
                for (const char* entry : {"xl/worksheets/sheet1.xml", "xl/styles.xml"})
                    QCOMPARE(xlsxEntry(engine, entry), xlsxEntry(qt, entry));
                QVERIFY(!xlsxEntry(engine, "xl/worksheets/sheet1.xml").isEmpty());
            } else {
                QCOMPARE(bytes(engine), bytes(qt));
            }
        }
    }

    // A bad column in the SQL raises DatabaseError, and an unknown field in the column list raises
    // AppError. In both cases no file is left at the path.
    void badQueryOrColumnIsAnErrorAndWritesNothing()
    {
        const QString path = m_dir.filePath("bad.txt");
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            ExportQuery(m_test->db(), "SELECT NoSuchColumn FROM Books_tab", {}, ExportFormat::Txt, path));
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            ExportQuery(m_test->db(), Select, {{"NoSuchField", "x", ColumnType::Text}}, ExportFormat::Txt, path));
        QVERIFY(!QFileInfo::exists(path));
    }

    void adminExportUsesTheSchemaLabels()
    {
        const QString path = m_dir.filePath("admin.txt");
        // The result carries the exit status and the captured out and err text; out must mention
        // the 3 rows exported.
        const Result result = RunAdminCommand({"export", "--connection", m_test->connectionString(), "--sql", Select,
                                               "--format", "txt", "--output", path});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains("3"));
        QCOMPARE(text(path), expectedText());

        const QString xls = m_dir.filePath("admin.xls");
        // The format name is accepted in upper case.
        QCOMPARE(RunAdminCommand(
                     {"export", "--connection", m_test->connectionString(), "--sql",
                      "SELECT BookName AS 名称, COUNT(*) AS n FROM Books_tab GROUP BY BookName ORDER BY BookName",
                      "--format", "XLS", "--output", xls})
                     .status,
                 0);
        const QList<ReadSheet> sheets = readXls(xls);
        QCOMPARE(sheets.value(0).value(0).value(0).text, QString("名称"));
        // The header plus one group for each of the three distinct book names.
        QCOMPARE(sheets.value(0).size(), 4);

        // A ';' in a literal, a quoted name or a comment, and a closing one, leave one statement.
        const QString one = m_dir.filePath("one.txt");
        // Every ';' here sits in a literal, a quoted name or a comment, or ends the statement.
        // Output is the header "a;b" and one ";" row per book, since no book is named x';.
        const Result single = RunAdminCommand(
            {"export", "--connection", m_test->connectionString(), "--sql",
             "SELECT ';' AS \"a;b\" /* ; */ FROM Books_tab WHERE BookName <> 'x'';' ; -- ;", "--format", "txt",
             "--output", one});
        QVERIFY2(single.status == 0, qPrintable(single.err));
        QCOMPARE(text(one), QStringLiteral("a;b\n;\n;\n;\n"));
    }

    // Each row holds the arguments after the connection, the expected exit status, and text the
    // error output must contain. Bad arguments and statements that are not a single SELECT give 2;
    // a statement that runs and fails, or a file that cannot be written, gives 1.
    void adminExportRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString out = "--output";
        QTest::newRow("no output") << QStringList {"--sql", Select, "--format", "txt"} << 2 << "--output";
        QTest::newRow("unknown format") << QStringList {"--sql", Select, "--format", "pdf", out, "x.pdf"} << 2 << "pdf";
        QTest::newRow("unknown option") << QStringList {"--sql", Select, "--format", "txt", out, "x.txt", "--zip"} << 2
                                        << "--zip";
        QTest::newRow("not a query") << QStringList {"--sql", "DELETE FROM Books_tab", "--format", "txt", out, "x.txt"}
                                     << 2 << "SELECT";
        // Whatever a query tries, the export cannot write.
        QTest::newRow("delete after WITH")
            << QStringList {"--sql", "WITH x AS (SELECT 1) DELETE FROM Books_tab", "--format", "txt", out, "x.txt"} << 1
            << "不能修改数据库";
        // An empty message matches any error text, so only the status is checked in this row.
        QTest::newRow("delete inside WITH")
            << QStringList {"--sql",    "WITH d AS (DELETE FROM Books_tab RETURNING BookID) SELECT * FROM d",
                            "--format", "txt",
                            out,        "x.txt"}
            << 1 << "";
        QTest::newRow("second statement")
            << QStringList {"--sql", "SELECT 1; DELETE FROM Books_tab", "--format", "txt", out, "x.txt"} << 2 << "一条";
        QTest::newRow("commit in between")
            << QStringList {"--sql", "SELECT ';' AS a; COMMIT; DELETE FROM Books_tab", "--format", "txt", out, "x.txt"}
            << 2 << "一条";
        QTest::newRow("bad query") << QStringList {"--sql", "SELECT Nothing FROM Books_tab", "--format", "txt", out,
                                                   "x.txt"}
                                   << 1 << "";
        QTest::newRow("unwritable") << QStringList {"--sql", Select, "--format", "xlsx", out, "/no/such/folder/x.xlsx"}
                                    << 1 << "无法写入文件";
    }

    void adminExportRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Paths starting with "x." are moved into the temporary folder, so the entryList check
        // below sees any file a refused export left behind.
        for (QString& arg : args) {
            if (arg.startsWith("x."))
                arg = m_dir.filePath(arg);
        }
        const Result result = RunAdminCommand(QStringList {"export", "--connection", m_test->connectionString()} +
                                              args);
        QCOMPARE(result.status, status);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        QVERIFY(QDir(m_dir.path()).entryList({"x.*"}).isEmpty());
        // Still three books: none of the DELETE statements took effect.
        QVERIFY(m_test->db().scalar("SELECT COUNT(*) FROM Books_tab").toInt() == 3);

        // The help text exits with 0 and lists the four formats.
        const Result help = RunAdminCommand({"export", "--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains("--format xls|xlsx|html|txt"));
    }
};

QTEST_GUILESS_MAIN(ExportQueryTest)
#include "tst_exportquery.moc"
