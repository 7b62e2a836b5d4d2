/*
 * Builds the book-class settings window, with a class tree to the left of a grid over
 * BookCate_tab. Selecting a tree node filters the grid to that class. Adding and editing share
 * DataModule().BookCateQuery and the same editor dialog, always in this order: put the query on
 * the record, run the editor, read the saved values, call ReleaseRecord, then mirror the change in
 * the tree and refresh the grid. Deleting goes through Classification::DeleteBookCate and removes
 * the node only when that call succeeds.
 */
#include "catalogue/BookCateFrm.h"

#include "catalogue/BooksTree.h"
#include "catalogue/Classification.h"
#include "shell/RecordEditFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Messages.h"
#include "foundation/SQLBuilder.h"
#include "session/FunctionWindow.h"
#include "shell/GridView.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

std::unique_ptr<QDialog> NewBookCateEditor(QWidget* parent)
{
    auto editor = std::make_unique<TRecordEditForm>(DataModule().BookCateQuery, QStringLiteral("书刊类别修改"), false,
                                                    parent);
    auto* code = new QLineEdit;
    // Class numbers are entered in upper case.
    QObject::connect(code, &QLineEdit::textEdited, code, [code](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText moves the cursor to the end, so the old position is restored; setText does
            // not emit textEdited, so this handler does not run again.
            const int cursor = code->cursorPosition();
            code->setText(upper);
            code->setCursorPosition(cursor);
        }
    });
    editor->addField(QStringLiteral("书刊类别编码"), QStringLiteral("BookCateCode"), code);
    editor->addField(QStringLiteral("书刊类别名称"), QStringLiteral("BookCateName"), new QLineEdit);
    // The editor's save goes through Classification::SaveBookCate rather than a plain post of the
    // query.
    editor->SaveRecord = [](DataSet& q) { Classification::SaveBookCate(q); };
    editor->finish();
    return editor;
}

TBookCateForm::TBookCateForm(QWidget* parent)
    : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("书刊类别设置"));
    const RecordActions record = NewRecordActions("BookCate", "Edit");
    BookCateAdd = record.add;
    BookCateEdit = record.modify;
    BookCateDel = record.remove;
    PlaceToolBar({BookCateAdd, BookCateEdit, BookCateDel}, ToolBarTail::Compact);

    // The tree goes left of the grid.
    FTree = new QTreeWidget;
    FTree->setHeaderHidden(true);
    FTree->setUniformRowHeights(true);
    FTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FTree->header()->setStretchLastSection(false);
    FSplitter = new QSplitter(Qt::Horizontal);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The grid's own slot in the layout is kept, so widgets placed before it, such as the toolbar,
    // keep their order.
    const int gridAt = layout->indexOf(FGrid);
    layout->removeWidget(FGrid);
    FSplitter->addWidget(FTree);
    FSplitter->addWidget(FGrid);
    // Index 1 is the grid, so it takes the extra width on resize; 300/600 is only the starting
    // split.
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({300, 600});
    layout->insertWidget(gridAt, FSplitter, 1);

    connect(FTree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) { LoadCateGrandchildren(node); });
    // Selection, not the current item: a view makes its first item current on focus, and
    // "新增(&A)" needs a node the user chose.
    connect(FTree, &QTreeWidget::itemSelectionChanged, this, [this] { nodeSelected(selectedNode()); });
    connect(BookCateAdd, &QAction::triggered, this, &TBookCateForm::AddClass);
    connect(BookCateEdit, &QAction::triggered, this, &TBookCateForm::EditClass);
    connect(BookCateDel, &QAction::triggered, this, &TBookCateForm::DeleteClass);

    AddCateRoot(FTree);
    SetGridQuery(TSQLBuilder::SQL(QStringLiteral("SELECT * FROM BookCate_tab")), QStringLiteral("BookCateID"));
    ApplyWhere();
}

QTreeWidgetItem* TBookCateForm::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = FTree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TBookCateForm::nodeSelected(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // For example, a node whose tag is 12 shows only the row matching "BookCateID = 12".
    ApplyWhere(QStringLiteral("BookCateID = ") + QString::number(CateNodeTag(node)));
}

QTreeWidgetItem* TBookCateForm::nodeOf(qint64 id) const
{
    // The selected node is checked first to spare a tree search. FindCateNode may still return
    // null, and callers skip the tree update when it does.
    QTreeWidgetItem* selected = selectedNode();
    if (selected && CateNodeTag(selected) == id)
        return selected;
    return FindCateNode(FTree, id);
}

void TBookCateForm::AddClass()
{
    QTreeWidgetItem* parentNode = selectedNode();
    if (!parentNode) {
        ShowInfo(QStringLiteral("在添加之前请先选择父类别。"));
        return;
    }
    DataSet& q = DataModule().BookCateQuery;
    Classification::AppendBookCate(q, CateNodeTag(parentNode));
    auto editor = NewBookCateEditor(this);
    const bool saved = editor->exec() == QDialog::Accepted;
    // The values are read while the query still holds the record, because ReleaseRecord comes next
    // and runs whether or not the editor saved.
    const qint64 id = q.value(QStringLiteral("BookCateID")).toLongLong();
    const QString code = q.value(QStringLiteral("BookCateCode")).toString();
    const QString name = q.value(QStringLiteral("BookCateName")).toString();
    Classification::ReleaseRecord(q);
    if (!saved)
        return;
    AddCateNode(parentNode, id, code, name);
    parentNode->setExpanded(true);
    ActionRefresh();
}

void TBookCateForm::EditClass()
{
    // A null key means there is no current row to act on, so nothing happens.
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    DataSet& q = DataModule().BookCateQuery;
    Classification::EditRecord(q, key);
    auto editor = NewBookCateEditor(this);
    const bool saved = editor->exec() == QDialog::Accepted;
    const QString code = q.value(QStringLiteral("BookCateCode")).toString();
    const QString name = q.value(QStringLiteral("BookCateName")).toString();
    Classification::ReleaseRecord(q);
    if (!saved)
        return;
    if (QTreeWidgetItem* node = nodeOf(key.toLongLong()))
        SetCateNode(node, key.toLongLong(), code, name);
    // The grid is refreshed and kept on the edited row.
    ActionRefreshWithLocate();
}

void TBookCateForm::DeleteClass()
{
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    // When the delete is refused, the tree and grid stay as they were.
    if (!Classification::DeleteBookCate(key.toLongLong()))
        return;
    if (QTreeWidgetItem* node = nodeOf(key.toLongLong()))
        delete node;
    ActionRefresh();
}

void TBookCateForm::ExpandAll()
{
    // Every level is loaded first (one query per class, as expanding would), then the
    // tree expands in one pass: expanding node by node relays the view out each time.
    const QSignalBlocker block(FTree);
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        pending.append(FTree->topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem* node = pending.takeFirst();
        LoadCateChildren(node);
        for (int i = 0; i < node->childCount(); ++i)
            pending.append(node->child(i));
    }
    FTree->expandAll();
}
