#pragma once

#include <QDialog>
#include <QRect>
#include <QSqlRecord>
#include <functional>
#include <optional>

class DataSet;
class QAbstractItemModel;
class QTableView;

// The drop-down picker: a borderless window of rows just under an edit field. Enter or a
// double click on a row chooses it (when there are rows); Escape or a click elsewhere
// closes it without a choice.
class TDropDownForm : public QDialog
{
    Q_OBJECT

public:
    // Shows `model` (not owned) under `anchor`.
    TDropDownForm(QAbstractItemModel* model, QWidget* anchor);

    QTableView* Grid() const { return FGrid; }
    QAbstractItemModel* model() const;
    // The chosen row, -1 while none is.
    int chosenRow() const { return m_chosen; }
    // Sizes the window for its rows and places it under the anchor inside the work area
    // of the anchor's screen.
    void placeUnderAnchor();
    // Chooses the grid's current row; nothing happens without rows.
    bool choose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideUnlabelledColumns();

    QTableView* FGrid;
    QWidget* m_anchor;
    int m_chosen = -1;
};

// Where a drop-down of `size` goes for an anchor at `anchor` (global coordinates) inside
// `workArea`: under the anchor, narrowed and moved left to fit, above the anchor when it
// does not fit below and there is more room above, cut to the work area, then 2 pixels
// to the left.
QRect DropDownGeometry(const QRect& anchor, const QSize& size, const QRect& workArea);

// Lets the user choose a row of `query` under `anchor`: the query is run again with its
// SQL; with `takeSingle` a single row is taken without showing anything. True when a
// row was chosen; it is then the query's current row. When nothing matches, no picker
// opens: a warning says so (`notFound`, else NothingFoundText).
bool PickFromDropDown(QWidget* anchor, DataSet& query, bool takeSingle, const QString& notFound = {});
// The same over a list that may be huge: the rows of `sql` (unique `key` per row) are
// read in pages as the user scrolls. The chosen row, or nothing.
std::optional<QSqlRecord> PickRowFromDropDown(QWidget* anchor, const QString& sql, const QString& key, bool takeSingle,
                                              const QString& notFound = {});

inline const QString NothingFoundText = QStringLiteral("没有找到符合条件的记录。");

// Tests: the chooser is given the built and placed (not shown) picker instead of the
// user and returns the chosen row, or -1. An empty function restores the window.
using DropDownChooser = std::function<int(TDropDownForm& form)>;
void SetDropDownChooser(DropDownChooser chooser);
