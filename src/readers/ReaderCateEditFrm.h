#pragma once

#include <QDialog>

class DataSet;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFieldBinder;

// "读者类别修改": the category the list put into insert or edit mode.
class TReaderCateEditForm : public QDialog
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

    bool Save();

private:
    DataSet& m_cates;
    TFieldBinder* m_binder;
};
