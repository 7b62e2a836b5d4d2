/*
 * The public catalogue kiosk: a frameless, always-on-top window covering the screen, with a
 * picture band, a search row, a grid of titles and, below it, a fixed-height grid of the current
 * title's copies. Searches go to TFinderService. When the titles list opens, its first row is made
 * current, and every change of current row asks the service for that title's copies, so the copies
 * grid follows the selection. Column widths are kept in pixel lists that survive reloads and the
 * reader's drags, and the copies grid is refitted whenever it resizes. Exceptions from searching
 * and selecting go to the application's handler.
 */
#include "finder/QuillonFrm.h"

#include "finder/FinderColumnsModel.h"
#include "finder/FinderService.h"
#include "finder/FitColumns.h"
#include "foundation/Application.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/Pictures.h"
#include "foundation/UtilsApp.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString FormTitle = QStringLiteral("Aurel图书馆公共查询 - 桌面版");
const QString HeaderPictureFile = QStringLiteral("Finder.bmp");
const QString OnScreenKeyboard = QStringLiteral("osk.exe");
const int HeaderHeight = 100;
// The search controls keep this width and stay centred, however wide the window is.
const int SearchRowWidth = 820;
const int CopiesGridHeight = 200;
const int VisibleSearchFields = 20;

QLabel* fixedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

} // namespace

TQuillonForm::TQuillonForm(TFinderService* service, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_service(service ? service : new TFinderService(nullptr, this))
    , m_runProgram(&RunProgram)
{
    setObjectName(QStringLiteral("QuillonForm"));
    setWindowTitle(FormTitle);
    ApplySystemFont(this);

    // Both views wrap the service's lists, so the queries stay with the service.
    m_titles = new TFinderColumnsModel(m_service->BooksQuery(), FinderTitleColumns(), this);
    m_copies = new TFinderColumnsModel(m_service->CopiesQuery(), FinderCopyColumns(), this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(createHeader());
    layout->addWidget(createSearchRow());
    m_titlesGrid = createGrid(m_titles);
    m_titlesGrid->setObjectName(QStringLiteral("TitlesGrid"));
    layout->addWidget(m_titlesGrid, 1);
    m_copiesGrid = createGrid(m_copies);
    m_copiesGrid->setObjectName(QStringLiteral("CopiesGrid"));
    m_copiesGrid->setFixedHeight(CopiesGridHeight);
    m_copiesGrid->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_copiesGrid->setLineWidth(2);
    // The window watches this grid's resizes to refit its columns; see eventFilter.
    m_copiesGrid->installEventFilter(this);
    layout->addWidget(m_copiesGrid);
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusText"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_status, 1);

    connect(m_service, &TFinderService::titleCountKnown, this, &TQuillonForm::showTitleCount);
    // Every change of current row, whether by the reader or by selectFirstTitle, becomes a request
    // for copies.
    connect(m_titlesGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { titleChanged(current.row()); });
    connect(m_service->BooksQuery(), &PagedQueryModel::readFailed, this, &TQuillonForm::titlesReadFailed);
    // Connected before the first Search below, so the very first results also select their first
    // title.
    connect(m_service->BooksQuery(), &PagedQueryModel::opened, this, &TQuillonForm::selectFirstTitle);

    // Runs after the grids exist, because characterWidths measures with the titles grid's font.
    m_titleWidths = characterWidths(m_titles);
    m_copyWidths = characterWidths(m_copies);
    keepColumnWidths(m_titlesGrid, m_titleWidths);
    keepColumnWidths(m_copiesGrid, m_copyWidths);
    // Without a window manager to maximise it, the window still covers the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);

    loadHeaderPicture();
    fillSearchFields();
    // Runs last, with every signal connected, and with the search text still empty.
    Search();
}

TQuillonForm::~TQuillonForm() = default;

QWidget* TQuillonForm::createHeader()
{
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("HeaderBand"));
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    band->setPalette(white);
    band->setFixedHeight(HeaderHeight);

    m_header = new QLabel(band);
    m_header->setObjectName(QStringLiteral("HeaderPicture"));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setFixedHeight(HeaderHeight);

    m_closeButton = new QToolButton(band);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setFixedSize(32, 32);
    QFont closeFont = m_closeButton->font();
    closeFont.setPixelSize(18);
    m_closeButton->setFont(closeFont);
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    // The button never takes focus, so tapping it does not pull the cursor out of the search text.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);

    auto* layout = new QGridLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header, 0, 0);
    // Shares the picture's cell, so the button lies over the picture's top-right corner.
    layout->addWidget(m_closeButton, 0, 0, Qt::AlignTop | Qt::AlignRight);
    return band;
}

