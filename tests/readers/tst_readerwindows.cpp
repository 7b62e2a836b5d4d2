/*
 * Exercises the reader list, the reader editor and the reader category windows headless. Each test
 * builds its own ReadersFixture so that one of them can bind the session to a room. The editors
 * work on DM1's ReadersQuery or ReaderCateQuery data set, which tests open with AppendReader or
 * append and inspect after saving. Modal windows opened by list actions or by the function
 * registry are driven from a zero-delay QTimer callback. That callback runs once the modal loop
 * has started and closes the window, so the triggering call can return. Results are checked in the
 * fixture's tables and in the messages its facade recorded.
 */
#include "ReadersFixture.h"
#include "Screenshots.h"

#include "foundation/DataSet.h"
#include "foundation/FieldBinder.h"
#include "pictures/PicTools.h"
#include "readers/ReaderCateEditFrm.h"
#include "readers/ReaderCateFrm.h"
#include "readers/Readers.h"
#include "readers/ReadersEditFrm.h"
#include "readers/ReadersFrm.h"
#include "readers/ReadersWindows.h"
#include "session/FunctionWindow.h"
#include "session/Rights.h"
#include "shell/FunctionRegistry.h"
#include "shell/GridView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QInputMethodEvent>
#include <QtTest>

namespace {

// Chinese text arrives through the input method, as a committed string.
void typeText(QWidget* widget, const QString& text)
{
    // Sent as a committed input-method string, the text arrives as typed Chinese does. It goes in
    // at the cursor, so it is added to whatever the field already holds.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

QStringList topCaptions(QTreeWidget* tree)
{
    // Collects the captions of the first top-level item's children, or gives an empty list when
    // the tree has no items.
    QStringList captions;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        captions << root->child(i)->text(0);
    return captions;
}

} // namespace

// The reader list, the reader editor and the category windows, headless.
class ReaderWindowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReadersFixture> f;
    // Gives the reader data set shared by the editors and the list; tests append to it, read it
    // and check its state through this.
    DataSet& readers() { return DM1->ReadersQuery; }

    void chooseCategory(TReadersEditForm& editor, const QString& name)
    {
        const int i = editor.ReaderCateCombo->findText(name);
        QVERIFY(i >= 0);
        editor.ReaderCateCombo->setCurrentIndex(i);
    }

private slots:
    // There is no init slot because each test makes its own fixture, and some pass a room to the
    // ReadersFixture constructor.
    void cleanup() { f.reset(); }

    void editorFieldsInTabOrder()
    {
        f = std::make_unique<ReadersFixture>();
        AppendReader(readers());
        TReadersEditForm editor(readers());
        // HomePhone is expected last, after Memo.
        const QStringList expected {"ReaderName", "ReaderInputCode", "ReaderCode",  "CardID",   "ReaderCateID",
                                    "Sex",        "BirthDate",       "CorpName",    "DeptName", "IDCard",
                                    "WorkCard",   "WorkPhone",       "MobilePhone", "EMail",    "Address",
                                    "Memo",       "HomePhone"};
        QStringList seen;
        QWidget* w = editor.ReaderNameEdit;
        // Follows the focus chain from the name field and notes each bound field name once. It
        // stops when all names are seen or when the chain wraps back to the name field.
        while (seen.size() < expected.size()) {
            const QString field = w->property(TFieldBinder::FieldProperty).toString();
            if (!field.isEmpty() && !seen.contains(field))
                seen << field;
            w = w->nextInFocusChain();
            if (w == editor.ReaderNameEdit)
                break;
        }
        QCOMPARE(seen, expected);
        // The category lookup shows each category's rules.
        QCOMPARE(editor.ReaderCateCombo->model()->columnCount(), 5);
        QCOMPARE(editor.ReaderCateCombo->model()->index(1, 2).data().toString(), QStringLiteral("30"));
    }

