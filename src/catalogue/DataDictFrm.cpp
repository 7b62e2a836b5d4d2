/*
 * Builds the data-dictionary window: a list of categories from DataDictCates beside the inherited
 * grid, with the grid's query following the selected category, plus add, edit and delete actions
 * for the values. Add and edit share DataModule().ItemsQuery. A Classification call first puts it
 * into append or edit state, then the modal editor from NewDictItemEditor binds to it.
 * ReleaseRecord runs afterwards whatever the dialog returned, and the grid is refreshed only after
 * OK. Delete passes the grid's current key straight to Classification::DeleteDictItem.
 */
#include "catalogue/DataDictFrm.h"

#include "catalogue/Classification.h"
#include "catalogue/DataDict.h"
#include "shell/RecordEditFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Messages.h"
#include "session/FunctionWindow.h"
#include "shell/GridView.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

std::unique_ptr<QDialog> NewDictItemEditor(QWidget* parent)
{
    // The editor binds to the shared ItemsQuery, so the caller must already have appended or moved
    // to the record before exec.
    auto editor = std::make_unique<TRecordEditForm>(DataModule().ItemsQuery, QStringLiteral("项目修改"), false, parent);
    editor->addField(QStringLiteral("序号"), QStringLiteral("ItemCode"), new QLineEdit);
    editor->addField(QStringLiteral("名称"), QStringLiteral("ItemName"), new QLineEdit);
    // Saving is handed to Classification::SaveDictItem with the editor's data set.
    editor->SaveRecord = [](DataSet& q) { Classification::SaveDictItem(q); };
    editor->finish();
    return editor;
}

TDataDictForm::TDataDictForm(QWidget* parent)
    : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("数据字典维护"));
    const RecordActions record = NewRecordActions("Item", "Edit");
    ItemAdd = record.add;
    ItemEdit = record.modify;
    ItemDel = record.remove;
    PlaceToolBar({ItemAdd, ItemEdit, ItemDel}, ToolBarTail::Compact);

    FCateList = new QListWidget;
    for (const TDataDictCate& cate : DataDictCates())
        FCateList->addItem(cate.Title);
    auto* box = new QGroupBox(QStringLiteral("字典类别"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FCateList);
    auto* splitter = new QSplitter(Qt::Horizontal);
    // The grid that TFatherForm placed in its layout is taken out and reinserted at the same index
    // inside a splitter after the category box. The static_cast relies on the base layout being a
    // QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const int gridAt = layout->indexOf(FGrid);
    layout->removeWidget(FGrid);
    splitter->addWidget(box);
    splitter->addWidget(FGrid);
    splitter->setStretchFactor(1, 1);
    // Starts at 180 and 600 pixels; stretch factor 1 on the grid sends any extra width to it.
    splitter->setSizes({180, 600});
    layout->insertWidget(gridAt, splitter, 1);

    connect(FCateList, &QListWidget::currentRowChanged, this, [this] { categorySelected(); });
    connect(ItemAdd, &QAction::triggered, this, &TDataDictForm::AddItem);
    connect(ItemEdit, &QAction::triggered, this, &TDataDictForm::EditItem);
    connect(ItemDel, &QAction::triggered, this, &TDataDictForm::DeleteItem);

    // Done after the connection so categorySelected fills the grid with the first category. With
    // an empty list, the row stays -1 and nothing fires.
    FCateList->setCurrentRow(0);
}

void TDataDictForm::categorySelected()
{
    // The list row is used as the category index, so it relies on the list holding DataDictCates
    // in order, as the constructor adds them.
    SetGridQuery(Classification::DictItemsSql(FCateList->currentRow()), QStringLiteral("ItemID"));
    ApplyWhere();
}

void TDataDictForm::AddItem()
{
    const int cate = FCateList->currentRow();
    // -1 means no category is selected, for example when the list is empty.
    if (cate < 0) {
        CurrentMessagePresenter().show(MessageKind::Info, QStringLiteral("信息"),
                                       QStringLiteral("请先选择字典类别，再执行该功能。"));
        return;
    }
    Classification::AppendDictItem(DataModule().ItemsQuery, cate);
    const bool saved = NewDictItemEditor(this)->exec() == QDialog::Accepted;
    // Released whether the dialog was accepted or cancelled.
    Classification::ReleaseRecord(DataModule().ItemsQuery);
    if (saved)
        ActionRefresh();
}

void TDataDictForm::EditItem()
{
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    Classification::EditRecord(DataModule().ItemsQuery, key);
    const bool saved = NewDictItemEditor(this)->exec() == QDialog::Accepted;
    Classification::ReleaseRecord(DataModule().ItemsQuery);
    if (saved)
        ActionRefreshWithLocate();
}

void TDataDictForm::DeleteItem()
{
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    // The key is passed as a 64-bit integer; the grid is refreshed only when the delete reports
    // success.
    if (Classification::DeleteDictItem(key.toLongLong()))
        ActionRefresh();
}
