/*
 * The book list window: it builds rights-tagged actions into the toolbar, drop-down menus and
 * system menu, puts a catalogue tree and a field search bar beside the inherited grid, and opens
 * the editor, copy list, shelf setup, duplicate search and merge from the current row or
 * selection. The grid is narrowed by `ApplyWhere` with a condition from the chosen tree node, the
 * search field, the loaned filter or the duplicate groups. Editors and dialogs run modally, and
 * the grid is read again afterwards so the edited title stays current. The tree is built once, on
 * first show, with its signals blocked.
 */
#include "catalogue/books/BooksFrm.h"

#include "catalogue/BookService.h"
#include "catalogue/Books.h"
#include "catalogue/BooksTree.h"
#include "catalogue/DuplicateCheckFrm.h"
#include "catalogue/books/BookCopyListFrm.h"
#include "catalogue/books/BookMaintenance.h"
#include "catalogue/books/BookPosSetupFrm.h"
#include "catalogue/books/BooksEditFrm.h"
#include "foundation/BusyWindow.h"
#include "foundation/Database.h"
#include "foundation/Messages.h"
#include "foundation/ProgressFrm.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"
#include "session/ParManager.h"
#include "shell/GridView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Takes the grid out of the window's vertical layout and puts a horizontal splitter back at the
// same index, so widgets above and below the grid keep their order. The tree goes on the left;
// `aboveGrid` (if any) and the grid are stacked on the right. The splitter starts at 220 and 800
// pixels, and stretch factor 1 on the right pane gives any extra width to the grid. The window's
// layout must be a `QVBoxLayout` that holds `Grid()`.
QWidget* PlaceTreeBesideGrid(TFatherForm* window, QTreeWidget* tree, QWidget* aboveGrid)
{
    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    const int at = layout->indexOf(window->Grid());
    layout->removeWidget(window->Grid());
    auto* splitter = new QSplitter(Qt::Horizontal, window);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    if (aboveGrid)
        rightLayout->addWidget(aboveGrid);
    rightLayout->addWidget(window->Grid(), 1);
    splitter->addWidget(tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 800});
    layout->insertWidget(at, splitter, 1);
    return splitter;
}

namespace {

// The action is owned by `window` and carries a rights tag. The default empty key sequence leaves
// the action with no shortcut.
QAction* rightsAction(TFatherForm* window, const QString& caption, int tag, const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, window);
    SetRightsTag(action, tag);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// Shown disabled until the batch generators bind them by caption.
QAction* pendingEntry(TFatherForm* window, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* action = rightsAction(window, caption, rtOperate, shortcut);
    action->setEnabled(false);
    return action;
}

// Count columns that are either hidden or given a footer, depending on `HasBookRoom()`.
const QStringList CountColumns {QStringLiteral("TotalCount"), QStringLiteral("LoanCount"),
                                QStringLiteral("RemainCount")};

} // namespace

