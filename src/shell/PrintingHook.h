#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TFatherForm;
class QWidget;

// The list windows print labels and cards through the printing folder, which registers
// its window here at start-up (the lists do not link against it). Without a registration
// the print actions stay disabled.
struct TPrintingListState
{
    QString ListSql; // the list's SQL now (condition and order)
    qint64 RecordCount = 0;
    QVariant CurrentKey; // NULL when the list is empty
    QList<qint64> SelectedKeys; // in the list's order
};

// `utility` is the printing utility's kind (0 barcodes, 1 spine labels, 2 reader cards).
using TPrintingOpener = std::function<void(int utility, const TPrintingListState& list, QWidget* parent)>;

void SetPrintingOpener(TPrintingOpener opener);
bool PrintingAvailable();
TPrintingListState PrintingListState(const TFatherForm& list);
// Opens the utility over `list` and puts the list back on the record it showed before.
void OpenPrintingUtility(int utility, TFatherForm& list);
