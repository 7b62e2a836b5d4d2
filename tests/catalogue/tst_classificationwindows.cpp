/*
 * Qt Test cases that drive the catalogue's class, data dictionary, publisher and bylaw windows
 * against a fresh test database for each test. A window command such as AddClass or EditItem opens
 * a modal TRecordEditForm. onEditor queues the typing and clicking for that editor before the
 * command is called, so they run inside the editor's modal loop. RecordingPresenter keeps every
 * message shown, and a queued answer decides the next question. init builds the database, the data
 * module, the presenter, the current user and some seed rows, and cleanup tears them down in
 * reverse order.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/BookCateFrm.h"
#include "catalogue/BooksTree.h"
#include "catalogue/ClassificationWindows.h"
#include "catalogue/DataDictFrm.h"
#include "catalogue/PublishersFrm.h"
#include "shell/RecordEditFrm.h"
#include "catalogue/inputcode/InputCode.h"
#include "foundation/DataModule.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"
#include "session/FunctionWindow.h"
#include "shell/FunctionRegistry.h"
#include "shell/GridView.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Types `text` as key presses carrying the characters (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text)
{
    // Each character goes as its own press and release, with key code 0 and the character as the
    // event text, which is what a line edit or plain text edit inserts.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Runs `work` on the editor once it is shown modally; an editor still open afterwards is
// cancelled so that a failing step cannot hang the test.
void onEditor(std::function<void(TRecordEditForm&)> work)
{
    // A zero-delay timer fires only once an event loop runs, here the modal loop of the editor
    // opened by the command called just after onEditor. So onEditor must be called before that
    // command.
    QTimer::singleShot(0, [work] {
        // If the command showed no editor, the cast gives null and the step is skipped with a
        // warning instead of touching another widget.
        auto* editor = qobject_cast<TRecordEditForm*>(QApplication::activeModalWidget());
        if (!editor) {
            qWarning("no editor is open");
            return;
        }
        editor->activateWindow();
        // Focus checks such as hasFocus need the editor to be the active window. A failed
        // activation only warns, so the later checks report what went wrong.
        if (!QTest::qWaitForWindowActive(editor))
            qWarning("the editor did not become active");
        work(*editor);
        // A failing QVERIFY or QCOMPARE returns early from `work`. Rejecting here ends the modal
        // loop so that the window command returns.
        if (editor->isVisible())
            editor->reject();
    });
}

// Finds the line edit whose dataField property names the bound field. Returns null when no edit
// carries that field.
QLineEdit* lineEdit(TRecordEditForm& editor, const char* field)
{
    for (auto* edit : editor.findChildren<QLineEdit*>())
        if (edit->property("dataField").toString() == QLatin1String(field))
            return edit;
    return nullptr;
}

// Waits for the paged model's pending query to finish and for its row count to be known, then
// processes events so the views catch up.
void settle(TFatherForm& window)
{
    QVERIFY(window.Grid()->pagedModel()->waitForIdle());
    QTRY_VERIFY(window.Grid()->pagedModel()->countKnown());
    QCoreApplication::processEvents();
}

// Reads one field by name for every row the model reports, in row order, through valueNow rather
// than through the view's display.
QStringList gridColumn(TFatherForm& window, const QString& field)
{
    PagedQueryModel* model = window.Grid()->pagedModel();
    const int column = model->fieldIndex(field);
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->valueNow(row, column).toString());
    return values;
}

} // namespace

// The class, dictionary, publisher and bylaw windows with their editors on a small library.
class ClassificationWindowsTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test database that the data module and all queries run on.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    // Records every message the windows show, and answers their questions from a queue.
    std::unique_ptr<RecordingPresenter> m_messages;

    Database& db() { return m_test->db(); }
    // Runs a scalar query such as COUNT(*) and returns the result as an int.
    int count(const QString& sql) { return db().scalar(sql).toInt(); }
    // Gives 0 when no class has that code, because an empty scalar converts to 0. The delete check
    // relies on this.
    qint64 cateId(const QString& code)
    {
        return db()
            .scalar(QStringLiteral("SELECT BookCateID FROM BookCate_tab WHERE BookCateCode = '%1'").arg(code))
            .toLongLong();
    }

private slots:
    // Runs before each test slot, so every test starts on a new database. The seed adds titles
    // classed I242.4, I246.5 and I22, plus copies in the rooms 综合书库 and 期刊阅览室 that the dictionary
    // test renames.
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        m_messages = std::make_unique<RecordingPresenter>();
        CurrentUser = TUserInfo();
        // The user code set here is later expected in the Operator column of a saved bylaw.
        CurrentUser.UserCode = QStringLiteral("clerk");
        db().exec(QStringLiteral(
            "INSERT INTO Books_tab (BookName, Author, BookType, CateCode) VALUES "
            "('红楼梦', '曹雪芹', '图书', 'I242.4'), ('围城', '钱锺书', '图书', 'I246.5'), ('唐诗', '佚名', '图书', 'I22')"));
        db().exec(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) VALUES "
                                 "(1, 'C1', '可借', '综合书库'), (2, 'C2', '可借', '期刊阅览室')"));
    }
    // Runs after each test slot. Open data sets are discarded and closed while the data module
    // still exists.
    void cleanup()
    {
        for (DataSet* d : m_dm->dataSets())
            if (d->isActive())
                d->discardAndClose();
        m_messages.reset();
        // The global DM1 is cleared before the module it points to is destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
        CurrentUser = TUserInfo();
        // Emptying the registry keeps registrations from one test out of the next.
        ClearFunctionRegistry();
    }

    // Checks that all four window keys are registered. It also checks that hiding the
    // rtOperate-tagged actions hides add, edit, delete and tools, but not export.
    void windowsAreRegisteredAndOperateActionsFollowRights()
    {
        RegisterClassificationWindows();
        for (int key : {13, 51, 12, 23})
            QVERIFY(IsFunctionWindowRegistered(key));

        TPublishersForm publishers;
        const QList<QAction*> operate = {publishers.PublishersAdd, publishers.PublishersEdit, publishers.PublishersDel,
                                         publishers.PublishersTools};
        HideActionsByTag(&publishers, rtOperate);
        for (QAction* a : operate)
            QVERIFY(!a->isVisible());
        QVERIFY(publishers.ActionExport->isVisible());
        // The tools are there, not usable yet, and say so.
        QCOMPARE(publishers.ToolEntries.size(), 4);
        for (QAction* entry : publishers.ToolEntries) {
            QVERIFY(!entry->isEnabled());
            QCOMPARE(entry->toolTip(), QStringLiteral("尚未提供"));
        }
    }

    // The class tree drives the grid, and add, edit and delete keep the tree nodes in step with
    // BookCate_tab.
    void classWindow()
    {
        TBookCateForm window;
        settle(window);
        QTreeWidget* tree = window.Tree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // The single root item lists one child for each top-level class, that is, each class whose
        // parent id is 0.
        QCOMPARE(root->text(0), AllCatesText);
        QCOMPARE(root->childCount(),
                 count(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateParentID = 0")));

        // Without a node there is nothing to add under.
        window.AddClass();
        // With no node chosen, AddClass shows exactly this Info message and opens no editor, so no
        // onEditor is queued.
        QCOMPARE(m_messages->textsOf(MessageKind::Info), QStringList {QStringLiteral("在添加之前请先选择父类别。")});

        // Selecting a node shows its class; the root none.
        window.ExpandAll();
        // FindCateNode finds a tree item by the class id read from the database.
        QTreeWidgetItem* i24 = FindCateNode(tree, cateId(QStringLiteral("I24")));
        QVERIFY(i24);
        tree->setCurrentItem(i24);
        settle(window);
        // With I24 selected, the grid holds exactly that class's row. With the root selected, it
        // holds none.
        QCOMPARE(gridColumn(window, QStringLiteral("BookCateCode")), QStringList {"I24"});
        tree->setCurrentItem(root);
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 0);

        // Add a subclass of I24: the number is kept in upper case and a node appears.
        tree->setCurrentItem(i24);
        settle(window);
        const int before = i24->childCount();
        // The code is typed in lower case. The saved row and the node text both show I249, with
        // the node text as code, space, name.
        onEditor([](TRecordEditForm& e) {
            typeText(lineEdit(e, "BookCateCode"), QStringLiteral("i249"));
            typeText(lineEdit(e, "BookCateName"), QStringLiteral("测试类"));
            e.saveButton()->click();
        });
        window.AddClass();
        QCOMPARE(i24->childCount(), before + 1);
        // The new node is appended last, so it sits at index `before`.
        QTreeWidgetItem* added = i24->child(before);
        QCOMPARE(added->text(0), QStringLiteral("I249 测试类"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateCode = 'I249' AND "
                                      "BookCateParentID = %1")
                           .arg(cateId(QStringLiteral("I24")))),
                 1);

        // A duplicate number is refused and the editor stays open; cancelling discards it.
        onEditor([this](TRecordEditForm& e) {
            // I24 already exists. Messages are cleared inside the editor so that only the refusal
            // is counted, and the focus must return to the code field.
            typeText(lineEdit(e, "BookCateCode"), QStringLiteral("I24"));
            typeText(lineEdit(e, "BookCateName"), QStringLiteral("重复"));
            m_messages->messages.clear();
            e.saveButton()->click();
            QVERIFY(e.isVisible());
            QCOMPARE(m_messages->messages.size(), 1);
            QVERIFY(lineEdit(e, "BookCateCode")->hasFocus());
        });
        window.AddClass();
        // onEditor's reject cancelled the duplicate, so neither the table nor the tree gained a
        // row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateName = '重复'")), 0);
        QCOMPARE(i24->childCount(), before + 1);

        // Edit renames the node.
        tree->setCurrentItem(added);
        settle(window);
        // EditClass works on the grid's current row, which is why row 0 is chosen first.
        window.Grid()->setCurrentRow(0);
        onEditor([](TRecordEditForm& e) {
            lineEdit(e, "BookCateName")->selectAll();
            typeText(lineEdit(e, "BookCateName"), QStringLiteral("改名"));
            // Ctrl+Return saves from the editor, as the renamed node text then shows.
            QTest::keyClick(lineEdit(e, "BookCateName"), Qt::Key_Return, Qt::ControlModifier);
        });
        window.EditClass();
        QCOMPARE(added->text(0), QStringLiteral("I249 改名"));

        // A class with subclasses is refused; a leaf goes, its titles stay.
        tree->setCurrentItem(i24);
        settle(window);
        window.Grid()->setCurrentRow(0);
        m_messages->messages.clear();
        // I24 now has I249 beneath it, so the delete is refused with an Info message and the row
        // stays.
        window.DeleteClass();
        QCOMPARE(m_messages->textsOf(MessageKind::Info),
                 QStringList {QStringLiteral("该类别已有子类不能删除，如要删除此类别请先删除其所有子类别。")});
        QVERIFY(cateId(QStringLiteral("I24")) > 0);

        QTreeWidgetItem* i22 = FindCateNode(tree, cateId(QStringLiteral("I22")));
        QVERIFY(i22 && i22->childCount() == 0);
        // The id is read before the delete, because cateId gives 0 afterwards and the tree lookup
        // needs the old id.
        const qint64 leafId = CateNodeTag(i22);
        tree->setCurrentItem(i22);
        settle(window);
        window.Grid()->setCurrentRow(0);
        // The queued false answers the confirmation with no, so the first delete keeps I22. With
        // no answer queued, the second delete goes through.
        m_messages->answers.enqueue(false);
        window.DeleteClass();
        QVERIFY(cateId(QStringLiteral("I22")) > 0);
        window.DeleteClass();
        QCOMPARE(m_messages->textsOf(MessageKind::Question).last(), QStringLiteral("确定要删除选中的记录吗？ "));
        QCOMPARE(cateId(QStringLiteral("I22")), 0);
        QVERIFY(!FindCateNode(tree, leafId));
        // The title classed I22 is not removed along with its class.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE CateCode = 'I22'")), 1);
    }

    void dictionaryWindowRenamesThroughTheEditor()
    {
        TDataDictForm window;
        settle(window);
        // Eleven categories are listed, the first is current, and its items fill the grid.
        QCOMPARE(window.CateList()->count(), 11);
        QCOMPARE(window.CateList()->currentRow(), 0);
        QCOMPARE(gridColumn(window, QStringLiteral("ItemName")), (QStringList {"本单位", "外单位"}));

        // Row 3 is the category whose items are the rooms that the seeded copies use.
        window.CateList()->setCurrentRow(3);
        settle(window);
        QCOMPARE(gridColumn(window, QStringLiteral("ItemName")),
                 (QStringList {"综合书库", "期刊阅览室", "教师阅览室", "学生阅览室"}));
        // The first row is the current one: rename it.
        window.Grid()->setCurrentRow(0);
        onEditor([](TRecordEditForm& e) {
            lineEdit(e, "ItemName")->selectAll();
            typeText(lineEdit(e, "ItemName"), QStringLiteral("总书库"));
            e.saveButton()->click();
        });
        window.EditItem();
        settle(window);
        QCOMPARE(gridColumn(window, QStringLiteral("ItemName")).first(), QStringLiteral("总书库"));
        // Renaming the item also rewrites the copy stored under the old room name, so C1 now reads
        // 总书库.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '总书库'")), 1);

        // A failing rename leaves the editor open and changes nothing.
        db().exec(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCateID, Sex, HomePhone) VALUES "
                                 "('甲', 1, 1, '总书库')"));
        // A reader row was inserted just above, before this second rename is tried.
        window.Grid()->setCurrentRow(0);
        onEditor([this](TRecordEditForm& e) {
            // Fits the dictionary (40) and a copy's room, not a reader's (20).
            lineEdit(e, "ItemName")->setText(QStringLiteral("一个比读者书室栏位更长的书室名称很长很长很长很长"));
            e.saveButton()->click();
            QVERIFY(e.isVisible());
            QCOMPARE(m_messages->textsOf(MessageKind::Error).size(), 1);
        });
        window.EditItem();
        // Both the copies and the dictionary still hold 总书库, so the failed rename changed neither
        // table.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '总书库'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemName = '总书库'")), 1);

        // Without a category: a message with its own caption.
        window.CateList()->setCurrentRow(-1);
        // With no category current, AddItem shows a message captioned 信息 instead of an editor.
        window.AddItem();
        QCOMPARE(m_messages->messages.last().caption, QStringLiteral("信息"));
        QCOMPARE(m_messages->messages.last().text, QStringLiteral("请先选择字典类别，再执行该功能。"));

        // A new value is added to the chosen category; deleting asks first.
        window.CateList()->setCurrentRow(2);
        settle(window);
        onEditor([](TRecordEditForm& e) {
            typeText(lineEdit(e, "ItemCode"), QStringLiteral("9"));
            typeText(lineEdit(e, "ItemName"), QStringLiteral("乐谱"));
            e.saveButton()->click();
        });
        window.AddItem();
        settle(window);
        // The new value appears as the last row of the chosen category.
        QCOMPARE(gridColumn(window, QStringLiteral("ItemName")).last(), QStringLiteral("乐谱"));
        window.Grid()->setCurrentRow(window.Grid()->rowCount() - 1);
        window.DeleteItem();
        // No answer is queued, so the question is confirmed and the item is deleted.
        QCOMPARE(m_messages->messages.last().caption, QStringLiteral("询问"));
        QCOMPARE(m_messages->messages.last().text, QStringLiteral("确定要删除此条记录吗?"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemName = '乐谱'")), 0);
    }

    // The input code follows the typed name, and add-after-save starts a new record in place.
    void publisherEditorFollowsTheNameAndAddsAfterSave()
    {
        TPublishersForm window;
        settle(window);
        // The publishers table starts empty in every test.
        QCOMPARE(window.Grid()->rowCount(), 0);
        onEditor([](TRecordEditForm& e) {
            QLineEdit* name = lineEdit(e, "PublisherName");
            QLineEdit* code = lineEdit(e, "PublisherInputCode");
            typeText(name, QStringLiteral("人民文学出版社"));
            // Typing the name fills the input code with MakeInputCode of that name.
            QCOMPARE(code->text(), MakeInputCode(QStringLiteral("人民文学出版社")));
            QVERIFY(!code->text().isEmpty());
            // The user may overwrite the code afterwards.
            code->selectAll();
            typeText(code, QStringLiteral("RMWX"));
            typeText(lineEdit(e, "PublisherPlace"), QStringLiteral("北京"));
            // With add-after-save checked, a save keeps the editor open on a fresh inserted record
            // with the focus on the name.
            e.addAfterSaveBox()->setChecked(true);
            e.saveButton()->click();
            // Saved; a new record is started with the focus on the name.
            QVERIFY(e.isVisible());
            QCOMPARE(e.dataSet().state(), DataSetState::Insert);
            QVERIFY(name->text().isEmpty());
            QVERIFY(name->hasFocus());
            typeText(name, QStringLiteral("未保存"));
            // Cancel discards the second, unsaved record, so only the first reaches the table.
            e.cancelButton()->click();
        });
        window.AddPublisher();
        settle(window);
        // The editor's shared data set is not left open behind the window.
        QVERIFY(!m_dm->PublishersQuery.isActive());
        QCOMPARE(gridColumn(window, QStringLiteral("PublisherName")), QStringList {"人民文学出版社"});
        QCOMPARE(db().scalar(QStringLiteral("SELECT PublisherInputCode FROM Publishers_tab")).toString(),
                 QStringLiteral("RMWX"));

        // The name is required and unique.
        onEditor([this](TRecordEditForm& e) {
            // An empty name and then a duplicate name are each refused with one Info message,
            // which makes two in total, and the editor stays open.
            e.saveButton()->click();
            QVERIFY(e.isVisible());
            typeText(lineEdit(e, "PublisherName"), QStringLiteral("人民文学出版社"));
            e.saveButton()->click();
            QVERIFY(e.isVisible());
            QCOMPARE(m_messages->textsOf(MessageKind::Info).size(), 2);
        });
        window.AddPublisher();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab")), 1);

        window.Grid()->setCurrentRow(0);
        // A queued no keeps the publisher. The next delete, with no answer queued, removes it.
        m_messages->answers.enqueue(false);
        window.DeletePublisher();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab")), 1);
        QCOMPARE(m_messages->messages.last().text, QStringLiteral("确定要删除该出版单位信息吗？"));
        window.DeletePublisher();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab")), 0);
    }

    // Return moves between fields, plain Return adds a line break to the content, and Shift+Return
    // saves.
    void bylawEditorKeepsLineBreaksInTheContent()
    {
        TBylawForm window;
        settle(window);
        onEditor([](TRecordEditForm& e) {
            QLineEdit* sort = lineEdit(e, "SortCode");
            typeText(sort, QStringLiteral("1"));
            // Return in a line edit moves the focus to the next field instead of saving.
            QTest::keyClick(sort, Qt::Key_Return);
            QLineEdit* title = lineEdit(e, "BylawTitle");
            QVERIFY(title->hasFocus());
            typeText(title, QStringLiteral("借阅须知"));
            QTest::keyClick(title, Qt::Key_Return);
            auto* content = e.findChild<QPlainTextEdit*>();
            QVERIFY(content->hasFocus());
            typeText(content, QStringLiteral("第一条"));
            // In the content, plain Return inserts a line break and the editor stays open.
            QTest::keyClick(content, Qt::Key_Return);
            typeText(content, QStringLiteral("第二条"));
            QVERIFY(e.isVisible());
            // Shift+Return saves, which ends the modal loop.
            QTest::keyClick(content, Qt::Key_Return, Qt::ShiftModifier);
        });
        window.AddBylaw();
        settle(window);
        // QTRY_COMPARE keeps waiting until the grid shows the saved row.
        QTRY_COMPARE(window.Grid()->rowCount(), 1);
        QCOMPARE(window.Grid()->rowCount(), 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT BylawContent FROM Bylaw_tab")).toString(),
                 QStringLiteral("第一条\n第二条"));
        // The operator comes from CurrentUser.UserCode, which init sets.
        QCOMPARE(db().scalar(QStringLiteral("SELECT Operator FROM Bylaw_tab")).toString(), QStringLiteral("clerk"));

        window.Grid()->setCurrentRow(0);
        // No answer is queued, so the question is confirmed and the bylaw is deleted.
        window.DeleteBylaw();
        QCOMPARE(m_messages->messages.last().text, QStringLiteral("确定要删除该借阅规章制度吗？"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bylaw_tab")), 0);
    }
};

// QTEST_MAIN creates the application that the widgets need, and runs each private slot with init
// and cleanup around it.
QTEST_MAIN(ClassificationWindowsTest)
#include "tst_classificationwindows.moc"