TBooksForm::TBooksForm(QWidget* parent)
    : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("书刊信息维护"));
    ActionAdd = rightsAction(this, QStringLiteral("新增(&A)"), rtOperate);
    ActionEdit = rightsAction(this, QStringLiteral("修改(&M)"), rtOperate);
    ActionDelete = rightsAction(this, QStringLiteral("删除(&D)"), rtOperate);
    ActionCopyList = rightsAction(this, QStringLiteral("复本列表"), rtView);
    ActionBookPosSetup = rightsAction(this, QStringLiteral("书刊架位设置"), rtOperate);
    ActionShowLoaned = rightsAction(this, QStringLiteral("显示已借出的书刊信息"), rtView);
    ActionFindDuplicates = rightsAction(this, QStringLiteral("查找重复的书刊信息..."), rtView);
    ActionMerge = rightsAction(this, QStringLiteral("合并书刊信息"), rtOperate);
    // The order is relied on below: entries 0–2 go into the tools menu, and 3 and 4 (Ctrl+F2,
    // Ctrl+F5) are in no menu.
    GeneratorEntries = {pendingEntry(this, QStringLiteral("生成书刊名称输入码...")),
                        pendingEntry(this, QStringLiteral("根据分类号生成分类名称...")),
                        pendingEntry(this, QStringLiteral("根据出版单位生成出版地...")),
                        pendingEntry(this, QStringLiteral("复本批量生成"), QKeySequence(Qt::CTRL | Qt::Key_F2)),
                        pendingEntry(this, QStringLiteral("批量生成索书号"), QKeySequence(Qt::CTRL | Qt::Key_F5))};
    // Entries 3 and 4 are added to the window itself so that their shortcuts work even though no
    // menu or toolbar shows them.
    addActions({GeneratorEntries[3], GeneratorEntries[4]});
    FActionEdit = ActionEdit;

    ToolBar->addAction(ActionAdd);
    ToolBar->addAction(ActionEdit);
    ToolBar->addAction(ActionDelete);
    ToolBar->addSeparator();
    QueryDropDown = new QMenu(this);
    QueryDropDown->addActions({ActionShowLoaned, ActionFindDuplicates});
    QueryDropDown->addSeparator();
    QueryDropDown->addAction(ActionShowDBFilter);
    // With the query menu attached, `MenuButtonPopup` lets a click on the button run the filter
    // action while its arrow opens the loaned and duplicate queries.
    ActionShowDBFilter->setMenu(QueryDropDown);
    ToolBar->addAction(ActionShowDBFilter);
    if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(ActionShowDBFilter)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar->addAction(ActionShowAll);
    ToolBar->addAction(ActionRefreshWithLocateAction);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCustomColumns);
    ToolBar->addAction(ActionPrint);
    ToolBar->addAction(ActionExport);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCopyList);
    ToolsDropDown = new QMenu(QStringLiteral("管理工具"), this);
    ToolsDropDown->addAction(ActionMerge);
    ToolsDropDown->addSeparator();
    ToolsDropDown->addActions({GeneratorEntries[0], GeneratorEntries[1], GeneratorEntries[2]});
    ToolsDropDown->addSeparator();
    ToolsDropDown->addAction(ActionBookPosSetup);
    ToolsDropDown->addSeparator();
    // The import tool takes these over by their captions once it is registered.
    for (const QString& caption :
         {QStringLiteral("从 Excel 导入书刊信息..."), QStringLiteral("从 Access 导入书刊信息..."),
          QStringLiteral("从 MARC 导入书刊信息..."), QStringLiteral("从其它数据源导入书刊信息...")})
        ToolsDropDown->addAction(pendingEntry(this, caption));
    QAction* tools = ToolsDropDown->menuAction();
    SetRightsTag(tools, rtOperate);
    ToolBar->addAction(tools);
    // `InstantPopup` makes any click on the tools button open the menu, because its action does
    // nothing by itself.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(tools)))
        button->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);
    // Inserted before `SystemExit`, so exit stays the last entry of the system menu.
    SystemMenu->insertActions(SystemExit, {ActionAdd, ActionEdit, ActionDelete});
    SystemMenu->insertSeparator(SystemExit);

    Tree = new QTreeWidget(this);
    Tree->setHeaderHidden(true);
    auto* search = new QWidget(this);
    FindFieldCombo = new QComboBox(search);
    // `BookBarCode` is the field the search combo starts on.
    FillFindFields(FindFieldCombo, QStringLiteral("BookBarCode"));
    FindTextEdit = new QLineEdit(search);
    FindButton = new QPushButton(QStringLiteral("查询"), search);
    FindButton->setAutoDefault(false);
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->addWidget(FindFieldCombo);
    searchLayout->addWidget(FindTextEdit, 1);
    searchLayout->addWidget(FindButton);
    PlaceTreeBesideGrid(this, Tree, search);

    // Rows are keyed by `BookID`; this is the key that `CurrentKey`, `keyAt` and deletes from
    // `Books_tab` use.
    SetGridQuery(BookListSql(), QStringLiteral("BookID"));
    SetDeleteTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    Grid()->setMultiSelect(false);
    for (const QString& hidden : {QStringLiteral("BookID"), QStringLiteral("ContentIntro")})
        Grid()->setColumnShown(hidden, false);
    // When `HasBookRoom()` is true the three counts are hidden. Otherwise they get a footer
    // formatted with `%.0f`, so no decimals are shown.
    if (HasBookRoom()) {
        for (const QString& column : CountColumns)
            Grid()->setColumnShown(column, false);
    } else {
        Grid()->setFooter(CountColumns, QStringLiteral("%.0f"));
    }
    ApplyWhere();

    connect(ActionAdd, &QAction::triggered, this, &TBooksForm::BooksAdd);
    connect(ActionEdit, &QAction::triggered, this, &TBooksForm::BooksEdit);
    connect(ActionDelete, &QAction::triggered, this, &TFatherForm::DeleteSelectedRecords);
    connect(ActionCopyList, &QAction::triggered, this, &TBooksForm::OpenCopyList);
    connect(ActionBookPosSetup, &QAction::triggered, this, &TBooksForm::OpenBookPosSetup);
    connect(ActionShowLoaned, &QAction::triggered, this, &TBooksForm::ShowLoanedBooks);
    connect(ActionFindDuplicates, &QAction::triggered, this, &TBooksForm::FindDuplicateBooks);
    connect(ActionMerge, &QAction::triggered, this, &TBooksForm::MergeSelectedBooks);
    connect(FindButton, &QPushButton::clicked, this, &TBooksForm::Search);
    connect(FindTextEdit, &QLineEdit::returnPressed, this, &TBooksForm::Search);
    // `node` is null when the tree loses its current item; the filter is left unchanged in that
    // case.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node)
            ApplyWhere(CateNodeFilter(node));
    });
    // Grandchildren are read only when a node is expanded, so the first build stays small.
    connect(Tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) { LoadCateGrandchildren(node); });

    if (ParManager().IsMaxBookManager())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TBooksForm::showEvent(QShowEvent* event)
{
    // The signal blocker keeps `currentItemChanged` from re-filtering the grid for each item
    // inserted while the tree is built.
    if (!m_treeBuilt) {
        m_treeBuilt = true;
        const QSignalBlocker blocker(Tree);
        BuildCatalogueTree(Tree);
    }
    TFatherForm::showEvent(event);
}

