/*
 * Turns the loan list form into a search for open loans by due date. A panel under the toolbar
 * holds the range, the due-date bounds, the category and the book-room filter taken over from the
 * toolbar. 查询 reopens the list with the condition ExceedCondition builds from them. The date
 * controls belong to TDateRangeControls, and the form keeps plain pointers to them for direct use.
 * Construction ends by choosing today's range and searching once.
 */
#include "circulation/ExceedFrm.h"

#include "circulation/DateRangeControls.h"
#include "foundation/UtilsDB.h"
#include "shell/GridView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TExceedForm::TExceedForm(TReturnLoan returnLoan, QWidget* parent)
    : TLoanListForm(std::move(returnLoan), NoOpen {}, parent)
{
    setWindowTitle(QStringLiteral("逾期记录查询"));
    setObjectName(QStringLiteral("ExceedForm"));

    SearchPanel = new QWidget(this);
    auto* row = new QHBoxLayout(SearchPanel);
    // Ranges count from the date ServerNow gives here, so a form left open past midnight keeps the
    // old today.
    m_range = new TDateRangeControls(ExceedDateRanges(), ServerNow().date(), SearchPanel);
    RangeCombo = m_range->RangeCombo;
    FromDate = m_range->FromDate;
    ToDate = m_range->ToDate;
    CateCombo = new QComboBox(SearchPanel);
    CateCombo->setObjectName(QStringLiteral("CateCombo"));
    for (TExceedCate cate : {TExceedCate::ecAll, TExceedCate::ecDue, TExceedCate::ecOverdue})
        CateCombo->addItem(ExceedCateCaption(cate), int(cate));
    SearchButton = new QPushButton(QStringLiteral("查询 "), SearchPanel);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    row->addWidget(new QLabel(QStringLiteral("范围："), SearchPanel));
    row->addWidget(RangeCombo);
    row->addWidget(new QLabel(QStringLiteral("应还日期从"), SearchPanel));
    row->addWidget(FromDate);
    row->addWidget(new QLabel(QStringLiteral("到"), SearchPanel));
    row->addWidget(ToDate);
    row->addWidget(new QLabel(QStringLiteral("类别："), SearchPanel));
    row->addWidget(CateCombo);
    // The room filter moves from the toolbar into the panel.
    for (QAction* action : ToolBar->actions()) {
        QWidget* widget = ToolBar->widgetForAction(action);
        if (widget == BookRoomLabel || widget == BookRoomCombo)
            ToolBar->removeAction(action);
    }
    BookRoomLabel->setParent(SearchPanel);
    BookRoomCombo->setParent(SearchPanel);
    row->addWidget(BookRoomLabel);
    row->addWidget(BookRoomCombo);
    // show() is needed because changing a widget's parent hides it.
    BookRoomLabel->show();
    BookRoomCombo->show();
    row->addWidget(SearchButton);
    row->addStretch();
    // The static_cast relies on the base form's layout being a QVBoxLayout; index 1 places the
    // panel right under the toolbar.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, SearchPanel);

    connect(SearchButton, &QPushButton::clicked, this, &TExceedForm::Search);

    // The dates are filled before the first Search reads them.
    SetRange(TDateRange::drToday);
    Search();
}

void TExceedForm::SetRange(TDateRange range)
{
    m_range->SetRange(range);
}

void TExceedForm::Search()
{
    // The category combo's item data holds the TExceedCate value stored when it was filled.
    OpenList(ExceedCondition(TExceedCate(CateCombo->currentData().toInt()), FromDate->date(), ToDate->date()));
}
