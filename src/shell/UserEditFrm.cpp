/*
 * Builds the user editor on the shared record form. Six bound fields are added in order, so the
 * login code comes first and gets the focus, then a hint, then finish() binds them. Afterwards the
 * data set's state decides whether the code and the lock box can be changed.
 */
#include "shell/UserEditFrm.h"

#include "foundation/DataSet.h"
#include "session/UserAdmin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QComboBox* dictCombo(int itemCate)
{
    auto* combo = new QComboBox;
    // Editable, so a value outside the dictionary category can still be typed.
    combo->setEditable(true);
    combo->addItems(DictCategoryValues(itemCate));
    return combo;
}

} // namespace

TUserEditForm::TUserEditForm(DataSet& users, QWidget* parent)
    : TRecordEditForm(users, QStringLiteral("用户信息维护"), false, parent)
{
    setObjectName(QStringLiteral("UserEditForm"));
    UserCodeEdit = addField(QStringLiteral("登录代号"), QStringLiteral("UserCode"), new QLineEdit);
    UserNameEdit = addField(QStringLiteral("真实姓名"), QStringLiteral("UserName"), new QLineEdit);
    TitleCombo = addField(QStringLiteral("书室"), QStringLiteral("Title"), dictCombo(3));
    DeptCombo = addField(QStringLiteral("部门"), QStringLiteral("Dept"), dictCombo(1));
    IsLockCheck = addField(QString(), QStringLiteral("IsLock"),
                           new QCheckBox(QStringLiteral("锁定 (锁定后的用户将无法登录)")));
    MemoEdit = addField(QStringLiteral("备注"), QStringLiteral("Memo"), new QLineEdit);
    auto* hint = new QLabel(QStringLiteral("对用户设定书室后，该用户将只能查看和管理该书室的书刊和读者；如留空，"
                                           "将不进行书室权限控制，用户可查看全部信息。"));
    hint->setWordWrap(true);
    addBelowFields(hint);
    SaveButton = saveButton();
    CancelButton = cancelButton();
    finish();
    // The login code can be typed only for a new record; an existing user's code stays as it is.
    UserCodeEdit->setReadOnly(users.state() != DataSetState::Insert);
    // The lock box is disabled only when an existing record is the administrator; a new record can
    // always be locked.
    IsLockCheck->setEnabled(!(users.state() != DataSetState::Insert && CurrentRowIsAdministrator(users)));
}

TUserEditForm::~TUserEditForm() = default;
