/*
 * Builds a range combo and two date edits as children of the given widget and keeps them in step.
 * Choosing a range fills both dates from DateRangePeriod, counted from the today fixed at
 * construction. Changing a date by hand selects 自定义 in the combo.
 */
#include "circulation/DateRangeControls.h"

#include <QComboBox>
#include <QDateEdit>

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

TDateRangeControls::TDateRangeControls(const QList<TDateRange>& ranges, const QDate& today, QWidget* parent)
    : QObject(parent)
    , m_today(today)
{
    RangeCombo = new QComboBox(parent);
    RangeCombo->setObjectName(QStringLiteral("RangeCombo"));
    for (TDateRange range : ranges)
        RangeCombo->addItem(DateRangeCaption(range), int(range));
    FromDate = dateEdit(parent, "FromDate");
    ToDate = dateEdit(parent, "ToDate");

    const auto byHand = [this] {
        if (!m_settingRange)
            RangeCombo->setCurrentIndex(RangeCombo->findData(int(TDateRange::drCustom)));
    };
    connect(FromDate, &QDateEdit::dateChanged, this, byHand);
    connect(ToDate, &QDateEdit::dateChanged, this, byHand);
    connect(RangeCombo, &QComboBox::currentIndexChanged, this,
            [this] { SetRange(TDateRange(RangeCombo->currentData().toInt())); });
}

void TDateRangeControls::SetRange(TDateRange range)
{
    const std::optional<TDatePeriod> period = DateRangePeriod(range, m_today);
    if (!period)
        return;
    // m_settingRange makes byHand ignore the dateChanged signals these two setDate calls emit;
    // without it, choosing a range would at once switch the combo to 自定义.
    m_settingRange = true;
    FromDate->setDate(period->from);
    ToDate->setDate(period->to);
    m_settingRange = false;
    // When the combo itself started this call, its index already shows this range, so
    // setCurrentIndex emits nothing and the slot does not run again.
    RangeCombo->setCurrentIndex(RangeCombo->findData(int(range)));
}
