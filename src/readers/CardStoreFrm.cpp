/*
 * A dialog that shows the card store in a one-column grid and writes each change straight to the
 * database: pasted text, a new or edited cell, a deletion, or enabling and disabling the store.
 * Each item keeps the number as stored under StoredRole, which lets cardEdited tell an added row
 * from a changed one and lets deletion skip rows not yet saved. After each write the grid is
 * refilled from the store through fillGrid, which drops refused edits and empty new rows. The
 * m_filling flag marks the form's own grid changes so that cardEdited ignores them.
 */
#include "readers/CardStoreFrm.h"

#include "foundation/CardStoreCheck.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "readers/CardStore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The number as stored; empty for a row the user is still adding.
constexpr int StoredRole = Qt::UserRole;

// Limits the cell editor to CardIdWidth characters, so a typed number cannot exceed the column;
// pasted text is still checked by AddCardsToStore.
class CardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(CardIdWidth);
        return editor;
    }
};

// Runs a change of the store, showing its refusal instead of letting it through.
template <class Change>
bool tryChange(Change change)
{
    // Only AppError is caught and shown; any other exception passes to the caller. The returned
    // flag lets callers skip follow-up work after a refusal.
    try {
        change();
        return true;
    } catch (const AppError& error) {
        ShowError(error.message());
        return false;
    }
}

} // namespace

TCardStoreForm::TCardStoreForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CardStoreForm"));
    setWindowTitle(QStringLiteral("卡库管理"));

    CardGrid = new QTableWidget(0, 1, this);
    CardGrid->setObjectName(QStringLiteral("CardGrid"));
    CardGrid->setHorizontalHeaderLabels({QStringLiteral("卡号")});
    CardGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    CardGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CardGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CardGrid->setItemDelegate(new CardDelegate(CardGrid));

    Navigator = new QToolBar(this);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    // Each action gets an object name matching its member, and the tip serves as both its text and
    // its tooltip.
    const auto navigatorAction = [this](const char* name, QStyle::StandardPixmap icon, const QString& tip) {
        QAction* action = Navigator->addAction(style()->standardIcon(icon), tip);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        return action;
    };
    FirstAction = navigatorAction("FirstAction", QStyle::SP_MediaSkipBackward, QStringLiteral("第一条"));
    PriorAction = navigatorAction("PriorAction", QStyle::SP_MediaSeekBackward, QStringLiteral("上一条"));
    NextAction = navigatorAction("NextAction", QStyle::SP_MediaSeekForward, QStringLiteral("下一条"));
    LastAction = navigatorAction("LastAction", QStyle::SP_MediaSkipForward, QStringLiteral("最后一条"));
    InsertAction = navigatorAction("InsertAction", QStyle::SP_FileDialogNewFolder, QStringLiteral("新增卡号"));
    DeleteAction = navigatorAction("DeleteAction", QStyle::SP_TrashIcon, QStringLiteral("删除选中的卡号"));
    RefreshAction = navigatorAction("RefreshAction", QStyle::SP_BrowserReload, QStringLiteral("刷新"));

    EnableButton = new QPushButton(QStringLiteral("启用卡库"), this);
    EnableButton->setObjectName(QStringLiteral("EnableButton"));
    DisableButton = new QPushButton(QStringLiteral("禁用卡库"), this);
    DisableButton->setObjectName(QStringLiteral("DisableButton"));
    PasteButton = new QPushButton(QStringLiteral("粘贴"), this);
    PasteButton->setObjectName(QStringLiteral("PasteButton"));

    auto* gridColumn = new QVBoxLayout;
    gridColumn->addWidget(CardGrid, 1);
    gridColumn->addWidget(Navigator);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(EnableButton);
    buttons->addWidget(DisableButton);
    buttons->addWidget(PasteButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(gridColumn, 1);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(EnableButton, &QPushButton::clicked, this, [this] { EnableStore(); });
    connect(DisableButton, &QPushButton::clicked, this, [this] { DisableStore(); });
    connect(PasteButton, &QPushButton::clicked, this, [this] { PasteCards(); });
    connect(CardGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { cardEdited(item); });
    // The navigator only moves the current cell, and moveTo ignores rows outside the grid, so
    // Prior on the first row and Next on the last do nothing.
    connect(FirstAction, &QAction::triggered, this, [this] { moveTo(0); });
    connect(PriorAction, &QAction::triggered, this, [this] { moveTo(CardGrid->currentRow() - 1); });
    connect(NextAction, &QAction::triggered, this, [this] { moveTo(CardGrid->currentRow() + 1); });
    connect(LastAction, &QAction::triggered, this, [this] { moveTo(CardGrid->rowCount() - 1); });
    // A pending edit is posted first, so it is written before the new row appears. The new item
    // has no stored number, which marks it as an addition to cardEdited, and m_filling keeps its
    // insertion away from cardEdited.
    connect(InsertAction, &QAction::triggered, this, [this] {
        postPendingEdit();
        m_filling = true;
        const int row = CardGrid->rowCount();
        CardGrid->insertRow(row);
        CardGrid->setItem(row, 0, new QTableWidgetItem);
        m_filling = false;
        CardGrid->setCurrentCell(row, 0);
        CardGrid->editItem(CardGrid->item(row, 0));
    });
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteSelectedCards(); });
    connect(RefreshAction, &QAction::triggered, this, [this] { RefreshState(); });

    // Called from the constructor, so the dialog opens with the grid filled and the controls set
    // for the store's current state.
    RefreshState();
}

