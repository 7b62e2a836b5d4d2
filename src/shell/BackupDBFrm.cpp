/*
 * Builds the backup and restore dialog over the shared connection and the configuration's Backup
 * section. The path and reminder settings are read in the constructor; the reminder is written
 * back by the destructor, and the path only after a successful backup. Backup and Restore wrap the
 * real work in guarded(), so errors go to the application-wide handler and the window stays open.
 * A restore runs between the caller's hooks and uses an open-file dialog unless a test chooser was
 * set.
 */
#include "shell/BackupDBFrm.h"

#include "foundation/Application.h"
#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/FileDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsApp.h"
#include "foundation/UtilsDB.h"
#include "shell/BackupService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString BackupSection = QStringLiteral("Backup");

// A function-local static means one chooser is shared by every form; while it is empty the real
// file dialog is used.
TBackupDBForm::FileChooser& fileChooser()
{
    static TBackupDBForm::FileChooser chooser;
    return chooser;
}

int clampedReminderCount(int count)
{
    // Maps any stored count into the combo's range 1 to 99: 0 gives 1, 150 gives 99 and 3 stays 3.
    // The combo index is the count minus one.
    return count <= 0 ? 1 : (count >= 100 ? 99 : count);
}

// Catches every exception type, not only AppError, and hands it to the application-wide handler.
template <class Action>
void guarded(Action action)
{
    try {
        action();
    } catch (...) {
        TVelmoraApplication::HandleException(std::current_exception());
    }
}

} // namespace

void TBackupDBForm::SetFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

TBackupDBForm::TBackupDBForm(TConfigManager& config, QWidget* parent)
    : QDialog(parent)
    , m_config(config)
{
    setWindowTitle(QStringLiteral("数据库备份与恢复"));
    auto* layout = new QVBoxLayout(this);

    auto* current = new QGroupBox(QStringLiteral("当前数据库"));
    auto* currentLayout = new QVBoxLayout(current);
    DatabaseLabel = new QLabel(QStringLiteral("%1：%2").arg(CurrentDB.CurrentDBType, CurrentDB.CurrentDBName));
    DatabaseLabel->setToolTip(CurrentDB.CurrentDBName);
    DatabaseLabel->setWordWrap(true);
    currentLayout->addWidget(DatabaseLabel);
    layout->addWidget(current);

    auto* place = new QGroupBox(QStringLiteral("备份位置"));
    auto* placeLayout = new QVBoxLayout(place);
    NoteLabel = new QLabel(CurrentDB.CurrentDBIsFile ? FileBackupNote : ServerBackupNote);
    NoteLabel->setWordWrap(true);
    placeLayout->addWidget(NoteLabel);
    auto* pathRow = new QHBoxLayout;
    PathEdit = new QLineEdit(m_config.ReadString(BackupSection, QStringLiteral("BackupPath"), {}));
    FolderButton = new QToolButton;
    FolderButton->setText(QStringLiteral("…"));
    FolderButton->setToolTip(QStringLiteral("选择备份文件夹"));
    connect(FolderButton, &QToolButton::clicked, this, [this] {
        const QString folder = ChooseFolder(this, QStringLiteral("选择备份文件夹"), PathEdit->text().trimmed());
        if (!folder.isEmpty())
            PathEdit->setText(QDir::toNativeSeparators(folder));
    });
    pathRow->addWidget(PathEdit, 1);
    pathRow->addWidget(FolderButton);
    placeLayout->addLayout(pathRow);
    layout->addWidget(place);

    ReminderCheck = new QCheckBox(QStringLiteral("退出系统时提醒我备份"));
    ReminderCheck->setChecked(m_config.ReadBoolean(BackupSection, QStringLiteral("Reminder"), false));
    layout->addWidget(ReminderCheck);
    ReminderGroup = new QGroupBox;
    auto* reminderLayout = new QHBoxLayout(ReminderGroup);
    reminderLayout->addWidget(new QLabel(QStringLiteral("每运行软件多少次后提醒我：")));
    ReminderCountCombo = new QComboBox;
    for (int i = 1; i <= 99; ++i)
        ReminderCountCombo->addItem(QString::number(i));
    ReminderCountCombo->setCurrentIndex(
        clampedReminderCount(m_config.ReadInteger(BackupSection, QStringLiteral("ReminderCount"), 3)) - 1);
    reminderLayout->addWidget(ReminderCountCombo);
    reminderLayout->addStretch(1);
    // The group starts in the checkbox's state, and the toggled signal keeps the two in step from
    // then on.
    ReminderGroup->setEnabled(ReminderCheck->isChecked());
    connect(ReminderCheck, &QCheckBox::toggled, ReminderGroup, &QWidget::setEnabled);
    layout->addWidget(ReminderGroup);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BackupButton = new QPushButton(QStringLiteral("备份(&B)"));
    connect(BackupButton, &QPushButton::clicked, this, &TBackupDBForm::Backup);
    buttons->addWidget(BackupButton);
    // The restore button exists only for a file database, so code that touches RestoreButton must
    // check it for null.
    RestoreButton = nullptr;
    if (CurrentDB.CurrentDBIsFile) {
        RestoreButton = new QPushButton(QStringLiteral("恢复(&R)"));
        connect(RestoreButton, &QPushButton::clicked, this, &TBackupDBForm::Restore);
        buttons->addWidget(RestoreButton);
    }
    CloseButton = new QPushButton(QStringLiteral("关闭(&C)"));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    ApplySystemFont(this);
    setMinimumWidth(520);
}

