/*
 * Changes the logged-in user's password. ChangeCurrentUserPassword checks the old password against
 * the stored digest and checks that the two new entries agree. It then writes the new digest to
 * Users_tab and copies it into CurrentUser only when exactly one row changed. TModPwdForm is the
 * dialog around it: its modify slot passes the three fields in and closes the dialog unless a
 * check failed, so after a wrong old password or differing entries the user can correct them in
 * place.
 */
#include "session/ChangePasswordFrm.h"

#include "foundation/DataModule.h"
#include "foundation/Dialect.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsApp.h"
#include "foundation/UtilsDB.h"
#include "session/PasswordDigest.h"
#include "session/SessionMessages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TChangePasswordResult ChangeCurrentUserPassword(const QString& oldPassword, const QString& newPassword,
                                                const QString& repeatedPassword)
{
    // The typed old password is compared with CurrentUser.UserPwd, the digest held since login, so
    // no database read is needed here. The failure box is shown here, and the caller only sees the
    // result.
    if (!PasswordMatches(oldPassword, CurrentUser.UserPwd)) {
        ShowCaptioned(MessageKind::Error, ErrorCaption, QStringLiteral("原密码错误,请重新输入!"));
        return TChangePasswordResult::WrongOldPassword;
    }
    if (newPassword != repeatedPassword) {
        ShowCaptioned(MessageKind::Error, ErrorCaption, QStringLiteral("两次输入的新密码不相同!"));
        return TChangePasswordResult::NewPasswordsDiffer;
    }
    // Only the digest is stored. The statement quotes it through Dialect and matches the row by
    // the numeric UserID.
    const QString digest = PasswordDigest(newPassword);
    QSqlQuery update = ExecQuery(DM1->CodexaConn(),
                                 QStringLiteral("UPDATE Users_tab SET UserPwd=") + Dialect::quote(digest) +
                                     QStringLiteral("\r\nWHERE UserID =") + QString::number(CurrentUser.UserID));
    // Any count but one, zero included, reports Unchanged and keeps the old digest in CurrentUser,
    // so later prompts still compare against the digest the session had.
    if (update.numRowsAffected() != 1)
        return TChangePasswordResult::Unchanged;
    CurrentUser.UserPwd = digest;
    return TChangePasswordResult::Changed;
}

TModPwdForm::TModPwdForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplySystemFont(this);
    UserCodeEdit = new QLineEdit(CurrentUser.UserCode, this);
    UserCodeEdit->setReadOnly(true);
    OldPasswordEdit = new QLineEdit(this);
    NewPasswordEdit = new QLineEdit(this);
    RepeatPasswordEdit = new QLineEdit(this);
    for (QLineEdit* edit : {OldPasswordEdit, NewPasswordEdit, RepeatPasswordEdit})
        edit->setEchoMode(QLineEdit::Password);
    ModifyButton = new QPushButton(QStringLiteral("修改(&M)"), this);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    // Neither button is an auto-default, so Enter in a field does not trigger modify; the
    // returnPressed connections below move focus instead.
    ModifyButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    // With no user logged in there is no row to change, so the modify button stays disabled.
    ModifyButton->setEnabled(!CurrentUser.UserCode.isEmpty());

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("用户名称："), UserCodeEdit);
    form->addRow(QStringLiteral("原来密码："), OldPasswordEdit);
    form->addRow(QStringLiteral("新密码："), NewPasswordEdit);
    form->addRow(QStringLiteral("重复新密码："), RepeatPasswordEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ModifyButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    // Enter moves on through the fields, the way the rest of the program's editors behave.
    const QList<QLineEdit*> order = {UserCodeEdit, OldPasswordEdit, NewPasswordEdit, RepeatPasswordEdit};
    // Enter in each field moves focus to the next field in order. The i + 1 < size bound stops at
    // the last field, which is wired to the button separately.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        connect(order[i], &QLineEdit::returnPressed, order[i + 1], qOverload<>(&QWidget::setFocus));
    connect(RepeatPasswordEdit, &QLineEdit::returnPressed, ModifyButton, qOverload<>(&QWidget::setFocus));
    connect(ModifyButton, &QPushButton::clicked, this, &TModPwdForm::modify);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    OldPasswordEdit->setFocus();
}

void TModPwdForm::modify()
{
    const TChangePasswordResult result = ChangeCurrentUserPassword(OldPasswordEdit->text(), NewPasswordEdit->text(),
                                                                   RepeatPasswordEdit->text());
    // Unchanged also closes the dialog. On the two check failures the dialog stays open with the
    // entries as typed.
    if (result == TChangePasswordResult::Changed || result == TChangePasswordResult::Unchanged)
        accept();
}
