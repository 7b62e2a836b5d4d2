#pragma once

#include "session/FunctionWindow.h"
#include "shell/FatherFrm.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Splits a list window: a tree on the left, the grid (with what goes above it) on the right.
QWidget* PlaceTreeBesideGrid(TFatherForm* window, QTreeWidget* tree, QWidget* aboveGrid);

// "书刊信息维护": the titles with the class tree, the quick search and the counts' sums.
class TBooksForm : public TFatherForm, public TStartParameterTarget
{
    Q_OBJECT

public:
    explicit TBooksForm(QWidget* parent = nullptr);

    void ApplyStartParameter(const QString& FunParam) override;

    void BooksAdd();
    void BooksEdit();
    void Search();
    void OpenCopyList();
    void OpenBookPosSetup();

    QTreeWidget* Tree;
    QComboBox* FindFieldCombo;
    QLineEdit* FindTextEdit;
    QPushButton* FindButton;
    QAction* ActionAdd;
    QAction* ActionEdit;
    QAction* ActionDelete;
    QAction* ActionCopyList;
    QAction* ActionBookPosSetup;
    QMenu* ToolsDropDown;

protected:
    bool CanDeleteRecord(qint64 AKey) override;
    bool DoDeleteRecord(qint64 AKey) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshAt(qint64 key);
    bool m_treeBuilt = false;
};
