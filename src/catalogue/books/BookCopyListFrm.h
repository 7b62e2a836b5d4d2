#pragma once

#include "shell/FatherFrm.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

// "书刊复本列表": every copy with its title's columns (or one title's copies), with the
// class, room and shelf tree and the barcode range.
class TBookCopyListForm : public TFatherForm
{
    Q_OBJECT

public:
    // With `bookId` the list starts with that title's copies.
    explicit TBookCopyListForm(qint64 bookId = 0, QWidget* parent = nullptr);

    // "查询" of the barcode range.
    void ApplyRange();
    void CheckMissing();

    QTreeWidget* Tree;
    QLineEdit* StartEdit;
    QLineEdit* EndEdit;
    QPushButton* RangeButton;
    QAction* ActionDelete;
    QAction* ActionMissingCheck;
    QAction* ActionBarCodePrint;
    QAction* ActionLabelPrint;
    QAction* PrintSeparator;

protected:
    bool CanDeleteRecord(qint64 AKey) override;
    bool DoDeleteRecord(qint64 AKey) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_treeBuilt = false;
};