void TBooksForm::ApplyStartParameter(const QString& FunParam)
{
    // `Add` is matched case-insensitively. The zero-delay timer lets the window finish opening
    // before the editor starts, and the rights check on `ActionAdd` is honoured because a disabled
    // action is not triggered.
    if (FunParam.compare(QLatin1String("Add"), Qt::CaseInsensitive) == 0)
        QTimer::singleShot(0, this, [this] {
            if (ActionAdd->isEnabled())
                ActionAdd->trigger();
        });
}

// `key` comes from `SavedBookID()`. For example, a new-title editor closed without saving returns
// 0, which gives a plain refresh, while any key above 0 refreshes and relocates.
void TBooksForm::refreshAt(qint64 key)
{
    if (key > 0) {
        // The saved title becomes the current row when the list is read again.
        ActionRefreshWithLocate();
        return;
    }
    ActionRefresh();
}

void TBooksForm::BooksAdd()
{
    TBooksEditForm editor(0, this);
    editor.exec();
    refreshAt(editor.SavedBookID());
}

void TBooksForm::BooksEdit()
{
    // A null key means there is no current row, so nothing opens.
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    TBooksEditForm editor(key.toLongLong(), this);
    editor.exec();
    // The relocating refresh runs whether or not the editor saved.
    ActionRefreshWithLocate();
}

void TBooksForm::Search()
{
    ApplyWhere(FindFieldCondition(FindFieldCombo, FindTextEdit->text()));
}

void TBooksForm::OpenCopyList()
{
    // The copies of the current title (the whole copy list is a function of its own).
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    // The copy list opens as a separate function window for the current title's key.
    OpenFunctionWindow(std::make_unique<TBookCopyListForm>(key.toLongLong()), 11);
}

