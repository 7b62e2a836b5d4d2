/*
 * A dialog that edits a working copy of the configured targets: the list on the left, the editor
 * of the selected target on the right. Selecting a row loads that target into the editor
 * (ShowTarget) while m_loading is set; every edit is written straight back into m_targets and into
 * the list item (StoreEditor). Adding, removing and moving rebuild the whole list with FillList
 * and then reselect a row with SelectRow. The test button runs a probe through m_probe that
 * fetches no records. OK validates and writes the list before closing; cancel discards the copy.
 */
#include "netcat/Z3950SettingsFrm.h"

#include "foundation/Configs.h"
#include "foundation/Messages.h"
#include "foundation/UtilsApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A probe asks for no records: it only shows that the target answers a search.
const QString ProbeTitle = QStringLiteral("test");

// Auto-default is off so pressing Enter does not trigger whichever button merely has the focus.
QPushButton* Button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// An error wins over the hit count; a probe fetches no records, so the count the target reported
// is all a success can show.
QString Z3950TestMessage(const TZ3950Target& target, const TZ3950Outcome& outcome)
{
    if (!outcome.Error.isEmpty())
        return QStringLiteral("测试失败：") + outcome.Error;
    return QStringLiteral("连接成功：检索目标“%1”回答了检索（命中 %2 条）。").arg(target.Name).arg(outcome.Hits);
}

