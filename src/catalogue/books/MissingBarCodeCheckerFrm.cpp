/*
 * Checks a range of barcodes for ones that no stored copy carries. Check parses the range and
 * builds one MissingBarCodeFinder for it. It then walks each candidate in order, adding the
 * missing ones to a three-column table while it updates the progress bar and the count. One button
 * both starts and stops: m_checking tells which. Stop and reject only set m_stopRequested, which
 * the loop reads between candidates after letting events through.
 */
#include "catalogue/books/MissingBarCodeCheckerFrm.h"

#include "catalogue/BarCode.h"
#include "foundation/DataModule.h"
#include "foundation/Messages.h"
#include "foundation/Pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString CheckCaption = QStringLiteral("检查(&C)");
const QString StopCaption = QStringLiteral("停止(&T)");
// Missing barcodes fill the table row by row, three to a row.
constexpr int ListColumns = 3;

} // namespace

TMissingBarCodeCheckerForm::TMissingBarCodeCheckerForm(const QString& start, const QString& end, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("条码漏号检查"));
    setSizeGripEnabled(true);
    auto* heading = new QLabel(QStringLiteral("本功能用于在已录入的有序书刊条码中，检查被遗漏的条码号。"), this);
    StartEdit = new QLineEdit(start, this);
    EndEdit = new QLineEdit(end, this);
    CheckButton = new QPushButton(CheckCaption, this);
    Progress = new QProgressBar(this);
    // A 0–1 range shows an empty bar; equal minimum and maximum would turn it into a busy
    // indicator.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    CountLabel = new QLabel(QStringLiteral("0/0"), this);
    // Wide enough for two ten-digit counts, so the label does not resize the layout as the counts
    // grow.
    CountLabel->setMinimumWidth(CountLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000000000/0000000000")));
    CountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MissingList = new QTableWidget(0, ListColumns, this);
    MissingList->horizontalHeader()->hide();
    MissingList->verticalHeader()->hide();
    MissingList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    MissingList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("条码范围："), this));
    range->addWidget(StartEdit, 1);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(EndEdit, 1);
    range->addWidget(CheckButton);
    auto* listHeader = new QHBoxLayout;
    listHeader->addWidget(new QLabel(QStringLiteral("漏号列表："), this));
    listHeader->addStretch(1);
    listHeader->addWidget(CountLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(range);
    layout->addWidget(Progress);
    layout->addLayout(listHeader);
    layout->addWidget(MissingList, 1);
    resize(520, 420);

    connect(CheckButton, &QPushButton::clicked, this, [this] {
        if (m_checking)
            Stop();
        else
            Check();
    });
}

void TMissingBarCodeCheckerForm::Stop()
{
    // Only the flag is set here; the loop sees it after its next processEvents call and breaks.
    m_stopRequested = true;
    CheckButton->setText(CheckCaption);
}

void TMissingBarCodeCheckerForm::reject()
{
    // Closing during a check ends the check first; the loop then returns here.
    if (m_checking) {
        Stop();
        return;
    }
    QDialog::reject();
}

void TMissingBarCodeCheckerForm::addMissing(const QString& barCode)
{
    const int index = int(m_missing.size());
    m_missing.append(barCode);
    // For example, the fourth barcode has index 3: 3 % 3 == 0 adds a second row, and the barcode
    // goes to row 1, column 0.
    if (index % ListColumns == 0)
        MissingList->setRowCount(index / ListColumns + 1);
    MissingList->setItem(index / ListColumns, index % ListColumns, new QTableWidgetItem(barCode));
}

void TMissingBarCodeCheckerForm::Check()
{
    QString refusal;
    const std::optional<BarCodeRange> range = ParseBarCodeRange(StartEdit->text(), EndEdit->text(), refusal);
    // The refusal text from ParseBarCodeRange is shown, and the previous results stay as they
    // were.
    if (!range) {
        ShowError(refusal);
        return;
    }
    const int total = int(range->size());
    Progress->setRange(0, total);
    Progress->setValue(0);
    // The results of the previous run are cleared only once the range is valid.
    m_missing.clear();
    MissingList->setRowCount(0);
    CountLabel->setText(QStringLiteral("0/0"));
    CheckButton->setText(StopCaption);
    m_checking = true;
    m_stopRequested = false;
    {
        // BusyCursor lives until this block ends, so it is gone before the completion message.
        BusyCursor busy;
        try {
            // One query reads every stored barcode that can match the range.
            const MissingBarCodeFinder finder(SharedConnection(), *range);
            QElapsedTimer sinceEvents;
            sinceEvents.start();
            for (int i = 1; i <= total; ++i) {
                // Input is let through often enough for the stop button and repainting,
                // but not once per candidate: that would cost more than the check.
                if (i == 1 || sinceEvents.elapsed() >= 30) {
                    QApplication::processEvents();
                    sinceEvents.restart();
                }
                // The flag is checked before the candidate, so after a stop the progress bar stays
                // at the last candidate examined.
                if (m_stopRequested)
                    break;
                // Candidates are addressed by their zero-based position in the range, while i
                // counts from 1 so that Progress ends at total.
                if (finder.isMissingAt(i - 1)) {
                    addMissing(range->at(i - 1));
                    CountLabel->setText(QStringLiteral("%1/%2").arg(m_missing.size()).arg(total));
                }
                Progress->setValue(i);
            }
        } catch (...) {
            // On an error the state and the caption are reset so that a new check can start, and
            // the error goes on to the caller.
            m_checking = false;
            CheckButton->setText(CheckCaption);
            throw;
        }
    }
    m_checking = false;
    CheckButton->setText(CheckCaption);
    // The message also appears after a stop, counting only what was found so far.
    ShowInfo(QStringLiteral("执行完成，检查到 %1 个漏号。").arg(m_missing.size()));
}
