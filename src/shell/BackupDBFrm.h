#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TConfigManager;

// "数据库备份与恢复": backs the database in use up into a folder of this workstation, restores
// the file database from such a backup, and edits the backup reminder of the exit.
class TBackupDBForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBackupDBForm(TConfigManager& config, QWidget* parent = nullptr);
    ~TBackupDBForm() override;

    // Around a restore: `before` runs first (the main window stops its timer), `after` runs
    // in every case once it is over (the rights are read again, the timer restarts).
    void SetRestoreHooks(std::function<void()> before, std::function<void()> after);

    // "备份(&B)" and "恢复(&R)"; errors reach the application-wide handler and the window
    // stays open.
    void Backup();
    void Restore();

    // Replaces the open-file dialog of the restore (tests); an empty answer cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& folder)>;
    static void SetFileChooser(FileChooser chooser);

    QLabel* DatabaseLabel;
    QLabel* NoteLabel;
    QLineEdit* PathEdit;
    QToolButton* FolderButton;
    QCheckBox* ReminderCheck;
    QGroupBox* ReminderGroup;
    QComboBox* ReminderCountCombo;
    QPushButton* BackupButton;
    QPushButton* RestoreButton; // absent (null) for the server database
    QPushButton* CloseButton;

private:
    void doBackup();
    void doRestore();

    TConfigManager& m_config;
    std::function<void()> m_beforeRestore;
    std::function<void()> m_afterRestore;
};

inline const QString ServerBackupNote = QStringLiteral(
    "注意：备份由本机的 pg_dump 程序完成，备份文件保存在本机的此文件夹中，此文件夹必须存在才可以备份。");
inline const QString FileBackupNote = QStringLiteral("输入或选择一个备份文件夹。");
