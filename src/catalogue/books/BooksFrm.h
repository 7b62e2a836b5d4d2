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
class TBooksForm
    : public TFatherForm
    , public TStartParameterTarget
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
    // Catalogue maintenance: the titles on loan, the duplicate finder and the merge.
    void ShowLoanedBooks();
    void FindDuplicateBooks();
    void MergeSelectedBooks();

    QTreeWidget* Tree;
    QComboBox* FindFieldCombo;
    QLineEdit* FindTextEdit;
    QPushButton* FindButton;
    QAction* ActionAdd;
    QAction* ActionEdit;
    QAction* ActionDelete;
    QAction* ActionCopyList;
    QAction* ActionBookPosSetup;
    QAction* ActionShowLoaned;
    QAction* ActionFindDuplicates;
    QAction* ActionMerge;
    // Entries of the batch generators, bound by their captions when that tool is present.
    QList<QAction*> GeneratorEntries;
    QMenu* QueryDropDown;
    QMenu* ToolsDropDown;

protected:
    bool CanDeleteRecord(qint64 AKey) override;
    bool DoDeleteRecord(qint64 AKey) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshAt(qint64 key);
    bool m_treeBuilt = false;
    QStringList m_duplicateFields;
};
