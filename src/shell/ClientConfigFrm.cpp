/*
 * A dialog choosing where the program's database lives, a local file or a PostgreSQL server. It
 * reads the current values from the config's Database, File and Server sections. ConnectionText
 * builds a connection string from the selected page, and TryConnection opens it and checks for
 * this system's tables, returning an error text or an empty string. TestConnection only reports
 * that result, while Save writes the settings only when it is empty; the saved settings apply from
 * the next start.
 */
#include "shell/ClientConfigFrm.h"

#include "foundation/Configs.h"
#include "foundation/Database.h"
#include "foundation/FileDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsApp.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

TClientConfigForm::TClientConfigForm(TConfigManager& config, QWidget* parent)
    : QDialog(parent)
    , m_config(config)
{
    setWindowTitle(QStringLiteral("客户端配置"));
    auto* layout = new QVBoxLayout(this);
    FileRadio = new QRadioButton(QStringLiteral("文件数据库（本机）"));
    ServerRadio = new QRadioButton(QStringLiteral("PostgreSQL 数据库服务器（多台电脑共用）"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(FileRadio);
    kinds->addButton(ServerRadio);
    layout->addWidget(FileRadio);
    layout->addWidget(ServerRadio);

    Pages = new QStackedWidget;
    auto* filePage = new QWidget;
    auto* fileForm = new QFormLayout(filePage);
    auto* fileRow = new QHBoxLayout;
    FileNameEdit = new QLineEdit(
        m_config.ReadString(QStringLiteral("File"), QStringLiteral("FileName"), DefaultDatabaseFileName));
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("…"));
    browse->setToolTip(QStringLiteral("选择数据库文件"));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString file = ChooseOpenFile(this, QStringLiteral("选择数据库文件"), m_config.folder(),
                                            QStringLiteral("数据库文件 (*.DB *.db)"));
        if (!file.isEmpty())
            FileNameEdit->setText(file);
    });
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(browse);
    fileForm->addRow(QStringLiteral("数据库文件："), fileRow);
    auto* fileHint = new QLabel(QStringLiteral("只写文件名时，数据库文件位于程序所在的文件夹。"));
    fileHint->setWordWrap(true);
    fileForm->addRow(fileHint);
    Pages->addWidget(filePage);

    auto* serverPage = new QWidget;
    auto* serverForm = new QFormLayout(serverPage);
    const QString section = QStringLiteral("Server");
    ServerEdit = new QLineEdit(m_config.ReadString(section, QStringLiteral("Server"), QStringLiteral("localhost")));
    PortSpin = new QSpinBox;
    PortSpin->setRange(1, 65535);
    PortSpin->setValue(m_config.ReadInteger(section, QStringLiteral("Port"), 5432));
    DBNameEdit = new QLineEdit(m_config.ReadString(section, QStringLiteral("DBName"), DefaultServerDatabaseName));
    UserEdit = new QLineEdit(m_config.ReadString(section, QStringLiteral("User"), {}));
    // The password is stored scrambled and shown unscrambled; Save scrambles it again.
    PasswordEdit = new QLineEdit(UnscrambleConfigText(m_config.ReadString(section, QStringLiteral("Password"), {})));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    serverForm->addRow(QStringLiteral("服务器："), ServerEdit);
    serverForm->addRow(QStringLiteral("端口："), PortSpin);
    serverForm->addRow(QStringLiteral("数据库："), DBNameEdit);
    serverForm->addRow(QStringLiteral("用户名："), UserEdit);
    serverForm->addRow(QStringLiteral("密码："), PasswordEdit);
    auto* serverHint = new QLabel(QStringLiteral("用户名和密码都为空时，以本机的系统用户登录数据库服务器。"));
    serverHint->setWordWrap(true);
    serverForm->addRow(serverHint);
    Pages->addWidget(serverPage);
    layout->addWidget(Pages);

    // Page 0 is the file page and page 1 the server page.
    connect(FileRadio, &QRadioButton::toggled, this, [this](bool file) { Pages->setCurrentIndex(file ? 0 : 1); });
    // DBType 0 means a file database; any other value selects the server page.
    const bool file = m_config.ReadInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0) == 0;
    (file ? FileRadio : ServerRadio)->setChecked(true);
    // Checking ServerRadio emits no toggled from FileRadio, which was never checked, so the page
    // is set here too.
    Pages->setCurrentIndex(file ? 0 : 1);

    auto* note = new QLabel(QStringLiteral("修改后的设置将在下次启动软件时生效。"));
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    TestButton = new QPushButton(QStringLiteral("测试连接(&T)"));
    connect(TestButton, &QPushButton::clicked, this, &TClientConfigForm::TestConnection);
    buttons->addWidget(TestButton);
    buttons->addStretch(1);
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"));
    connect(SaveButton, &QPushButton::clicked, this, &TClientConfigForm::Save);
    buttons->addWidget(SaveButton);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    ApplySystemFont(this);
    setMinimumWidth(460);
}

