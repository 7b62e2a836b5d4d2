/*
 * Builds the copy list window: a grid of copies joined with their titles' columns, a tree of
 * classes, book rooms and shelf positions beside it, and a barcode range bar above it. Every
 * filter goes through ApplyWhere on the one grid query, whether it comes from the starting title,
 * a tree node or the range. The tree is filled once, on the first showing, with its signals
 * blocked so that building it does not replace the grid's filter. Deletion uses the inherited
 * DeleteSelectedRecords, and the CanDeleteRecord and DoDeleteRecord overrides supply the check and
 * the removal for one copy key.
 */
#include "catalogue/books/BookCopyListFrm.h"

#include "catalogue/BookService.h"
#include "catalogue/Books.h"
#include "catalogue/BooksTree.h"
#include "catalogue/books/BooksFrm.h"
#include "catalogue/books/MissingBarCodeCheckerFrm.h"
#include "foundation/Dialect.h"
#include "foundation/UtilsDB.h"
#include "session/FunctionWindow.h"
#include "shell/GridView.h"
#include "shell/PrintingHook.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Creates an action owned by `owner` and tags it with the rights level `tag` (rtOperate, rtView or
// rtPrint here) for the rights handling.
QAction* rightsAction(QObject* owner, const QString& caption, int tag)
{
    auto* action = new QAction(caption, owner);
    SetRightsTag(action, tag);
    return action;
}

} // namespace

TBookCopyListForm::TBookCopyListForm(qint64 bookId, QWidget* parent)
    : TFatherForm(parent)
{
    setWindowTitle(QStringLiteral("书刊复本列表"));
    ActionDelete = rightsAction(this, QStringLiteral("删除(&D)"), rtOperate);
    ActionMissingCheck = rightsAction(this, QStringLiteral("漏号检查"), rtView);
    ActionBarCodePrint = rightsAction(this, QStringLiteral("条码打印"), rtPrint);
    ActionLabelPrint = rightsAction(this, QStringLiteral("书标打印"), rtPrint);
    // Label printing comes with the printing tools, when the program has them.
    for (QAction* action : {ActionBarCodePrint, ActionLabelPrint}) {
        // PrintingAvailable is asked for each action. When it is false, both print actions stay on
        // the toolbar, disabled and carrying the tooltip.
        action->setEnabled(PrintingAvailable());
        if (!PrintingAvailable())
            action->setToolTip(QStringLiteral("尚未提供"));
    }
    // The number passed to the printing utility is 0 for the barcode action and 1 for the label
    // action.
    connect(ActionBarCodePrint, &QAction::triggered, this, [this] { OpenPrintingUtility(0, *this); });
    connect(ActionLabelPrint, &QAction::triggered, this, [this] { OpenPrintingUtility(1, *this); });

    ToolBar->addAction(ActionDelete);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionShowAll);
    ToolBar->addAction(ActionRefreshWithLocateAction);
    ToolBar->addAction(ActionShowDBFilter);
    ToolBar->addAction(ActionMissingCheck);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCustomColumns);
    ToolBar->addAction(ActionPrint);
    ToolBar->addAction(ActionExport);
    // The separator is kept so that showEvent can hide it. It carries the same print rights tag as
    // the two actions after it.
    PrintSeparator = ToolBar->addSeparator();
    SetRightsTag(PrintSeparator, rtPrint);
    ToolBar->addAction(ActionBarCodePrint);
    ToolBar->addAction(ActionLabelPrint);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);
    // Delete is also put into the system menu, just above its exit entry.
    SystemMenu->insertAction(SystemExit, ActionDelete);

    // The tree has no header. Its nodes are added in showEvent, not here.
    Tree = new QTreeWidget(this);
    Tree->setHeaderHidden(true);
    auto* range = new QWidget(this);
    StartEdit = new QLineEdit(range);
    EndEdit = new QLineEdit(range);
    RangeButton = new QPushButton(QStringLiteral("查询"), range);
    // Without auto-default, the button is not made a default button that would also take Enter
    // from the edits. Enter is handled by the edits' returnPressed connections.
    RangeButton->setAutoDefault(false);
    auto* rangeLayout = new QHBoxLayout(range);
    rangeLayout->setContentsMargins(4, 4, 4, 4);
    rangeLayout->addWidget(new QLabel(QStringLiteral("起始条码"), range));
    rangeLayout->addWidget(StartEdit, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("结束条码"), range));
    rangeLayout->addWidget(EndEdit, 1);
    rangeLayout->addWidget(RangeButton);
    PlaceTreeBesideGrid(this, Tree, range);

    SetGridQuery(CopyListSql(), QStringLiteral("CopyID"));
    // setIndexedTable is called only when SubstringIndexesReady reports true. Otherwise the grid
    // keeps its default setting.
    if (SubstringIndexesReady())
        Grid()->setIndexedTable(QStringLiteral("Copies_tab"));
    Grid()->setMultiSelect(false);
    // Both price columns get a footer in the printf format %.2f, so a value of 12.5 shows as
    // 12.50.
    Grid()->setFooter({QStringLiteral("Price"), QStringLiteral("BookPrice")}, QStringLiteral("%.2f"));
    // These key and long text columns stay in the query but are hidden from the grid.
    for (const QString& hidden : {QStringLiteral("CopyID"), QStringLiteral("BookID"), QStringLiteral("ContentIntro"),
                                  QStringLiteral("Copies_tab.BookID")})
        Grid()->setColumnShown(hidden, false);
    // A positive bookId starts with that title's copies; for example, 42 gives Copies_tab.BookID =
    // 42. Zero or less applies an empty condition.
    ApplyWhere(bookId > 0 ? QStringLiteral("Copies_tab.BookID = %1").arg(bookId) : QString());

    connect(ActionDelete, &QAction::triggered, this, &TFatherForm::DeleteSelectedRecords);
    connect(ActionMissingCheck, &QAction::triggered, this, &TBookCopyListForm::CheckMissing);
    connect(RangeButton, &QPushButton::clicked, this, &TBookCopyListForm::ApplyRange);
    // Enter in the start edit only moves focus to the end edit. Enter in the end edit runs the
    // range query.
    connect(StartEdit, &QLineEdit::returnPressed, EndEdit, [this] { EndEdit->setFocus(); });
    connect(EndEdit, &QLineEdit::returnPressed, this, &TBookCopyListForm::ApplyRange);
    // Selecting a node replaces the current filter with that node's condition. A null current item
    // leaves the filter unchanged.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node)
            ApplyWhere(CateNodeFilter(node));
    });
    connect(Tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) { LoadCateGrandchildren(node); });
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TBookCopyListForm::showEvent(QShowEvent* event)
{
    // The flag makes the tree build once, on the first showing; later showings skip it.
    if (!m_treeBuilt) {
        m_treeBuilt = true;
        // Blocking the tree's signals keeps currentItemChanged from firing while nodes are added.
        // That signal would replace the starting filter, such as one title's copies.
        const QSignalBlocker blocker(Tree);
        BuildCatalogueTree(Tree);
        // The BookRoom branch is added only when HasBookRoom() is false. The BookPos branch is
        // always added.
        if (!HasBookRoom())
            AddDictBranch(Tree, nullptr, QStringLiteral("BookRoom"));
        AddDictBranch(Tree, nullptr, QStringLiteral("BookPos"));
    }
    // Without the print right the separator before the label printing goes too.
    PrintSeparator->setVisible(!IsHiddenByRights(ActionExport));
    TFatherForm::showEvent(event);
}

