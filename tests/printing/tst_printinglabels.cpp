/*
 * Runs the admin print command against a test database and checks the labels it makes, reading the
 * barcodes back out of the PDFs. initTestCase adds one title with a picture, thirty numbered
 * copies, one copy whose BookID has no title, and two readers. Every other slot relies on those
 * rows and on m_barcodes, so it must run first. Each PDF is rendered to PNG pages by pdftoppm and
 * scanned by zbarimg, so the check covers what actually lands on paper. The refusals slot expects
 * exactly 31 copies after each row, so no slot before it may add or remove copies.
 */
#include "TestDatabase.h"

#include "admin/AdminCommand.h"
#include "printing/LabelReport.h"
#include "printing/PrintingService.h"
#include "printing/PrintingUtility.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Labels from the copy and reader lists on both engines: records read by key, pictures by
// bound values, and the PDFs of velmora-admin print decoded back with a barcode reader.
class PrintingLabelsTest : public QObject
{
    Q_OBJECT

private:
    // Exit status and the text one admin run wrote to its output and error streams.
    struct Result
    {
        int status;
        QString out;
        QString err;
    };

    // Prepends the print subcommand, so callers pass only its options; the streams write into
    // plain strings, not the console.
    Result run(const QStringList& args)
    {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int status = runAdmin(QStringList {"print"} + args, outStream, errStream);
        // QTextStream buffers its writes, so without the flushes the returned strings could miss
        // the last output.
        outStream.flush();
        errStream.flush();
        return {status, out, err};
    }

    // Barcodes found by zbarimg on every page of `pdf` rendered at 300 dpi, page by page.
    QList<QStringList> decodePdf(const QString& pdf)
    {
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
        // A missing tool stops the whole test binary with qFatal, rather than failing one slot
        // with a misleading decode.
        if (pdftoppm.isEmpty() || zbarimg.isEmpty())
            qFatal("pdftoppm and zbarimg are needed (tools/install-deps.sh installs them)");
        // pdftoppm appends a page number to this prefix, so the images of copies.pdf are
        // copies-1.png and so on, and the glob below picks up only this PDF's pages.
        const QString prefix = m_folder.filePath(QFileInfo(pdf).baseName());
        QProcess render;
        render.start(pdftoppm, {"-r", "300", "-gray", "-png", pdf, prefix});
        // The render's exit status is not checked; a failed render shows up as fewer or no pages
        // in the comparison.
        render.waitForFinished(120000);
        QList<QStringList> pages;
        QDir dir(m_folder.path());
        // Name order of the page files gives page order, so pages[0] is the first sheet.
        const QStringList images = dir.entryList({QFileInfo(pdf).baseName() + "-*.png"}, QDir::Files, QDir::Name);
        for (const QString& image : images) {
            QProcess zbar;
            // -Sdisable turns every symbology off first, so only the four kinds the templates draw
            // can be reported.
            zbar.start(zbarimg,
                       {"--quiet", "--raw", "-Sdisable", "-Scode128.enable", "-Scode39.enable", "-Sean13.enable",
                        "-Sqrcode.enable", dir.filePath(image)});
            zbar.waitForFinished(60000);
            // With --raw each decoded value is one line of output; empty pieces are dropped, so a
            // page with no readable code gives an empty list.
            QStringList codes = QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            // Sorted because zbar's order on a page is not the label order; the expected lists
            // must therefore be in sorted order too.
            codes.sort();
            pages.append(codes);
            // The images are removed once scanned, so a later PDF with the same base name cannot
            // pick up stale pages.
            QFile::remove(dir.filePath(image));
        }
        return pages;
    }