TBackupDBForm::~TBackupDBForm()
{
    // The reminder settings are kept however the window closes.
    m_config.WriteBoolean(BackupSection, QStringLiteral("Reminder"), ReminderCheck->isChecked());
    // The index is turned back into a count by adding one, the reverse of the constructor's minus
    // one.
    m_config.WriteInteger(BackupSection, QStringLiteral("ReminderCount"), ReminderCountCombo->currentIndex() + 1);
}

void TBackupDBForm::SetRestoreHooks(std::function<void()> before, std::function<void()> after)
{
    m_beforeRestore = std::move(before);
    m_afterRestore = std::move(after);
}

void TBackupDBForm::Backup()
{
    guarded([this] { doBackup(); });
}

void TBackupDBForm::doBackup()
{
    const QString folder = PathEdit->text().trimmed();
    if (folder.isEmpty()) {
        ShowInfo(QStringLiteral("请选择或输入数据库备份文件夹。"));
        return;
    }
    // A path that exists but is a file is refused just like a missing folder.
    if (!QFileInfo(folder).isDir()) {
        ShowInfo(QStringLiteral("您设置的数据库备份文件夹不存在。"));
        return;
    }
    {
        BusyCursor busy;
        Database& database = SharedConnection();
        // The file name is stamped with the server's time, not the workstation's.
        const QString target = BackupTargetFile(folder, CurrentDB, BackupStamp(ServerNow()));
        if (database.isFileDatabase())
            BackupFileDatabase(database, target);
        else
            BackupServerDatabase(database.connectionString(), target);
    }
    // The path is remembered only after a successful backup, and as typed, without trimming.
    m_config.WriteString(BackupSection, QStringLiteral("BackupPath"), PathEdit->text());
    ShowInfo(QStringLiteral("数据库备份成功！"));
    // Reached only when nothing threw, so the window closes only after success.
    accept();
}

void TBackupDBForm::Restore()
{
    guarded([this] { doRestore(); });
}

void TBackupDBForm::doRestore()
{
    const QString folder = PathEdit->text().trimmed();
    const QString chosen = fileChooser()
        ? fileChooser()(this, folder)
        : ChooseOpenFile(this, QStringLiteral("恢复数据库"), folder, QStringLiteral("数据库文件 (*.DB *.db)"));
    if (chosen.isEmpty())
        return;

    // The destructor runs the after-hook on every way out of this function, exceptions included.
    // It uses guarded() so that a failing hook cannot replace the exception already on its way
    // out.
    struct AfterRestore
    {
        std::function<void()>& after;
        ~AfterRestore()
        {
            if (after)
                guarded(after);
        }
    };
    BusyCursor busy;
    // The before-hook runs before the guard is built, so if it throws, the after-hook does not
    // run.
    if (m_beforeRestore)
        m_beforeRestore();
    // Because it is declared after busy, this guard is destroyed first, and the after-hook runs
    // while the busy cursor is still shown.
    AfterRestore restart {m_afterRestore};
    TDM1& dataModule = DataModule();
    const QString connectionString = dataModule.CodexaConn().connectionString();
    // The live file is the Data Source of the current connection string, and the reopen below uses
    // that same string.
    const QString liveFile = ConnectionString::parse(connectionString).value(QStringLiteral("Data Source"));
    RestoreFileDatabase(
        liveFile, chosen,
        {[&] { dataModule.CloseConnection(); }, [&] { dataModule.UseConnection(Database::open(connectionString)); }});
    ShowInfo(QStringLiteral("数据库恢复成功！"));
    accept();
}
