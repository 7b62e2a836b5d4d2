#pragma once

#include "shell/FilterConditions.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// "查询": composes a WHERE condition field by field. It only builds the condition; the list
// window applies GetFilter() itself.
class TQLDBFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TQLDBFilterDialog(QWidget* parent = nullptr);
    ~TQLDBFilterDialog() override;

    // One per program, created on first use; deleted when the application ends.
    static TQLDBFilterDialog& Instance();

    // The fields of the list's data set (invisible ones are left out); empties the condition list.
    void setDataSetFields(const QList<DataFieldDef>& fields, const Dialect& dialect);
    // Shows the dialog modally; true on "确定(&O)" and "显示全部(&L)". Throws AppError when no
    // fields were given.
    bool Execute();
    // " 1=1 " when the list is empty.
    QString GetFilter() const;

    TFilterConditions& conditions() { return m_conditions; }

    QGroupBox* DefineGroup;
    QComboBox* FieldCombo;
    QRadioButton* AndRadio;
    QRadioButton* OrRadio;
    QComboBox* OperatorCombo;
    QStackedWidget* ValueEditors;
    QLineEdit* TextEdit;
    QComboBox* BoolCombo;
    QDateEdit* DateEdit;
    QPushButton* AddButton;
    QGroupBox* ListGroup;
    QLabel* ListLabel;
    QListWidget* ConditionList;
    QPushButton* DeleteButton;
    QPushButton* ClearButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* ShowAllButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldChanged();
    void addCondition();
    void loadCondition(QListWidgetItem* item);
    void deleteCondition();
    void clearConditions();
    void okClicked();
    void showAllClicked();
    void refreshList(int selected);

    TFilterConditions m_conditions;
};
