#pragma once

#include "netcat/Z3950MultiSearch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TConfigManager;

// What "测试连接" reports for a probe's outcome.
QString Z3950TestMessage(const TZ3950Target& target, const TZ3950Outcome& outcome);

// "Z39.50/SRU 检索目标": adds, edits, tests, orders and removes the targets of Config.ini.
class TZ3950SettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZ3950SettingsForm(TConfigManager& config, QWidget* parent = nullptr);
    ~TZ3950SettingsForm() override;

    const TZ3950Targets& Targets() const { return m_targets; }
    int CurrentRow() const;
    void SelectRow(int row);

    void AddTarget();
    void RemoveTarget();
    void MoveTarget(int step);
    // Connects to the current target with a probe search; the answer shows beside the button.
    void TestConnection();
    // Checks and writes the list; closes with OK when it was written.
    bool Save();

    QListWidget* List() const { return m_list; }
    QLineEdit* NameBox() const { return m_name; }
    QComboBox* ProtocolBox() const { return m_protocol; }
    QLineEdit* HostBox() const { return m_host; }
    QSpinBox* PortBox() const { return m_port; }
    QLineEdit* DatabaseBox() const { return m_database; }
    QComboBox* SyntaxBox() const { return m_syntax; }
    QSpinBox* TimeoutBox() const { return m_timeout; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    QLabel* TestResult() const { return m_testResult; }
    QPushButton* TestButton() const { return m_testButton; }

signals:
    void testFinished();

private:
    void FillList();
    void ShowTarget(int row);
    void StoreEditor();
    void UpdateButtons();

    TConfigManager& m_config;
    TZ3950Targets m_targets;
    TZ3950MultiSearch m_probe;
    bool m_loading = false;

    QListWidget* m_list;
    QPushButton* m_removeButton;
    QPushButton* m_upButton;
    QPushButton* m_downButton;
    QLineEdit* m_name;
    QComboBox* m_protocol;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QComboBox* m_syntax;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QSpinBox* m_timeout;
    QComboBox* m_charset;
    QCheckBox* m_enabled;
    QPushButton* m_testButton;
    QLabel* m_testResult;
};
