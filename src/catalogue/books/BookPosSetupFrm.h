#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// "书刊架位设置": shelf positions set by barcode range, one update per row of the table.
class TBookPosSetupForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBookPosSetupForm(QWidget* parent = nullptr);

    enum Column { BarCodeBegin, BarCodeEnd, BookPos, UpdateCount };
    // Runs "更新(&U)".
    void UpdatePositions();
    void SetRow(int row, const QString& begin, const QString& end, const QString& position);

    QTableWidget* Table;
    QPushButton* UpdateButton;
    QLabel* FooterLabel;

private:
    void ensureEmptyLastRow();
};
