/*
 * Builds the reader list window: a grid over the reader list query, a tree of groupings beside it,
 * a toolbar of tagged actions and a tools menu. Choosing a tree node applies its stored condition
 * to the grid. Adding and editing both go through the shared DataModule().ReadersQuery, which is
 * closed before the editor opens and again after it closes; the grid is then refreshed and
 * relocated. Tools that change readers behind the list rebuild the tree and refresh the grid.
 */
#include "readers/ReadersFrm.h"

#include "catalogue/Books.h"
#include "catalogue/DataDict.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "readers/CardStoreFrm.h"
#include "readers/ReaderBatchEditorFrm.h"
#include "readers/ReaderSyncFrm.h"
#include "readers/Readers.h"
#include "readers/ReadersEditFrm.h"
#include "session/FunctionWindow.h"
#include "shell/BoolTextDelegate.h"
#include "shell/GridView.h"
#include "shell/PrintingHook.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString NotYetAvailable = QStringLiteral("尚未提供");

// Every action gets an object name and a rights tag.
QAction* makeAction(QObject* owner, const char* name, const QString& caption, int tag)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    SetRightsTag(action, tag);
    return action;
}

// An entry whose tool is not part of the program yet: shown, disabled, saying so.
QAction* pendingAction(QObject* owner, const char* name, const QString& caption, int tag)
{
    QAction* action = makeAction(owner, name, caption, tag);
    action->setEnabled(false);
    // E.g. 证卡打印 gets the tool tip 证卡打印（尚未提供）.
    action->setToolTip(caption + QStringLiteral("（") + NotYetAvailable + QStringLiteral("）"));
    action->setStatusTip(NotYetAvailable);
    return action;
}

// Walks the nodes depth first. Top-level nodes (null parent) go straight into the widget, and each
// item keeps its node's condition in UserRole for treeNodeChosen.
void addNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const QList<TReaderTreeNode>& nodes)
{
    for (const TReaderTreeNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent, {node.caption}) : new QTreeWidgetItem(tree, {node.caption});
        item->setData(0, Qt::UserRole, node.condition);
        addNodes(item, tree, node.children);
    }
}

} // namespace

TReadersForm::TReadersForm(QWidget* parent)
    : TFatherForm(parent)
{
    setObjectName(QStringLiteral("ReadersForm"));
    setWindowTitle(QStringLiteral("读者信息维护"));
    setWindowState(windowState() | Qt::WindowMaximized);

    ReadersAdd = makeAction(this, "ReadersAdd", QStringLiteral("新增(&A)"), rtOperate);
    ReadersMod = makeAction(this, "ReadersMod", QStringLiteral("修改(&M)"), rtOperate);
    ReadersDel = makeAction(this, "ReadersDel", QStringLiteral("删除(&D)"), rtOperate);
    // Card printing is a live action only when printing is available; otherwise it is shown
    // disabled. The triggered connection is made either way.
    ReadersCardPrint = PrintingAvailable()
        ? makeAction(this, "ReadersCardPrint", QStringLiteral("证卡打印"), rtPrint)
        : pendingAction(this, "ReadersCardPrint", QStringLiteral("证卡打印"), rtPrint);
    connect(ReadersCardPrint, &QAction::triggered, this, [this] { OpenPrintingUtility(2, *this); });
    ReadersTools = makeAction(this, "ReadersTools", QStringLiteral("管理工具"), rtOperate);
    ReadersImportExcel = pendingAction(this, "ReadersImportExcel", QStringLiteral("从 Excel 导入读者信息..."),
                                       rtOperate);
    ReadersImportAccess = pendingAction(this, "ReadersImportAccess", QStringLiteral("从 Access 导入读者信息..."),
                                        rtOperate);
    ReadersImportOther = pendingAction(this, "ReadersImportOther", QStringLiteral("从其它数据源导入读者信息..."),
                                       rtOperate);
    ReadersInputCodes = pendingAction(this, "ReadersInputCodes", QStringLiteral("生成读者姓名输入码..."), rtOperate);
    ReadersSync = makeAction(this, "ReadersSync", QStringLiteral("读者信息同步"), rtOperate);
    ReadersBatchEdit = makeAction(this, "ReadersBatchEdit", QStringLiteral("读者信息批量修改"), rtOperate);
    // A key of its own, without menu entry or button.
    ReadersCardStore = makeAction(this, "ReadersCardStore", QStringLiteral("卡库管理"), rtView);
    // Ctrl+Shift+F8 works anywhere in this window. The action sits in no menu or toolbar, so it
    // must be added to the widget for the shortcut to fire.
    ReadersCardStore->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
    ReadersCardStore->setShortcutContext(Qt::WindowShortcut);
    addAction(ReadersCardStore);
    FActionEdit = ReadersMod;

    auto* toolsMenu = new QMenu(this);
    toolsMenu->setToolTipsVisible(true);
    toolsMenu->addActions({ReadersImportExcel, ReadersImportAccess, ReadersImportOther});
    toolsMenu->addSeparator();
    toolsMenu->addAction(ReadersInputCodes);
    toolsMenu->addSeparator();
    toolsMenu->addActions({ReadersSync, ReadersBatchEdit});
    ReadersTools->setMenu(toolsMenu);

    ToolBar->addActions({ReadersAdd, ReadersMod, ReadersDel});
    ToolBar->addSeparator();
    ToolBar->addActions({ActionShowDBFilter, ActionShowAll, ActionRefreshAction, ActionCustomColumns});
    ToolBar->addSeparator();
    ToolBar->addActions({ActionPrint, ActionExport, ReadersCardPrint});
    ToolBar->addSeparator();
    ToolBar->addAction(ReadersTools);
    // The tools button opens its menu at once instead of needing its arrow.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(ReadersTools)))
        button->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);

    // The tree to the left of the grid.
    ReaderTree = new QTreeWidget;
    ReaderTree->setObjectName(QStringLiteral("ReaderTree"));
    ReaderTree->setHeaderHidden(true);
    auto* splitter = new QSplitter(Qt::Horizontal);
    // The splitter takes the grid's place in the inherited layout and then adopts the grid as its
    // right pane. The tree starts at 200 pixels wide, and only the grid grows with the window.
    layout()->replaceWidget(FGrid, splitter);
    splitter->addWidget(ReaderTree);
    splitter->addWidget(FGrid);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 800});

    SetGridQuery(ReaderListSql(), QStringLiteral("ReaderID"));
    if (SubstringIndexesReady())
        FGrid->setIndexedTable(QStringLiteral("Readers_tab"));
    TDevExpress::EnableMultiSelectForGridDBTableView(FGrid, false);
    // The key columns stay in the query, hidden, where the code can still read them.
    for (const char* hidden : {"ReaderID", "ReaderCateID"})
        FGrid->setColumnShown(QString::fromLatin1(hidden), false);
    ShowBooleanColumn(FGrid, QStringLiteral("Sex"), SexDelegate(this));
    BuildReaderTree();

    connect(ReaderTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { treeNodeChosen(item); });
    connect(ReadersAdd, &QAction::triggered, this, [this] { openEditor(true); });
    // RequireCurrentKey gives null when no reader is current, and then no editor opens.
    connect(ReadersMod, &QAction::triggered, this, [this] {
        if (!RequireCurrentKey().isNull())
            openEditor(false);
    });
    connect(ReadersDel, &QAction::triggered, this, [this] { DeleteSelectedRecords(); });
    // The list is reloaded only when OpenReaderSync returns true, while the batch editor always
    // reloads it.
    connect(ReadersSync, &QAction::triggered, this, [this] {
        if (OpenReaderSync(this))
            reopenAfterTool();
    });
    connect(ReadersBatchEdit, &QAction::triggered, this, [this] {
        OpenFunctionWindow(std::make_unique<TReaderBatchEditorForm>(this), 0);
        reopenAfterTool();
    });
    connect(ReadersCardStore, &QAction::triggered, this,
            [this] { OpenFunctionWindow(std::make_unique<TCardStoreForm>(this), 0); });
}

