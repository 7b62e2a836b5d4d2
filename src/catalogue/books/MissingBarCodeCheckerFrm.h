#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "条码漏号检查": lists the barcodes of a range that no stored copy carries.
class TMissingBarCodeCheckerForm : public QDialog
{
    Q_OBJECT

public:
    TMissingBarCodeCheckerForm(const QString& start = {}, const QString& end = {}, QWidget* parent = nullptr);

    // The check of "检查(&C)"; "停止(&T)" ends it before its next candidate.
    void Check();
    void Stop();
    bool IsChecking() const { return m_checking; }
    QStringList MissingBarCodes() const { return m_missing; }

    QLineEdit* StartEdit;
    QLineEdit* EndEdit;
    QPushButton* CheckButton;
    QProgressBar* Progress;
    QLabel* CountLabel;
    QTableWidget* MissingList;

    void reject() override;

private:
    void addMissing(const QString& barCode);

    bool m_checking = false;
    bool m_stopRequested = false;
    QStringList m_missing;
};
