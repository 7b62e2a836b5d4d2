#pragma once

#include "shell/FatherFrm.h"

class QAction;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

// "书刊类别设置": the class tree on the left, the selected class in the grid on the right.
class TBookCateForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TBookCateForm(QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return FTree; }
    QAction* BookCateAdd;
    QAction* BookCateEdit;
    QAction* BookCateDel;

    void AddClass();
    void EditClass();
    void DeleteClass();
    // Expands every class, loading the levels as a user would by expanding them.
    void ExpandAll();

private:
    void nodeSelected(QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const;
    // The node of the class with `id`: the selected one when it is that class.
    QTreeWidgetItem* nodeOf(qint64 id) const;

    QTreeWidget* FTree;
    QSplitter* FSplitter;
};

// The class editor "书刊类别修改" over the class being edited or added.
std::unique_ptr<QDialog> NewBookCateEditor(QWidget* parent);
