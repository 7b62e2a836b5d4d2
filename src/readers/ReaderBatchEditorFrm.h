#pragma once

#include "readers/ReaderBatchEdit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

// "读者信息批量修改": the departments of the dictionary, and the operations to run on their
// readers (restricted to the user's book room when the user is bound to one).
class TReaderBatchEditorForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReaderBatchEditorForm(QWidget* parent = nullptr);

    QTableWidget* DeptGrid;
    QCheckBox* RenameDeptCheck;
    QCheckBox* ClearCodesCheck;
    QCheckBox* SetCateCheck;
    QComboBox* ReaderCateCombo;
    QPushButton* ExecuteButton;

    // The table as it stands (an edit in progress included).
    QList<TDeptRow> DeptRows() const;
    // Refills the table from the dictionary.
    void FillDeptTable();
    // "执行(&X)": the total of readers reported, or -1 when nothing ran.
    qint64 Execute();

private:
    void fillCategories();
};
