/*
 * Dialogs that open an import source and read its data. A file dialog picks a format and a file,
 * and for database formats it also opens the connection. The other source instead gets a form that
 * builds a connection string. A table dialog then reads either a chosen table or an SQL statement.
 * OpenImportSource chains these: a file source is read whole at once, while a database source goes
 * through the table dialog, whose Data is copied out. Each dialog has a test hook that replaces it
 * when set, and any AppError is shown, keeping the dialog open or making the call return false.
 */
#include "import/ImportDialogs.h"

#include "foundation/ConnectionString.h"
#include "foundation/Errors.h"
#include "foundation/FileDialogs.h"
#include "foundation/Messages.h"
#include "import/ImportSources.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The three choosers are function-local statics, empty until the matching Set function fills them;
// empty means the real dialog is used.
TImportFileChooser& fileChooser()
{
    static TImportFileChooser chooser;
    return chooser;
}

TImportConnectionChooser& connectionChooser()
{
    static TImportConnectionChooser chooser;
    return chooser;
}

TImportTableChooser& tableChooser()
{
    static TImportTableChooser chooser;
    return chooser;
}

// The buttons are wired to the virtual accept and reject. A TImportFileForm or TImportTableForm
// therefore runs its own accept, and its checks can keep the dialog open. Ok is the default
// button, so Enter goes through the same checks.
void addButtons(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton(QStringLiteral("确定(&O)"));
    cancel = new QPushButton(QStringLiteral("取消(&C)"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Shows the busy pointer while `work` runs.
template <typename Work>
void busy(Work&& work)
{
    // Override cursors stack, so the catch restores the cursor before rethrowing. Without that, a
    // failing call would leave the wait cursor on after the error message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        work();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

} // namespace

void SetImportFileChooser(TImportFileChooser chooser)
{
    fileChooser() = std::move(chooser);
}
void SetImportConnectionChooser(TImportConnectionChooser chooser)
{
    connectionChooser() = std::move(chooser);
}
void SetImportTableChooser(TImportTableChooser chooser)
{
    tableChooser() = std::move(chooser);
}

// ---- 选择文件 ------------------------------------------------------------------------

TImportFileForm::TImportFileForm(TImportSource& source, QWidget* parent)
    : QDialog(parent)
    , m_source(source)
{
    setWindowTitle(QStringLiteral("选择文件"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择文件格式：")));
    FormatCombo = new QComboBox;
    m_formats = source.FileFormats();
    for (TImportFileFormat format : m_formats) {
        const TImportFileFormatInfo info = ImportFileFormatInfo(format);
        FormatCombo->addItem(info.Name + QStringLiteral(" (") + info.Pattern + u')');
    }
    // indexOf gives -1 when the source's current format is not in the list, and qMax turns that
    // into the first format.
    FormatCombo->setCurrentIndex(qMax(0, int(m_formats.indexOf(source.CurrentFileFormat))));
    layout->addWidget(FormatCombo);
    layout->addWidget(new QLabel(QStringLiteral("选择要导入的文件：")));
    auto* fileRow = new QHBoxLayout;
    FileNameEdit = new QLineEdit(source.FileName);
    BrowseButton = new QPushButton(QStringLiteral("..."));
    BrowseButton->setFixedWidth(32);
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(BrowseButton);
    layout->addLayout(fileRow);
    // Stays hidden until opening an Access 2007 file fails; accept shows it then.
    ProviderLink = new QLabel(QStringLiteral("<a href=\"#\">下载提供程序</a>"));
    ProviderLink->setVisible(false);
    layout->addWidget(ProviderLink);
    addButtons(this, layout, OkButton, CancelButton);
    setMinimumWidth(460);
    setFixedHeight(sizeHint().height());

    // Any change of format hides the link again, since it belonged to the failed format.
    connect(FormatCombo, &QComboBox::currentIndexChanged, this, [this] { ProviderLink->setVisible(false); });
    connect(BrowseButton, &QPushButton::clicked, this, &TImportFileForm::browse);
    connect(ProviderLink, &QLabel::linkActivated, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://packages.debian.org/bookworm/mdbtools"))); });
}

void TImportFileForm::browse()
{
    const TImportFileFormatInfo info = ImportFileFormatInfo(m_formats.value(FormatCombo->currentIndex()));
    const QString filter = info.Name + QStringLiteral(" (") + info.Pattern + QStringLiteral(");;全部文件 (*.*)");
    const QString file = ChooseOpenFile(this, QStringLiteral("打开"), FileNameEdit->text(), filter);
    if (!file.isEmpty())
        FileNameEdit->setText(file);
}

void TImportFileForm::accept()
{
    const QString file = FileNameEdit->text().trimmed();
    if (file.isEmpty()) {
        ShowInfo(QStringLiteral("请选择要导入的文件。"));
        FileNameEdit->setFocus();
        return;
    }
    // Written into the source before the checks below, because OpenConnection works from these
    // fields. A combo index outside m_formats gives iffNone.
    m_source.CurrentFileFormat = m_formats.value(FormatCombo->currentIndex(), iffNone);
    m_source.FileName = file;
    // A plain file only has to exist here; OpenImportSource reads it after the dialog closes.
    if (!m_source.IsDBSource()) {
        if (!QFileInfo::exists(file)) {
            ShowInfo(QStringLiteral("您选择的文件不存在。"));
            FileNameEdit->setFocus();
            return;
        }
        QDialog::accept();
        return;
    }
    // A database file is opened here, so a failure leaves the dialog open for another file or
    // format.
    try {
        busy([this] { m_source.OpenConnection(); });
    } catch (const AppError& error) {
        ProviderLink->setVisible(m_source.CurrentFileFormat == iffAccess2007);
        ShowError(error.message());
        return;
    }
    QDialog::accept();
}

// ---- the connection string --------------------------------------------------------------

TImportConnectionForm::TImportConnectionForm(const QString& connectionString, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数据源连接"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ProviderCombo = new QComboBox;
    ProviderCombo->addItems({QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"), QStringLiteral("ODBC")});
    DataSourceEdit = new QLineEdit;
    PortSpin = new QSpinBox;
    PortSpin->setRange(0, 65535);
    PortSpin->setValue(5432);
    CatalogEdit = new QLineEdit;
    UserEdit = new QLineEdit;
    PasswordEdit = new QLineEdit;
    PasswordEdit->setEchoMode(QLineEdit::Password);
    ConnectionEdit = new QLineEdit(connectionString);
    form->addRow(QStringLiteral("提供程序："), ProviderCombo);
    form->addRow(QStringLiteral("数据源（文件、主机或 DSN）："), DataSourceEdit);
    form->addRow(QStringLiteral("端口："), PortSpin);
    form->addRow(QStringLiteral("数据库："), CatalogEdit);
    form->addRow(QStringLiteral("用户名："), UserEdit);
    form->addRow(QStringLiteral("密码："), PasswordEdit);
    form->addRow(QStringLiteral("连接字符串："), ConnectionEdit);
    layout->addLayout(form);
    addButtons(this, layout, OkButton, CancelButton);
    setMinimumWidth(560);

    for (QLineEdit* edit : {DataSourceEdit, CatalogEdit, UserEdit, PasswordEdit})
        connect(edit, &QLineEdit::textEdited, this, &TImportConnectionForm::rebuild);
    connect(PortSpin, &QSpinBox::valueChanged, this, &TImportConnectionForm::rebuild);
    connect(ProviderCombo, &QComboBox::currentIndexChanged, this, &TImportConnectionForm::rebuild);
}

// Example: PostgreSQL, host db1, port 5432, database lib, user u gives "Provider = PostgreSQL;
// Data Source = db1; Port = 5432; Initial Catalog = lib; User ID = u". SQLite (index 0) gets only
// provider and data source, and ODBC (index 2) gets the user and password but no port. The signals
// fire only on the user's own edits, so the given string stays until then. Text typed straight
// into the connection field is replaced on the next rebuild.
void TImportConnectionForm::rebuild()
{
    QStringList parts = {QStringLiteral("Provider = ") + ProviderCombo->currentText(),
                         QStringLiteral("Data Source = ") + DataSourceEdit->text().trimmed()};
    if (ProviderCombo->currentIndex() == 1) {
        parts.append(QStringLiteral("Port = %1").arg(PortSpin->value()));
        parts.append(QStringLiteral("Initial Catalog = ") + CatalogEdit->text().trimmed());
    }
    if (ProviderCombo->currentIndex() != 0) {
        if (!UserEdit->text().isEmpty())
            parts.append(QStringLiteral("User ID = ") + UserEdit->text());
        if (!PasswordEdit->text().isEmpty())
            parts.append(QStringLiteral("Password = ") + PasswordEdit->text());
    }
    ConnectionEdit->setText(parts.join(QStringLiteral("; ")));
}

// Trimmed; an empty result makes OpenImportSource return false.
QString TImportConnectionForm::ConnectionString() const
{
    return ConnectionEdit->text().trimmed();
}

// ---- 选择数据表 ----------------------------------------------------------------------

TImportTableForm::TImportTableForm(TImportSource& source, QWidget* parent)
    : QDialog(parent)
    , m_source(source)
{
    setWindowTitle(QStringLiteral("选择数据表"));
    auto* layout = new QVBoxLayout(this);
    TableOption = new QRadioButton(QStringLiteral("导入下面选中的表的数据"));
    SqlOption = new QRadioButton(QStringLiteral("用 SQL 语句指定要导入的数据"));
    TableOption->setChecked(true);
    TableList = new QListWidget;
    TableList->addItems(source.Tables());
    if (TableList->count() > 0)
        TableList->setCurrentRow(0);
    SqlEdit = new QPlainTextEdit(source.Sql);
    SqlEdit->setFixedHeight(80);
    layout->addWidget(TableOption);
    layout->addWidget(TableList, 1);
    layout->addWidget(SqlOption);
    layout->addWidget(SqlEdit);
    addButtons(this, layout, OkButton, CancelButton);
    resize(420, 380);
    // Called once before connecting so the enabled states start right. Checking SqlOption unchecks
    // TableOption, so toggled on TableOption alone covers both ways.
    optionChanged();
    connect(TableOption, &QRadioButton::toggled, this, &TImportTableForm::optionChanged);
    // A double click goes through the same checks and reading as Ok.
    connect(TableList, &QListWidget::itemDoubleClicked, this, &TImportTableForm::accept);
}

void TImportTableForm::optionChanged()
{
    TableList->setEnabled(TableOption->isChecked());
    SqlEdit->setEnabled(SqlOption->isChecked());
}

void TImportTableForm::accept()
{
    QString table;
    QString sql;
    if (TableOption->isChecked()) {
        // A current item can exist without being selected, for example after a ctrl-click, so both
        // are required.
        if (!TableList->currentItem() || !TableList->currentItem()->isSelected()) {
            ShowInfo(QStringLiteral("请选择要导入的表。"));
            TableList->setFocus();
            return;
        }
        table = TableList->currentItem()->text();
        // In table mode this SQL is only recorded into the source's Sql; the read below uses
        // ReadTable.
        sql = m_source.TableSql(table);
    } else {
        sql = SqlEdit->toPlainText().trimmed();
        if (sql.isEmpty()) {
            ShowInfo(QStringLiteral("请输入 SQL 语句。"));
            SqlEdit->setFocus();
            return;
        }
    }
    try {
        busy([&] { m_data = table.isEmpty() ? m_source.ReadSql(sql) : m_source.ReadTable(table); });
    } catch (const AppError& error) {
        ShowError(error.message());
        return;
    }
    // Saved only after a successful read, so the SQL box next time starts with the last statement
    // that worked.
    m_source.Sql = sql;
    QDialog::accept();
}

// ---- opening a source ---------------------------------------------------------------------

bool OpenImportSource(TImportSource& source, TImportData& data, QWidget* parent)
{
    // The connection hook gets the string by reference and may change it; the form's string is
    // read even on cancel, and chosen decides.
    if (auto* other = dynamic_cast<TImportSourceOther*>(&source)) {
        QString connection = other->ConnString;
        bool chosen = false;
        if (connectionChooser()) {
            chosen = connectionChooser()(connection);
        } else {
            TImportConnectionForm form(connection, parent);
            chosen = form.exec() == QDialog::Accepted;
            connection = form.ConnectionString();
        }
        if (!chosen || connection.isEmpty())
            return false;
        // Stored before opening, so OpenConnection uses it; it stays stored even when opening
        // fails.
        other->ConnString = connection;
        try {
            busy([other] { other->OpenConnection(); });
        } catch (const AppError& error) {
            ShowError(error.message());
            return false;
        }
    } else {
        // The file hook only sets the source's fields, so the connection that the real form opens
        // in accept is opened here instead.
        if (fileChooser()) {
            if (!fileChooser()(source))
                return false;
            if (source.IsDBSource()) {
                try {
                    busy([&source] { source.OpenConnection(); });
                } catch (const AppError& error) {
                    ShowError(error.message());
                    return false;
                }
            }
        } else if (TImportFileForm(source, parent).exec() != QDialog::Accepted) {
            return false;
        }
    }
    // An empty table name makes ReadTable read the whole file.
    if (!source.IsDBSource()) {
        try {
            busy([&] { data = source.ReadTable({}); });
        } catch (const AppError& error) {
            ShowError(error.message());
            return false;
        }
        return true;
    }
    // The table hook fills data itself and its result is returned as is.
    if (tableChooser())
        return tableChooser()(source, data);
    TImportTableForm form(source, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Copied out while the form still exists.
    data = form.Data();
    return true;
}
