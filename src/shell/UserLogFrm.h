#pragma once

#include "shell/FatherFrm.h"

// "操作日志管理": the operation log, today's entries first; the list's query and show-all
// reach the rest.
class TUserLogForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TUserLogForm(QWidget* parent = nullptr);
};

// Registers the user list (52) and the log (53) with the function registry.
void RegisterUserWindows();