void TBooksForm::OpenBookPosSetup()
{
    TBookPosSetupForm form(this);
    form.exec();
}

// Checking and removing a key are handed to the book maintenance functions; removal uses this
// window's connection.
bool TBooksForm::CanDeleteRecord(qint64 AKey)
{
    return CanDeleteBook(AKey);
}

bool TBooksForm::DoDeleteRecord(qint64 AKey)
{
    return DeleteBookRows(Connection(), AKey);
}

void TBooksForm::ShowLoanedBooks()
{
    ApplyWhere(LoanedBooksCondition);
}

void TBooksForm::FindDuplicateBooks()
{
    const QList<TDuplicateField> offered = BookDuplicateFields();
    // The dialog edits `m_duplicateFields` in place; returning false means it was cancelled.
    if (!TDuplicateCheckForm::Execute(offered, m_duplicateFields, this))
        return;
    if (m_duplicateFields.isEmpty()) {
        ShowInfo(QStringLiteral("请设置重复记录判定条件。"));
        return;
    }
    const TDuplicateTitleSearch search(SelectDuplicateFields(offered, m_duplicateFields));
    std::optional<QList<TDuplicateGroup>> groups;
    std::optional<QString> failure;
    {
        TBusyWindow busy(this);
        TProgressService& progress = ProgressService();
        progress.SetTitle(QStringLiteral("正在查找重复记录..."));
        progress.SetMax(1);
        progress.Start();
        try {
            // The search runs on its own connection string. Its callback pumps events so the
            // progress window stays responsive, and it returns false once the user stops, which
            // ends the search.
            groups = search.RunAside(Connection().connectionString(), [&progress] {
                QCoreApplication::processEvents();
                return !progress.IsStoped();
            });
        } catch (const AppError& error) {
            // An `AppError` leaves `groups` empty, so the grid is not changed and only the error
            // is shown.
            failure = error.message();
        }
        progress.StepIt();
        if (groups) {
            // On success, the grid query is reopened in the search's order and then filtered to
            // the rows of the found groups.
            Grid()->reopenGridQuery(TSQLBuilder::OrderBy(SQL(), search.OrderBy()));
            ApplyWhere(TDuplicateTitleSearch::ListCondition(*groups));
        }
    }
    if (failure)
        ShowError(*failure);
    if (!groups)
        return;
    // The reported number is the count of keys over all groups, not the count of groups.
    ShowInfo(QStringLiteral("共查找到重复书刊信息：%1 条。").arg(TDuplicateTitleSearch::Keys(*groups).size()));
}

void TBooksForm::MergeSelectedBooks()
{
    const QList<int> rows = Grid()->selectedRows();
    // Merging needs at least two selected rows; otherwise only a hint about multi-row selection is
    // shown.
    if (rows.size() < 2) {
        ShowInfo(
            QStringLiteral("必须选择两条或两条以上记录，才能进行书刊信息合并操作。在行头处拖动鼠标或按住 Ctrl 或 Shift "
                           "键并点击行头处可选择多条记录。"));
        return;
    }
    if (!Confirm(QStringLiteral("您选择了 %1 条书刊信息，确定要将其合并至当前记录吗？").arg(rows.size()),
                 DefaultAnswer::Cancel))
        return;
    // The current row is the merge target and is left out of the sources. For example, selected
    // keys 5, 7 and 9 with current key 7 give sources 5 and 9.
    const qint64 target = CurrentKey().toLongLong();
    QList<qint64> sources;
    for (int row : rows) {
        const qint64 key = Grid()->keyAt(row).toLongLong();
        if (key != target)
            sources.append(key);
    }
    {
        TBusyWindow busy(this);
        try {
            // A failure is shown inside the busy scope; the relocating refresh still runs
            // afterwards.
            MergeBooks(Connection(), target, sources);
        } catch (const AppError& error) {
            ShowError(error.message());
        }
    }
    ActionRefreshWithLocate();
}
