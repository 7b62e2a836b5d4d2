#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class DataSet;
class QLabel;
class TGridView;

// "书刊重复检查": the titles already stored with the ISBN or title being entered; choosing
// one switches the editor to it.
class TBookFindForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the rows of `found` (not owned), placed relative to `editor`.
    TBookFindForm(DataSet& found, QWidget* editor);

    // The key of the chosen title, or nothing (Esc, or closed).
    static std::optional<qint64> Choose(DataSet& found, QWidget* editor);

    bool ChooseCurrent();
    std::optional<qint64> Chosen() const { return m_chosen; }

    TGridView* Grid;
    QLabel* StatusLabel;

private:
    DataSet& m_found;
    std::optional<qint64> m_chosen;
};

// Tests: the chooser gets the built dialog instead of the user and returns whether it
// chose (after moving the data set to the row). An empty function restores the dialog.
using BookFindChooser = std::function<bool(TBookFindForm& form)>;
void SetBookFindChooser(BookFindChooser chooser);
