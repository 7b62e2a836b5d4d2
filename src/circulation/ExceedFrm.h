#pragma once

#include "circulation/LoanListFrm.h"

class QDateEdit;
class QPushButton;
class QWidget;
class TDateRangeControls;

// "逾期记录查询": the loan list narrowed to open loans by due date.
class TExceedForm : public TLoanListForm
{
    Q_OBJECT

public:
    explicit TExceedForm(TReturnLoan returnLoan, QWidget* parent = nullptr);

    // Sets the two dates for a range (自定义 leaves them).
    void SetRange(TDateRange range);
    // "查询 ".
    void Search();

    QWidget* SearchPanel;
    QComboBox* RangeCombo;
    QDateEdit* FromDate;
    QDateEdit* ToDate;
    QComboBox* CateCombo;
    QPushButton* SearchButton;

private:
    TDateRangeControls* m_range;
};