QString TClientConfigForm::ConnectionText() const
{
    if (FileRadio->isChecked()) {
        // A name without a folder, after native separators become '/', is taken as relative to the
        // config folder: "data.DB" becomes that folder followed by "data.DB", while "C:\x\a.DB" is
        // used as "C:/x/a.DB".
        QString name = QDir::fromNativeSeparators(FileNameEdit->text().trimmed());
        if (!name.contains(QLatin1Char('/')))
            name = m_config.folder() + name;
        return QStringLiteral("Provider = SQLite; Data Source = %1").arg(ConnectionStringValue(name));
    }
    // Every field except the password is trimmed, so spaces inside a password are kept.
    return QStringLiteral(
               "Provider = PostgreSQL; Data Source = %1; Port = %2; Initial Catalog = %3; User ID = %4; Password = %5")
        .arg(ConnectionStringValue(ServerEdit->text().trimmed()), QString::number(PortSpin->value()),
             ConnectionStringValue(DBNameEdit->text().trimmed()), ConnectionStringValue(UserEdit->text().trimmed()),
             ConnectionStringValue(PasswordEdit->text()));
}

QString TClientConfigForm::TryConnection() const
{
    // Missing location fields fail before any connection attempt.
    if (FileRadio->isChecked() ? FileNameEdit->text().trimmed().isEmpty()
                               : ServerEdit->text().trimmed().isEmpty() || DBNameEdit->text().trimmed().isEmpty())
        return QStringLiteral("请填写数据库的位置。");
    try {
        BusyCursor busy;
        // The connection lives only inside this try block and is released once the check ends.
        const std::unique_ptr<Database> database = Database::open(ConnectionText());
        // The presence of both Books_tab and Par_tab marks a database of this system.
        if (!database->hasTable(QStringLiteral("Books_tab")) || !database->hasTable(QStringLiteral("Par_tab")))
            return QStringLiteral("已连接，但这不是本系统的数据库。");
    } catch (const AppError& error) {
        return error.message();
    }
    // An empty string means the connection succeeded and the tables were found.
    return {};
}

void TClientConfigForm::TestConnection()
{
    const QString error = TryConnection();
    if (error.isEmpty())
        ShowInfo(QStringLiteral("连接数据库成功。"));
    else
        ShowError(QStringLiteral("连接数据库失败：\n%1").arg(error));
}

bool TClientConfigForm::Save()
{
    // Settings that cannot connect are never stored.
    const QString error = TryConnection();
    if (!error.isEmpty()) {
        ShowError(QStringLiteral("连接数据库失败，设置没有保存：\n%1").arg(error));
        return false;
    }
    if (FileRadio->isChecked()) {
        // Only the chosen kind's keys are written; the other section keeps its earlier values.
        m_config.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0);
        m_config.WriteString(QStringLiteral("File"), QStringLiteral("FileName"), FileNameEdit->text().trimmed());
    } else {
        const QString section = QStringLiteral("Server");
        m_config.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 1);
        m_config.WriteString(section, QStringLiteral("Server"), ServerEdit->text().trimmed());
        m_config.WriteInteger(section, QStringLiteral("Port"), PortSpin->value());
        m_config.WriteString(section, QStringLiteral("DBName"), DBNameEdit->text().trimmed());
        m_config.WriteString(section, QStringLiteral("User"), UserEdit->text().trimmed());
        m_config.WriteString(section, QStringLiteral("Password"), ScrambleConfigText(PasswordEdit->text()));
    }
    ShowInfo(QStringLiteral("客户端配置已保存，将在下次启动软件时生效。"));
    // The dialog closes as accepted only after the settings are written.
    accept();
    return true;
}
