/*
 * Tests the printing window without a display. The reader and copy lists hand a TPrintingListState
 * to the printing opener, and TPrintingUtilityForm builds records, template lists, panels and a
 * report from that state. initTestCase seeds five copies, four readers and a corporation name, and
 * installs the data module. It then points the reports folder at a temporary directory and swaps
 * the opener for a lambda that only records each hand-over. init copies the delivered templates in
 * again before every slot and deletes customised ones, so each slot starts from the delivered
 * files even after one is deleted or customised. Screenshots of the window are saved at 1366 by
 * 768.
 */
#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "TestDatabase.h"

#include "catalogue/books/BookCopyListFrm.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "printing/PrintingUtilityFrm.h"
#include "printing/ReportDesignerFrm.h"
#include "readers/ReadersFrm.h"
#include "shell/GridView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

namespace {

// Returns the file name of each template the form offers, in the order offered.
QStringList captions(const TPrintingUtilityForm& form)
{
    QStringList result;
    for (const TPrintingTemplate& row : form.templates())
        result << row.FileName;
    return result;
}

} // namespace

// The printing window opened from the copy and reader lists, its data sources, templates,
// preview and the customised template files, headless.
class PrintingWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_test;
    // DM1 refers to this module, so it must outlive every form the slots build.
    std::unique_ptr<TDM1> m_dataModule;
    QTemporaryDir m_reports;
    // The list states handed to the opener, in the order the print actions were triggered.
    QList<TPrintingListState> m_opened;

    void copyDeliveredTemplates()
    {
        QDir source(QStringLiteral(VELMORA_REPORTS_DIR));
        for (const QString& name : source.entryList({"*.ptf"}, QDir::Files)) {
            // QFile::copy does not overwrite an existing file, so the old copy is removed first.
            QFile::remove(m_reports.filePath(name));
            QVERIFY(QFile::copy(source.filePath(name), m_reports.filePath(name)));
        }
        // Removing the .ptfc files makes the delivered templates the effective ones again.
        for (const QString& name : QDir(m_reports.path()).entryList({"*.ptfc"}, QDir::Files))
            QFile::remove(m_reports.filePath(name));
    }