QWidget* TQuillonForm::createSearchRow()
{
    auto* row = new QWidget(this);
    auto* centred = new QHBoxLayout(row);
    centred->setContentsMargins(0, 6, 0, 6);

    auto* box = new QWidget(row);
    box->setFixedWidth(SearchRowWidth);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    m_fieldBox = new QComboBox(box);
    m_fieldBox->setObjectName(QStringLiteral("SearchFieldBox"));
    m_fieldBox->setMaxVisibleItems(VisibleSearchFields);
    m_fieldBox->setMinimumContentsLength(8);

    m_textEdit = new QLineEdit(box);
    m_textEdit->setObjectName(QStringLiteral("SearchTextEdit"));
    // Enter in the text and the button start the same search.
    connect(m_textEdit, &QLineEdit::returnPressed, this, &TQuillonForm::Search);

    m_searchButton = new QPushButton(QStringLiteral("开始查询(&F)"), box);
    m_searchButton->setObjectName(QStringLiteral("SearchButton"));
    connect(m_searchButton, &QPushButton::clicked, this, &TQuillonForm::Search);

    m_keyboardButton = new QPushButton(QStringLiteral("显示键盘(&K)"), box);
    m_keyboardButton->setObjectName(QStringLiteral("KeyboardButton"));
    connect(m_keyboardButton, &QPushButton::clicked, this, &TQuillonForm::ShowKeyboard);

    layout->addWidget(fixedLabel(QStringLiteral("查询条件："), box));
    layout->addWidget(m_fieldBox);
    layout->addSpacing(8);
    layout->addWidget(fixedLabel(QStringLiteral("查询内容："), box));
    layout->addWidget(m_textEdit, 1);
    layout->addWidget(m_searchButton);
    layout->addWidget(m_keyboardButton);

    centred->addStretch(1);
    centred->addWidget(box);
    centred->addStretch(1);
    return row;
}

QTableView* TQuillonForm::createGrid(TFinderColumnsModel* model)
{
    auto* grid = new QTableView(this);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    // Fixed row heights keep a list of a million rows cheap to lay out.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The vertical header is hidden, but its fixed section size still sets every row's height: the
    // font height plus 8 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return grid;
}

void TQuillonForm::fillSearchFields()
{
    m_fieldBox->clear();
    // Stays 0, the first field, when the default field is not among the search fields. Otherwise
    // the count taken before that field is added is its index.
    int selected = 0;
    for (const FinderSearchField& field : FinderSearchFields()) {
        if (field.name == FinderDefaultSearchField)
            selected = m_fieldBox->count();
        m_fieldBox->addItem(field.caption, field.name);
    }
    m_fieldBox->setCurrentIndex(selected);
}

void TQuillonForm::loadHeaderPicture()
{
    QPixmap picture = PictureOverride(HeaderPictureFile);
    // A picture found by PictureOverride replaces the drawn one; the drawn band is used only when
    // none is found.
    if (picture.isNull())
        picture = builtInHeaderPicture();
    m_header->setPixmap(picture);
}

QString TQuillonForm::selectedFieldName() const
{
    // With no entry selected the field name is empty, and the service then builds no condition.
    return m_fieldBox->currentIndex() < 0 ? QString() : m_fieldBox->currentData().toString();
}

void TQuillonForm::Search()
{
    // The titles arrive in the background; the first is selected when they do.
    guarded([this] {
        m_status->clear();
        // The status stays empty until titleCountKnown brings the new count.
        m_service->Search(selectedFieldName(), m_textEdit->text());
    });
}

void TQuillonForm::ShowKeyboard()
{
    if (m_runProgram)
        m_runProgram(OnScreenKeyboard, QString());
}

