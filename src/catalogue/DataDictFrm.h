#pragma once

#include "shell/FatherFrm.h"

class QAction;
class QListWidget;

// "数据字典维护": the categories on the left, the values of the chosen one on the right.
class TDataDictForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TDataDictForm(QWidget* parent = nullptr);

    QListWidget* CateList() const { return FCateList; }
    QAction* ItemAdd;
    QAction* ItemEdit;
    QAction* ItemDel;

    void AddItem();
    void EditItem();
    void DeleteItem();

private:
    void categorySelected();
    QListWidget* FCateList;
};

// The value editor "项目修改"; saving an edited name renames it wherever it is stored.
std::unique_ptr<QDialog> NewDictItemEditor(QWidget* parent);
