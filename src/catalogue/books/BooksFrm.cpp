#include "catalogue/books/BooksFrm.h"

#include "catalogue/BookService.h"
#include "catalogue/Books.h"
#include "catalogue/BooksTree.h"
#include "catalogue/books/BookCopyListFrm.h"
#include "catalogue/books/BookPosSetupFrm.h"
#include "catalogue/books/BooksEditFrm.h"
#include "foundation/UtilsDB.h"
#include "session/ParManager.h"
#include "shell/GridView.h"

#include <QAction>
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

QAction* rightsAction(TFatherForm* window, const QString& caption, int tag, const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, window);
    SetRightsTag(action, tag);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

const QStringList CountColumns{QStringLiteral("TotalCount"), QStringLiteral("LoanCount"), QStringLiteral("RemainCount")};

} // namespace

TBooksForm::TBooksForm(QWidget* parent) : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("书刊信息维护"));
    ActionAdd = rightsAction(this, QStringLiteral("新增(&A)"), rtOperate);
    ActionEdit = rightsAction(this, QStringLiteral("修改(&M)"), rtOperate);
    ActionDelete = rightsAction(this, QStringLiteral("删除(&D)"), rtOperate);
    ActionCopyList = rightsAction(this, QStringLiteral("复本列表"), rtView);
    ActionBookPosSetup = rightsAction(this, QStringLiteral("书刊架位设置"), rtOperate);
    FActionEdit = ActionEdit;

    ToolBar->addAction(ActionAdd);
    ToolBar->addAction(ActionEdit);
    ToolBar->addAction(ActionDelete);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionShowDBFilter);
    ToolBar->addAction(ActionShowAll);
    ToolBar->addAction(ActionRefreshWithLocateAction);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCustomColumns);
    ToolBar->addAction(ActionPrint);
    ToolBar->addAction(ActionExport);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCopyList);
    ToolsDropDown = new QMenu(QStringLiteral("管理工具"), this);
    ToolsDropDown->addAction(ActionBookPosSetup);
    QAction* tools = ToolsDropDown->menuAction();
    SetRightsTag(tools, rtOperate);
    ToolBar->addAction(tools);
    if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(tools)))
        button->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);
    SystemMenu->insertActions(SystemExit, {ActionAdd, ActionEdit, ActionDelete});
    SystemMenu->insertSeparator(SystemExit);

    Tree = new QTreeWidget(this);
    Tree->setHeaderHidden(true);
    auto* search = new QWidget(this);
    FindFieldCombo = new QComboBox(search);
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

    SetGridQuery(BookListSql(), QStringLiteral("BookID"));
    SetDeleteTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    Grid()->setMultiSelect(false);
    for (const QString& hidden : {QStringLiteral("BookID"), QStringLiteral("ContentIntro")})
        Grid()->setColumnShown(hidden, false);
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
    connect(FindButton, &QPushButton::clicked, this, &TBooksForm::Search);
    connect(FindTextEdit, &QLineEdit::returnPressed, this, &TBooksForm::Search);
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node)
            ApplyWhere(CateNodeFilter(node));
    });
    connect(Tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) { LoadCateGrandchildren(node); });

    if (ParManager().IsMaxBookManager())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TBooksForm::showEvent(QShowEvent* event)
{
    if (!m_treeBuilt) {
        m_treeBuilt = true;
        const QSignalBlocker blocker(Tree);
        BuildCatalogueTree(Tree);
    }
    TFatherForm::showEvent(event);
}

void TBooksForm::ApplyStartParameter(const QString& FunParam)
{
    if (FunParam.compare(QLatin1String("Add"), Qt::CaseInsensitive) == 0)
        QTimer::singleShot(0, this, [this] {
            if (ActionAdd->isEnabled())
                ActionAdd->trigger();
        });
}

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
    const QVariant key = RequireCurrentKey();
    if (key.isNull())
        return;
    TBooksEditForm editor(key.toLongLong(), this);
    editor.exec();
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
    OpenFunctionWindow(std::make_unique<TBookCopyListForm>(key.toLongLong()), 11);
}

void TBooksForm::OpenBookPosSetup()
{
    TBookPosSetupForm form(this);
    form.exec();
}

bool TBooksForm::CanDeleteRecord(qint64 AKey)
{
    return CanDeleteBook(AKey);
}

void TBooksForm::DoDeleteRecord(qint64 AKey)
{
    DeleteBookRows(Connection(), AKey);
}
