#include "shell/UserEditFrm.h"

#include "foundation/DataSet.h"
#include "foundation/FieldBinder.h"
#include "session/UserAdmin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <class Control>
Control* bound(Control* control, const char* field)
{
    control->setProperty(TFieldBinder::FieldProperty, QString::fromLatin1(field));
    return control;
}

QComboBox* dictCombo(const char* field, int itemCate)
{
    auto* combo = bound(new QComboBox, field);
    combo->setEditable(true);
    combo->addItems(DictCategoryValues(itemCate));
    return combo;
}

} // namespace

TUserEditForm::TUserEditForm(DataSet& users, QWidget* parent) : QDialog(parent), m_users(users)
{
    setObjectName(QStringLiteral("UserEditForm"));
    setWindowTitle(QStringLiteral("用户信息维护"));

    UserCodeEdit = bound(new QLineEdit, "UserCode");
    UserNameEdit = bound(new QLineEdit, "UserName");
    TitleCombo = dictCombo("Title", 3);
    DeptCombo = dictCombo("Dept", 1);
    IsLockCheck = bound(new QCheckBox(QStringLiteral("锁定 (锁定后的用户将无法登录)")), "IsLock");
    MemoEdit = bound(new QLineEdit, "Memo");
    SaveButton = new QPushButton(QStringLiteral("保存(&S)"));
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"));
    SaveButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("登录代号"), UserCodeEdit);
    form->addRow(QStringLiteral("真实姓名"), UserNameEdit);
    form->addRow(QStringLiteral("书室"), TitleCombo);
    form->addRow(QStringLiteral("部门"), DeptCombo);
    form->addRow(QString(), IsLockCheck);
    form->addRow(QStringLiteral("备注"), MemoEdit);
    auto* hint = new QLabel(QStringLiteral("对用户设定书室后，该用户将只能查看和管理该书室的书刊和读者；如留空，"
                                           "将不进行书室权限控制，用户可查看全部信息。"));
    hint->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    m_binder = new TFieldBinder(users, this, this);
    m_binder->load();
    UserCodeEdit->setReadOnly(users.state() != DataSetState::Insert);
    IsLockCheck->setEnabled(!(users.state() != DataSetState::Insert && CurrentRowIsAdministrator(users)));

    connect(SaveButton, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    InstallEditorKeys(this, SaveButton);
}

TUserEditForm::~TUserEditForm() = default;

bool TUserEditForm::Save()
{
    SaveButton->setFocus();
    return m_binder->run([this] { m_users.post(); });
}
