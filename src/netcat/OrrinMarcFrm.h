#pragma once

#include "netcat/Resource.h"

#include <QDialog>

#include <optional>

class QLabel;
class QTableWidget;

// A banner across the top of the catalogue windows, with the program's mark at its right
// unless the installation is rebranded.
QWidget* MakeNetCatBanner(QWidget* parent, bool rebranded);

// "书目检索": the service's results, one row per resource, for the librarian to take one.
class TOrrinMarcForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOrrinMarcForm(QWidget* parent = nullptr);

    // Shows the list modally; the chosen row's position in `resources`, or nothing when the
    // window was closed without a choice.
    std::optional<int> Choose(const TResources& resources);
    // Fills the rows and selects the first (what Choose does before showing).
    void Load(const TResources& resources);

    // The texts of a row as the list shows them, capped as the list holds them.
    static QString ShownTitle(const TResource& resource);
    static QString PublicationText(const TResource& resource);

    QTableWidget* Grid() const { return m_grid; }
    QLabel* StatusLine() const { return m_status; }
    // The chosen row's position in the result, or -1.
    int ChosenIndex() const;

    enum Column { colTitle, colType, colResponsibility, colPublication, colPrice, colClass, colDownload, colIndex };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void TakeCurrent();
    void SizeColumns();

    QTableWidget* m_grid;
    QLabel* m_status;
};