TZ3950SettingsForm::TZ3950SettingsForm(TConfigManager& config, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_config(config)
    , m_targets(ReadZ3950Targets(config))
{
    setWindowTitle(QStringLiteral("Z39.50/SRU 检索目标"));
    setObjectName(QStringLiteral("Z3950SettingsForm"));
    ApplySystemFont(this);

    auto* listColumn = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setMinimumWidth(220);
    listColumn->addWidget(new QLabel(QStringLiteral("检索目标（勾选的参加检索，按顺序显示）："), this));
    listColumn->addWidget(m_list, 1);
    auto* listButtons = new QHBoxLayout;
    auto* addButton = Button(QStringLiteral("新增(&A)"), this);
    m_removeButton = Button(QStringLiteral("删除(&R)"), this);
    m_upButton = Button(QStringLiteral("上移(&U)"), this);
    m_downButton = Button(QStringLiteral("下移(&W)"), this);
    for (QPushButton* button : {addButton, m_removeButton, m_upButton, m_downButton})
        listButtons->addWidget(button);
    listColumn->addLayout(listButtons);

    auto* editor = new QGroupBox(QStringLiteral("目标设置"), this);
    auto* form = new QFormLayout(editor);
    m_name = new QLineEdit(editor);
    m_protocol = new QComboBox(editor);
    m_protocol->addItems({QStringLiteral("Z39.50"), QStringLiteral("SRU")});
    m_host = new QLineEdit(editor);
    m_port = new QSpinBox(editor);
    // The same range that ValidateZ3950Targets requires.
    m_port->setRange(1, 65535);
    m_database = new QLineEdit(editor);
    m_syntax = new QComboBox(editor);
    // Editable, so any syntax name can be typed besides the four offered.
    m_syntax->setEditable(true);
    m_syntax->addItems(
        {QStringLiteral("usmarc"), QStringLiteral("unimarc"), QStringLiteral("cnmarc"), QStringLiteral("marcxml")});
    m_user = new QLineEdit(editor);
    m_password = new QLineEdit(editor);
    m_password->setEchoMode(QLineEdit::Password);
    m_timeout = new QSpinBox(editor);
    m_timeout->setRange(1, Z3950MaxTimeoutSeconds);
    m_timeout->setSuffix(QStringLiteral(" 秒"));
    m_charset = new QComboBox(editor);
    m_charset->setEditable(true);
    // The first entry is empty: the character set is then decided per record.
    m_charset->addItems({QString(), QStringLiteral("utf-8"), QStringLiteral("marc8"), QStringLiteral("gb18030")});
    m_charset->setToolTip(QStringLiteral("留空时按每条记录自己的说明判断"));
    m_enabled = new QCheckBox(QStringLiteral("参加检索"), editor);
    form->addRow(QStringLiteral("名称："), m_name);
    form->addRow(QStringLiteral("协议："), m_protocol);
    form->addRow(QStringLiteral("主机："), m_host);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(QStringLiteral("数据库："), m_database);
    form->addRow(QStringLiteral("记录格式："), m_syntax);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("超时："), m_timeout);
    form->addRow(QStringLiteral("字符集："), m_charset);
    form->addRow(QString(), m_enabled);
    m_testButton = Button(QStringLiteral("测试连接"), editor);
    m_testResult = new QLabel(editor);
    m_testResult->setWordWrap(true);
    // Reserves room for three lines of the test message.
    m_testResult->setMinimumHeight(m_testResult->fontMetrics().height() * 3);
    form->addRow(m_testButton);
    form->addRow(m_testResult);

    auto* columns = new QHBoxLayout;
    columns->addLayout(listColumn, 2);
    columns->addWidget(editor, 3);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* ok = Button(QStringLiteral("确定(&O)"), this);
    auto* cancel = Button(QStringLiteral("取消(&C)"), this);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);

    // Changing the selection loads the new row into the editor.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { ShowTarget(row); });
    // Ticking a box in the list updates that target and, when it is the row being edited, mirrors
    // the tick into the editor's checkbox; changes made by StoreEditor itself arrive while
    // m_loading is set and are ignored.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (m_loading || row < 0 || row >= m_targets.size())
            return;
        m_targets[row].Enabled = item->checkState() == Qt::Checked;
        if (row == CurrentRow())
            m_enabled->setChecked(m_targets[row].Enabled);
    });
    // textEdited fires only for typing, not for setText; the spin box and combo box signals below
    // also fire for ShowTarget's programmatic changes, which m_loading makes StoreEditor ignore.
    for (QLineEdit* box : {m_name, m_host, m_database, m_user, m_password})
        connect(box, &QLineEdit::textEdited, this, [this] { StoreEditor(); });
    for (QSpinBox* box : {m_port, m_timeout})
        connect(box, &QSpinBox::valueChanged, this, [this] { StoreEditor(); });
    for (QComboBox* box : {m_syntax, m_charset})
        connect(box, &QComboBox::currentTextChanged, this, [this] { StoreEditor(); });
    connect(m_protocol, &QComboBox::currentIndexChanged, this, [this] { StoreEditor(); });
    connect(m_enabled, &QCheckBox::toggled, this, [this] { StoreEditor(); });
    connect(addButton, &QPushButton::clicked, this, [this] { AddTarget(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { RemoveTarget(); });
    connect(m_upButton, &QPushButton::clicked, this, [this] { MoveTarget(-1); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { MoveTarget(1); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { TestConnection(); });
    connect(ok, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the name is filled in, because Z3950TestMessage uses no other field of the target.
    connect(&m_probe, &TZ3950MultiSearch::targetFinished, this,
            [this](const QString& name, const TZ3950Outcome& outcome) {
                TZ3950Target probed;
                probed.Name = name;
                m_testResult->setText(Z3950TestMessage(probed, outcome));
            });
    // The probe's end re-enables the test button; testFinished tells others the probe is over.
    connect(&m_probe, &TZ3950MultiSearch::finished, this, [this] {
        m_testButton->setEnabled(true);
        emit testFinished();
    });

    FillList();
    // The first target is selected, or none when the list is empty, which leaves the editor
    // disabled.
    SelectRow(m_targets.isEmpty() ? -1 : 0);
    resize(760, 480);
}

TZ3950SettingsForm::~TZ3950SettingsForm() = default;

int TZ3950SettingsForm::CurrentRow() const
{
    return m_list->currentRow();
}

void TZ3950SettingsForm::SelectRow(int row)
{
    // The explicit call keeps the editor in step even when the current row does not change, as
    // with -1 on an empty list.
    m_list->setCurrentRow(row);
    ShowTarget(row);
}

void TZ3950SettingsForm::FillList()
{
    // Building the items reports no edits; the caller selects a row afterwards.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const TZ3950Target& target : std::as_const(m_targets)) {
        auto* item = new QListWidgetItem(target.Name, m_list);
        item->setCheckState(target.Enabled ? Qt::Checked : Qt::Unchecked);
        // The check state alone only shows the box; this flag lets the user toggle it.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
}

void TZ3950SettingsForm::ShowTarget(int row)
{
    const bool valid = row >= 0 && row < m_targets.size();
    // Without a valid row a default target fills the fields, which are then disabled below.
    const TZ3950Target target = valid ? m_targets[row] : TZ3950Target();
    // While set, StoreEditor and the itemChanged handler ignore the signals these setters emit.
    m_loading = true;
    m_name->setText(target.Name);
    // Index 1 is SRU and 0 is Z39.50, the order the constructor added them in.
    m_protocol->setCurrentIndex(target.Protocol == zpSru ? 1 : 0);
    m_host->setText(target.Host);
    m_port->setValue(target.Port);
    m_database->setText(target.Database);
    m_syntax->setCurrentText(target.Syntax);
    m_user->setText(target.User);
    m_password->setText(target.Password);
    m_timeout->setValue(target.TimeoutSeconds);
    m_charset->setCurrentText(target.Charset);
    m_enabled->setChecked(target.Enabled);
    // A test message belongs to the target that was tested, so it is cleared when another is
    // shown.
    m_testResult->clear();
    m_loading = false;
    for (QWidget* box :
         std::initializer_list<QWidget*> {m_name, m_protocol, m_host, m_port, m_database, m_syntax, m_user, m_password,
                                          m_timeout, m_charset, m_enabled, m_testButton})
        box->setEnabled(valid);
    UpdateButtons();
}

void TZ3950SettingsForm::StoreEditor()
{
    const int row = CurrentRow();
    if (m_loading || row < 0 || row >= m_targets.size())
        return;
    TZ3950Target& target = m_targets[row];
    const TZ3950Protocol protocol = m_protocol->currentIndex() == 1 ? zpSru : zpZ3950;
    // The syntax follows a protocol change only while it is still the old protocol's default:
    // Z39.50 with "usmarc" switched to SRU becomes "marcxml", but "unimarc" is kept. The box is
    // set under m_loading so its signal does not re-enter here, and the new text is read below.
    if (protocol != target.Protocol && target.Syntax == (target.Protocol == zpSru ? "marcxml" : "usmarc")) {
        // A fresh protocol brings its usual record format along.
        m_loading = true;
        m_syntax->setCurrentText(protocol == zpSru ? QStringLiteral("marcxml") : QStringLiteral("usmarc"));
        m_loading = false;
    }
    // The name is kept as typed; ValidateZ3950Targets and the writing code trim it.
    target.Name = m_name->text();
    target.Protocol = protocol;
    target.Host = m_host->text().trimmed();
    target.Port = m_port->value();
    target.Database = m_database->text().trimmed();
    target.Syntax = m_syntax->currentText().trimmed();
    target.User = m_user->text();
    target.Password = m_password->text();
    target.TimeoutSeconds = m_timeout->value();
    target.Charset = m_charset->currentText().trimmed();
    target.Enabled = m_enabled->isChecked();
    // Setting the item's text and check state fires itemChanged; m_loading keeps that handler from
    // writing back.
    m_loading = true;
    m_list->item(row)->setText(target.Name);
    m_list->item(row)->setCheckState(target.Enabled ? Qt::Checked : Qt::Unchecked);
    m_loading = false;
}

void TZ3950SettingsForm::UpdateButtons()
{
    const int row = CurrentRow();
    m_removeButton->setEnabled(row >= 0);
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row >= 0 && row + 1 < m_targets.size());
}

void TZ3950SettingsForm::AddTarget()
{
    TZ3950Target target;
    // Numbering starts at the list size plus one and counts past names already taken, case
    // ignored: with two targets, one of them named "新目标 3", the new one is "新目标 4".
    int number = int(m_targets.size()) + 1;
    do
        target.Name = QStringLiteral("新目标 %1").arg(number++);
    while (FindTarget(m_targets, target.Name));
    m_targets.append(target);
    FillList();
    // The new target is selected and its name selected in the box, ready to be typed over.
    SelectRow(int(m_targets.size()) - 1);
    m_name->setFocus();
    m_name->selectAll();
}

void TZ3950SettingsForm::RemoveTarget()
{
    const int row = CurrentRow();
    if (row < 0 || row >= m_targets.size())
        return;
    // The question defaults to cancelling, so a stray Enter keeps the target.
    if (!Confirm(QStringLiteral("删除检索目标“%1”？").arg(m_targets[row].Name), DefaultAnswer::Cancel))
        return;
    m_targets.removeAt(row);
    FillList();
    // The selection stays at the same position, or moves up to the new last row; it becomes -1
    // when the list is empty.
    SelectRow(std::min(row, int(m_targets.size()) - 1));
}

void TZ3950SettingsForm::MoveTarget(int step)
{
    const int row = CurrentRow();
    const int to = row + step;
    // A move past either end of the list is ignored.
    if (row < 0 || to < 0 || to >= m_targets.size())
        return;
    m_targets.swapItemsAt(row, to);
    FillList();
    // The selection follows the moved target to its new position.
    SelectRow(to);
}

void TZ3950SettingsForm::TestConnection()
{
    const int row = CurrentRow();
    if (row < 0 || row >= m_targets.size())
        return;
    const TZ3950Target& target = m_targets[row];
    // Without a host no probe is started; the message says so instead.
    if (target.Host.isEmpty()) {
        m_testResult->setText(QStringLiteral("请先填写主机地址。"));
        return;
    }
    m_testButton->setEnabled(false);
    m_testResult->setText(QStringLiteral("正在连接 %1 …").arg(TargetAddress(target)));
    // A title search for a fixed word with zero records returns only the hit count; Start first
    // cancels any probe still running.
    m_probe.Start({target}, sfTitle, ProbeTitle, 0);
}

bool TZ3950SettingsForm::Save()
{
    // Checks the whole list and reports the first problem; the dialog stays open with the edits
    // intact.
    const QString problem = ValidateZ3950Targets(m_targets);
    if (!problem.isEmpty()) {
        ShowWarning(problem);
        return false;
    }
    try {
        // On a failed write the dialog stays open too, so the edits are not lost.
        WriteZ3950Targets(m_config, m_targets);
    } catch (const AppError& error) {
        ShowError(error.message());
        return false;
    }
    accept();
    return true;
}
