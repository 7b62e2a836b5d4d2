#pragma once

#include <QDialog>

class Database;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "借阅记录生成器": fills a date range with random returned loans for demonstrations, and
// deletes them again.
class TLoanListGeneratorForm : public QDialog
{
    Q_OBJECT

public:
    // On `database`, the shared connection when none is given.
    explicit TLoanListGeneratorForm(QWidget* parent = nullptr, Database* database = nullptr);

    // "生成(&G)" and "删除(&D)".
    void Generate();
    void DeleteGenerated();

    QLabel* NoteLabel;
    QDateEdit* FromDate;
    QDateEdit* ToDate;
    QLineEdit* ReadersFrom;
    QLineEdit* ReadersTo;
    QLineEdit* CopiesFrom;
    QLineEdit* CopiesTo;
    QPushButton* GenerateButton;
    QProgressBar* Progress;
    QPushButton* DeleteButton;

private:
    Database& m_database;
};