    // Owns the seeded database used by every slot.
    std::unique_ptr<TestDatabase> m_test;
    // Holds the PDFs, page images and the barcode text file; it is deleted with the test object.
    QTemporaryDir m_folder;
    // The thirty copy barcodes in insertion order, which is also their sorted order.
    QStringList m_barcodes;

private slots:
    void initTestCase()
    {
        // Points template lookup at the delivered templates, so --template names resolve.
        SetReportsFolder(QStringLiteral(VELMORA_REPORTS_DIR));
        m_test = TestDatabase::create();
        Database& db = m_test->db();
        db.exec("INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('计算机程序设计', '某人', '图书')");
        const qint64 bookId = db.scalar("SELECT MAX(BookID) FROM Books_tab").toLongLong();
        for (int i = 1; i <= 30; ++i) {
            // Width 7 padded with zeros gives B0000001 to B0000030; the padding makes text order
            // match numeric order, as the sorted decode expects.
            const QString code = QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0'));
            m_barcodes << code;
            db.execBound("INSERT INTO Copies_tab (BookID, BookBarCode, BookCode, BookState) VALUES (?, ?, ?, '可借')",
                         {bookId, code, QStringLiteral("TP3 / 12")});
        }
        // BookID 999 matches no title, so this thirty-first copy has no book name and no picture,
        // and a CopyID above 30.
        db.exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookState) VALUES (999, 'X0000001', '可借')");
        QImage photo(40, 50, QImage::Format_RGB32);
        photo.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        // The picture is stored as PNG bytes bound to the title's id, so any copy of that title
        // finds it through the join.
        photo.save(&buffer, "PNG");
        db.execBound("INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES ('Book', ?, ?)", {bookId, png});
        db.exec("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID) VALUES ('张三', 'R1', 'C0001')");
        db.exec("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID) VALUES ('李四', 'R2', 'C0002')");
    }

    void listRecordsInKeyOrder()
    {
        Database& db = m_test->db();
        const auto listSql = PrintingListSql(db, puBookBarCode);
        // The keys of every copy the list query returns, 31 in all.
        const QList<qint64> all = TListRecords::KeysOf(db, listSql, "CopyID", {});
        QCOMPARE(all.size(), 31);
        // Keys given out of order; the records must come back in this order, not sorted. all[30]
        // is the title-less copy, which the null picture check relies on.
        const QList<qint64> chosen {all[4], all[0], all[30]};
        const auto records = ListRecords(db, puBookBarCode, chosen, true);
        QCOMPARE(records->count(), 3);
        QCOMPARE(records->value(0, "BookBarCode"), m_barcodes[4]);
        // A lower-case field name still finds the value, so the lookup ignores case.
        QCOMPARE(records->value(1, "bookbarcode"), m_barcodes[0]);
        QCOMPARE(records->value(1, "BookName"), QStringLiteral("计算机程序设计"));
        QVERIFY(!records->picture(0).isNull());
        QVERIFY(records->picture(2).isNull()); // a copy without a title has no picture
        const auto readers = ListRecords(
            db, puReaderCard, TListRecords::KeysOf(db, PrintingListSql(db, puReaderCard), "ReaderID", {}), true);
        QCOMPARE(readers->count(), 2);
        // A name qualified with a dataset matches nothing and yields an empty string.
        QCOMPARE(readers->value(1, "Readers.CardID"), QString()); // field names carry no dataset
        QCOMPARE(readers->value(1, "CardID"), QStringLiteral("C0002"));
    }

    // Every label of the delivered barcode template scans as exactly its copy's barcode.
    void barcodeSheetDecodes()
    {
        const QString pdf = m_folder.filePath("copies.pdf");
        // CopyID <= 30 assumes the fresh database numbers copies from 1, so it selects the thirty
        // numbered copies and leaves out the title-less one.
        const Result result = run({"--connection", m_test->connectionString(), "--template", "BookBarCode", "--where",
                                   "CopyID <= 30", "--pdf", pdf});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains("30"));
        const QList<QStringList> pages = decodePdf(pdf);
        // Thirty labels fill two sheets: 24 on the first and the remaining 6 on the second, as the
        // expected lists show.
        QCOMPARE(pages.size(), 2);
        QStringList first = m_barcodes.mid(0, 24), second = m_barcodes.mid(24);
        QCOMPARE(pages[0], first);
        QCOMPARE(pages[1], second);
    }

    void generatedAndTypedValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("codes");
        // Start 0098 keeps its four-digit width while counting by 2: 98, 100, 102 become A0098,
        // A0100, A0102.
        QTest::newRow("generated") << QStringList {"--template", "ReaderBarCodeCDS", "--prefix", "A",       "--start",
                                                   "0098",       "--step",           "2",        "--count", "3"}
                                   << QStringList {"A0098", "A0100", "A0102"};
        // The blank third line of the file still takes a label, but an empty value draws no
        // barcode, so four lines decode as three codes.
        QTest::newRow("from file") << QStringList {"--template", "BookBarCodeCDS", "--barcodes", "@lines"}
                                   << QStringList {"LINE1", "LINE2", "LINE4"};
    }
    void generatedAndTypedValues()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, codes);
        QFile lines(m_folder.filePath("lines.txt"));
        QVERIFY(lines.open(QIODevice::WriteOnly));
        // CRLF line endings check that the carriage returns are stripped from the values.
        lines.write("LINE1\r\nLINE2\r\n\r\nLINE4\r\n");
        lines.close();
        // The data rows carry a placeholder; the real path exists only once the file is written
        // here.
        args.replaceInStrings("@lines", lines.fileName());
        const QString pdf = m_folder.filePath(
            QStringLiteral("generated%1.pdf").arg(QTest::currentDataTag()).remove(' '));
        const Result result = run(args + QStringList {"--connection", m_test->connectionString(), "--pdf", pdf});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // A single page is expected, holding all the codes in sorted order.
        QCOMPARE(decodePdf(pdf), QList<QStringList> {codes});
    }

    void readerCardsWithQuotedCorpName()
    {
        const QString pdf = m_folder.filePath("cards.pdf");
        const Result result = run({"--connection", m_test->connectionString(), "--template", "ReaderCard", "--where",
                                   "CardID = 'C0002'", "--pdf", pdf, "--corp-name", "O'Brien 图书馆"});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(QStringLiteral("1 个标签")));
        QCOMPARE(decodePdf(pdf), QList<QStringList> {{"C0002"}});
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        QVERIFY(!pdftotext.isEmpty());
        QProcess text;
        text.start(pdftotext, {pdf, "-"});
        text.waitForFinished(60000);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // The printed text shows a double quote where the argument had an apostrophe, the same
        // substitution the label expansion makes for CorpName.
        QVERIFY2(printed.contains(QStringLiteral("O\"Brien")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("李四")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        // Exit status 2 marks rejected arguments, 1 a failure while running; an empty expected
        // error is contained in any text, so that row checks only the status.
        QTest::newRow("unknown template") << QStringList {"--template", "Nope", "--where", "1=1"} << 2 << "Nope";
        QTest::newRow("where on generated template")
            << QStringList {"--template", "BookBarCodeCDS", "--where", "1=1"} << 2 << "--barcodes";
        QTest::newRow("two sources") << QStringList {"--template", "BookBarCode", "--where", "1=1", "--barcodes", "x"}
                                     << 2 << "只能选用一种";
        QTest::newRow("half generated") << QStringList {"--template", "BookBarCodeCDS", "--prefix", "A"} << 2
                                        << "--count";
        QTest::newRow("second statement")
            << QStringList {"--template", "BookBarCode", "--where", "1=1; DELETE FROM Copies_tab"} << 1 << "分号";
        QTest::newRow("bad condition") << QStringList {"--template", "BookBarCode", "--where", "NoSuchColumn = 1"} << 1
                                       << "";
        QTest::newRow("missing file") << QStringList {"--template", "BookBarCodeCDS", "--barcodes",
                                                      "/nonexistent/x.txt"}
                                      << 1 << "无法读取";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, err);
        const Result result = run(
            args + QStringList {"--connection", m_test->connectionString(), "--pdf", m_folder.filePath("r.pdf")});
        QCOMPARE(result.status, status);
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
        // The count stays at 31 after every row, so no refused run changed the copies.
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Copies_tab").toInt(), 31);
    }

    // A condition typed by a user runs on a connection that refuses writes, and only then.
    void readOnlyScope()
    {
        Database& db = m_test->db();
        const QString update = QStringLiteral("UPDATE Copies_tab SET BookPos = 'A1' WHERE BookBarCode = 'X0000001'");
        {
            // While the scope lives, any write through db throws DatabaseError; once it ends, the
            // same statement succeeds and its effect is visible.
            ReadOnlyScope scope(db);
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(update));
        }
        // This changes only the title-less copy's shelf position, so the copy count other slots
        // check is not affected.
        db.exec(update);
        QCOMPARE(db.scalar("SELECT BookPos FROM Copies_tab WHERE BookBarCode = 'X0000001'").toString(),
                 QStringLiteral("A1"));
    }
};

QTEST_MAIN(PrintingLabelsTest)
#include "tst_printinglabels.moc"