void TBookCopyListForm::ApplyRange()
{
    QString start = StartEdit->text().trimmed();
    QString end = EndEdit->text().trimmed();
    // When both edits are empty, nothing happens and the current filter stays.
    if (start.isEmpty() && end.isEmpty())
        return;
    // A single bound is copied to the other, so one barcode gives an exact match: start empty and
    // end B100 gives BETWEEN on B100 and B100.
    if (start.isEmpty())
        start = end;
    if (end.isEmpty())
        end = start;
    // Both bounds go through Dialect::quote before entering the SQL. Focus then returns to the
    // start edit, ready for the next range.
    ApplyWhere(QStringLiteral("BookBarCode BETWEEN %1 AND %2").arg(Dialect::quote(start), Dialect::quote(end)));
    StartEdit->setFocus();
}

void TBookCopyListForm::CheckMissing()
{
    // The checker starts from the two edits' text as typed, not trimmed, and runs modally.
    TMissingBarCodeCheckerForm checker(StartEdit->text(), EndEdit->text(), this);
    checker.exec();
}

// Whether a copy may be deleted is decided entirely by CanDeleteCopy.
bool TBookCopyListForm::CanDeleteRecord(qint64 AKey)
{
    return CanDeleteCopy(AKey);
}

bool TBookCopyListForm::DoDeleteRecord(qint64 AKey)
{
    // The rows are removed on this form's own connection.
    return DeleteCopyRows(Connection(), AKey);
}
