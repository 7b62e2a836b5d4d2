#pragma once

#include "shell/FatherFrm.h"

// "用户授权设置": the users who may log in, their passwords and their rights.
class TUserForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TUserForm(QWidget* parent = nullptr);
    ~TUserForm() override;

    QAction* UserAdd;
    QAction* UserMod;
    QAction* UserDel;
    QAction* UserAccredit;
    QAction* UserResetPassword;

private:
    void openEditor();
    void updateActions();
};
