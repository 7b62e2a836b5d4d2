#pragma once

#include "circulation/LoanRecords.h"

#include <QDate>
#include <QObject>

class QComboBox;
class QDateEdit;
class QWidget;

// The range choice and its two dates above the overdue list and the statistics: choosing a
// range sets the dates, changing a date by hand selects 自定义.
class TDateRangeControls : public QObject
{
    Q_OBJECT

public:
    // The controls are children of `parent`; `today` is the day the ranges count from.
    TDateRangeControls(const QList<TDateRange>& ranges, const QDate& today, QWidget* parent);

    // Sets the two dates for a range (自定义 leaves them) and shows it chosen.
    void SetRange(TDateRange range);

    QComboBox* RangeCombo;
    QDateEdit* FromDate;
    QDateEdit* ToDate;

private:
    QDate m_today;
    bool m_settingRange = false;
};
