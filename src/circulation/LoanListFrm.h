#pragma once

#include "circulation/LoanRecords.h"
#include "shell/FatherFrm.h"

class QComboBox;
class QLabel;

// "借阅记录查询": the loan records, today's activity on opening, a book-room filter and the
// batch return of the selected loans through the desk's return.
class TLoanListForm : public TFatherForm
{
    Q_OBJECT

public:
    // `returnLoan` returns one loan as the desk does.
    explicit TLoanListForm(TReturnLoan returnLoan, QWidget* parent = nullptr);

    // Applies the book-room filter to the list's always-condition and reads the list again.
    void ApplyRoomFilter();
    // "归还(&H)".
    void ReturnSelected();

    QAction* ActionReturn;
    QLabel* BookRoomLabel;
    QComboBox* BookRoomCombo;

protected:
    // Without opening the list: the overdue list opens it with its own condition.
    struct NoOpen
    { };
    TLoanListForm(TReturnLoan returnLoan, NoOpen, QWidget* parent);
    // The list of `condition` within the filter's room.
    void OpenList(const QString& condition);

private:
    TReturnLoan m_returnLoan;
};
