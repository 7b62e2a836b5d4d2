#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class Database;
class DataSet;

// The save of the book editor: the title, its picture and its pending copies in one
// transaction, keeping TotalCount equal to the number of copies.
class TBookSaveService
{
public:
    // `books` is on the title being edited or inserted; `copies` holds its copies with
    // cached updates (the shared BooksQuery and CopiesQuery in the program).
    TBookSaveService(DataSet& books, DataSet& copies);

    // Opens the title's copies (none for a new title; a bound user's room only) and
    // remembers how many were loaded.
    void LoadCopies();
    int LoadedCopyCount() const { return m_loadedCopyCount; }

    // Stores the picture for the saved key inside the save's transaction.
    std::function<void(qint64 bookId)> StorePicture;

    // Writes everything or nothing and returns the title's key. On failure the error
    // propagates, nothing is stored, and the title and the copies keep what was entered.
    // Another desk may lend a copy while the title is edited: a copy removed from the grid
    // is deleted only while it still has no loan, and a copy whose state was changed is
    // written only while it is not on loan, both decided inside the save's transaction.
    // Otherwise the save is refused (CopiesLentMeanwhileMessage) and the removed copies
    // that were lent come back into the grid.
    qint64 Save();

private:
    void restoreBook(bool wasInsert, const QVariant& key, const QList<QPair<QString, QVariant>>& entered);
    void rememberStates();
    QList<qint64> copiesWithStateChanged() const;
    [[noreturn]] void refuseLentCopies(const QList<qint64>& lent);

    DataSet& m_books;
    DataSet& m_copies;
    int m_loadedCopyCount = 0;
    QHash<qint64, QString> m_loadedStates; // BookState of each loaded copy
};

inline const QString CopiesLentMeanwhileMessage = QStringLiteral(
    "复本 %1 在编辑期间已被借阅，不能删除或更改其状态，本次保存未执行。这些复本已保留在复本列表中，请核对后重新保存。");

// The delete rules of the book list: a title with an unreturned loan stays; deleting one
// removes its copies, its loan history and its picture. CanDeleteBook is the list's early
// answer; the delete itself decides again inside its transaction, so that a loan another
// desk makes meanwhile keeps the title (false: nothing was deleted).
bool CanDeleteBook(qint64 bookId);
bool DeleteBookRows(Database& database, qint64 bookId);

// The delete rules of the copy list: a copy with an unreturned loan stays; deleting one
// removes its returned loans and lowers its title's TotalCount. False when the copy stays
// on loan.
bool CanDeleteCopy(qint64 copyId);
bool DeleteCopyRows(Database& database, qint64 copyId);

// Removes the given rows (visible row numbers) of the editor's copy grid, last first; a
// stored copy with any loan record stays. Returns how many stayed. `keepGoing` is asked
// before each row (the progress window's stop).
int RemoveGridCopies(DataSet& copies, QList<int> rows, const std::function<bool(int done)>& keepGoing = {});
inline const QString CopiesWithLoansKeptMessage = QStringLiteral(
    "%1 条记录因存在借阅信息当前无法删除，可在复本列表中操作。");

// Sets the shelf position of the copies whose barcode sorts between `begin` and `end` as
// text (one empty end takes the other); a bound user's own room only. Returns the number
// of copies changed.
int UpdateShelfPositions(Database& database, QString begin, QString end, const QString& position);

// The states the copy editor offers for a copy in `state`.
QStringList CopyStatesFor(const QString& state);

// What the copy creator adds to every new copy.
struct TCopyTemplate
{
    QString BookCode;
    QString BookRoom;
    QString BookPos;
    QString VolumeInfo;
    QString Price; // left out when blank
};

// The copy creator's save: appends one copy per barcode line to the grid, skipping those
// stored already or already in the grid (earlier lines included). Shows the error for an
// empty list and the summary when barcodes were skipped; true when a copy was added (the
// creator closes).
bool AddCopiesToGrid(DataSet& copies, const QStringList& lines, const TCopyTemplate& values);

// The copy editor's barcode check: the trimmed barcode must be neither another stored
// copy's nor another grid row's. Shows "书刊条码已存在。" and returns false otherwise.
bool CheckCopyBarCode(const QString& barCode, qint64 copyId, const QStringList& otherRows);
