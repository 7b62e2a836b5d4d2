#pragma once

#include "shell/FatherFrm.h"

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

// "读者信息维护": the reader register, grouped by category, work unit, department and
// book room, with several readers deleted at once.
class TReadersForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TReadersForm(QWidget* parent = nullptr);
    ~TReadersForm() override;

    QTreeWidget* ReaderTree;
    QAction* ReadersAdd;
    QAction* ReadersMod;
    QAction* ReadersDel;
    QAction* ReadersCardPrint;
    QAction* ReadersTools;
    QAction* ReadersImportExcel;
    QAction* ReadersImportAccess;
    QAction* ReadersImportOther;
    QAction* ReadersInputCodes;
    QAction* ReadersSync;
    QAction* ReadersBatchEdit;
    QAction* ReadersCardStore;

    // Fills the tree again from the categories and the dictionary.
    void BuildReaderTree();

protected:
    bool CanDeleteRecord(qint64 AKey) override;
    bool DoDeleteRecord(qint64 AKey) override;

private:
    void openEditor(bool adding);
    void treeNodeChosen(QTreeWidgetItem* item);
    void reopenAfterTool();
};