TReadersForm::~TReadersForm()
{
    // Leaves the shared query closed, with any unsaved change discarded, when the list window goes
    // away.
    DataModule().ReadersQuery.discardAndClose();
}

void TReadersForm::BuildReaderTree()
{
    ReaderTree->clear();
    // Adapts LoadDictItems' out-parameter to the loader signature ReaderTree expects.
    const auto loadItems = [](const QString& column) {
        QStringList items;
        LoadDictItems(column, items);
        return items;
    };
    // The :: selects the free function from Readers.h over the member widget of the same name.
    addNodes(nullptr, ReaderTree, ::ReaderTree(Connection(), loadItems));
    ReaderTree->expandAll();
}

void TReadersForm::treeNodeChosen(QTreeWidgetItem* item)
{
    // The current item can be null, e.g. while the tree is being cleared.
    if (!item)
        return;
    const QString condition = item->data(0, Qt::UserRole).toString();
    // Branch nodes only group; the root shows everyone.
    if (condition.isEmpty() && item->parent())
        return;
    ApplyWhere(condition);
}

bool TReadersForm::CanDeleteRecord(qint64 AKey)
{
    // Only a pre-check: DeleteReader checks again inside the transaction and returns false if a
    // loan appeared meanwhile.
    return !ReaderHasOpenLoan(Connection(), AKey);
}

bool TReadersForm::DoDeleteRecord(qint64 AKey)
{
    return DeleteReader(Connection(), AKey);
}

void TReadersForm::openEditor(bool adding)
{
    DataSet& readers = DataModule().ReadersQuery;
    // Closing first drops anything left over in the shared query from an earlier use.
    readers.discardAndClose();
    if (adding)
        AppendReader(readers);
    else
        EditReader(readers, CurrentKey().toLongLong());
    {
        TReadersEditForm editor(readers, this);
        editor.exec();
    }
    // An unsaved record is given up when the editor closes.
    readers.discardAndClose();
    // Refreshes and relocates the grid, so a new or changed reader shows up in the list.
    ActionRefreshWithLocate();
}

void TReadersForm::reopenAfterTool()
{
    // The tools change readers, departments and categories behind the list.
    BuildReaderTree();
    // Both the tree and the grid are reloaded, since a tool may have added departments or
    // categories as well as changing readers.
    ActionRefreshWithLocate();
}
