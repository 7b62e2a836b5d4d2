/*
 * Drives the import tool window the way a user would. init creates a test database and data module
 * and replaces the file and table choosers with lambdas, so no dialog opens. Tests that reach the
 * duplicate step install their own chooser. RecordingPresenter records info messages and supplies
 * queued text to edit prompts. cleanup clears every chooser hook before dropping the data module
 * and the database. Each test writes a spreadsheet to m_file, opens it through OpenSource, maps
 * columns, calls Import, and then checks the grid, the messages and the database.
 */
#include "ImportFixtures.h"
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/DuplicateCheckFrm.h"
#include "catalogue/PublishersFrm.h"
#include "import/ImportDialogs.h"
#include "shell/ListActions.h"
#include "import/ImportSources.h"
#include "import/ImportToolFrm.h"
#include "import/ImportWindows.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace ImportFixtures;

// The tool window driven as a librarian would, the dialogs answered by the test.
class ImportToolTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    QTemporaryDir m_dir;
    QString m_file;

    // NewImportTool returns a QDialog, and the static_cast relies on it being a TImportToolForm
    // for these arguments; release hands ownership to the returned pointer.
    std::unique_ptr<TImportToolForm> openedTool(const QList<QStringList>& sheet)
    {
        WriteXlsx(m_file, sheet);
        std::unique_ptr<QDialog> dialog = NewImportTool("Excel", "books");
        std::unique_ptr<TImportToolForm> tool(static_cast<TImportToolForm*>(dialog.release()));
        tool->OpenSource("Excel");
        return tool;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        m_file = m_dir.filePath("sheet.xlsx");
        // Answers the file dialog with m_file as an xlsx; the table chooser below reads the first
        // sheet.
        SetImportFileChooser([this](TImportSource& source) {
            source.FileName = m_file;
            source.CurrentFileFormat = iffExcel2007;
            return true;
        });
        SetImportTableChooser([](TImportSource& source, TImportData& data) {
            data = source.ReadTable(source.Tables().first());
            return true;
        });
    }

    // Empty functions restore the choosers, so later tests do not call lambdas that capture this
    // fixture.
    void cleanup()
    {
        SetImportFileChooser({});
        SetImportTableChooser({});
        SetDuplicateConditionChooser({});
        m_dm.reset();
        m_test.reset();
    }

    void sheetLoadsMapsAndImports()
    {
        RecordingPresenter presenter;
        auto tool = openedTool({{"书名", "著者", "类型", "条码"},
                                {"物权法", "王利明", "图书", "B1"},
                                {"", "", "图书", "B2"},
                                {"物权法", "王利明", "图书", "B3"}});
        QCOMPARE(tool->windowTitle(), QString("书刊信息导入工具"));
        QVERIFY(tool->ActionOpenMARC->isVisible());
        TImportGridModel* model = tool->Model();
        // All four sheet rows load; the titles row comes in unchecked and the data rows checked.
        QCOMPARE(model->DataRowCount(), 4);
        QVERIFY(!model->Checked(0)); // the column titles
        QVERIFY(model->Checked(1));
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), QString("共读取数据记录：4 条。"));

        TImportTarget* target = tool->Target();
        tool->MapColumn(0, target->FieldIndex("BookName"));
        tool->MapColumn(1, target->FieldIndex("Author"));
        // With no type column mapped, Import stops and reports only the missing column.
        tool->Import();
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), QString("请指定馆藏类型列。"));
        tool->MapColumn(2, target->FieldIndex("BookType"));
        tool->MapColumn(3, target->FieldIndex("BookBarCode"));
        // Data column 0 shows at model column 3, after the fixed columns, with the mapped field's
        // caption as its header.
        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("书刊名称"));
        QCOMPARE(model->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QString("著者"));

        SetDuplicateConditionChooser([](TImportTarget& target, QWidget*) {
            target.DuplicateCheckFields = {"BookName", "Author"};
            return true;
        });
        // Row 3 succeeds and row 2, with no name or author, fails; states are shown, but no copies
        // are stored.
        tool->Import(true); // 试导入: outcomes shown, nothing kept
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Copies_tab").toInt(), 0);
        QCOMPARE(model->DataRowCount(), 4);
        QCOMPARE(model->State(3), irsSuccess);
        QCOMPARE(model->State(2), irsError);

        // Rows 1 and 3 become one title with two copies under the BookName and Author condition.
        // Successful rows leave the grid, and the failed row moves up to index 1.
        tool->Import();
        QCOMPARE(m_test->db().scalar("SELECT COUNT(*) FROM Copies_tab").toInt(), 2);
        QCOMPARE(m_test->db().scalar("SELECT TotalCount FROM Books_tab").toInt(), 2);
        // Stored rows left the grid; the titles row (unchecked) and the failed row stay.
        QCOMPARE(model->DataRowCount(), 2);
        QCOMPARE(model->State(1), irsError);
        QVERIFY(tool->StatusText().contains("成功：2"));
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(),
                 QString("导入完成，以下为导入结果统计：\n\n成功：2\n重复：0\n错误：1\n"));
        // Clicking a state cell shows that row's messages, and clicking a check cell toggles the
        // row.
        tool->ClickCell(1, TImportGridModel::StateColumn);
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), QString("书刊名称不能为空。\n著者不能为空。"));
        tool->ClickCell(0, TImportGridModel::CheckColumn);
        QVERIFY(model->Checked(0));
    }

    // The list's import entries exist but stay disabled until the windows are registered and the
    // actions bound. ClearListActions undoes the binding for later tests.
    void listEntriesOpenTheTool()
    {
        TPublishersForm publishers;
        const auto entry = [&publishers](const QString& caption) -> QAction* {
            for (QAction* action : publishers.findChildren<QAction*>())
                if (action->text() == caption)
                    return action;
            return nullptr;
        };
        QVERIFY(entry("从 Excel 导入出版单位..."));
        QVERIFY(!entry("从 Excel 导入出版单位...")->isEnabled());
        RegisterImportWindows();
        BindListActions(publishers);
        for (const char* caption :
             {"从 Excel 导入出版单位...", "从 Access 导入出版单位...", "从其它数据源导入出版单位..."})
            QVERIFY2(entry(caption)->isEnabled(), caption);
        ClearListActions();
    }

    void gridKeysAndEmptyImport()
    {
        RecordingPresenter presenter;
        TImportToolForm tool;
        tool.SetTarget(NewImportTarget("publishers", SharedConnection()));
        QVERIFY(!tool.ActionOpenMARC->isVisible());
        tool.Import();
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), QString("当前无数据，导入前请先打开一个数据源。"));

        WriteXlsx(m_file, {{"出版社"}, {"法律出版社"}});
        QVERIFY(tool.OpenSource("Excel"));
        TImportGridModel* model = tool.Model();
        // Rows are titles, 法律出版社, then the appended empty row. Inserting at index 2 is refused and
        // at index 1 accepted, giving four rows.
        QVERIFY(model->AppendEmptyRow());
        QVERIFY(!model->AppendEmptyRow()); // the last row is empty already
        QVERIFY(!model->InsertEmptyRow(2));
        QVERIFY(model->InsertEmptyRow(1));
        QCOMPARE(model->DataRowCount(), 4);
        // The queued text answers the edit prompt opened by EditCell.
        presenter.texts.enqueue("人民出版社");
        tool.EditCell(1, TImportGridModel::FixedColumns);
        QCOMPARE(model->Cell(1, 0), QString("人民出版社"));
        // Removes the appended empty row, now at index 3 after the insertion.
        model->RemoveDataRow(3);
        QCOMPARE(model->DataRowCount(), 3);
        tool.MapColumn(0, tool.Target()->FieldIndex("PublisherName"));
        // The fields checked in the form end up as the target's DuplicateCheckFields.
        SetDuplicateCheckChooser([](TDuplicateCheckForm& form) {
            form.SetChecked({"PublisherName"});
            return true;
        });
        tool.Import();
        SetDuplicateCheckChooser({});
        QCOMPARE(tool.Target()->DuplicateCheckFields, QStringList({"PublisherName"}));
        QCOMPARE(m_test->db()
                     .scalar("SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName IN ('法律出版社', '人民出版社')")
                     .toInt(),
                 2);
        // Both publishers were stored and left the grid, and the unchecked titles row remains.
        QCOMPARE(model->DataRowCount(), 1); // the titles row
    }
};

QTEST_MAIN(ImportToolTest)
#include "tst_importtool.moc"
