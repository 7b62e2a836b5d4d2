/*
 * Builds the reader-synchronisation window and a helper dialog that composes a source connection
 * string. OpenReaderSync checks the user's rights and then shows TReaderSyncForm modally. The form
 * loads its two settings from the config manager when it is created. The user may type the source
 * string or build it in TSourceConnectionDialog, which parses the current string into the page of
 * its provider and rebuilds a string from that page. Synchronize connects the source through the
 * data module, runs SynchronizeReaders into the shared connection and drives the progress bar.
 * Every close writes the settings back.
 */
#include "readers/ReaderSyncFrm.h"

#include "foundation/BusyWindow.h"
#include "foundation/Configs.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/DialogButtons.h"
#include "foundation/Errors.h"
#include "foundation/FileDialogs.h"
#include "foundation/Messages.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsApp.h"
#include "readers/ReaderSync.h"
#include "session/Rights.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns a white, auto-filled panel with a bold title at 1.3 times the default size and two lines
// of explanation. It is parented to the caller's widget, so Qt deletes it with that widget.
QWidget* headingBand(QWidget* parent)
{
    auto* band = new QFrame(parent);
    band->setObjectName(QStringLiteral("HeadingBand"));
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, Qt::white);
    band->setPalette(palette);
    band->setFrameShape(QFrame::StyledPanel);
    auto* title = new QLabel(QStringLiteral("读者信息同步"), band);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    auto* layout = new QVBoxLayout(band);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("此功能将同步其它系统数据库中的读者信息至当前系统中。"), band));
    layout->addWidget(new QLabel(QStringLiteral("需要在开发了相应数据同步接口后使用。"), band));
    return band;
}

// These values are used directly as combo and stacked-widget indexes, both when setting the page
// and when switching on currentIndex. They must stay in the same order as the ProviderCombo items
// and the Pages widgets.
enum SourcePage { SQLitePage, PostgreSQLPage, ODBCPage };

} // namespace

