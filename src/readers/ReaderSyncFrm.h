#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

// "读者信息同步": replaces the reader register by another system's, with the settings of
// [ReaderSync] in Config.ini (read at creation, written back whenever it closes).
class TReaderSyncForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReaderSyncForm(QWidget* parent = nullptr);

    QLineEdit* DBSrcConnStringEdit;
    QToolButton* ChooseDBButton;
    QCheckBox* ShowOnStartupCheck;
    QProgressBar* SyncProgress;
    QPushButton* SyncButton;
    QPushButton* CancelButton;

    // "同步(&S)": true when the register was replaced (the window then closes).
    bool Synchronize();
    void ChooseDatabase();

    void done(int result) override;
};

// Opens the window modally for a user who may synchronise (see ReaderSyncAllowed); false
// when the user may not.
bool OpenReaderSync(QWidget* parent = nullptr);

// Builds a source connection string: SQLite file, PostgreSQL server or ODBC data source.
class TSourceConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSourceConnectionDialog(const QString& connectionString, QWidget* parent = nullptr);
    QString ConnectionString() const;
    // Opens the connection once; shows the outcome.
    void TestConnection();

    QComboBox* ProviderCombo;
    QStackedWidget* Pages;
    QLineEdit* FileEdit;
    QLineEdit* HostEdit;
    QSpinBox* PortSpin;
    QLineEdit* DatabaseEdit;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QLineEdit* OdbcEdit;
    QPushButton* TestButton;
};
