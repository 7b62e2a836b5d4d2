#pragma once

#include <QDialog>

class QPushButton;

// "高级管理工具": whole groups of tables emptied at once, to remove sample data or to start
// afresh. Only the right to open the window guards its buttons.
class TAdvManForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAdvManForm(QWidget* parent = nullptr);

    // Asks, then runs the plans of the button with that caption in one transaction.
    void RunClearAction(const QString& caption);
    QPushButton* ClearButton(const QString& caption) const;

    QPushButton* CloseButton;
};