TReaderSyncForm::TReaderSyncForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReaderSyncForm"));
    setWindowTitle(QStringLiteral("读者信息同步"));
    DBSrcConnStringEdit = new QLineEdit(this);
    DBSrcConnStringEdit->setObjectName(QStringLiteral("DBSrcConnStringEdit"));
    DBSrcConnStringEdit->setMinimumWidth(420);
    ChooseDBButton = new QToolButton(this);
    ChooseDBButton->setObjectName(QStringLiteral("ChooseDBButton"));
    ChooseDBButton->setText(QStringLiteral("选择数据库"));
    ShowOnStartupCheck = new QCheckBox(QStringLiteral("系统启动时显示读者信息同步窗口"), this);
    ShowOnStartupCheck->setObjectName(QStringLiteral("ShowOnStartupCheck"));
    SyncProgress = new QProgressBar(this);
    SyncProgress->setObjectName(QStringLiteral("SyncProgress"));
    SyncProgress->setValue(0);
    SyncButton = new QPushButton(QStringLiteral("同步(&S)"), this);
    SyncButton->setObjectName(QStringLiteral("SyncButton"));
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* source = new QHBoxLayout;
    source->setSpacing(0);
    source->addWidget(DBSrcConnStringEdit, 1);
    source->addWidget(ChooseDBButton);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("源数据库："), source);
    fields->addRow(QString(), ShowOnStartupCheck);
    fields->addRow(QStringLiteral("同步进度："), SyncProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SyncButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingBand(this));
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // The settings are read only here. done writes them back, so edits survive even a cancelled or
    // failed synchronisation.
    const TReaderSyncParams params = ConfigManager().ReadReaderSyncParams();
    DBSrcConnStringEdit->setText(params.DBSrcConnString);
    ShowOnStartupCheck->setChecked(params.IsShowOnStartup);

    connect(ChooseDBButton, &QToolButton::clicked, this, [this] { ChooseDatabase(); });
    connect(SyncButton, &QPushButton::clicked, this, [this] { Synchronize(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Accept, reject, Esc and the window's close button all end here. Saving in this method therefore
// stores the connection string and the startup checkbox on every way out of the form.
void TReaderSyncForm::done(int result)
{
    TReaderSyncParams params;
    params.DBSrcConnString = DBSrcConnStringEdit->text();
    params.IsShowOnStartup = ShowOnStartupCheck->isChecked();
    ConfigManager().WriteReaderSyncParams(params);
    QDialog::done(result);
}

void TReaderSyncForm::ChooseDatabase()
{
    TSourceConnectionDialog dialog(DBSrcConnStringEdit->text(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An empty result, which the SQLite page gives for a blank file, keeps the existing text.
    // Pressing OK without choosing a file does not wipe the string.
    if (const QString chosen = dialog.ConnectionString(); !chosen.trimmed().isEmpty())
        DBSrcConnStringEdit->setText(chosen);
}

bool TReaderSyncForm::Synchronize()
{
    // A string of only spaces counts as no source. The user is told, and nothing is connected.
    const QString connection = DBSrcConnStringEdit->text().trimmed();
    if (connection.isEmpty()) {
        ShowInfo(ReaderSyncNoSourceMessage);
        return false;
    }
    SyncProgress->setValue(0);
    try {
        // The busy window lives through both the connect and the copy. It is destroyed when the
        // outer try is left, including by an exception.
        TBusyWindow busy(this);
        try {
            // Only connection errors get the "连接源数据库失败" prefix. Errors thrown by
            // SynchronizeReaders reach the user with their own message.
            DataModule().ConnectReaderSyncDB(connection);
        } catch (const AppError& error) {
            throw AppError(QStringLiteral("连接源数据库失败：%1").arg(error.message()));
        }
        // The target is the shared connection and the source is the connection just opened. The
        // operator fallback comes from the current user's code.
        SynchronizeReaders(SharedConnection(), DataModule().ReaderSyncDBConn(), CurrentUser.UserCode,
                           [this](qint64 done, qint64 total) {
                               // The maximum is reset on every call because total is only known to
                               // the copy. For example, 500 readers give a total of 502 steps, and
                               // the bar reaches 502 at the end.
                               SyncProgress->setMaximum(int(total));
                               SyncProgress->setValue(int(done));
                               // This repaints the bar while the copy runs. Excluding user input
                               // keeps clicks on Sync or Cancel from re-entering the form in the
                               // middle of the transaction.
                               QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                           });
    } catch (const AppError& error) {
        // On failure the bar returns to zero and the window stays open, so the user can change the
        // source and try again.
        SyncProgress->setValue(0);
        ShowError(error.message());
        return false;
    }
    ShowInfo(ReaderSyncDoneMessage);
    // accept goes through done, so the settings are saved before the window closes.
    accept();
    return true;
}

bool OpenReaderSync(QWidget* parent)
{
    // 21 is the reader-list row in the rights table. When this check fails, no window is created
    // and the caller gets false.
    if (!ReaderSyncAllowed(FindFunctionRights(21), CurrentUser.UserCode))
        return false;
    TReaderSyncForm form(parent);
    // The system font is applied before exec so that the first layout already uses it.
    ApplySystemFont(&form);
    form.exec();
    return true;
}

TSourceConnectionDialog::TSourceConnectionDialog(const QString& connectionString, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SourceConnectionDialog"));
    setWindowTitle(QStringLiteral("选择源数据库"));
    ProviderCombo = new QComboBox(this);
    ProviderCombo->setObjectName(QStringLiteral("ProviderCombo"));
    ProviderCombo->addItems({QStringLiteral("SQLite 数据库文件"), QStringLiteral("PostgreSQL 数据库服务器"),
                             QStringLiteral("ODBC 数据源")});
    Pages = new QStackedWidget(this);

    auto* filePage = new QWidget;
    FileEdit = new QLineEdit(filePage);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    auto* browse = new QPushButton(QStringLiteral("浏览..."), filePage);
    auto* fileRow = new QHBoxLayout(filePage);
    fileRow->setContentsMargins({});
    fileRow->addWidget(new QLabel(QStringLiteral("数据库文件："), filePage));
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(browse);

    auto* serverPage = new QWidget;
    HostEdit = new QLineEdit(serverPage);
    HostEdit->setObjectName(QStringLiteral("HostEdit"));
    PortSpin = new QSpinBox(serverPage);
    PortSpin->setObjectName(QStringLiteral("PortSpin"));
    // 5432 stays when the parsed string has no usable port, because the constructor only overrides
    // it for a positive value.
    PortSpin->setRange(1, 65535);
    PortSpin->setValue(5432);
    DatabaseEdit = new QLineEdit(serverPage);
    DatabaseEdit->setObjectName(QStringLiteral("DatabaseEdit"));
    UserEdit = new QLineEdit(serverPage);
    UserEdit->setObjectName(QStringLiteral("UserEdit"));
    PasswordEdit = new QLineEdit(serverPage);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    auto* serverForm = new QFormLayout(serverPage);
    serverForm->setContentsMargins({});
    serverForm->addRow(QStringLiteral("服务器："), HostEdit);
    serverForm->addRow(QStringLiteral("端口："), PortSpin);
    serverForm->addRow(QStringLiteral("数据库："), DatabaseEdit);
    serverForm->addRow(QStringLiteral("用户名："), UserEdit);
    serverForm->addRow(QStringLiteral("密码："), PasswordEdit);

    auto* odbcPage = new QWidget;
    OdbcEdit = new QLineEdit(odbcPage);
    OdbcEdit->setObjectName(QStringLiteral("OdbcEdit"));
    OdbcEdit->setPlaceholderText(QStringLiteral("DSN = 数据源名称; UID = 用户; PWD = 密码"));
    auto* odbcForm = new QFormLayout(odbcPage);
    odbcForm->setContentsMargins({});
    odbcForm->addRow(QStringLiteral("ODBC 连接参数："), OdbcEdit);

    Pages->addWidget(filePage);
    Pages->addWidget(serverPage);
    Pages->addWidget(odbcPage);

    TestButton = new QPushButton(QStringLiteral("测试连接"), this);
    TestButton->setObjectName(QStringLiteral("TestButton"));
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = AddOkCancelButtons(this, ok, cancel);
    buttons->addButton(TestButton, QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    auto* providerRow = new QFormLayout;
    providerRow->addRow(QStringLiteral("数据库类型："), ProviderCombo);
    layout->addLayout(providerRow);
    layout->addWidget(Pages);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(460);

    // The page follows the combo's index directly, which relies on the SourcePage order.
    connect(ProviderCombo, &QComboBox::currentIndexChanged, Pages, &QStackedWidget::setCurrentIndex);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = ChooseOpenFile(
            this, QStringLiteral("选择数据库文件"), FileEdit->text(),
            QStringLiteral("SQLite 数据库 (*.db *.sqlite *.sqlite3 *.DB);;所有文件 (*)"));
        if (!file.isEmpty())
            FileEdit->setText(file);
    });
    connect(TestButton, &QPushButton::clicked, this, [this] { TestConnection(); });

    // The current string fills the page of its provider.
    const ::ConnectionString current = ::ConnectionString::parse(connectionString);
    const QString provider = current.provider();
    // The provider is matched without regard to case. Any other provider, including an empty
    // string, falls to the SQLite page, where Data Source is taken as the file.
    if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        ProviderCombo->setCurrentIndex(PostgreSQLPage);
        HostEdit->setText(current.value(QStringLiteral("Data Source")));
        // toInt yields 0 for a missing or non-numeric Port, so the check keeps the default port in
        // that case.
        if (const int port = current.value(QStringLiteral("Port")).toInt(); port > 0)
            PortSpin->setValue(port);
        DatabaseEdit->setText(current.value(QStringLiteral("Initial Catalog")));
        UserEdit->setText(current.value(QStringLiteral("User ID")));
        PasswordEdit->setText(current.value(QStringLiteral("Password")));
    } else if (provider.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0) {
        ProviderCombo->setCurrentIndex(ODBCPage);
        ::ConnectionString rest = current;
        rest.remove(QStringLiteral("Provider"));
        OdbcEdit->setText(rest.toString());
    } else {
        ProviderCombo->setCurrentIndex(SQLitePage);
        FileEdit->setText(current.value(QStringLiteral("Data Source")));
    }
}

// The PostgreSQL keys here are the ones the constructor reads. This keeps a string built here
// refilling the same fields when the dialog is reopened.
QString TSourceConnectionDialog::ConnectionString() const
{
    ::ConnectionString result;
    switch (ProviderCombo->currentIndex()) {
    case PostgreSQLPage:
        result.set(QStringLiteral("Provider"), QStringLiteral("PostgreSQL"));
        result.set(QStringLiteral("Data Source"), HostEdit->text().trimmed());
        result.set(QStringLiteral("Port"), QString::number(PortSpin->value()));
        result.set(QStringLiteral("Initial Catalog"), DatabaseEdit->text().trimmed());
        result.set(QStringLiteral("User ID"), UserEdit->text().trimmed());
        // The password is not trimmed, because leading or trailing spaces may belong to it. The
        // other fields are trimmed.
        result.set(QStringLiteral("Password"), PasswordEdit->text());
        return result.toString();
    case ODBCPage: {
        // A Provider key the user typed is removed so the prefixed "Provider = ODBC" is the only
        // one. This page never returns an empty string, even when the edit is blank.
        result = ::ConnectionString::parse(OdbcEdit->text());
        result.remove(QStringLiteral("Provider"));
        return QStringLiteral("Provider = ODBC; ") + result.toString();
    }
    default:
        // An empty return signals "no file chosen" to ChooseDatabase, which then keeps its current
        // text.
        if (FileEdit->text().trimmed().isEmpty())
            return {};
        result.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        result.set(QStringLiteral("Data Source"), FileEdit->text().trimmed());
        return result.toString();
    }
}

void TSourceConnectionDialog::TestConnection()
{
    try {
        TBusyWindow busy(this);
        // The test uses exactly the string the dialog would return now, so a blank SQLite page
        // passes an empty string. Errors get the same prefix that Synchronize uses for connection
        // failures.
        Database::open(ConnectionString());
    } catch (const AppError& error) {
        ShowError(QStringLiteral("连接源数据库失败：%1").arg(error.message()));
        return;
    }
    ShowInfo(QStringLiteral("连接成功。"));
}
