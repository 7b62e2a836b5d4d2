/*
 * Sets up the loan record window on top of TFatherForm's grid and toolbar, adding a return action
 * and a book-room combo. The list is always read with the room filter as its always-condition. The
 * public constructor opens today's activity at once, while the NoOpen constructor leaves opening
 * to a subclass that calls OpenList with its own condition. ApplyRoomFilter reapplies the combo's
 * choice to the current SQL. ReturnSelected sends the selected rows to BatchReturn with the stored
 * return function, then rereads the grid and reports.
 */
#include "circulation/LoanListFrm.h"

#include "catalogue/Books.h"
#include "catalogue/DataDict.h"
#include "circulation/LoanGridStyle.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/ProgressFrm.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"
#include "shell/GridView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>

// The delegated constructor builds the toolbar and fills the room combo first, so OpenList already
// finds a filter to read.
TLoanListForm::TLoanListForm(TReturnLoan returnLoan, QWidget* parent)
    : TLoanListForm(std::move(returnLoan), NoOpen {}, parent)
{
    // Today's activity: loans made, returned or renewed on the database's date.
    OpenList(LoanActivityCondition(ServerNow().date()));
}

TLoanListForm::TLoanListForm(TReturnLoan returnLoan, NoOpen, QWidget* parent)
    : TFatherForm(parent)
    , m_returnLoan(std::move(returnLoan))
{
    setWindowTitle(QStringLiteral("借阅记录查询"));
    setObjectName(QStringLiteral("LoanListForm"));
    setWindowState(windowState() | Qt::WindowMaximized);

    ActionReturn = new QAction(QStringLiteral("归还(&H)"), this);
    ActionReturn->setObjectName(QStringLiteral("ActionReturn"));
    ActionReturn->setProperty("rightsTag", 1);
    ActionReturn->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ActionShowAll->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    ActionShowDBFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ActionRefreshAction->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ActionCustomColumns->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ActionPrint->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SystemExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ToolBar->addAction(ActionReturn);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionShowAll);
    ToolBar->addAction(ActionShowDBFilter);
    ToolBar->addAction(ActionRefreshAction);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCustomColumns);
    ToolBar->addAction(ActionPrint);
    ToolBar->addAction(ActionExport);
    ToolBar->addSeparator();
    ToolBar->addAction(SystemExit);
    ToolBar->addSeparator();
    BookRoomLabel = new QLabel(QStringLiteral("书室："), this);
    BookRoomCombo = new QComboBox(this);
    BookRoomCombo->setObjectName(QStringLiteral("BookRoomCombo"));
    BookRoomCombo->setMinimumWidth(120);
    ToolBar->addWidget(BookRoomLabel);
    ToolBar->addWidget(BookRoomCombo);
    // Must run before any OpenList, which reads the combo's current choice.
    FillBookRoomFilter(BookRoomCombo);

    // Done before a query is set, so the delegates bind on the first dataChanged and again on
    // later ones.
    DecorateLoanGrid(FGrid);
    // Counting all loans through their joins takes seconds; the loans alone are as many.
    FGrid->setCountRewrite(
        [](const QString& unordered) { return LoanListCountSelect(DataModule().CodexaConn().dialect(), unordered); });
    connect(ActionReturn, &QAction::triggered, this, &TLoanListForm::ReturnSelected);
    connect(BookRoomCombo, &QComboBox::activated, this, &TLoanListForm::ApplyRoomFilter);
}

// The combo's condition is wrapped in a subquery on Copies_tab, so loans are kept by the room of
// their copy. LoanListID is the grid's key column, which ReturnSelected reads back through keyAt.
void TLoanListForm::OpenList(const QString& condition)
{
    // The list is read once, with the room filter already in place.
    SetGridQuery(TSQLBuilder::WhereAlways(LoanListSql(condition),
                                          BookRoomFilterCondition(BookRoomCombo,
                                                                  QStringLiteral("CopyID IN(SELECT CopyID FROM "
                                                                                 "Copies_tab WHERE "),
                                                                  QStringLiteral(")"))),
                 QStringLiteral("LoanListID"));
}

void TLoanListForm::ApplyRoomFilter()
{
    // Uses the same prefix and suffix as OpenList, applied to SQL(), the grid's current statement,
    // so both paths filter alike.
    const QString always = BookRoomFilterCondition(
        BookRoomCombo, QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "), QStringLiteral(")"));
    FGrid->reopenGridQuery(TSQLBuilder::WhereAlways(SQL(), always));
}

void TLoanListForm::ReturnSelected()
{
    const QList<int> rows = FGrid->selectedRows();
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("未选中任何记录。"));
        return;
    }
    // The count in the prompt is the number of selected rows; Cancel is the default answer.
    if (!Confirm(QStringLiteral("即将对 %1 条记录进行归还处理，确定吗？").arg(rows.size()), DefaultAnswer::Cancel))
        return;
    QList<TBatchReturnRow> batch;
    // Each batch entry pairs the row's LoanListID with whether its IsReturn value is nonzero.
    const int isReturnColumn = FGrid->columnOf(QStringLiteral("IsReturn"));
    for (int row : rows) {
        const bool returned = FGrid->pagedModel()->valueNow(row, isReturnColumn).toInt() != 0;
        batch.append({FGrid->keyAt(row).toLongLong(), returned});
    }
    TProgressService& progress = ProgressService();
    progress.SetTitle(QStringLiteral("正在归还..."));
    progress.SetMax(int(batch.size()));
    progress.Start();
    TBatchReturnResult result;
    QString error;
    try {
        // The callback runs pending events so the progress form can respond. It returns false once
        // the user has stopped it, and otherwise advances the bar and returns true.
        result = BatchReturn(batch, m_returnLoan, [&progress] {
            QApplication::processEvents();
            if (progress.IsStoped())
                return false;
            progress.StepIt();
            return true;
        });
    } catch (const AppError& e) {
        error = e.message();
    }
    // Hiding the progress form, clearing the selection and refreshing run on success, stop and
    // error alike, so the grid is reread in every case.
    progress.form()->hide();
    FGrid->clearSelection();
    ActionRefresh();
    if (!error.isEmpty())
        ShowError(error);
    else
        ShowInfo(BatchReturnMessage(result));
}
