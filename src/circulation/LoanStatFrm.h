#pragma once

#include "circulation/LoanRecords.h"
#include "shell/FatherFrm.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TDateRangeControls;
class TConfigManager;

// "借阅记录统计": the title or reader ranking of a period with its chart, and the summary
// table beside them.
class TLoanStatForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TLoanStatForm(QWidget* parent = nullptr);
    TLoanStatForm(TConfigManager& config, QWidget* parent = nullptr);

    void SetRange(TDateRange range);
    // "查询 ": the ranking and the summary of the period.
    void Search();
    void ToggleSummaryPanel();
    void OpenGenerator();
    // How many rows of a ranking the chart shows: a chart of thousands of names says nothing.
    static constexpr int ChartRows = 10;

    QWidget* SearchPanel;
    QComboBox* RangeCombo;
    QDateEdit* FromDate;
    QDateEdit* ToDate;
    QComboBox* CateCombo;
    QComboBox* BookRoomCombo;
    QPushButton* SearchButton;
    QWidget* ChartView;
    QTableWidget* SummaryTable;
    QAction* ActionToggleSummary;
    QAction* ActionGenerator;

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QString filterRoom() const;

    TDateRangeControls* m_range;
};
