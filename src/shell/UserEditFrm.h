#pragma once

#include <QDialog>

class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TFieldBinder;

// "用户信息维护": the user record the list put into insert or edit mode.
class TUserEditForm : public QDialog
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

    // Posts the record; false when a rule or the database refused it (the editor stays).
    bool Save();

private:
    DataSet& m_users;
    TFieldBinder* m_binder;
};