void TQuillonForm::selectFirstTitle()
{
    // Runs on every opened signal, even when nothing was found, so each search starts at the top.
    m_titlesGrid->scrollToTop();
    if (m_titles->rowCount() == 0)
        return;
    const QModelIndex first = m_titles->index(0, 0);
    // Making row 0 current fires currentRowChanged, which calls titleChanged and so
    // SelectTitle(0).
    m_titlesGrid->selectionModel()->setCurrentIndex(first,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TQuillonForm::titleChanged(int row)
{
    guarded([this, row] { m_service->SelectTitle(row); });
}

void TQuillonForm::titlesReadFailed(const QString& message)
{
    // Pages are read while the grid paints, and the grid paints again under the box: one
    // box per search, not one per repaint.
    const quint64 search = m_service->BooksQuery()->generation();
    // The titles list's generation changes with each search, so a further failure of the same
    // search is dropped.
    if (search == m_reportedSearch)
        return;
    m_reportedSearch = search;
    ShowError(message);
}

void TQuillonForm::showTitleCount(qint64 count)
{
    m_status->setText(FinderStatusText(count));
}

QList<int> TQuillonForm::characterWidths(const TFinderColumnsModel* model) const
{
    // Widths count digit widths: a 16-character column with a 7-pixel '0' gets 16 × 7 + 4 = 116
    // pixels.
    const int digit = m_titlesGrid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    QList<int> widths;
    for (const FinderColumn& column : model->columns())
        widths.append(column.width * digit + 4);
    return widths;
}

void TQuillonForm::applyColumnWidths(QTableView* grid, const QList<int>& widths)
{
    // Marks the resizes below as the program's own, so the sectionResized handler does not record
    // them as the reader's.
    m_applyingWidths = true;
    QHeaderView* header = grid->horizontalHeader();
    for (int column = 0; column < widths.size() && column < header->count(); ++column)
        header->resizeSection(column, qMax(0, widths[column]));
    m_applyingWidths = false;
}

void TQuillonForm::keepColumnWidths(QTableView* grid, QList<int>& widths)
{
    // Every search reloads the grids, which gives their columns default widths again.
    connect(grid->model(), &QAbstractItemModel::modelReset, this,
            [this, grid, &widths] { applyColumnWidths(grid, widths); });
    // A column the reader dragged keeps its width across searches and later fits.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this, &widths](int column, int, int size) {
        if (!m_applyingWidths && column < widths.size())
            widths[column] = size;
    });
    // Applied once now, for the columns the grid already has.
    applyColumnWidths(grid, widths);
}

bool TQuillonForm::eventFilter(QObject* watched, QEvent* event)
{
    // The copies grid follows the window's width; fitting on its own resize sees the width
    // the layout has given it.
    if (watched == m_copiesGrid && event->type() == QEvent::Resize) {
        // The flag keeps the section resizes caused by fitting from being recorded as the reader's
        // drags.
        m_applyingWidths = true;
        FitColumnsToGrid(m_copiesGrid, m_copyWidths);
        m_applyingWidths = false;
    }
    // The event is always passed on; this filter never consumes it.
    return QMainWindow::eventFilter(watched, event);
}

void TQuillonForm::guarded(const std::function<void()>& action)
{
    try {
        // Catching everything keeps a failure inside a slot from leaving through Qt's event loop;
        // the handler receives it as an exception_ptr.
        action();
    } catch (...) {
        TVelmoraApplication::HandleException(std::current_exception());
    }
}

QPixmap TQuillonForm::builtInHeaderPicture()
{
    // The picture is as tall as the band and is centred in the header label.
    const QSize size(760, HeaderHeight);
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // An open book on a round emblem.
    const QRectF emblem(20, 14, 72, 72);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x4e, 0x89));
    painter.drawEllipse(emblem);
    painter.setBrush(Qt::white);
    const QPointF spine(emblem.center().x(), emblem.top() + 22);
    // The same two curves, mirrored: side -1 draws the left page and side 1 the right, both
    // starting at the spine.
    for (int side : {-1, 1}) {
        QPainterPath page;
        page.moveTo(spine);
        page.cubicTo(spine + QPointF(side * 10, -6), spine + QPointF(side * 20, -6), spine + QPointF(side * 24, -2));
        page.lineTo(spine + QPointF(side * 24, 26));
        page.cubicTo(spine + QPointF(side * 20, 22), spine + QPointF(side * 10, 22), spine + QPointF(0, 28));
        page.closeSubpath();
        painter.drawPath(page);
    }

    QFont title = QGuiApplication::font();
    // These families are preferred for the Chinese title; Qt falls back to other fonts when
    // neither is installed.
    title.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    title.setPixelSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x1d, 0x4e, 0x89));
    painter.drawText(QRect(110, 12, size.width() - 120, 48), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Aurel图书馆公共查询"));

    // The subtitle starts from the title font, smaller and not bold, and sits below the title.
    QFont subtitle = title;
    subtitle.setPixelSize(16);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.setPen(QColor(0x5f, 0x6b, 0x7a));
    painter.drawText(QRect(112, 60, size.width() - 120, 26), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("馆藏书目检索 · 读者自助查询"));
    return picture;
}
