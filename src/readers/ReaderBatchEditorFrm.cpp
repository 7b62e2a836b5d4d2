/*
 * Builds the batch editor dialog: a three-column table of the dictionary's departments (tick,
 * current name, new name), three operation check boxes with a category combo, and an execute
 * button. Execute reads the check boxes and combo into TBatchEditOperations and turns the table
 * into TDeptRow values through DeptRows. It passes both to RunReaderBatchEdit on the shared
 * connection, then FillDeptTable resets the table. Refusals and database errors are shown to the
 * user and reported as -1.
 */
#include "readers/ReaderBatchEditorFrm.h"

#include "catalogue/DataDict.h"
#include "foundation/BusyWindow.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"
#include "readers/Readers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column order of DeptGrid; FillDeptTable and DeptRows index cells by these values.
enum DeptColumn { SelectedColumn, DeptNameColumn, DeptNameNewColumn };
// Length limit for typed new department names; RunReaderBatchEdit separately checks the trimmed
// name against the schema's width.
constexpr int DeptNameWidth = 40;

// New names are typed up to the column's width.
class DeptNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only a line edit gets the limit; any other editor is returned as it was made.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(DeptNameWidth);
        return editor;
    }
};

} // namespace

TReaderBatchEditorForm::TReaderBatchEditorForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReaderBatchEditorForm"));
    setWindowTitle(QStringLiteral("读者信息批量修改"));

    DeptGrid = new QTableWidget(0, 3, this);
    DeptGrid->setObjectName(QStringLiteral("DeptGrid"));
    DeptGrid->setHorizontalHeaderLabels(
        {QStringLiteral("选择"), QStringLiteral("部门名称"), QStringLiteral("新部门名称")});
    DeptGrid->horizontalHeader()->setSectionResizeMode(SelectedColumn, QHeaderView::ResizeToContents);
    DeptGrid->horizontalHeader()->setSectionResizeMode(DeptNameColumn, QHeaderView::Stretch);
    DeptGrid->horizontalHeader()->setSectionResizeMode(DeptNameNewColumn, QHeaderView::Stretch);
    DeptGrid->verticalHeader()->setVisible(false);
    // The delegate is parented to the grid, which deletes it.
    DeptGrid->setItemDelegateForColumn(DeptNameNewColumn, new DeptNameDelegate(DeptGrid));
    // Any trigger, typing included, opens an editor. Only the new-name cells can be edited,
    // because the other columns' items lack ItemIsEditable.
    DeptGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);

    auto* warning = new QLabel(QStringLiteral("注意：批量修改后无法撤消，建议执行前先备份数据库。"), this);
    warning->setStyleSheet(QStringLiteral("color: #c00000;"));

    RenameDeptCheck = new QCheckBox(QStringLiteral("修改部门名称（修改为以上表格中的新部门名称）"), this);
    RenameDeptCheck->setObjectName(QStringLiteral("RenameDeptCheck"));
    ClearCodesCheck = new QCheckBox(QStringLiteral("清空读者编码\\证卡编码（现编码将会保存在备注）"), this);
    ClearCodesCheck->setObjectName(QStringLiteral("ClearCodesCheck"));
    SetCateCheck = new QCheckBox(QStringLiteral("修改读者类别为"), this);
    SetCateCheck->setObjectName(QStringLiteral("SetCateCheck"));
    ReaderCateCombo = new QComboBox(this);
    ReaderCateCombo->setObjectName(QStringLiteral("ReaderCateCombo"));
    ReaderCateCombo->setMinimumWidth(160);
    ExecuteButton = new QPushButton(QStringLiteral("执行(&X)"), this);
    ExecuteButton->setObjectName(QStringLiteral("ExecuteButton"));

    auto* operations = new QGroupBox(QStringLiteral("对以上选中部门的读者信息执行以下操作："), this);
    auto* cateRow = new QHBoxLayout;
    cateRow->addWidget(SetCateCheck);
    cateRow->addWidget(ReaderCateCombo);
    cateRow->addStretch();
    auto* operationsLayout = new QVBoxLayout(operations);
    operationsLayout->addWidget(RenameDeptCheck);
    operationsLayout->addWidget(ClearCodesCheck);
    operationsLayout->addLayout(cateRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ExecuteButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择要批量修改的部门："), this));
    layout->addWidget(DeptGrid, 1);
    layout->addWidget(warning);
    layout->addWidget(operations);
    layout->addLayout(buttons);
    resize(560, 460);

    // The table and the category list are filled once here; FillDeptTable runs again after each
    // successful Execute.
    FillDeptTable();
    fillCategories();
    // The click discards the count that Execute returns.
    connect(ExecuteButton, &QPushButton::clicked, this, [this] { Execute(); });
}