    void inputCodeWhileTypingAndSaveThenAdd()
    {
        f = std::make_unique<ReadersFixture>();
        AppendReader(readers());
        TReadersEditForm editor(readers());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Typing 李明 fills the input code with LM. The test then replaces it by hand, so the saved
        // row shows a typed code is kept.
        typeText(editor.ReaderNameEdit, QStringLiteral("李明"));
        QCOMPARE(editor.ReaderInputCodeEdit->text(), QStringLiteral("LM"));
        editor.ReaderInputCodeEdit->clear();
        QTest::keyClicks(editor.ReaderInputCodeEdit, QStringLiteral("LIMING"));
        chooseCategory(editor, QStringLiteral("学生"));
        editor.SexCombo->setCurrentIndex(editor.SexCombo->findText(QStringLiteral("女")));
        editor.AddAfterSaveCheck->setChecked(true);
        QTest::mouseClick(editor.SaveButton, Qt::LeftButton);

        // The choice 女 is stored as Sex = 0, matching the list's display of 0 as 女.
        QCOMPARE(f->count("Readers_tab", "ReaderInputCode = 'LIMING' AND Sex = 0"), 1);
        // The editor stays on a new, empty reader preset to 男.
        QVERIFY(editor.isVisible());
        QCOMPARE(readers().state(), DataSetState::Insert);
        // The fresh record defaults Sex to 1, which the combo shows as 男, and the category combo
        // has nothing chosen.
        QCOMPARE(readers().value("Sex").toInt(), 1);
        QCOMPARE(editor.SexCombo->currentText(), QStringLiteral("男"));
        QVERIFY(editor.ReaderNameEdit->text().isEmpty());
        QVERIFY(editor.ReaderInputCodeEdit->text().isEmpty());
        QCOMPARE(editor.ReaderCateCombo->currentIndex(), -1);
        // Focus arrives after the save finishes, so the check retries until it does.
        QTRY_VERIFY(editor.ReaderNameEdit->hasFocus());

        // Ctrl+Enter saves the next one and, unticked, closes.
        editor.AddAfterSaveCheck->setChecked(false);
        typeText(editor.ReaderNameEdit, QStringLiteral("王五"));
        chooseCategory(editor, QStringLiteral("教师"));
        // Ctrl+Return from the name field saves as the button does. The input code WW comes from
        // 王五 alone, since nothing was typed into the code field.
        QTest::keyClick(editor.ReaderNameEdit, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!editor.isVisible());
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(f->count("Readers_tab", "ReaderInputCode = 'WW'"), 1);
    }

