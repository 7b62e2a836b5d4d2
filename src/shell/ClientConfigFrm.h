#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TConfigManager;

// "客户端配置": the database keys of this workstation's Config.ini ([Database], [Server],
// [File]). The connection is tried before anything is saved; a change takes effect at the
// next start.
class TClientConfigForm : public QDialog
{
    Q_OBJECT

public:
    explicit TClientConfigForm(TConfigManager& config, QWidget* parent = nullptr);

    // The connection string the fields describe (a bare file name lies in the program folder).
    QString ConnectionText() const;
    // Opens a connection with the fields; the error text, empty on success.
    QString TryConnection() const;
    // "测试连接(&T)" and "保存(&S)".
    void TestConnection();
    bool Save();

    QRadioButton* FileRadio;
    QRadioButton* ServerRadio;
    QStackedWidget* Pages;
    QLineEdit* FileNameEdit;
    QLineEdit* ServerEdit;
    QSpinBox* PortSpin;
    QLineEdit* DBNameEdit;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QPushButton* TestButton;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

private:
    TConfigManager& m_config;
};