void TReaderBatchEditorForm::FillDeptTable()
{
    QStringList departments;
    LoadDictItems(QStringLiteral("DeptName"), departments);
    const QList<TDeptRow> rows = BatchDeptRows(departments);
    // setItem below replaces every cell, so a refill unticks all rows and clears every new name,
    // whether or not the row count changed.
    DeptGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto* selected = new QTableWidgetItem;
        // The tick cell is checkable but not editable, so AllEditTriggers opens no editor there.
        selected->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        selected->setCheckState(Qt::Unchecked);
        auto* name = new QTableWidgetItem(rows[r].DeptName);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        DeptGrid->setItem(r, SelectedColumn, selected);
        DeptGrid->setItem(r, DeptNameColumn, name);
        // An empty item goes in the new-name column so the cell can be edited and read back.
        DeptGrid->setItem(r, DeptNameNewColumn, new QTableWidgetItem(QString()));
    }
}

void TReaderBatchEditorForm::fillCategories()
{
    ReaderCateCombo->clear();
    // Each entry shows the category name and keeps its id as the item data that Execute reads.
    for (const auto& [name, id] : ReaderCateChoices(SharedConnection()))
        ReaderCateCombo->addItem(name, id);
    // No category is preselected; unless the user picks one, a ticked SetCate is refused with
    // BatchEditNoCateMessage.
    ReaderCateCombo->setCurrentIndex(-1);
}

QList<TDeptRow> TReaderBatchEditorForm::DeptRows() const
{
    QList<TDeptRow> rows;
    for (int r = 0; r < DeptGrid->rowCount(); ++r) {
        // The tick and name items are taken as present, as FillDeptTable sets both; only the
        // new-name item is guarded, and a missing one gives an empty name.
        const QTableWidgetItem* newName = DeptGrid->item(r, DeptNameNewColumn);
        rows.append({DeptGrid->item(r, SelectedColumn)->checkState() == Qt::Checked,
                     DeptGrid->item(r, DeptNameColumn)->text(), newName ? newName->text() : QString()});
    }
    return rows;
}

qint64 TReaderBatchEditorForm::Execute()
{
    // Leaving the current cell commits a name still being typed.
    DeptGrid->setCurrentItem(nullptr);

    TBatchEditOperations operations;
    operations.RenameDept = RenameDeptCheck->isChecked();
    operations.ClearCodes = ClearCodesCheck->isChecked();
    operations.SetCate = SetCateCheck->isChecked();
    // Index -1 means no choice, which leaves ReaderCateID null.
    if (ReaderCateCombo->currentIndex() >= 0)
        operations.ReaderCateID = ReaderCateCombo->currentData();
    // A refusal is shown before the busy window appears and before any database work.
    if (const QString refusal = BatchEditRefusal(operations); !refusal.isEmpty()) {
        ShowInfo(refusal);
        return -1;
    }
    qint64 total = 0;
    try {
        // The busy window lives only inside the try block, so it is gone before an error or the
        // done message is shown.
        TBusyWindow busy(this);
        total = RunReaderBatchEdit(SharedConnection(), DeptRows(), operations,
                                   HasBookRoom() ? CurrentUser.BookRoom : QString());
    } catch (const AppError& error) {
        ShowError(error.message());
        return -1;
    }
    FillDeptTable();
    // The total reported is how many readers the chosen departments held before the changes.
    ShowInfo(BatchEditDoneMessage.arg(total));
    return total;
}