    void photoIsSavedWithTheReader()
    {
        f = std::make_unique<ReadersFixture>();
        QTemporaryDir folder;
        QImage picture(120, 160, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = folder.filePath("photo.png");
        QVERIFY(picture.save(file));

        AppendReader(readers());
        TReadersEditForm editor(readers());
        editor.show();
        QVERIFY(editor.Pictures().Load(file));
        // Refused by a rule: neither reader nor photo.
        QVERIFY(!editor.Save());
        QCOMPARE(f->count("Readers_tab"), 0);
        QCOMPARE(f->count("Pictures_tab"), 0);
        QVERIFY(editor.isVisible());

        typeText(editor.ReaderNameEdit, QStringLiteral("赵六"));
        chooseCategory(editor, QStringLiteral("学生"));
        QVERIFY(editor.Save());
        // The only reader row gives the key that the photo must be joined to, under PictureCate
        // 'Reader'.
        const qint64 key = f->scalar("SELECT ReaderID FROM Readers_tab").toLongLong();
        QCOMPARE(f->count("Pictures_tab", QStringLiteral("PictureCate = 'Reader' AND JoinID = %1").arg(key)), 1);
        SaveScreenshot(&editor, "reader-editor-photo");
    }

    void boundUserEditorAndList()
    {
        // The fixture binds the session to 二室. The editor then shows that room in HomePhoneCombo
        // and does not let it change, and the list shows only 乙 and 丙.
        f = std::make_unique<ReadersFixture>(QStringLiteral("二室"));
        f->addReader(QStringLiteral("甲"), QStringLiteral("一室"));
        f->addReader(QStringLiteral("乙"), QStringLiteral("二室"));
        f->addReader(QStringLiteral("丙"), QStringLiteral("二室"));
        AppendReader(readers());
        {
            TReadersEditForm editor(readers());
            QVERIFY(!editor.HomePhoneCombo->isEnabled());
            QCOMPARE(editor.HomePhoneCombo->currentText(), QStringLiteral("二室"));
        }
        readers().discardAndClose();

        TReadersForm list;
        list.show();
        // With the room fixed, the tree drops its 所在书室 branch.
        QVERIFY(!topCaptions(list.ReaderTree).contains(QStringLiteral("所在书室")));
        QTRY_COMPARE(list.Grid()->rowCount(), 2);
    }

    void listTreeFiltersTheGrid()
    {
        f = std::make_unique<ReadersFixture>();
        f->addReader(QStringLiteral("甲"), QStringLiteral("一室"), QStringLiteral("教师"));
        f->addReader(QStringLiteral("乙"), QStringLiteral("二室"), QStringLiteral("学生"));
        f->addReader(QStringLiteral("丙"), QStringLiteral("二室"), QStringLiteral("学生"));
        TReadersForm list;
        list.show();
        QCOMPARE(list.ReaderTree->topLevelItem(0)->text(0), QStringLiteral("全部读者"));
        QCOMPARE(topCaptions(list.ReaderTree), (QStringList {"读者类别", "工作单位", "所在部门", "所在书室"}));
        // The first branch, 读者类别, opens expanded, and its second child is 学生.
        QVERIFY(list.ReaderTree->topLevelItem(0)->child(0)->isExpanded());
        QTRY_COMPARE(list.Grid()->rowCount(), 3);
        // 性别 reads 男 / 女, not the stored flag.
        const int sex = list.Grid()->columnOf("Sex");
        // The Sex column has its own styled delegate, which turns the stored 1 and 0 into 男 and 女.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(list.Grid()->tableView()->itemDelegateForColumn(sex));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(1, QLocale()), QStringLiteral("男"));
        QCOMPARE(delegate->displayText(0, QLocale()), QStringLiteral("女"));
        QTreeWidgetItem* student = list.ReaderTree->topLevelItem(0)->child(0)->child(1);
        QCOMPARE(student->text(0), QStringLiteral("学生"));
        // Choosing 学生 narrows the grid to the two students, and choosing the root shows all three
        // again.
        list.ReaderTree->setCurrentItem(student);
        QTRY_COMPARE(list.Grid()->rowCount(), 2);
        list.ReaderTree->setCurrentItem(list.ReaderTree->topLevelItem(0));
        QTRY_COMPARE(list.Grid()->rowCount(), 3);
        SaveScreenshot(&list, "reader-list");

        // Tools that come later are there but disabled, and say so.
        for (QAction* action : {list.ReadersCardPrint, list.ReadersImportExcel, list.ReadersImportAccess,
                                list.ReadersImportOther, list.ReadersInputCodes}) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
            QVERIFY(action->toolTip().contains(QStringLiteral("尚未提供")));
        }
        for (QAction* action : {list.ReadersSync, list.ReadersBatchEdit, list.ReadersCardStore})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        // The card store is reached by its Ctrl+Shift+F8 shortcut and is left out of the tools
        // menu, unlike ReadersSync.
        QCOMPARE(list.ReadersCardStore->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F8")));
        QVERIFY(!list.ReadersTools->menu()->actions().contains(list.ReadersCardStore));
        QVERIFY(list.ReadersTools->isEnabled());
        QCOMPARE(list.ReadersTools->menu()->actions().contains(list.ReadersSync), true);
    }

    void addAndModifyFromTheList_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void addAndModifyFromTheList()
    {
        QFETCH(bool, save);
        f = std::make_unique<ReadersFixture>();
        f->addReader(QStringLiteral("甲"));
        TReadersForm list;
        list.show();
        QTRY_COMPARE(list.Grid()->rowCount(), 1);
        bool sawEditor = false;
        // The callback fires inside the modal loop that ReadersAdd starts, fills in the editor,
        // then saves or cancels it so that trigger can return. sawEditor proves a modal editor was
        // really found.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<TReadersEditForm*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            sawEditor = true;
            typeText(editor->ReaderNameEdit, QStringLiteral("钱七"));
            editor->ReaderCateCombo->setCurrentIndex(0);
            if (save)
                editor->SaveButton->click();
            else
                editor->reject();
        });
        list.ReadersAdd->trigger();
        QVERIFY(sawEditor);
        // Whatever the editor left unsaved is given up.
        QVERIFY(!readers().isActive());
        // 钱七 gets the input code QQ without any typing. A cancel writes nothing, and the grid
        // stays at one row.
        QCOMPARE(f->count("Readers_tab", "ReaderName = '钱七' AND ReaderInputCode = 'QQ'"), save ? 1 : 0);
        QTRY_COMPARE(list.Grid()->rowCount(), save ? 2 : 1);

