/*
 * Tests TFieldBinder, which ties editor widgets to the fields of the bylaw data set through a
 * property holding each field's name. It also tests InstallEditorKeys, which gives Enter, modified
 * Enter and Escape their editor meaning. init builds a fresh database, data module, message
 * recorder and current user for every test, inserts one bylaw and opens the query. cleanup
 * discards pending edits, then tears these down again and clears the global DM1. Editor lays out
 * the usual controls in a dialog, and the binder finds them by their field property under the
 * widget it is given.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "foundation/DataModule.h"
#include "foundation/FieldBinder.h"
#include "foundation/UserInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Types `text` as key presses carrying the characters (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text)
{
    // Each character goes as a press and release with key code 0 and the character as text, so
    // widgets insert it as typed input.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// A bylaw editor as the windows build theirs: fields bound by property, a save button.
struct Editor
{
    QDialog dialog;
    // The form layout's addRow makes these widgets children of the dialog, which deletes them.
    QLineEdit* sort = new QLineEdit;
    QLineEdit* title = new QLineEdit;
    QPlainTextEdit* content = new QPlainTextEdit;
    QComboBox* memo = new QComboBox;
    QDateEdit* regDate = new QDateEdit;
    QPushButton* save = new QPushButton(QStringLiteral("保存(&S)"));
    QPushButton* cancel = new QPushButton(QStringLiteral("取消(&C)"));
    int saved = 0;

    Editor()
    {
        auto* form = new QFormLayout(&dialog);
        memo->setEditable(true);
        memo->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        // The blank special text is shown at the minimum date; setting that date is how the test
        // empties the control.
        regDate->setSpecialValueText(QStringLiteral(" "));
        regDate->setMinimumDate(QDate(1900, 1, 1));
        // The property names the data set field each control shows and writes.
        const QList<QPair<QWidget*, const char*>> fields = {
            {sort, "SortCode"}, {title, "BylawTitle"}, {content, "BylawContent"}, {memo, "Memo"}, {regDate, "RegDate"}};
        for (const auto& [w, name] : fields) {
            w->setProperty(TFieldBinder::FieldProperty, QString::fromLatin1(name));
            form->addRow(QString::fromLatin1(name), w);
        }
        form->addRow(save, cancel);
        // saved counts presses of the save button, checked after the modified-Enter presses.
        QObject::connect(save, &QPushButton::clicked, &dialog, [this] { ++saved; });
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    }

    void showActive()
    {
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
};

} // namespace

// Editor controls bound to a data set: loading, writing while typing, refused values,
// record rules that send the focus back, and the Enter convention of the editors.
class FieldBinderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    // Collects the messages the binder shows, so tests can read them by kind.
    std::unique_ptr<RecordingPresenter> m_messages;

    DataSet& bylaws() { return m_dm->BylawQuery; }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        m_messages = std::make_unique<RecordingPresenter>();
        CurrentUser = TUserInfo();
        CurrentUser.UserCode = QStringLiteral("clerk");
        // One bylaw with SortCode 3. The two-line content is passed as a bound value so its
        // newline reaches the column.
        m_test->db().execBound(QStringLiteral("INSERT INTO Bylaw_tab (SortCode, BylawTitle, BylawContent, RegDate) "
                                              "VALUES (3, '借阅须知', ?, '2024-05-06')"),
                               {QStringLiteral("第一条\n第二条")});
        bylaws().open();
    }
    void cleanup()
    {
        // Dropping pending edits first keeps teardown from posting half-edited records.
        bylaws().discardAndClose();
        m_messages.reset();
        // The global DM1 is cleared before the module it pointed to is destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
        CurrentUser = TUserInfo();
    }

    void loadShowsTheRecordAndTypingWritesIt()
    {
        Editor e;
        TFieldBinder binder(bylaws(), &e.dialog);
        binder.load();
        QCOMPARE(e.sort->text(), QStringLiteral("3"));
        QCOMPARE(e.title->text(), QStringLiteral("借阅须知"));
        QCOMPARE(e.content->toPlainText(), QStringLiteral("第一条\n第二条"));
        QCOMPARE(e.memo->currentText(), QString());
        QCOMPARE(e.regDate->date(), QDate(2024, 5, 6));
        // The width of the column is the most the control takes.
        QCOMPARE(e.title->maxLength(), 50);

        QSignalSpy changed(&binder, &TFieldBinder::fieldChanged);
        typeText(e.title, QStringLiteral("（修订）"));
        QCOMPARE(bylaws().state(), DataSetState::Edit);
        QCOMPARE(bylaws().value(QStringLiteral("BylawTitle")).toString(), QStringLiteral("借阅须知（修订）"));
        // Four characters typed, one fieldChanged each: the first keystroke also puts the data set
        // into Edit.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("BylawTitle"));

        // Emptied controls write NULL, whatever the type; a pick from the list its text.
        e.sort->clear();
        // clear() alone is not a user edit; Backspace on the empty line is, and it writes NULL for
        // the integer field.
        QTest::keyClick(e.sort, Qt::Key_Backspace); // textEdited needs a user's edit
        e.memo->setCurrentIndex(1);
        e.regDate->setDate(e.regDate->minimumDate());
        // store writes every control into the record and returns true when all values are taken.
        QVERIFY(binder.store());
        QVERIFY(bylaws().fieldByName(QStringLiteral("SortCode")).isNull());
        QCOMPARE(bylaws().value(QStringLiteral("Memo")).toString(), QStringLiteral("乙"));
        QVERIFY(bylaws().fieldByName(QStringLiteral("RegDate")).isNull());

        // Cancelling shows the stored record again.
        bylaws().cancel();
        QCOMPARE(e.title->text(), QStringLiteral("借阅须知"));
        QCOMPARE(e.regDate->date(), QDate(2024, 5, 6));
    }

    // A list of keys shown by name: the record's key selects its name, a choice writes its key.
    void keyComboWritesTheChosenItemsData()
    {
        QWidget page;
        auto* combo = new QComboBox(&page);
        combo->addItem(QStringLiteral("一"), 1);
        combo->addItem(QStringLiteral("三"), 3);
        combo->setProperty(TFieldBinder::FieldProperty, QStringLiteral("SortCode"));
        TFieldBinder binder(bylaws(), &page);
        QSignalSpy changed(&binder, &TFieldBinder::fieldChanged);
        binder.load();
        QCOMPARE(combo->currentText(), QStringLiteral("三"));
        // Loading fills the combo without reporting a change.
        QCOMPARE(changed.count(), 0);
        combo->setCurrentIndex(0);
        QCOMPARE(changed.count(), 1);
        // The choice writes the item's data, 1, not its text.
        QCOMPARE(bylaws().value(QStringLiteral("SortCode")).toInt(), 1);
        // A key with no item shows nothing chosen.
        bylaws().cancel();
        bylaws().edit();
        bylaws().fieldByName(QStringLiteral("SortCode")).setValue(7);
        binder.load();
        QCOMPARE(combo->currentIndex(), -1);
    }

    void refusedValueIsReportedOnceAndKeepsTheFocus()
    {
        Editor e;
        TFieldBinder binder(bylaws(), &e.dialog);
        binder.load();
        e.showActive();
        e.sort->setFocus();
        e.sort->selectAll();
        // The digits are taken as 12; the x is refused but not reported while typing.
        typeText(e.sort, QStringLiteral("12x"));
        // Not while typing: the field keeps the last value it took.
        QVERIFY(m_messages->messages.isEmpty());
        QCOMPARE(bylaws().value(QStringLiteral("SortCode")).toInt(), 12);

        // run performs the action and reports its failure. The refused value is shown once as an
        // Info message, focus stays on the field, the record stays in Edit and the stored row
        // still holds 3.
        QVERIFY(!binder.run([&] { bylaws().post(); }));
        QCOMPARE(m_messages->textsOf(MessageKind::Info), QStringList {QStringLiteral("排序代码必须是整数。")});
        QVERIFY(e.sort->hasFocus());
        QVERIFY(bylaws().isEditing());
        QCOMPARE(m_test->db().scalar(QStringLiteral("SELECT SortCode FROM Bylaw_tab")).toInt(), 3);

        // Removing the x makes the field valid, so the post goes through and writes 12.
        QTest::keyClick(e.sort, Qt::Key_Backspace);
        QVERIFY(binder.run([&] { bylaws().post(); }));
        QCOMPARE(m_test->db().scalar(QStringLiteral("SELECT SortCode FROM Bylaw_tab")).toInt(), 12);
    }

    void recordRuleSendsTheFocusToItsField()
    {
        Editor e;
        TFieldBinder binder(bylaws(), &e.dialog);
        bylaws().append();
        binder.load();
        e.showActive();
        // Lets the showing and activation of the dialog finish before focus is checked.
        QCoreApplication::processEvents();
        // The new record's defaults are shown.
        QCOMPARE(e.regDate->date(), QDate::currentDate());
        typeText(e.title, QStringLiteral("新规"));
        e.sort->setFocus();
        // Focus starts on SortCode, yet the empty-content rule moves it to the content control.
        QVERIFY(!binder.run([&] { bylaws().post(); }));
        QCOMPARE(m_messages->textsOf(MessageKind::Info), QStringList {QStringLiteral("规章制度内容不能为空。")});
        QVERIFY(e.content->hasFocus());
        QCOMPARE(bylaws().state(), DataSetState::Insert);

        // A database error is shown as an error and changes nothing.
        typeText(e.content, QStringLiteral("内容"));
        e.title->setText(QStringLiteral("借阅须知"));
        m_messages->messages.clear();
        // A DatabaseError thrown inside run is shown as an Error message and run returns false.
        QVERIFY(!binder.run([&] { throw DatabaseError(QStringLiteral("连接已断开")); }));
        QCOMPARE(m_messages->textsOf(MessageKind::Error), QStringList {QStringLiteral("连接已断开")});
    }

    void enterMovesOnAndWithAModifierSaves()
    {
        Editor e;
        // Marks the multi-line control as keeping Enter for line breaks.
        e.content->setProperty(EditorKeepsEnter, true);
        TFieldBinder binder(bylaws(), &e.dialog);
        binder.load();
        // Installs the editor keys on the dialog, with the save button as the target of modified
        // Enter.
        InstallEditorKeys(&e.dialog, e.save);
        e.showActive();

        e.sort->setFocus();
        QTest::keyClick(e.sort, Qt::Key_Return);
        QVERIFY(e.title->hasFocus());
        // Keypad Enter moves on just as Return does.
        QTest::keyClick(e.title, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(e.content->hasFocus());
        // The multi-line text keeps Enter as a line break.
        e.content->moveCursor(QTextCursor::End);
        QTest::keyClick(e.content, Qt::Key_Return);
        QVERIFY(e.content->hasFocus());
        QCOMPARE(bylaws().value(QStringLiteral("BylawContent")).toString(), QStringLiteral("第一条\n第二条\n"));
        QCOMPARE(e.saved, 0);

        // Shift, Ctrl or Alt with Enter presses save, wherever the focus is.
        const QList<Qt::KeyboardModifier> modifiers = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
        for (Qt::KeyboardModifier m : modifiers) {
            QTest::keyClick(e.content, Qt::Key_Return, m);
            QTest::keyClick(e.sort, Qt::Key_Return, m);
        }
        // Three modifiers on two widgets give six saves, and no line break is added to the
        // content.
        QCOMPARE(e.saved, 6);
        QCOMPARE(bylaws().value(QStringLiteral("BylawContent")).toString(), QStringLiteral("第一条\n第二条\n"));

        // A combo box moves on to the date; Escape cancels the editor.
        e.memo->setFocus();
        QTest::keyClick(e.memo, Qt::Key_Return);
        // Focus may land on an inner widget of the date edit rather than on the edit itself.
        QVERIFY(e.regDate->hasFocus() || e.regDate->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(e.dialog.result(), int(QDialog::Rejected));
        QVERIFY(!e.dialog.isVisible());
    }
};

// QTEST_MAIN creates the full application that the dialogs and focus checks need.
QTEST_MAIN(FieldBinderTest)
#include "tst_fieldbinder.moc"