private slots:
    void initTestCase()
    {
        m_test = TestDatabase::create();
        m_dataModule = InstallDataModule(*m_test);
        Database& db = m_test->db();
        db.exec("INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('数据结构', '某人', '图书')");
        const qint64 bookId = db.scalar("SELECT MAX(BookID) FROM Books_tab").toLongLong();
        for (int i = 1; i <= 5; ++i)
            db.execBound(
                "INSERT INTO Copies_tab (BookID, BookBarCode, BookCode, BookState) VALUES (?, ?, 'TP3/1', '可借')",
                {bookId, QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'))});
        for (int i = 1; i <= 4; ++i)
            db.execBound("INSERT INTO Readers_tab (ReaderName, CardID) VALUES (?, ?)",
                         {QStringLiteral("读者%1").arg(i), QStringLiteral("C%1").arg(i)});
        // Par_tab may already hold a row, so it is updated if so and inserted otherwise; the
        // doubled quote is SQL's escape for an apostrophe.
        if (db.scalar("SELECT COUNT(*) FROM Par_tab").toInt() == 0)
            db.exec("INSERT INTO Par_tab (CorpName) VALUES ('O''Brien 图书馆')");
        else
            db.exec("UPDATE Par_tab SET CorpName = 'O''Brien 图书馆'");
        SetReportsFolder(m_reports.path());
        // The lambda records what the lists hand over instead of opening a window; the utility and
        // parent arguments are ignored.
        SetPrintingOpener([this](int, const TPrintingListState& list, QWidget*) { m_opened.append(list); });
    }
    void cleanupTestCase()
    {
        SetPrintingOpener({});
        // Datasets are closed before DM1 is cleared, while the module they belong to is still
        // alive.
        for (DataSet* set : DM1->dataSets())
            set->discardAndClose();
        DM1 = nullptr;
    }
    void init() { copyDeliveredTemplates(); }

    // What the two lists hand over: their query, count, current record and selection.
    void openedFromTheLists()
    {
        m_opened.clear();
        TReadersForm readers;
        readers.show();
        // The grid loads after show, so the count is polled until it reaches four.
        QTRY_COMPARE(readers.Grid()->rowCount(), 4);
        QVERIFY(readers.ReadersCardPrint->isEnabled());
        readers.Grid()->setCurrentRow(1);
        // With only a current row, one key is handed over; after selecting rows 0, 1 and 3, three
        // keys are.
        readers.ReadersCardPrint->trigger();
        readers.Grid()->selectRows({0, 1, 3});
        readers.ReadersCardPrint->trigger();
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened[0].SelectedKeys.size(), 1);
        QCOMPARE(DefaultDataSource(puReaderCard, m_opened[0].SelectedKeys.size()), pdsCurrentRec);
        QCOMPARE(m_opened[1].SelectedKeys.size(), 3);
        QCOMPARE(DefaultDataSource(puReaderCard, m_opened[1].SelectedKeys.size()), pdsSelected);

        TPrintingUtilityForm one(puReaderCard, m_opened[0], m_test->db(), pdsCurrentRec);
        QCOMPARE(one.DataSourceRadios[pdsCurrentRec]->text(), QStringLiteral("当前记录 (1)"));
        QCOMPARE(one.DataSourceRadios[pdsCurrentQuery]->text(), QStringLiteral("当前查询的全部记录 (4)"));
        QCOMPARE(one.records()->count(), 1);
        // Row 1 is the second reader inserted, so the current-record source loads only that
        // reader.
        QCOMPARE(one.records()->value(0, "ReaderName"), QStringLiteral("读者2"));
        TPrintingUtilityForm three(puReaderCard, m_opened[1], m_test->db(), pdsSelected);
        QCOMPARE(three.DataSourceRadios[pdsSelected]->text(), QStringLiteral("选中的记录 (3)"));
        QCOMPARE(three.records()->count(), 3);
        // Three cards fit on one sheet of the delivered 2 by 5 card template.
        QCOMPARE(three.report()->pageCount(), 1);

        m_opened.clear();
        TBookCopyListForm copies;
        copies.show();
        QTRY_COMPARE(copies.Grid()->rowCount(), 5);
        QVERIFY(copies.ActionLabelPrint->isEnabled());
        copies.Grid()->setCurrentRow(0);
        copies.ActionBarCodePrint->trigger();
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].RecordCount, 5);
        QCOMPARE(DefaultDataSource(puBookBarCode, m_opened[0].SelectedKeys.size()), pdsCurrentQuery);
        // The form loads every copy the list's query returns, so the last record is the fifth
        // copy.
        TPrintingUtilityForm all(puBookBarCode, m_opened[0], m_test->db(), pdsCurrentQuery);
        QCOMPARE(all.records()->count(), 5);
        QCOMPARE(all.records()->value(4, "BookBarCode"), QStringLiteral("B0005"));
        // Building the form does not move the list's current row.
        QCOMPARE(copies.Grid()->currentRow(), 0);
        all.resize(1366, 768);
        all.show();
        QVERIFY(QTest::qWaitForWindowExposed(&all));
        SaveScreenshot(&all, "printing-barcodes");
    }

    void sourcesSwitchTemplatesAndPanels()
    {
        RecordingPresenter messages;
        TPrintingListState list;
        list.ListSql = "SELECT * FROM Copies_tab ORDER BY CopyID";
        list.RecordCount = 5;
        TPrintingUtilityForm form(puBookLabel, list, m_test->db(), pdsCurrentQuery);
        // The query source offers both label templates, and the first one lays the five copies out
        // on one page.
        QCOMPARE(captions(form), (QStringList {"BookLabel", "BookLabelCard"}));
        QCOMPARE(form.report()->pageCount(), 1);
        form.setDataSource(pdsCustom);
        // The custom source offers only the CDS template and shows the spine-label panel instead
        // of the barcode panel.
        QCOMPARE(captions(form), QStringList {"BookLabelCDS"});
        QVERIFY(!form.SpineLabelPanel->isHidden());
        QVERIFY(form.BarCodePanel->isHidden());
        form.SpinePrefixEdits[0]->setText("I");
        form.SpineStartEdits[0]->setText("1");
        // Prefix I, start 1 and a count of 2 give I1/ and I2/, as in the rules test; Preview
        // rebuilds the records from the edits.
        form.SpineCountSpin->setValue(2);
        form.Preview();
        QCOMPARE(form.records()->value(1, "BookCode"), QStringLiteral("I2/"));
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SaveScreenshot(&form, "printing-spine-labels");

        form.setDataSource(pdsText);
        QVERIFY(!form.TextPanel->isHidden());
        QVERIFY(form.SpineLabelPanel->isHidden());
        form.TextEdit->setPlainText("A1/1\nA2/2\n\nA4/4\nA5/5");
        // The count includes the blank line, which Preview turns into a record with an empty
        // BookCode.
        QCOMPARE(form.LineCountLabel->text(), QStringLiteral("5 行"));
        form.Preview();
        QCOMPARE(form.records()->count(), 5);
        QCOMPARE(form.records()->value(2, "BookCode"), QString());

        // No selected row: nothing printed, and the user is told.
        form.setDataSource(pdsSelected);
        // The list state carries no selected keys, so the selected source yields no pages.
        QCOMPARE(form.report()->pageCount(), 0);
        form.Print();
        QCOMPARE(messages.textsOf(MessageKind::Info), QStringList {NothingSelectedMessage});
    }

    void designTwiceAndRestore()
    {
        RecordingPresenter messages;
        int designed = 0;
        // The callback edits the file it is given: the first call sets two columns and the second
        // saves it unchanged.
        SetTemplateDesigner([&](const QString& path, TPrintingUtility, QWidget*) {
            ++designed;
            TReportTemplate report;
            QVERIFY(LoadReportTemplate(path, report));
            report.Grid.Columns = designed == 1 ? 2 : report.Grid.Columns; // edit once only
            QVERIFY(SaveReportTemplate(path, report));
        });
        TPrintingListState list;
        list.ListSql = "SELECT * FROM Readers_view ORDER BY ReaderID";
        list.RecordCount = 4;
        TPrintingUtilityForm form(puReaderCard, list, m_test->db(), pdsCurrentQuery);
        QVERIFY(form.DesignButton->isEnabled());
        // Restore is disabled until a customised copy exists.
        QVERIFY(!form.RestoreButton->isEnabled());
        QCOMPARE(form.report()->reportTemplate().Grid.Columns, 2); // delivered: 2 x 5 cards
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SaveScreenshot(&form, "printing-cards");
        form.DesignTemplate();
        // The first call creates the .ptfc and the second reuses it, so the designer saw the
        // customised file both times.
        form.DesignTemplate();
        QCOMPARE(designed, 2);
        QCOMPARE(form.report()->reportTemplate().Grid.Columns, 2);
        QVERIFY(form.RestoreButton->isEnabled());
        // The queued false declines the first restore, so the file stays; the second question runs
        // with the queue empty and the restore goes ahead, as the checks after it show.
        messages.answers.enqueue(false);
        form.RestoreButton->click();
        QVERIFY(QFile::exists(CustomTemplatePath("ReaderCard")));
        form.RestoreButton->click();
        QCOMPARE(messages.textsOf(MessageKind::Question).last(), RestoreDefaultQuestion);
        QVERIFY(!QFile::exists(CustomTemplatePath("ReaderCard")));
        QVERIFY(!form.RestoreButton->isEnabled());
        SetTemplateDesigner({});

        // A template under neither name: an empty report, design disabled, no message.
        QFile::remove(m_reports.filePath("ReaderCard.ptf"));
        form.setDataSource(pdsCurrentRec);
        QVERIFY(!form.DesignButton->isEnabled());
        QCOMPARE(form.report()->pageCount(), 0);
        QVERIFY(messages.textsOf(MessageKind::Error).isEmpty());
    }

    void designerEdits()
    {
        RecordingPresenter messages;
        const QString path = m_reports.filePath("BookBarCode.ptf");
        // The designer works directly on the delivered file in the temporary folder, which init
        // restores for later slots.
        TReportDesignerForm designer(path, puBookBarCode);
        const int elements = designer.currentTemplate().Elements.size();
        designer.addElement(TElementKind::Rectangle);
        QCOMPARE(designer.currentTemplate().Elements.size(), elements + 1);
        const QRectF before = designer.currentTemplate().Elements.last().Rect;
        designer.setFocus();
        // An arrow key moves the selected element by 0.5 mm, and with Shift it grows the element
        // by that amount instead.
        QTest::keyClick(&designer, Qt::Key_Right);
        QTest::keyClick(&designer, Qt::Key_Down, Qt::ShiftModifier);
        const QRectF after = designer.currentTemplate().Elements.last().Rect;
        QCOMPARE(after.topLeft(), before.topLeft() + QPointF(0.5, 0));
        QCOMPARE(after.height(), before.height() + 0.5);
        designer.XSpin->setValue(10);
        QCOMPARE(designer.currentTemplate().Elements.last().Rect.x(), 10.0);
        designer.ColumnsSpin->setValue(2);
        QCOMPARE(designer.currentTemplate().Grid.Columns, 2);
        // Undo reverts only the last change, the column count, back to the delivered 3; the
        // element edits stay and are saved.
        designer.undo();
        QCOMPARE(designer.currentTemplate().Grid.Columns, 3);
        QVERIFY(designer.save());
        TReportTemplate saved;
        QVERIFY(LoadReportTemplate(path, saved));
        QCOMPARE(saved.Elements.size(), elements + 1);
        QCOMPARE(saved.Elements.last().Rect.x(), 10.0);
        designer.resize(1366, 768);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        SaveScreenshot(&designer, "printing-designer");
    }
};

QTEST_MAIN(PrintingWindowTest)
#include "tst_printingwindow.moc"
