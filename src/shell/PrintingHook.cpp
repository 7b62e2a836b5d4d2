/*
 * Keeps one printing opener in a function-local static. SetPrintingOpener replaces it, and
 * PrintingAvailable reports whether one is set. OpenPrintingUtility snapshots the list's SQL, row
 * count and keys, calls the opener, then restores the grid's current row.
 */
#include "shell/PrintingHook.h"

#include "shell/FatherFrm.h"
#include "shell/GridView.h"

namespace {

TPrintingOpener& registeredOpener()
{
    static TPrintingOpener opener;
    return opener;
}

} // namespace

void SetPrintingOpener(TPrintingOpener opener)
{
    registeredOpener() = std::move(opener);
}

bool PrintingAvailable()
{
    return bool(registeredOpener());
}

TPrintingListState PrintingListState(const TFatherForm& list)
{
    TPrintingListState state;
    state.ListSql = list.SQL();
    TGridView* grid = list.Grid();
    state.RecordCount = grid->rowCount();
    state.CurrentKey = list.CurrentKey();
    for (int row : grid->selectedRows()) {
        const QVariant key = grid->keyAt(row);
        // Rows whose key is NULL are left out of SelectedKeys.
        if (!key.isNull())
            state.SelectedKeys.append(key.toLongLong());
    }
    return state;
}

void OpenPrintingUtility(int utility, TFatherForm& list)
{
    if (!PrintingAvailable())
        return;
    // The row is taken before the call and restored only if it is still inside the grid
    // afterwards.
    const int currentRow = list.Grid()->currentRow();
    registeredOpener()(utility, PrintingListState(list), &list);
    if (currentRow >= 0 && currentRow < list.Grid()->rowCount())
        list.Grid()->setCurrentRow(currentRow);
}
