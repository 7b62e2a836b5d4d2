/*
 * Drives the query dialog through its widgets and checks what it shows, the filter text it builds
 * and the message boxes it raises. Each test gets a fresh dialog loaded with a fixed book field
 * list and shown until exposed, plus a RecordingPresenter whose messages list the tests read for
 * any box the dialog raised. The helpers pick a field and an operator by caption, set the And/Or
 * connector, type a value and press the add button, so the conditions appear in the list in call
 * order. GetFilter reads back the SQL condition the dialog built with the SQLite dialect passed to
 * setDataSetFields.
 */
#include "RecordingPresenter.h"

#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "shell/QLDBFilterDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Builds one field definition; visible defaults to true, so only the identity field below has to
// pass false.
DataFieldDef field(const char* name, const char* label, ColumnType type, bool visible = true)
{
    DataFieldDef def;
    def.name = QString::fromUtf8(name);
    def.label = QString::fromUtf8(label);
    def.type = type;
    def.visible = visible;
    return def;
}

QList<DataFieldDef> bookFields()
{
    // The identity field is hidden, which is why the field combo lists six captions starting with
    // 书刊名称; the Blob field covers a field with no operators at all.
    return {field("BookID", "书刊序号", ColumnType::Identity, false),
            field("BookName", "书刊名称", ColumnType::Text),
            field("Author", "著者", ColumnType::Text),
            field("TotalCount", "总册数", ColumnType::Int),
            field("RegDate", "登记日期", ColumnType::DateTime),
            field("IsReturn", "已归还", ColumnType::Bool),
            field("Cover", "封面", ColumnType::Blob)};
}

// Collects captions in index order so a whole combo or list can be checked with one QCOMPARE.
QStringList itemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Every visible label, button and check box of `window` has room for its text.
QStringList clippedTexts(QWidget* window)
{
    QStringList clipped;
    // findChildren searches recursively, so widgets nested inside the group boxes are checked too;
    // hidden widgets are skipped because the user cannot see them.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QString text;
        // Widgets that are none of these three kinds keep an empty text and are skipped below.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = group->title();
        if (text.isEmpty())
            continue;
        // Counted as clipped when either side is smaller than its hint, e.g. a label 60 pixels
        // wide whose minimumSizeHint is 72 wide.
        if (widget->width() < widget->minimumSizeHint().width() ||
            widget->height() < widget->minimumSizeHint().height())
            clipped << text;
    }
    return clipped;
}

} // namespace

// "查询" driven through its controls; its boxes are recorded by the message facade.
class FilterDialogTest : public QObject
{
    Q_OBJECT

private:
    SqliteDialect m_dialect;
    std::unique_ptr<TQLDBFilterDialog> m_dialog;
    std::unique_ptr<RecordingPresenter> m_messages;

