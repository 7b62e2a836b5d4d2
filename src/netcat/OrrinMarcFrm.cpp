/*
 * Builds the modal result window: a painted banner, a read-only table with single-row selection
 * and a status line. Load fills one row per resource with capped texts and stores each row's
 * position in a hidden last column, which Choose reads back after the dialog is accepted. A
 * double-click on any cell, a click in the download column, or Return or Enter in the table accept
 * the dialog when a row is current. Column widths are recomputed from the average character width
 * whenever the dialog or the table viewport is resized.
 */
#include "netcat/OrrinMarcFrm.h"

#include "foundation/Configs.h"
#include "foundation/UtilsApp.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

class Banner : public QWidget
{
public:
    Banner(QWidget* parent, bool rebranded)
        : QWidget(parent)
        , m_rebranded(rebranded)
    {
        // The height stays 56 pixels whatever the layout offers.
        setFixedHeight(56);
        setObjectName(QStringLiteral("banner"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient runs from the left edge to the right edge.
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
        gradient.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        // 1.6 times the painter's current font size.
        font.setPointSizeF(font.pointSizeF() * 1.6);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("书目检索"));
        // Both texts use the same rectangle inset by 16 pixels; the right-aligned mark is drawn
        // only when not rebranded.
        if (!m_rebranded) {
            font.setItalic(true);
            painter.setFont(font);
            painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight,
                             QStringLiteral("Velmora"));
        }
    }

private:
    bool m_rebranded;
};

// Widths in characters of the columns; a negative width does not grow with the window.
constexpr int ColumnChars[] = {50, -9, 30, 40, 12, 15, -6};

// left() counts UTF-16 units; a shorter text is returned unchanged.
QString Capped(const QString& text, int characters)
{
    return text.left(characters);
}

} // namespace

QWidget* MakeNetCatBanner(QWidget* parent, bool rebranded)
{
    return new Banner(parent, rebranded);
}

TOrrinMarcForm::TOrrinMarcForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("书目检索"));
    setObjectName(QStringLiteral("OrrinMarcForm"));
    ApplySystemFont(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // IsOEM decides whether the banner counts as rebranded.
    layout->addWidget(MakeNetCatBanner(this, ConfigManager().IsOEM()));

    // Seven visible columns plus the hidden colIndex column that holds each row's position.
    m_grid = new QTableWidget(0, colIndex + 1, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("资源名称"), QStringLiteral("资源类型"), QStringLiteral("责任者"),
                                       QStringLiteral("出版信息"), QStringLiteral("价格"), QStringLiteral("中图分类号"),
                                       QStringLiteral("下载"), QString()});
    m_grid->setColumnHidden(colIndex, true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid is filtered for keys and its viewport for resizes, since the viewport width drives
    // SizeColumns.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    layout->addWidget(m_grid, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setStyleSheet(QStringLiteral("color: blue; padding: 4px;"));
    layout->addWidget(m_status);

    // A double-click on any cell takes the current row; a single click does so only in the
    // download column.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { TakeCurrent(); });
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int, int column) {
        if (column == colDownload)
            TakeCurrent();
    });

    // Only the starting size; SizeColumns adapts the columns to any later size.
    resize(834, 471);
}

QString TOrrinMarcForm::ShownTitle(const TResource& resource)
{
    // The same 600-character cap applies to the title sent with Download, so the service gets the
    // text the list shows.
    return Capped(resource.Title, 600);
}

QString TOrrinMarcForm::PublicationText(const TResource& resource)
{
    // Publisher, date and place in that order; empty parts leave inner spaces, and the whole text
    // is capped at 60 characters.
    return Capped(QStringLiteral("%1 %2 %3")
                      .arg(resource.Publisher, resource.PublicationDate, resource.PublicationPlace)
                      .trimmed(),
                  60);
}

void TOrrinMarcForm::Load(const TResources& resources)
{
    m_grid->clearSelection();
    // Clearing to zero rows first drops the previous items before the new count is set.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(resources.size()));
    for (int row = 0; row < resources.size(); ++row) {
        const TResource& resource = resources[row];
        const QStringList texts = {ShownTitle(resource),
                                   Capped(resource.ResourceType, 20),
                                   Capped(resource.Responsibility, 100),
                                   PublicationText(resource),
                                   resource.Price.toString(),
                                   Capped(resource.ClassNumber, 20),
                                   QStringLiteral("下载"),
                                   QString::number(row)};
        // Each row gets eight items, the last holding the row's position as text.
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            if (column == colDownload) {
                QFont font = item->font();
                font.setUnderline(true);
                item->setFont(font);
                item->setForeground(Qt::blue);
                item->setTextAlignment(Qt::AlignCenter);
            } else if (column == colPrice) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            m_grid->setItem(row, column, item);
        }
    }
    // The first row is selected so Return works at once.
    if (!resources.isEmpty())
        m_grid->selectRow(0);
    m_status->setText(QStringLiteral(" 共检索到 %1 条数据，选中后，鼠标双击或键盘回车可下载。").arg(resources.size()));
    SizeColumns();
}

std::optional<int> TOrrinMarcForm::Choose(const TResources& resources)
{
    Load(resources);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_grid->setFocus();
    // exec() blocks; closing or rejecting the dialog gives no choice.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const int index = ChosenIndex();
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

int TOrrinMarcForm::ChosenIndex() const
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_grid->rowCount())
        return -1;
    // The position comes from the hidden column's text, not from the row number.
    return m_grid->item(row, colIndex)->text().toInt();
}

void TOrrinMarcForm::TakeCurrent()
{
    // With no rows or no valid current row the dialog stays open.
    if (m_grid->rowCount() > 0 && ChosenIndex() >= 0)
        accept();
}

bool TOrrinMarcForm::eventFilter(QObject* watched, QEvent* event)
{
    // A viewport resize can happen without the dialog itself resizing, so it also triggers
    // SizeColumns.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        SizeColumns();
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TakeCurrent();
            // Returning true stops the table from handling Return or Enter further.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOrrinMarcForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SizeColumns();
}

void TOrrinMarcForm::SizeColumns()
{
    // Character widths are proportions: fixed columns keep theirs, the others share the rest.
    const int charWidth = m_grid->fontMetrics().averageCharWidth();
    // With the table's values fixed is 9+6 = 15 and growing is 50+30+40+12+15 = 147; at 7 pixels
    // per character and an 800-pixel viewport, available is 800-105 = 695 and the title column
    // gets 695*50/147 = 236 pixels.
    int fixed = 0;
    int growing = 0;
    for (int chars : ColumnChars)
        (chars < 0 ? fixed : growing) += std::abs(chars);
    const int available = m_grid->viewport()->width() - fixed * charWidth;
    for (int column = 0; column < colIndex; ++column) {
        const int chars = ColumnChars[column];
        // Growing columns get at least 3 characters; integer division can leave a few pixels
        // unused. The loop stops before colIndex, so the hidden column is untouched.
        const int width = chars < 0 ? -chars * charWidth
                                    : std::max(3 * charWidth, available * chars / std::max(growing, 1));
        m_grid->setColumnWidth(column, width);
    }
}
