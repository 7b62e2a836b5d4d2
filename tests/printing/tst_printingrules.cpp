/*
 * Tests the printing rules that need no database: call-number parts, numbered and text values,
 * data sources and template lists, template files, sheet layout, rendering and barcode encoding.
 * Most slots build a TReportTemplate in memory and feed it TGeneratedRecords, which return a value
 * for each row index. A TLabelReport built from the two is then asked for pages, slot contents and
 * rectangles in millimetres, or rendered to an image. Rendered pages are checked pixel by pixel,
 * or scanned back with zbarimg. designAndRestore sets the global reports folder to a temporary
 * directory and clears it again at the end, so later slots do not point at a deleted folder.
 */
#include "printing/BookCodeParts.h"
#include "printing/LabelReport.h"
#include "printing/PrintingService.h"
#include "printing/PrintingUtility.h"
#include "printing/ReportRecords.h"

#include "foundation/Configs.h"
#include "printing/BarcodeSymbol.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// The printing utility's rules that need no database: call-number parts, counted values,
// data sources and template lists, template files, and where the labels land on paper.
class PrintingRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void bookCodeParts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("parts");
        // Parts are split at '/' and at runs of blanks, and blanks around a slash do not make
        // extra parts.
        QTest::newRow("two parts") << "I247.5/123" << QStringList {"I247.5", "123"};
        QTest::newRow("blanks around slash") << "TP3 / 12" << QStringList {"TP3", "12"};
        QTest::newRow("blank separates") << "A B/C" << QStringList {"A", "B", "C"};
        // Two adjacent slashes, or one at the end, leave an empty part in place, so part numbers
        // stay fixed.
        QTest::newRow("empty middle") << "A//B" << QStringList {"A", "", "B"};
        QTest::newRow("trailing slash") << "A/" << QStringList {"A", ""};
        // Quotes group a part that may contain blanks and slashes, and a doubled quote inside
        // stands for one quote: "A B/""C""" followed by /D gives A B/"C" and D.
        QTest::newRow("quoted part") << "\"A B/\"\"C\"\"\"/D" << QStringList {"A B/\"C\"", "D"};
        QTest::newRow("leading blanks") << "  \tK8/2" << QStringList {"K8", "2"};
        QTest::newRow("empty") << "" << QStringList {};
        // An unclosed quote runs to the end of the code rather than failing.
        QTest::newRow("unclosed quote") << "\"AB" << QStringList {"AB"};
        // A NUL character splits like two slashes, leaving an empty middle part.
        QTest::newRow("nul character") << QString("A") + QChar(0) + "B" << QStringList {"A", "", "B"};
    }
    void bookCodeParts()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, parts);
        QCOMPARE(SplitBookCode(code), parts);
        for (int i = 0; i < parts.size(); ++i)
            QCOMPARE(GetBookCodePart(code, i + 1), parts[i]);
        QCOMPARE(GetBookCodePart(code, 0), QString());
        // Part 0 and the part one past the last both give an empty string rather than an error.
        QCOMPARE(GetBookCodePart(code, parts.size() + 1), QString());
    }

    void numberedText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("values");
        // The start's digit count sets the width: 0098 stepping by 2 gives A0098, A0100, A0102.
        QTest::newRow("padded") << "A" << "0098" << "2" << QStringList{"A0098", "A0100", "A0102"};
        // The width is only a minimum: start 5 gives one digit until 10, which takes two.
        QTest::newRow("width is a minimum") << "" << "5" << "1" << QStringList{"5", "6", "7", "8", "9", "10"};
        QTest::newRow("empty start") << "P" << "" << "3" << QStringList{"PS", "PS"};
        // A start or step that is not a number counts as 1, giving 1 then 2.
        QTest::newRow("not a number counts 1") << "" << "x" << "y" << QStringList{"1", "2"};
        // clang-format on
    }
    void numberedText()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, start);
        QFETCH(QString, step);
        QFETCH(QStringList, values);
        // A suffix is supplied only for the empty-start row, so the other rows expect the bare
        // prefix and number.
        const QString suffix = start.isEmpty() ? QStringLiteral("S") : QString();
        // The four strings are prefix, suffix, start and step, followed by the number of values
        // wanted.
        const auto records = GeneratedBarCodes(puBookBarCode, {prefix, suffix, start, step}, values.size());
        QCOMPARE(records->count(), qint64(values.size()));
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(records->value(i, QStringLiteral("bookbarcode")), values[i]);
    }

    void spineLabelsAndText()
    {
        const auto spines = GeneratedSpineLabels({"I", "", "1", ""}, {}, 2);
        QCOMPARE(spines->value(0, "BookCode"), QStringLiteral("I1/"));
        QCOMPARE(spines->value(1, "BookCode"), QStringLiteral("I2/"));
        // Text that is not a number, or is negative, gives a count of 0.
        QCOMPARE(CountFromText("abc"), 0);
        QCOMPARE(CountFromText("-3"), 0);

        // Both LF and CRLF end a line; the inner blank line is kept but the final newline adds
        // none, so the result is B1, B2, empty, B4, B5.
        const QStringList lines = TextLines("B1\r\nB2\n\nB4\nB5\n");
        QCOMPARE(lines.size(), 5);
        const auto text = TextRecords(puReaderCard, lines);
        QCOMPARE(text->count(), 5);
        // The blank line still becomes a record, with an empty value, so it keeps its slot on the
        // sheet.
        QCOMPARE(text->value(2, "ReaderBarCode"), QString());
        QCOMPARE(text->value(4, "ReaderBarCode"), QStringLiteral("B5"));
    }

    void dataSourcesAndTemplates()
    {
        // With one key the default is the current record, with several it is the selection, and
        // with none it is the whole query.
        QCOMPARE(DefaultDataSource(puReaderCard, 1), pdsCurrentRec);
        QCOMPARE(DefaultDataSource(puReaderCard, 3), pdsSelected);
        QCOMPARE(DefaultDataSource(puBookBarCode, 0), pdsCurrentQuery);
        QCOMPARE(DefaultDataSource(puBookLabel, 2), pdsSelected);
        QCOMPARE(DataSourceCaptionWithCount(pdsSelected, 3), QStringLiteral("选中的记录 (3)"));
        // The text source's caption carries no count.
        QCOMPARE(DataSourceCaptionWithCount(pdsText, 3), QStringLiteral("文本"));

        auto names = [](const QList<TPrintingTemplate>& rows) {
            QStringList result;
            for (const TPrintingTemplate& row : rows)
                result << row.FileName + ':' + row.Caption;
            return result;
        };
        // The template list depends on the source: query-backed sources offer the database
        // templates, while text and custom sources offer the CDS ones.
        QCOMPARE(names(TemplatesFor(puBookBarCode, pdsCurrentQuery)), QStringList {"BookBarCode:条码"});
        QCOMPARE(names(TemplatesFor(puBookBarCode, pdsText)), QStringList {"BookBarCodeCDS:条码"});
        QCOMPARE(names(TemplatesFor(puBookLabel, pdsSelected)),
                 (QStringList {"BookLabel:索书号", "BookLabelCard:书标卡片"}));
        QCOMPARE(names(TemplatesFor(puBookLabel, pdsCustom)), QStringList {"BookLabelCDS:索书号"});
        QCOMPARE(names(TemplatesFor(puReaderCard, pdsCurrentRec)), QStringList {"ReaderCard:借书证"});
        QCOMPARE(names(TemplatesFor(puReaderCard, pdsCustom)), QStringList {"ReaderBarCodeCDS:条码"});
    }

    void corpNameWithQuote()
    {
        TReportTemplate report;
        TGeneratedRecords records("Books", "BookBarCode", 1, [](qint64) { return QStringLiteral("B1"); });
        // The expansion exercises four cases. In CorpName the apostrophe becomes a double quote,
        // [Books.BookBarCode] comes from the records, and the function call returns part 2, which
        // is 12. [Unknown] expands to nothing, leaving the trailing space.
        const TLabelReport labels(report, &records, CorpNameValue("O'Brien 图书馆"));
        QCOMPARE(labels.expand("[CorpName]: [Books.BookBarCode] [GetBookCodePart('TP3 / 12', 2)] [Unknown]", 0),
                 QStringLiteral("O\"Brien 图书馆: B1 12 "));
    }

    // A damaged, missing, oversized or newer template gives an empty report, never a crash.
    void badTemplates_data()
    {
        QTest::addColumn<QByteArray>("content");
        // An empty content row writes no file, so this row tests a missing path.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"format\": \"velmora-label-tem");
        QTest::newRow("other json") << QByteArray("[1, 2, 3]");
        QTest::newRow("newer version") << QByteArray("{\"format\":\"velmora-label-template\",\"version\":99}");
        // Five MiB of blanks tests the size limit, not parsing.
        QTest::newRow("oversized") << QByteArray(5 * 1024 * 1024, ' ');
    }
    void badTemplates()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString path = folder.filePath("Bad.ptf");
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TReportTemplate report;
        QString error;
        // Loading fails with an error message, and the template is left empty.
        QVERIFY(!LoadReportTemplate(path, report, &error));
        QVERIFY(!error.isEmpty());
        TGeneratedRecords records("Books", "BookBarCode", 50, [](qint64) { return QStringLiteral("B1"); });
        TLabelReport labels(report, &records);
        QCOMPARE(labels.pageCount(), 0);
        // The empty template lays out no pages for 50 records, and writing the PDF still succeeds.
        QVERIFY(labels.writePdf(folder.filePath("empty.pdf")));
    }

    // Damaged numbers are bounded rather than trusted.
    void templateNumbersBounded()
    {
        TReportTemplate report;
        // Out-of-range values are clamped, not rejected. Columns 100000 becomes 100, rows -5
        // becomes 1, start 9999 becomes 100 and module width 1e308 becomes 5.0. The non-numeric
        // label width is ignored.
        QVERIFY(ParseReportTemplate(R"({"format":"velmora-label-template","version":1,
            "grid":{"columns":100000,"rows":-5,"labelWidth":"x","start":9999},
            "elements":[{"type":"barcode","moduleWidth":1e308,"text":"[Books.BookBarCode]"}]})",
                                    report));
        QCOMPARE(report.Grid.Columns, 100);
        QCOMPARE(report.Grid.Rows, 1);
        QCOMPARE(report.Grid.StartPosition, 100);
        QCOMPARE(report.Elements.first().ModuleWidth, 5.0);
        TReportTemplate again;
        // Saving to JSON and parsing again keeps the clamped values and the element kind.
        QVERIFY(ParseReportTemplate(ReportTemplateToJson(report), again));
        QCOMPARE(again.Grid.Columns, 100);
        QCOMPARE(again.Elements.first().Kind, TElementKind::Barcode);
    }

    void startPositionAndOrder()
    {
        TReportTemplate report;
        // Three columns by two rows make six slots per sheet; start position 5 counts from 1, so
        // the first record lands in slot index 4.
        report.Grid.Columns = 3;
        report.Grid.Rows = 2;
        report.Grid.StartPosition = 5;
        report.Grid.AcrossFirst = false;
        TGeneratedRecords records("Books", "BookBarCode", 4, [](qint64 r) { return QString::number(r); });
        const TLabelReport labels(report, &records);
        // Records 0 and 1 take slots 4 and 5 of sheet 0, then records 2 and 3 take slots 0 and 1
        // of sheet 1; slot 3 of sheet 0 and slot 2 of sheet 1 stay empty, giving -1.
        QCOMPARE(labels.pageCount(), 2); // slots 5 and 6 of sheet one, then two on sheet two
        QCOMPARE(labels.recordAt(0, 3), -1);
        QCOMPARE(labels.recordAt(0, 4), 0);
        QCOMPARE(labels.recordAt(1, 1), 3);
        QCOMPARE(labels.recordAt(1, 2), -1);
        // Down the columns: slot 1 is below slot 0.
        QCOMPARE(labels.labelRect(1).left(), labels.labelRect(0).left());
        QVERIFY(labels.labelRect(1).top() > labels.labelRect(0).top());
    }

    // Element rectangles measured in device pixels on a page rendered at 300 dpi, with the
    // printer profile's offset and creep applied.
    void renderedGeometry()
    {
        TReportTemplate report;
        // A 100 by 60 mm page with a 10 mm left margin and a 5 mm top margin holds two 40 by 30 mm
        // labels with a 5 mm gap between the columns.
        report.Page = {100, 60, false, 10, 5, 0, 0};
        report.Grid = {40, 30, 2, 1, 5, 0, true, 1};
        TReportElement frame;
        frame.Kind = TElementKind::Rectangle;
        frame.Rect = QRectF(2, 3, 20, 10);
        frame.LineWidth = 0.5;
        TReportElement text;
        text.Kind = TElementKind::Text;
        text.Rect = QRectF(2, 16, 20, 6);
        text.Text = QStringLiteral("[Books.BookBarCode] 很长的书名会缩小字号");
        text.Font.PointSize = 20;
        report.Elements = {frame, text};
        TGeneratedRecords records("Books", "BookBarCode", 2, [](qint64) { return QStringLiteral("B000123"); });
        TLabelReport labels(report, &records);
        // The profile adds 1 mm left, 2 mm down, and 0.5 mm of creep for each column across.
        labels.setProfile({1, 2, 0.5, 0});
        const QRectF second = labels.elementRect(1, 0);
        // Label 1's frame sits at x = 10 margin + 1 offset + 45 column pitch + 0.5 creep + 2
        // element x = 58.5, and y = 5 + 2 + 3 = 10.
        QCOMPARE(second, QRectF(10 + 1 + 45 + 0.5 + 2, 5 + 2 + 3, 20, 10));

        // 300 dpi is about 11.81 pixels per millimetre, so the 100 by 60 mm page is about 1181 by
        // 709 pixels.
        const double dpmm = 300 / 25.4;
        const QImage page = labels.renderPage(0, 300);
        QCOMPARE(page.size(), QSize(qRound(100 * dpmm), qRound(60 * dpmm)));
        auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
        const int row = qRound(second.center().y() * dpmm);
        int firstDark = -1;
        // Scans right along the frame's middle row, starting 3 mm to its left, and stops at the
        // first dark pixel.
        for (int x = qRound((second.left() - 3) * dpmm); x < page.width() && firstDark < 0; ++x)
            firstDark = dark(x, row) ? x : -1;
        const double halfLine = 0.25 * dpmm;
        // The 0.5 mm pen is centred on the edge, so ink starts half the line width outside the
        // rectangle; 2 pixels of tolerance cover the rounding.
        QVERIFY2(qAbs(firstDark - (second.left() * dpmm - halfLine)) <= 2, qPrintable(QString::number(firstDark)));
        const int column = qRound(second.center().x() * dpmm);
        int topDark = -1;
        for (int y = qRound((second.top() - 3) * dpmm); y < page.height() && topDark < 0; ++y)
            topDark = dark(column, y) ? y : -1;
        QVERIFY(qAbs(topDark - (second.top() * dpmm - halfLine)) <= 2);

        // The shrunk text stays inside its box: no ink around it.
        const QRectF textBox = labels.elementRect(0, 1);
        int inside = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QPointF mm(x / dpmm, y / dpmm);
                // Pixels within 0.5 mm of either frame are skipped, so only text ink remains to be
                // checked.
                if (!dark(x, y) || labels.elementRect(0, 0).adjusted(-0.5, -0.5, 0.5, 0.5).contains(mm) ||
                    labels.elementRect(1, 0).adjusted(-0.5, -0.5, 0.5, 0.5).contains(mm))
                    continue;
                const QRectF secondText = labels.elementRect(1, 1);
                // Any other ink must lie within 0.2 mm of one of the two labels' text boxes, or
                // the text overflowed.
                QVERIFY2(textBox.adjusted(-0.2, -0.2, 0.2, 0.2).contains(mm) ||
                             secondText.adjusted(-0.2, -0.2, 0.2, 0.2).contains(mm),
                         qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                ++inside;
            }
        }
        // At least 50 text pixels must be found, so a label whose text never printed cannot pass.
        QVERIFY(inside > 50);
    }

    // Each symbology, drawn by the engine at 300 dpi, scans back as its data.
    void symbologiesScan_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("humanReadable");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("code 128") << int(TBarcodeKind::Code128) << "B0000123" << true << "B0000123";
        QTest::newRow("code 39") << int(TBarcodeKind::Code39) << "A-123" << true << "A-123";
        QTest::newRow("ean-13 check digit added")
            << int(TBarcodeKind::Ean13) << "978703012345" << false << "9787030123459";
        QTest::newRow("qr with chinese") << int(TBarcodeKind::QrCode) << "借书证 C0001" << false << "借书证 C0001";
    }
    void symbologiesScan()
    {
        QFETCH(int, kind);
        QFETCH(QString, data);
        QFETCH(bool, humanReadable);
        QFETCH(QString, decoded);
        const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
        QVERIFY2(!zbarimg.isEmpty(), "zbarimg is needed (tools/install-deps.sh installs it)");
        TReportTemplate report;
        report.Page = {80, 50, false, 0, 0, 0, 0};
        // A single 80 by 50 mm label fills the page, so the symbol has a quiet zone around it.
        report.Grid = {80, 50, 1, 1, 0, 0, true, 1};
        TReportElement barcode;
        barcode.Kind = TElementKind::Barcode;
        barcode.Barcode = TBarcodeKind(kind);
        barcode.Rect = QRectF(8, 5, 64, 40);
        barcode.Text = QStringLiteral("[Books.BookBarCode]");
        barcode.HumanReadable = humanReadable;
        // The module width is in millimetres: 1 for QR cells, and 0.33 for the bars of the linear
        // codes.
        barcode.ModuleWidth = barcode.Barcode == TBarcodeKind::QrCode ? 1 : 0.33;
        report.Elements = {barcode};
        TGeneratedRecords records("Books", "BookBarCode", 1, [data](qint64) { return data; });
        TLabelReport labels(report, &records);
        QTemporaryDir folder;
        const QString image = folder.filePath("symbol.png");
        QVERIFY(labels.renderPage(0, 300).save(image));
        QProcess zbar;
        zbar.start(zbarimg, {"--quiet", "--raw", image});
        QVERIFY(zbar.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), decoded);
    }

    void unencodableBarcode()
    {
        // EAN-13 takes digits only, so letters give an invalid symbol with an error text.
        const TBarcodeSymbol bad = EncodeBarcode(TBarcodeKind::Ean13, "12AB");
        QVERIFY(!bad.isValid());
        QVERIFY(!bad.Error.isEmpty());
        // Data that is too long or empty also gives an invalid symbol.
        QVERIFY(!EncodeBarcode(TBarcodeKind::Code128, QString(2000, 'x')).isValid());
        QVERIFY(!EncodeBarcode(TBarcodeKind::Code128, QString()).isValid());
    }

    // A printer's offset and creep are kept per printer in Config.ini and move every label.
    void printerProfileAndCalibration()
    {
        QTemporaryDir folder;
        // TConfigManager is given the folder path with a trailing separator.
        TConfigManager config(folder.path() + '/');
        WritePrinterProfile(config, "Label Printer 1", {1.5, -0.5, 0.25, 0.1});
        const TPrinterProfile read = ReadPrinterProfile(config, "Label Printer 1");
        QCOMPARE(read.OffsetLeft, 1.5);
        QCOMPARE(read.OffsetTop, -0.5);
        QCOMPARE(read.CreepX, 0.25);
        QCOMPARE(read.CreepY, 0.1);
        // A printer with no stored profile reads as all zeros.
        QCOMPARE(ReadPrinterProfile(config, "Other").OffsetLeft, 0.0);

        TReportTemplate report; // 3 x 8 of 70 x 37
        // A calibration report needs no records, and draws one sheet of label outlines.
        TLabelReport calibration(report, nullptr);
        calibration.setCalibration(true);
        calibration.setProfile(read);
        QCOMPARE(calibration.pageCount(), 1);
        // Slot 5 of a 3 by 8 grid filled across is row 1, column 2. So x = 140 + 1.5 + 2 × 0.25 =
        // 142 and y = 37 - 0.5 + 0.1 = 36.6, meaning creep is multiplied by the column and row
        // index.
        QCOMPARE(calibration.labelRect(5), QRectF(2 * 70 + 1.5 + 2 * 0.25, 37 - 0.5 + 0.1, 70, 37));
        const QImage page = calibration.renderPage(0, 100);
        const double dpmm = 100 / 25.4;
        const QRectF label = calibration.labelRect(5);
        // The outline of label 6 lies where the profile puts it.
        QVERIFY(qGray(page.pixel(qRound(label.left() * dpmm), qRound(label.center().y() * dpmm))) < 128);
        // One pixel on the left edge and one on the bottom edge must be dark where the profile
        // puts the outline.
        QVERIFY(qGray(page.pixel(qRound((label.left() + 3) * dpmm), qRound(label.bottom() * dpmm))) < 128);
    }

    void designAndRestore()
    {
        QTemporaryDir folder;
        SetReportsFolder(folder.path());
        const QString name = QStringLiteral("BookBarCode");
        // With no customised copy, the effective path is the delivered .ptf.
        QVERIFY(EffectiveTemplatePath(name).endsWith("BookBarCode.ptf"));
        QString error;
        QVERIFY(!PrepareCustomTemplate(name, error)); // nothing delivered: nothing to design
        TReportTemplate delivered;
        delivered.Title = "delivered";
        QVERIFY(SaveReportTemplate(DefaultTemplatePath(name), delivered));
        // Preparing copies the delivered file to a .ptfc, which the effective path then prefers.
        QVERIFY(PrepareCustomTemplate(name, error));
        QVERIFY(EffectiveTemplatePath(name).endsWith("BookBarCode.ptfc"));
        TReportTemplate edited;
        edited.Title = "edited";
        QVERIFY(SaveReportTemplate(CustomTemplatePath(name), edited));
        // If a .ptfc already exists, preparing leaves it as it is, so earlier edits survive.
        QVERIFY(PrepareCustomTemplate(name, error)); // a second design keeps the edits
        TReportTemplate read;
        QVERIFY(LoadReportTemplate(EffectiveTemplatePath(name), read));
        QCOMPARE(read.Title, QStringLiteral("edited"));
        // Restoring deletes the .ptfc, so the delivered template is the effective one again.
        QVERIFY(RestoreDefaultTemplate(name, error));
        QVERIFY(!QFile::exists(CustomTemplatePath(name)));
        QVERIFY(LoadReportTemplate(EffectiveTemplatePath(name), read));
        QCOMPARE(read.Title, QStringLiteral("delivered"));
        // Clears the global folder again, since the temporary directory is removed when this slot
        // ends.
        SetReportsFolder({});
    }

    void conditionRefusals_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("accepted");
        // ConditionRefusal returns an empty reason for an accepted condition; semicolons and
        // comment dashes inside a quoted literal are allowed.
        QTest::newRow("plain") << "CopyID <= 30" << true;
        QTest::newRow("semicolon in literal") << "BookName = 'a;b--c'" << true;
        QTest::newRow("second statement") << "1=1; DELETE FROM Copies_tab" << false;
        QTest::newRow("comment") << "1=1) -- " << false;
        // A closing parenthesis that has no opening one is refused, as are open quotes, second
        // statements, comments and blank text.
        QTest::newRow("closing parenthesis") << "1=1) OR (1=1" << false;
        QTest::newRow("open quote") << "BookName = 'x" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void conditionRefusals()
    {
        QFETCH(QString, condition);
        QFETCH(bool, accepted);
        QCOMPARE(ConditionRefusal(condition).isEmpty(), accepted);
    }
};

QTEST_MAIN(PrintingRulesTest)
#include "tst_printingrules.moc"