        // 修改 opens the current reader.
        list.Grid()->setCurrentRow(0);
        QString shown;
        // Records the name the modify editor opened with, then cancels it.
        QTimer::singleShot(0, [&] {
            if (auto* editor = qobject_cast<TReadersEditForm*>(QApplication::activeModalWidget())) {
                shown = editor->ReaderNameEdit->text();
                editor->reject();
            }
        });
        list.ReadersMod->trigger();
        QCOMPARE(shown, QStringLiteral("甲"));
    }

    void multiDeleteSkipsReadersWithOpenLoans()
    {
        f = std::make_unique<ReadersFixture>();
        // 甲 gets a loan flagged true and a photo, 乙 gets a loan flagged false, and 丙 gets nothing.
        const qint64 a = f->addReader(QStringLiteral("甲"));
        f->addLoan(a, true);
        f->addPhoto(a);
        const qint64 b = f->addReader(QStringLiteral("乙"));
        f->addLoan(b, false);
        f->addReader(QStringLiteral("丙"));
        TReadersForm list;
        list.show();
        QTRY_COMPARE(list.Grid()->rowCount(), 3);
        // Two rows remain afterwards and 甲 is gone, so the selection held 甲 and 乙. Only 甲 is
        // deleted, with its photo, one loan row remains, and one reader is reported as blocked.
        list.Grid()->selectRows({0, 1});
        list.ReadersDel->trigger();
        QTRY_COMPARE(list.Grid()->rowCount(), 2);
        QCOMPARE(f->count("Readers_tab", QStringLiteral("ReaderID = %1").arg(a)), 0);
        QCOMPARE(f->count("Pictures_tab"), 0);
        QCOMPARE(f->count("LoanList_tab"), 1);
        QVERIFY(f->messages.textsOf(MessageKind::Info)
                    .contains(QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。")));
    }

    void operateRightHidesTheChangingActions()
    {
        f = std::make_unique<ReadersFixture>();
        // The user lib1 may open and print function 21 but not operate it.
        f->db().exec("INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES('lib1', '馆员', '')");
        f->db().exec(
            "INSERT INTO UserAccredit_tab(UserID, FunID, IsOpen, IsOperate, IsPrint) "
            "SELECT u.UserID, FunID, 1, 0, 1 FROM UserFun_tab, Users_tab u WHERE FunKey = 21 AND u.UserCode = 'lib1'");
        // CurrentUser is set to lib1 before OpenAccTable and the registration, so the list opened
        // below is built for that user.
        CurrentUser.UserID = f->scalar("SELECT UserID FROM Users_tab WHERE UserCode = 'lib1'").toInt();
        OpenAccTable();
        ClearFunctionRegistry();
        RegisterReadersWindows();
        QList<bool> visible;
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<TReadersForm*>(QApplication::activeModalWidget());
            if (list) {
                visible = {list->ReadersAdd->isVisible(), list->ReadersMod->isVisible(), list->ReadersDel->isVisible(),
                           list->ReadersTools->isVisible(), list->ActionExport->isVisible()};
                list->reject();
            }
        });
        // Opening function 21 shows the list modally. Without operate rights, the add, modify,
        // delete and tools actions are hidden while export stays visible.
        QVERIFY(OpenRegisteredFunction(21));
        QCOMPARE(visible, (QList<bool> {false, false, false, false, true}));
        ClearFunctionRegistry();
    }

    void categoryWindow()
    {
        f = std::make_unique<ReadersFixture>();
        f->addReader(QStringLiteral("甲"), {}, QStringLiteral("教师"));
        TReaderCateForm cates;
        cates.show();
        // The fixture starts with three categories.
        DataSet& set = DM1->ReaderCateQuery;
        QCOMPARE(set.recordCount(), 3);
        QVERIFY(set.locate("ReaderCateName", QStringLiteral("教师")));
        // 甲 uses 教师, so deleting it only shows ReaderCateInUseMessage and leaves all three rows.
        cates.ReaderCateDel->trigger();
        QCOMPARE(f->messages.textsOf(MessageKind::Info), QStringList {ReaderCateInUseMessage});
        QCOMPARE(f->count("ReaderCate_tab"), 3);
        SaveScreenshot(&cates, "reader-categories");

        // The editor refuses a name already taken and stays open.
        set.append();
        TReaderCateEditForm editor(set);
        editor.show();
        typeText(editor.NameEdit, QStringLiteral("学生"));
        editor.LimitBooksCountEdit->setValue(4);
        QVERIFY(!editor.Save());
        QCOMPARE(f->count("ReaderCate_tab"), 3);
        QVERIFY(editor.isVisible());
        // The field is cleared first because the committed text goes in at the cursor and would
        // otherwise join 学生.
        editor.NameEdit->setText(QString());
        typeText(editor.NameEdit, QStringLiteral("访客"));
        QVERIFY(editor.Save());
        QCOMPARE(f->count("ReaderCate_tab", "ReaderCateName = '访客' AND LimitBooksCount = 4"), 1);
    }
};

QTEST_MAIN(ReaderWindowsTest)
#include "tst_readerwindows.moc"
