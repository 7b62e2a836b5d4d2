#pragma once

#include "shell/RecordEditFrm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// "用户信息维护": the user record the list put into insert or edit mode.
class TUserEditForm : public TRecordEditForm
{
    Q_OBJECT

public:
    explicit TUserEditForm(DataSet& users, QWidget* parent = nullptr);
    ~TUserEditForm() override;

    QLineEdit* UserCodeEdit;
    QLineEdit* UserNameEdit;
    QComboBox* TitleCombo;
    QComboBox* DeptCombo;
    QCheckBox* IsLockCheck;
    QLineEdit* MemoEdit;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

    // Posts the record and closes; false when a rule or the database refused it (the editor stays).
    bool Save() { return save(); }
};