    // On a non-editable combo setCurrentText selects the item with that caption; with no matching
    // item the selection stays where it was.
    void pick(const char* label) { m_dialog->FieldCombo->setCurrentText(QString::fromUtf8(label)); }
    void pickOperator(const char* caption) { m_dialog->OperatorCombo->setCurrentText(QString::fromUtf8(caption)); }
    // Field first, because switching the field rebuilds the operator list, then operator,
    // connector and value, and the click last so it adds what was just set.
    void addText(const char* label, const char* caption, const QString& text, bool orConnector = false)
    {
        pick(label);
        pickOperator(caption);
        (orConnector ? m_dialog->OrRadio : m_dialog->AndRadio)->setChecked(true);
        m_dialog->TextEdit->setText(text);
        m_dialog->AddButton->click();
    }
    void doubleClick(int row)
    {
        QListWidget* list = m_dialog->ConditionList;
        const QRect rect = list->visualItemRect(list->item(row));
        // The view reacts to a double click only on the item the button went down on.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rect.center());
        // Once press and release have made the row the pressed item, mouseDClick delivers the
        // double click that reloads the condition.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void init()
    {
        // The presenter is created before the dialog, and cleanup destroys them in the reverse
        // order.
        m_messages = std::make_unique<RecordingPresenter>();
        m_dialog = std::make_unique<TQLDBFilterDialog>();
        m_dialog->setDataSetFields(bookFields(), m_dialect);
        m_dialog->show();
        // Waits for exposure so the visibility checks and clippedTexts below see real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    void cleanup()
    {
        m_dialog.reset();
        m_messages.reset();
    }

    void layoutAndCaptions()
    {
        QCOMPARE(m_dialog->windowTitle(), QString("查询"));
        QCOMPARE(m_dialog->DefineGroup->title(), QString("定义条件"));
        QCOMPARE(m_dialog->ListGroup->title(), QString("条件列表"));
        QCOMPARE(m_dialog->ListLabel->text(), QString("将按以下条件进行筛选："));
        // findChildren returns the labels in creation order, so the comparison also fixes the
        // order of the three captions.
        QStringList labels;
        for (QLabel* label : m_dialog->DefineGroup->findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels, QStringList({"项目(&I):", "条件(&C):", "值(&V):"}));
        QStringList buttons;
        for (QAbstractButton* button : m_dialog->findChildren<QAbstractButton*>())
            if (button->isVisible())
                buttons << button->text();
        QCOMPARE(buttons,
                 QStringList({"并且(&N)", "或者(&R)", "添加至条件列表(&A)", "删除(&D)", "清空(&W)", "确定(&O)",
                              "取消(&N)", "显示全部(&L)"}));
        QVERIFY(m_dialog->AndRadio->isChecked());
        QCOMPARE(itemTexts(m_dialog->FieldCombo),
                 QStringList({"书刊名称", "著者", "总册数", "登记日期", "已归还", "封面"}));
        // An empty list means no visible captioned widget is smaller than its size hint.
        QCOMPARE(clippedTexts(m_dialog.get()), QStringList());
        // Runs only when the environment variable names a folder: two conditions are added and a
        // picture of the dialog is saved there; otherwise the block does nothing.
        if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
            addText("书刊名称", "包含", "abc");
            addText("著者", "等于", "X", true);
            m_dialog->grab().save(QDir(folder).filePath("query-dialog.png"));
        }
    }

    // Each row gives a field caption, the operators it must offer in order, the operator selected
    // after the switch, and the object name of the editor the stacked widget must show.
    void editorsFollowTheField_data()
    {
        // clang-format off
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("operators");
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QString>("editor");
        // Numbers and dates share the six comparisons, text adds six prefix, suffix and contains
        // operators, booleans keep only equality, and the picture field gets none and an empty
        // selection.
        const QStringList comparisons = {"等于", "不等于", "大于", "大于或等于", "小于", "小于或等于"};
        QTest::newRow("text") << "书刊名称"
                              << QStringList{"等于", "不等于", "大于", "大于或等于", "小于", "小于或等于", "始于",
                                             "并非起始于", "止于", "并非结束于", "包含", "不包含"}
                              << "包含" << "TextEdit";
        QTest::newRow("number") << "总册数" << comparisons << "等于" << "TextEdit";
        QTest::newRow("date") << "登记日期" << comparisons << "等于" << "DateEdit";
        QTest::newRow("boolean") << "已归还" << QStringList{"等于", "不等于"} << "等于" << "BoolCombo";
        QTest::newRow("picture") << "封面" << QStringList{} << "" << "TextEdit";
        // clang-format on
    }
    void editorsFollowTheField()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, operators);
        QFETCH(QString, preselected);
        QFETCH(QString, editor);
        // These values are set first so the checks below show that the boolean field resets the
        // combo to 是 while other fields leave 否, and that the date field resets the date to today.
        m_dialog->BoolCombo->setCurrentIndex(1);
        m_dialog->DateEdit->setDate(QDate(2000, 1, 1));
        m_dialog->FieldCombo->setCurrentText(label);
        QCOMPARE(itemTexts(m_dialog->OperatorCombo), operators);
        QCOMPARE(m_dialog->OperatorCombo->currentText(), preselected);
        // The operator combo is disabled exactly when the field has no operators, as in the
        // picture row.
        QCOMPARE(m_dialog->OperatorCombo->isEnabled(), !operators.isEmpty());
        QCOMPARE(m_dialog->ValueEditors->currentWidget()->objectName(), editor);
        QCOMPARE(m_dialog->BoolCombo->currentText(), QString(editor == "BoolCombo" ? "是" : "否"));
        if (editor == "DateEdit")
            QCOMPARE(m_dialog->DateEdit->date(), QDate::currentDate());
        // The focus proxy follows the editor shown, so focusing the value area lands in the
        // matching editor.
        QCOMPARE(m_dialog->ValueEditors->focusProxy(), m_dialog->ValueEditors->currentWidget());
    }

    // The book list example, then switching the field to a number keeps the list's captions.
    void bookListExample()
    {
        addText("书刊名称", "包含", "abc");
        // A newly added condition becomes the current row.
        QCOMPARE(m_dialog->ConditionList->currentRow(), 0);
        addText("著者", "等于", "X", true);
        // Contains becomes LIKE with % on both sides, text values are single-quoted, and the
        // second condition's Or connector joins the two.
        QCOMPARE(m_dialog->GetFilter(), QString("BookName LIKE '%abc%' OR Author = 'X'"));
        // The first item carries no connector caption; each later item starts with its connector,
        // and every item ends with " 。".
        const QStringList shown = {"书刊名称 包含 abc 。", "或者 著者 等于 X 。"};
        QCOMPARE(itemTexts(m_dialog->ConditionList), shown);
        QCOMPARE(m_dialog->ConditionList->currentRow(), 1);
        // Picking a number field rebuilds the operator combo to the six comparisons but must not
        // relabel conditions already listed.
        pick("总册数");
        QCOMPARE(m_dialog->OperatorCombo->count(), 6);
        QCOMPARE(itemTexts(m_dialog->ConditionList), shown);
        QVERIFY(m_messages->messages.isEmpty());
    }

    void booleanAndDateValues()
    {
        pick("已归还");
        // A boolean condition added with 否 becomes = 0 in the SQL.
        m_dialog->BoolCombo->setCurrentText("否");
        m_dialog->AddButton->click();
        pick("登记日期");
        pickOperator("大于或等于");
        m_dialog->DateEdit->setDate(QDate(2026, 3, 7));
        m_dialog->AddButton->click();
        // The date is written as a quoted ISO literal, while the list shows it in the locale's
        // short format.
        QCOMPARE(m_dialog->GetFilter(), QString("IsReturn = 0 AND RegDate >= '2026-03-07'"));
        QCOMPARE(m_dialog->ConditionList->item(1)->text(),
                 "并且 登记日期 大于或等于 " + QLocale().toString(QDate(2026, 3, 7), QLocale::ShortFormat) + " 。");
    }

    void numberCheck()
    {
        // A value that is not a number adds nothing and raises exactly one info box naming the
        // field.
        addText("总册数", "大于", "three");
        QCOMPARE(m_dialog->ConditionList->count(), 0);
        QCOMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].kind, MessageKind::Info);
        QCOMPARE(m_messages->messages[0].caption, QString("提示"));
        QCOMPARE(m_messages->messages[0].text, QString("请输入正确的总册数。"));
        addText("总册数", "大于", "3");
        // The number is written unquoted, and the text matches exactly, spacing included.
        QCOMPARE(m_dialog->GetFilter(), QString("TotalCount >3"));
    }

    void doubleClickReloadsACondition()
    {
        addText("书刊名称", "始于", "ab");
        addText("总册数", "小于", "7", true);
        // Double clicking a row loads its field, operator, value and connector back into the
        // editors.
        doubleClick(0);
        QCOMPARE(m_dialog->FieldCombo->currentText(), QString("书刊名称"));
        QCOMPARE(m_dialog->OperatorCombo->currentText(), QString("始于"));
        QCOMPARE(m_dialog->TextEdit->text(), QString("ab"));
        QVERIFY(m_dialog->AndRadio->isChecked());
        doubleClick(1);
        QCOMPARE(m_dialog->FieldCombo->currentText(), QString("总册数"));
        QCOMPARE(m_dialog->OperatorCombo->currentText(), QString("小于"));
        QCOMPARE(m_dialog->TextEdit->text(), QString("7"));
        QVERIFY(m_dialog->OrRadio->isChecked());

        // A third, boolean condition; switching to a text field before the double click shows that
        // reloading also switches the editor stack back to the bool combo and restores 否.
        pick("已归还");
        m_dialog->BoolCombo->setCurrentText("否");
        m_dialog->AddButton->click();
        pick("书刊名称");
        doubleClick(2);
        QCOMPARE(m_dialog->ValueEditors->currentWidget(), m_dialog->BoolCombo);
        QCOMPARE(m_dialog->BoolCombo->currentText(), QString("否"));
    }

    void deleteAndClear()
    {
        addText("书刊名称", "包含", "a");
        addText("书刊名称", "包含", "b");
        addText("书刊名称", "包含", "c");
        // Deleting the first row leaves b and c; b, now first, loses its connector caption while c
        // keeps 并且, and the current row ends at 1.
        m_dialog->ConditionList->setCurrentRow(0);
        m_dialog->DeleteButton->click();
        QCOMPARE(itemTexts(m_dialog->ConditionList), QStringList({"书刊名称 包含 b 。", "并且 书刊名称 包含 c 。"}));
        QCOMPARE(m_dialog->ConditionList->currentRow(), 1);
        QCOMPARE(m_dialog->GetFilter(), QString("BookName LIKE '%b%' AND BookName LIKE '%c%'"));
        m_dialog->ClearButton->click();
        QCOMPARE(m_dialog->ConditionList->count(), 0);
        // With no conditions the filter is " 1=1 " with its surrounding spaces, a condition every
        // row meets.
        QCOMPARE(m_dialog->GetFilter(), QString(" 1=1 "));
    }

    void okNeedsACondition()
    {
        // OK with an empty list keeps the dialog open and raises one box captioned 信息; after one
        // condition OK accepts and hides it.
        m_dialog->OkButton->click();
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].caption, QString("信息"));
        QCOMPARE(m_messages->messages[0].text, QString("请先定义查询条件。"));
        addText("著者", "等于", "X");
        m_dialog->OkButton->click();
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    }

    void executeResults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("filter");
        // OK returns true with the built filter, show all returns true and resets the filter to "
        // 1=1 ", and cancel returns false but keeps the condition.
        QTest::newRow("ok") << "OkButton" << true << "Author = 'X'";
        QTest::newRow("show all") << "ShowAllButton" << true << " 1=1 ";
        QTest::newRow("cancel") << "CancelButton" << false << "Author = 'X'";
    }
    void executeResults()
    {
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        QFETCH(QString, filter);
        // The dialog shown by init is hidden so Execute can show it again itself.
        m_dialog->hide();
        addText("著者", "等于", "X");
        // Execute does not return until the dialog closes, so the click is queued by a zero-delay
        // timer and fires from inside Execute's event loop.
        QTimer::singleShot(0, this, [&] { m_dialog->findChild<QPushButton*>(button)->click(); });
        QCOMPARE(m_dialog->Execute(), accepted);
        QCOMPARE(m_dialog->GetFilter(), filter);
        QVERIFY(m_messages->messages.isEmpty());
    }

    void enterMovesOnAndModifiedEnterPressesOk()
    {
        pick("书刊名称");
        m_dialog->activateWindow();
        m_dialog->TextEdit->setFocus();
        // Plain Return in the value edit only moves the focus on to the add button.
        QTest::keyClick(m_dialog->TextEdit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), m_dialog->AddButton);
        m_dialog->TextEdit->setText("abc");
        // Return on the focused add button adds the condition and leaves the dialog open.
        QTest::keyClick(m_dialog->AddButton, Qt::Key_Return);
        QCOMPARE(m_dialog->ConditionList->count(), 1);
        QVERIFY(m_dialog->isVisible());
        // Return with Shift, Ctrl or Alt in the value edit presses OK; each pass shows the dialog
        // again because the previous pass accepted and hid it.
        for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
            m_dialog->show();
            m_dialog->TextEdit->setFocus();
            QTest::keyClick(m_dialog->TextEdit, Qt::Key_Return, modifier);
            QVERIFY(!m_dialog->isVisible());
            QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        }
    }

    void withoutFieldsExecuteRefuses()
    {
        TQLDBFilterDialog dialog;
        // A dialog that was never given fields throws AppError from Execute.
        QVERIFY_THROWS_EXCEPTION(AppError, dialog.Execute());
    }

    void oneInstance()
    {
        TQLDBFilterDialog& first = TQLDBFilterDialog::Instance();
        // Each call of Instance returns the same object.
        QCOMPARE(&TQLDBFilterDialog::Instance(), &first);
        QCOMPARE(first.windowTitle(), QString("查询"));
    }
};

QTEST_MAIN(FilterDialogTest)
#include "tst_filter_dialog.moc"
