#include "circulation/ExceedFrm.h"

#include "foundation/UtilsDB.h"
#include "shell/GridView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

} // namespace

TExceedForm::TExceedForm(TReturnLoan returnLoan, QWidget* parent)
    : TLoanListForm(std::move(returnLoan), NoOpen{}, parent)
{
    setWindowTitle(QStringLiteral("逾期记录查询"));
    setObjectName(QStringLiteral("ExceedForm"));
    m_today = ServerNow().date();

    SearchPanel = new QWidget(this);
    auto* row = new QHBoxLayout(SearchPanel);
    RangeCombo = new QComboBox(SearchPanel);
    RangeCombo->setObjectName(QStringLiteral("RangeCombo"));
    for (TDateRange range : ExceedDateRanges())
        RangeCombo->addItem(DateRangeCaption(range), int(range));
    FromDate = dateEdit(SearchPanel, "FromDate");
    ToDate = dateEdit(SearchPanel, "ToDate");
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
    BookRoomLabel->show();
    BookRoomCombo->show();
    row->addWidget(SearchButton);
    row->addStretch();
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, SearchPanel);

    const auto byHand = [this] {
        if (!m_settingRange)
            RangeCombo->setCurrentIndex(RangeCombo->findData(int(TDateRange::drCustom)));
    };
    connect(FromDate, &QDateEdit::dateChanged, this, byHand);
    connect(ToDate, &QDateEdit::dateChanged, this, byHand);
    connect(RangeCombo, &QComboBox::currentIndexChanged, this,
            [this] { SetRange(TDateRange(RangeCombo->currentData().toInt())); });
    connect(SearchButton, &QPushButton::clicked, this, &TExceedForm::Search);

    SetRange(TDateRange::drToday);
    Search();
}

void TExceedForm::SetRange(TDateRange range)
{
    const std::optional<TDatePeriod> period = DateRangePeriod(range, m_today);
    if (!period)
        return;
    m_settingRange = true;
    FromDate->setDate(period->from);
    ToDate->setDate(period->to);
    m_settingRange = false;
    RangeCombo->setCurrentIndex(RangeCombo->findData(int(range)));
}

void TExceedForm::Search()
{
    OpenList(ExceedCondition(TExceedCate(CateCombo->currentData().toInt()), FromDate->date(), ToDate->date()));
}