void TCardStoreForm::RefreshState()
{
    bool enabled = false;
    // If the existence check throws AppError, `enabled` stays false and only the enable button is
    // left active.
    tryChange([&] { enabled = CardStoreExists(SharedConnection()); });
    CardGrid->setEnabled(enabled);
    Navigator->setEnabled(enabled);
    DisableButton->setEnabled(enabled);
    PasteButton->setEnabled(enabled);
    EnableButton->setEnabled(!enabled);
    if (enabled) {
        fillGrid();
    } else {
        m_filling = true;
        CardGrid->setRowCount(0);
        m_filling = false;
    }
}

void TCardStoreForm::fillGrid()
{
    QStringList cards;
    // On a refused read the grid keeps its previous rows.
    if (!tryChange([&] { cards = CardStoreCards(SharedConnection()); }))
        return;
    m_filling = true;
    // m_filling keeps any itemChanged raised while these rows are set from reaching cardEdited;
    // the StoredRole value is what later edits compare against.
    CardGrid->setRowCount(int(cards.size()));
    for (int r = 0; r < cards.size(); ++r) {
        auto* item = new QTableWidgetItem(cards[r]);
        item->setData(StoredRole, cards[r]);
        CardGrid->setItem(r, 0, item);
    }
    m_filling = false;
}

void TCardStoreForm::EnableStore()
{
    // The refresh runs even after a refused change, so the controls match whatever state the store
    // is in.
    if (!Confirm(QStringLiteral("询问"), EnableCardStoreQuestion, DefaultAnswer::Cancel))
        return;
    tryChange([] { EnableCardStore(SharedConnection()); });
    RefreshState();
}

void TCardStoreForm::DisableStore()
{
    if (!Confirm(QStringLiteral("询问"), DisableCardStoreQuestion, DefaultAnswer::Cancel))
        return;
    // A refused drop still refreshes, leaving the grid and buttons as they were if the table
    // remains.
    tryChange([] { DisableCardStore(SharedConnection()); });
    RefreshState();
}

void TCardStoreForm::PasteCards()
{
    PasteText(QApplication::clipboard()->text());
}

void TCardStoreForm::PasteText(const QString& text)
{
    postPendingEdit();
    TCardAddResult result;
    const bool added = tryChange([&] { result = AddCardsToStore(SharedConnection(), text); });
    fillGrid();
    // The grid is refilled even when the text is refused, which drops any unsaved blank row. The
    // count message appears only after a successful add with some numbers already present.
    if (added && result.present > 0)
        ShowInfo(QStringLiteral("已添加 %1 个卡号，%2 个卡号已在卡库中。").arg(result.added).arg(result.present));
}

void TCardStoreForm::DeleteSelectedCards()
{
    QStringList cards;
    // Rows added but not yet saved have no stored number and are skipped; with nothing stored
    // selected, the method returns without asking.
    for (const QModelIndex& index : CardGrid->selectionModel()->selectedRows()) {
        const QString stored = index.data(StoredRole).toString();
        if (!stored.isEmpty())
            cards << stored;
    }
    if (cards.isEmpty())
        return;
    if (!Confirm(QStringLiteral("询问"), QStringLiteral("确定要删除选中的 %1 个卡号吗？").arg(cards.size()),
                 DefaultAnswer::Cancel))
        return;
    tryChange([&] { RemoveCardsFromStore(SharedConnection(), cards); });
    fillGrid();
}

void TCardStoreForm::cardEdited(QTableWidgetItem* item)
{
    // Ignores the signals the form raises itself while filling the grid.
    if (m_filling || !item)
        return;
    const QString stored = item->data(StoredRole).toString();
    const QString typed = item->text().trimmed();
    // The comparison is made after trimming, so changing only the surrounding spaces writes
    // nothing.
    if (typed == stored)
        return;
    // Written at once (closing the window may follow); the grid is refilled after the
    // item has finished signalling.
    if (stored.isEmpty()) {
        // An empty new row is not written; the refill queued below removes it.
        if (!typed.isEmpty())
            tryChange([&] { AddCardsToStore(SharedConnection(), typed); });
    } else {
        // A refused change shows its message, and the refill queued below puts back the stored
        // number.
        tryChange([&] { ChangeCardInStore(SharedConnection(), stored, typed); });
    }
    QMetaObject::invokeMethod(
        this, [this] { fillGrid(); }, Qt::QueuedConnection);
}

void TCardStoreForm::postPendingEdit()
{
    // Clearing the current item closes any open cell editor, which commits its text to the item,
    // so the edit reaches cardEdited before the caller goes on.
    CardGrid->setCurrentItem(nullptr);
}

void TCardStoreForm::moveTo(int row)
{
    // Row -1, as on an empty grid, and rows past the end are ignored.
    if (row >= 0 && row < CardGrid->rowCount())
        CardGrid->setCurrentCell(row, 0);
}

void TCardStoreForm::done(int result)
{
    // Every way of ending the dialog through done, accepted or rejected, first writes a cell still
    // being edited.
    postPendingEdit();
    QDialog::done(result);
}
