#pragma once

#include <QDialog>

class QAction;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QToolBar;

// "卡库管理": the issued card numbers, and the switch of the card store.
class TCardStoreForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCardStoreForm(QWidget* parent = nullptr);

    QTableWidget* CardGrid;
    QToolBar* Navigator;
    QAction* FirstAction;
    QAction* PriorAction;
    QAction* NextAction;
    QAction* LastAction;
    QAction* InsertAction;
    QAction* DeleteAction;
    QAction* RefreshAction;
    QPushButton* EnableButton;
    QPushButton* DisableButton;
    QPushButton* PasteButton;

    // Shows the store when it exists, else a disabled, empty grid.
    void RefreshState();
    void EnableStore();
    void DisableStore();
    // Adds the clipboard's lines.
    void PasteCards();
    void PasteText(const QString& text);
    void DeleteSelectedCards();

    void done(int result) override;

private:
    void fillGrid();
    void cardEdited(QTableWidgetItem* item);
    void postPendingEdit();
    void moveTo(int row);
    bool m_filling = false;
};
