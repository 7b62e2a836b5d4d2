#pragma once

#include "shell/RecordEditFrm.h"

class QLineEdit;
class QSpinBox;

// "读者类别修改": the category the list put into insert or edit mode.
class TReaderCateEditForm : public TRecordEditForm
{
    Q_OBJECT

public:
    explicit TReaderCateEditForm(DataSet& cates, QWidget* parent = nullptr);

    QLineEdit* NameEdit;
    QSpinBox* LimitBooksCountEdit;
    QSpinBox* LimitDaysEdit;
    QSpinBox* ReLoanTimesEdit;
    QSpinBox* ReLoanDaysEdit;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

    // Posts the category and closes; false when a rule or the database refused it (the editor stays).
    bool Save() { return save(); }
};
