/*
 * Builds a filter condition in a dialog shared by the whole program, with the conditions kept in
 * m_conditions. setDataSetFields must come first: it fills the field combo and empties the list,
 * and Execute throws without it. Choosing a field rebuilds the operator choices and shows the
 * value editor for its column type. Add passes the connector, field, operator and value to
 * m_conditions, which may refuse; double-clicking a listed condition loads it back into the
 * editors. An event filter on every child turns Enter into moving to the next control, clicking
 * the focused button, or, with a modifier, pressing OK.
 */
#include "shell/QLDBFilterDialog.h"

#include "foundation/Errors.h"
#include "foundation/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// QPointer turns null if the dialog is deleted, so Instance then builds a new one.
QPointer<TQLDBFilterDialog> instance;

void deleteInstance()
{
    // Deleting a null pointer does nothing, so this holds even when the dialog is already gone.
    delete instance.data();
}

void inform(const QString& caption, const QString& text)
{
    CurrentMessagePresenter().show(MessageKind::Info, caption, text);
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(name));
    // Enter is handled by the dialog (next control / OK), never by a default button.
    result->setAutoDefault(false);
    return result;
}

} // namespace

TQLDBFilterDialog::TQLDBFilterDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("查询"));
    setObjectName(QStringLiteral("QLDBFilterDialog"));

    DefineGroup = new QGroupBox(QStringLiteral("定义条件"), this);
    FieldCombo = new QComboBox(DefineGroup);
    FieldCombo->setObjectName(QStringLiteral("FieldCombo"));
    FieldCombo->setMinimumContentsLength(16);
    AndRadio = new QRadioButton(QStringLiteral("并且(&N)"), DefineGroup);
    AndRadio->setObjectName(QStringLiteral("AndRadio"));
    AndRadio->setChecked(true);
    OrRadio = new QRadioButton(QStringLiteral("或者(&R)"), DefineGroup);
    OrRadio->setObjectName(QStringLiteral("OrRadio"));
    OperatorCombo = new QComboBox(DefineGroup);
    OperatorCombo->setObjectName(QStringLiteral("OperatorCombo"));
    ValueEditors = new QStackedWidget(DefineGroup);
    TextEdit = new QLineEdit(ValueEditors);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    BoolCombo = new QComboBox(ValueEditors);
    BoolCombo->setObjectName(QStringLiteral("BoolCombo"));
    BoolCombo->addItems({QStringLiteral("是"), QStringLiteral("否")});
    DateEdit = new QDateEdit(QDate::currentDate(), ValueEditors);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    // The same locale short format is used when addCondition turns the date into text, so the list
    // shows dates as they were entered.
    DateEdit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // Stack order is text, yes/no, date. The code picks editors by widget pointer, not by index.
    ValueEditors->addWidget(TextEdit);
    ValueEditors->addWidget(BoolCombo);
    ValueEditors->addWidget(DateEdit);
    ValueEditors->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AddButton = button(QStringLiteral("添加至条件列表(&A)"), "AddButton", DefineGroup);

    auto* fieldLabel = new QLabel(QStringLiteral("项目(&I):"), DefineGroup);
    fieldLabel->setBuddy(FieldCombo);
    auto* operatorLabel = new QLabel(QStringLiteral("条件(&C):"), DefineGroup);
    operatorLabel->setBuddy(OperatorCombo);
    auto* valueLabel = new QLabel(QStringLiteral("值(&V):"), DefineGroup);
    valueLabel->setBuddy(ValueEditors);

    auto* defineLayout = new QGridLayout(DefineGroup);
    defineLayout->addWidget(fieldLabel, 0, 0);
    defineLayout->addWidget(FieldCombo, 0, 1);
    auto* connectors = new QHBoxLayout;
    connectors->addWidget(AndRadio);
    connectors->addWidget(OrRadio);
    connectors->addStretch();
    defineLayout->addLayout(connectors, 1, 1);
    defineLayout->addWidget(operatorLabel, 2, 0);
    defineLayout->addWidget(OperatorCombo, 2, 1);
    defineLayout->addWidget(valueLabel, 3, 0);
    defineLayout->addWidget(ValueEditors, 3, 1);
    defineLayout->addWidget(AddButton, 4, 1, Qt::AlignRight);
    defineLayout->setColumnStretch(1, 1);

    ListGroup = new QGroupBox(QStringLiteral("条件列表"), this);
    ListLabel = new QLabel(QStringLiteral("将按以下条件进行筛选："), ListGroup);
    ConditionList = new QListWidget(ListGroup);
    ConditionList->setObjectName(QStringLiteral("ConditionList"));
    ConditionList->setMinimumHeight(120);
    DeleteButton = button(QStringLiteral("删除(&D)"), "DeleteButton", ListGroup);
    ClearButton = button(QStringLiteral("清空(&W)"), "ClearButton", ListGroup);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(DeleteButton);
    listButtons->addWidget(ClearButton);
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ConditionList, 1);
    listRow->addLayout(listButtons);
    auto* listLayout = new QVBoxLayout(ListGroup);
    listLayout->addWidget(ListLabel);
    listLayout->addLayout(listRow);

    OkButton = button(QStringLiteral("确定(&O)"), "OkButton", this);
    CancelButton = button(QStringLiteral("取消(&N)"), "CancelButton", this);
    ShowAllButton = button(QStringLiteral("显示全部(&L)"), "ShowAllButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(ShowAllButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DefineGroup);
    layout->addWidget(ListGroup, 1);
    layout->addLayout(buttons);

    connect(FieldCombo, &QComboBox::currentIndexChanged, this, [this] { fieldChanged(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { addCondition(); });
    connect(ConditionList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { loadCondition(item); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { deleteCondition(); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { clearConditions(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ShowAllButton, &QPushButton::clicked, this, [this] { showAllClicked(); });

    // Covers only the children that exist now, including combo pop-ups and the calendar;
    // eventFilter lets those through by checking the window.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // With no fields yet, this disables the operator combo and the Add button.
    fieldChanged();
}

TQLDBFilterDialog::~TQLDBFilterDialog() = default;

TQLDBFilterDialog& TQLDBFilterDialog::Instance()
{
    if (instance.isNull()) {
        // The dialog has no parent and is a top-level window; only the post routine deletes it.
        instance = new TQLDBFilterDialog;
        // Runs at the start of the application's destruction, while widgets may still be deleted.
        qAddPostRoutine(deleteInstance);
    }
    return *instance;
}

void TQLDBFilterDialog::setDataSetFields(const QList<DataFieldDef>& fields, const Dialect& dialect)
{
    m_conditions.setFields(fields, dialect);
    // Blocking signals keeps clear and addItem from running fieldChanged once per item; it is
    // called once explicitly below.
    const QSignalBlocker blocker(FieldCombo);
    FieldCombo->clear();
    for (const DataFieldDef& field : m_conditions.fields())
        FieldCombo->addItem(field.label);
    FieldCombo->setCurrentIndex(FieldCombo->count() > 0 ? 0 : -1);
    AndRadio->setChecked(true);
    TextEdit->clear();
    fieldChanged();
    refreshList(-1);
}

bool TQLDBFilterDialog::Execute()
{
    // Fails before the dialog is shown, so nothing can be added without fields.
    if (!m_conditions.hasFields())
        throw AppError(QStringLiteral("Missing DataSet property"));
    FieldCombo->setFocus();
    return exec() == QDialog::Accepted;
}

QString TQLDBFilterDialog::GetFilter() const
{
    return m_conditions.GetFilter();
}

void TQLDBFilterDialog::fieldChanged()
{
    const int index = FieldCombo->currentIndex();
    OperatorCombo->clear();
    // No valid field (an empty list, or index -1) leaves no operators and disables adding.
    if (index < 0 || index >= m_conditions.fields().size()) {
        OperatorCombo->setEnabled(false);
        AddButton->setEnabled(false);
        return;
    }
    const ColumnType type = m_conditions.fields().at(index).type;
    for (int op : TFilterConditions::OperatorsFor(type))
        OperatorCombo->addItem(TFilterConditions::OperatorCaption(op), op);
    // If the default operator is not in the list, findData gives -1 and nothing is selected;
    // addCondition then returns without adding.
    OperatorCombo->setCurrentIndex(OperatorCombo->findData(TFilterConditions::DefaultOperator(type)));
    OperatorCombo->setEnabled(OperatorCombo->count() > 0);
    AddButton->setEnabled(OperatorCombo->count() > 0);
    switch (TFilterConditions::EditorFor(type)) {
    case FilterValueEditor::Text:
        ValueEditors->setCurrentWidget(TextEdit);
        break;
    case FilterValueEditor::Boolean:
        ValueEditors->setCurrentWidget(BoolCombo);
        // Each field change resets the value: yes/no goes back to the first item and the date to
        // today.
        BoolCombo->setCurrentIndex(0);
        break;
    case FilterValueEditor::Date:
        ValueEditors->setCurrentWidget(DateEdit);
        DateEdit->setDate(QDate::currentDate());
        break;
    }
    // "值(&V):" leads to whichever editor is shown.
    ValueEditors->setFocusProxy(ValueEditors->currentWidget());
}

void TQLDBFilterDialog::addCondition()
{
    const int field = FieldCombo->currentIndex();
    const int op = OperatorCombo->currentData().toInt();
    if (field < 0 || OperatorCombo->currentIndex() < 0)
        return;
    QString value;
    QDate date;
    // The value goes over as the text the user sees, for example the "是" caption or the
    // short-format date. A date also goes as a QDate.
    if (ValueEditors->currentWidget() == BoolCombo) {
        value = BoolCombo->currentText();
    } else if (ValueEditors->currentWidget() == DateEdit) {
        date = DateEdit->date();
        value = QLocale().toString(date, QLocale::ShortFormat);
    } else {
        value = TextEdit->text();
    }
    const auto connector = OrRadio->isChecked() ? TFilterConditions::Or : TFilterConditions::And;
    // A non-empty string means the condition was refused. It is shown to the user, and the list
    // stays unchanged.
    if (const QString refusal = m_conditions.add(connector, field, op, value, date); !refusal.isEmpty()) {
        inform(QStringLiteral("提示"), refusal);
        return;
    }
    // Selects the condition just added, which is the last row.
    refreshList(m_conditions.count() - 1);
    focusNextChild();
}

void TQLDBFilterDialog::loadCondition(QListWidgetItem* item)
{
    const int row = ConditionList->row(item);
    if (row < 0 || row >= m_conditions.count())
        return;
    const FilterCondition& condition = m_conditions.condition(row);
    (condition.connector == TFilterConditions::Or ? OrRadio : AndRadio)->setChecked(true);
    const int field = m_conditions.fieldIndex(condition.field.name);
    // A condition on a field missing from the current field list loads only its connector.
    if (field < 0)
        return;
    FieldCombo->setCurrentIndex(field);
    // Called explicitly because setCurrentIndex signals nothing when the index is unchanged, and
    // the operators and editor must still be reset before the saved values go in.
    fieldChanged();
    OperatorCombo->setCurrentIndex(OperatorCombo->findData(condition.op));
    if (ValueEditors->currentWidget() == BoolCombo)
        BoolCombo->setCurrentText(condition.value);
    else if (ValueEditors->currentWidget() == DateEdit)
        DateEdit->setDate(condition.date.isValid() ? condition.date : QDate::currentDate());
    else
        TextEdit->setText(condition.value);
}

void TQLDBFilterDialog::deleteCondition()
{
    const int row = ConditionList->currentRow();
    if (row < 0)
        return;
    m_conditions.remove(row);
    // After removal the last row is selected, not the neighbour of the removed one.
    refreshList(m_conditions.count() - 1);
}

void TQLDBFilterDialog::clearConditions()
{
    m_conditions.clear();
    refreshList(-1);
}

void TQLDBFilterDialog::okClicked()
{
    // OK needs at least one condition; Show All is the path that accepts an empty list.
    if (m_conditions.isEmpty()) {
        inform(QStringLiteral("信息"), QStringLiteral("请先定义查询条件。"));
        return;
    }
    accept();
}

void TQLDBFilterDialog::showAllClicked()
{
    clearConditions();
    accept();
}

void TQLDBFilterDialog::refreshList(int selected)
{
    // The list is rebuilt from m_conditions, so rows and condition indexes stay aligned. An
    // out-of-range selected leaves no row current.
    ConditionList->clear();
    ConditionList->addItems(m_conditions.displayTexts());
    if (selected >= 0 && selected < ConditionList->count())
        ConditionList->setCurrentRow(selected);
}

bool TQLDBFilterDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Drop-down lists and the calendar are windows of their own: Enter picks there.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || widget == nullptr || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    // Enter with Shift, Ctrl or Alt acts as OK from any control.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        OkButton->click();
        return true;
    }
    // Enter on a focused button clicks it, in place of the disabled auto-default.
    if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
        pushButton->click();
        return true;
    }
    // Anywhere else Enter moves to the next control and is consumed, so no button fires.
    focusNextChild();
    return true;
}
