/*
 * Runs a modal editor for one label template file, showing a single label on a millimetre-scaled
 * canvas drawn by the report engine with sample values. Every edit goes through change(), which
 * keeps a copy for undo, applies the edit and calls refresh(). refresh() rebuilds the whole scene:
 * the rendered sample, then one TDesignerItem frame per element. It then refits the view and
 * refills both side panels. Panel editors write back through lambdas that ignore signals while
 * m_showing is set, so refilling the panels never counts as an edit. Canvas items report finished
 * drags through a queued call, because the rebuild deletes them.
 */
#include "printing/ReportDesignerFrm.h"

#include "foundation/Messages.h"
#include "printing/LabelReport.h"
#include "printing/ReportRecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Half-size in millimetres of the square around an element's lower-right corner where a press
// starts a resize instead of a move.
constexpr double CornerMm = 1.5;
// Snap step for drags and step for arrow-key nudges; with Ctrl held a nudge is a fifth of this,
// 0.1 mm.
constexpr double NudgeMm = 0.5;
// Once the undo list holds more than this many snapshots, change() drops the oldest.
constexpr int MaxUndo = 200;

// One record of typical values, so the designer shows labels as they will print.
class TSampleRecords : public TReportRecords
{
public:
    // count() is 1, so renderSample() lays out exactly one label filled from these values.
    explicit TSampleRecords(TPrintingUtility utility)
        : TReportRecords(UtilityDataSetName(utility))
    { }
    qint64 count() const override { return 1; }
    QString value(qint64, const QString& field) override
    {
        // Keys are lower case and value() lowers the requested name, so lookups ignore case; any
        // other field shows its own name in angle brackets, e.g. "Price" prints as "<Price>".
        static const QHash<QString, QString> samples = {{"bookbarcode", "B0000123"},
                                                        {"bookcode", "TP312/123"},
                                                        {"bookname", "计算机程序设计艺术"},
                                                        {"author", "张三"},
                                                        {"publisher", "科学出版社"},
                                                        {"publishdate", "2020"},
                                                        {"isbnissn", "978-7-03-012345-6"},
                                                        {"readername", "李四"},
                                                        {"cardid", "C0000123"},
                                                        {"readerbarcode", "C0000123"},
                                                        {"readercatename", "教师"},
                                                        {"deptname", "图书馆"},
                                                        {"readercode", "R0123"}};
        return samples.value(field.toLower(), QStringLiteral("<%1>").arg(field));
    }
    // A plain grey 60 by 80 placeholder, the same for every record index.
    QImage picture(qint64) override
    {
        QImage image(60, 80, QImage::Format_RGB32);
        image.fill(QColor(200, 200, 200));
        return image;
    }
    QStringList fieldNames() const override { return {}; }
};

// The default range allows negative positions, so an element can sit partly outside the label; the
// 0.5 step matches NudgeMm.
QDoubleSpinBox* mmSpin(QWidget* parent, double minimum = -500, double maximum = 2000)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setDecimals(2);
    spin->setSingleStep(0.5);
    spin->setSuffix(QStringLiteral(" mm"));
    return spin;
}

QString kindCaption(TElementKind kind)
{
    switch (kind) {
    case TElementKind::Text:
        return QStringLiteral("文本");
    case TElementKind::Barcode:
        return QStringLiteral("条码");
    case TElementKind::Picture:
        return QStringLiteral("图片");
    case TElementKind::Line:
        return QStringLiteral("直线");
    case TElementKind::Rectangle:
        return QStringLiteral("矩形");
    }
    return {};
}

} // namespace

// The rectangle is kept in item coordinates with the item's position left at the origin, so rect()
// is directly the element's millimetre rectangle in scene units. The cosmetic pen keeps the frame
// one device pixel wide at any zoom.
TDesignerItem::TDesignerItem(TReportDesignerForm& form, int index, const QRectF& rectMm)
    : QGraphicsRectItem(rectMm)
    , m_form(form)
    , m_index(index)
{
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    QPen pen(QColor(0, 120, 215));
    pen.setCosmetic(true);
    pen.setStyle(Qt::DashLine);
    setPen(pen);
    setBrush(Qt::NoBrush);
}

// The point is in item coordinates, which equal scene millimetres here. Example: for rect (2, 2,
// 30, 8) the corner is (32, 10); a press at (31, 9) is within 1.5 mm on both axes and resizes,
// while one at (30, 9) is 2 mm off in x and moves.
bool TDesignerItem::nearCorner(const QPointF& point) const
{
    const QPointF corner = rect().bottomRight();
    return qAbs(point.x() - corner.x()) <= CornerMm && qAbs(point.y() - corner.y()) <= CornerMm;
}

void TDesignerItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(nearCorner(event->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
}

// Selecting first only restyles frames and the panel without rebuilding the scene, so this item
// survives its own press. Accepting the press makes the scene send the following move and release
// events to this item.
void TDesignerItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_form.selectElement(m_index);
    m_resizing = nearCorner(event->pos());
    m_pressScene = event->scenePos();
    m_startRect = rect();
    event->accept();
}

// The offset is always measured from the press point and applied to the starting rectangle, so
// snapping does not accumulate. Example: a 1.3 mm drag gives round(2.6) = 3 steps, i.e. 1.5 mm.
void TDesignerItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF delta = event->scenePos() - m_pressScene;
    // Moves snap to the nudge step, so elements line up.
    const double dx = std::round(delta.x() / NudgeMm) * NudgeMm;
    const double dy = std::round(delta.y() / NudgeMm) * NudgeMm;
    // A resize keeps the top-left corner fixed; the width never drops below 0.5 mm, while the
    // height may reach 0 so line elements can stay flat.
    if (m_resizing)
        setRect(QRectF(m_startRect.topLeft(),
                       QSizeF(std::max(0.5, m_startRect.width() + dx), std::max(0.0, m_startRect.height() + dy))));
    else
        setRect(m_startRect.translated(dx, dy));
}

void TDesignerItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Applied after the event: the edit rebuilds the scene, this item included.
    if (rect() != m_startRect) {
        // The lambda holds a form pointer and copies of the index and rectangle, not this item,
        // because the rebuild deletes the item. A click without movement leaves the rectangle
        // unchanged and records no undo step.
        TReportDesignerForm* form = &m_form;
        QMetaObject::invokeMethod(
            form, [form, index = m_index, rect = rect()] { form->setElementRect(index, rect); }, Qt::QueuedConnection);
    }
    event->accept();
}

// Widgets are built before connectEditors() and refresh() runs last, because refresh() draws on
// Canvas and m_scene and fills every editor created by the build functions.
TReportDesignerForm::TReportDesignerForm(const QString& path, TPrintingUtility utility, QWidget* parent)
    : QDialog(parent)
    , m_path(path)
    , m_utility(utility)
{
    setObjectName(QStringLiteral("ReportDesignerForm"));
    setWindowTitle(QStringLiteral("模板设计 - %1").arg(QFileInfo(path).fileName()));
    QString error;
    // After a failed load the template is reset to default values, so the designer always starts
    // from a consistent template.
    if (!LoadReportTemplate(path, m_template, &error)) {
        ShowWarning(error + QStringLiteral("\n将从空白模板开始设计。"));
        m_template = TReportTemplate();
    }

    Tools = new QToolBar(this);
    const QList<QPair<QString, TElementKind>> kinds = {{QStringLiteral("文本"), TElementKind::Text},
                                                       {QStringLiteral("条码"), TElementKind::Barcode},
                                                       {QStringLiteral("图片"), TElementKind::Picture},
                                                       {QStringLiteral("直线"), TElementKind::Line},
                                                       {QStringLiteral("矩形"), TElementKind::Rectangle}};
    // The kind is copied into the capture because a structured binding cannot be captured directly
    // before C++20; each action adds an element of its own kind.
    for (const auto& [caption, kind] : kinds)
        Tools->addAction(QStringLiteral("添加") + caption, this, [this, kind = kind] { addElement(kind); });
    Tools->addSeparator();
    Tools->addAction(QStringLiteral("删除(&D)"), this, &TReportDesignerForm::deleteSelected);
    Tools->addAction(QStringLiteral("撤销(&U)"), this, &TReportDesignerForm::undo)->setShortcut(QKeySequence::Undo);
    Tools->addSeparator();
    // The dialog closes only when writing the file succeeded; on failure save() has already shown
    // the error and the designer stays open.
    Tools
        ->addAction(QStringLiteral("保存(&S)"), this,
                    [this] {
                        if (save())
                            accept();
                    })
        ->setShortcut(QKeySequence::Save);
    // Closing goes through the reject() override, which offers to save unsaved changes.
    Tools->addAction(QStringLiteral("关闭(&C)"), this, &TReportDesignerForm::reject);

    m_scene = new QGraphicsScene(this);
    Canvas = new QGraphicsView(m_scene, this);
    Canvas->setBackgroundBrush(QColor(160, 160, 160));
    Canvas->setFocusPolicy(Qt::NoFocus); // arrow keys reach the form
    // Viewport resizes are caught in eventFilter() so the label is refitted to the new view size.
    Canvas->viewport()->installEventFilter(this);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(buildProperties());
    sideLayout->addWidget(buildGridSettings());
    sideLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(side);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(340);

    auto* body = new QHBoxLayout;
    body->addWidget(Canvas, 1);
    body->addWidget(scroll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tools);
    layout->addLayout(body, 1);
    connectEditors();
    resize(1100, 700);
    refresh();
}

// Only creates and lays out the element editors; connectEditors() wires them up and
// showProperties() fills them.
QWidget* TReportDesignerForm::buildProperties()
{
    auto* box = new QGroupBox(QStringLiteral("元素属性"), this);
    auto* form = new QFormLayout(box);
    XSpin = mmSpin(box);
    YSpin = mmSpin(box);
    WidthSpin = mmSpin(box, 0);
    HeightSpin = mmSpin(box, 0);
    TextEdit = new QLineEdit(box);
    TextEdit->setToolTip(QStringLiteral("[Books.BookBarCode]、[CorpName]、[GetBookCodePart(Books.BookCode, 1)]"));
    FontCombo = new QFontComboBox(box);
    FontSizeSpin = new QDoubleSpinBox(box);
    FontSizeSpin->setRange(1, 200);
    FontSizeSpin->setSuffix(QStringLiteral(" 磅"));
    BoldCheck = new QCheckBox(QStringLiteral("粗体"), box);
    AlignCombo = new QComboBox(box);
    // Indices 0 to 2 map to left, centre and right in connectEditors() and back in
    // showProperties(), so this order must match both.
    AlignCombo->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    FitCombo = new QComboBox(box);
    // The selected index is cast straight to TTextFit, so this order must follow that enumeration.
    FitCombo->addItems({QStringLiteral("原样"), QStringLiteral("缩小以适应"), QStringLiteral("换行并缩小")});
    BarcodeCombo = new QComboBox(box);
    // The selected index is cast straight to TBarcodeKind, so this order must follow that
    // enumeration.
    BarcodeCombo->addItems(
        {QStringLiteral("Code 128"), QStringLiteral("Code 39"), QStringLiteral("EAN-13"), QStringLiteral("QR 码")});
    HumanReadableCheck = new QCheckBox(QStringLiteral("显示条码文字"), box);
    ModuleSpin = mmSpin(box, 0.05, 5);
    ModuleSpin->setDecimals(3);
    ModuleSpin->setSingleStep(0.01);
    LineWidthSpin = mmSpin(box, 0, 10);
    LineWidthSpin->setSingleStep(0.1);
    form->addRow(QStringLiteral("左"), XSpin);
    form->addRow(QStringLiteral("上"), YSpin);
    form->addRow(QStringLiteral("宽"), WidthSpin);
    form->addRow(QStringLiteral("高"), HeightSpin);
    form->addRow(QStringLiteral("内容"), TextEdit);
    form->addRow(QStringLiteral("字体"), FontCombo);
    form->addRow(QStringLiteral("字号"), FontSizeSpin);
    form->addRow(QString(), BoldCheck);
    form->addRow(QStringLiteral("对齐"), AlignCombo);
    form->addRow(QStringLiteral("适应"), FitCombo);
    form->addRow(QStringLiteral("条码类型"), BarcodeCombo);
    form->addRow(QString(), HumanReadableCheck);
    form->addRow(QStringLiteral("模块宽度"), ModuleSpin);
    form->addRow(QStringLiteral("线宽"), LineWidthSpin);
    return box;
}

QWidget* TReportDesignerForm::buildGridSettings()
{
    auto* box = new QGroupBox(QStringLiteral("纸张与标签"), this);
    auto* form = new QFormLayout(box);
    // Pages must be at least 10 mm and labels at least 1 mm in each direction.
    PageWidthSpin = mmSpin(box, 10);
    PageHeightSpin = mmSpin(box, 10);
    MarginLeftSpin = mmSpin(box, 0);
    MarginTopSpin = mmSpin(box, 0);
    LabelWidthSpin = mmSpin(box, 1);
    LabelHeightSpin = mmSpin(box, 1);
    ColumnsSpin = new QSpinBox(box);
    ColumnsSpin->setRange(1, 100);
    RowsSpin = new QSpinBox(box);
    RowsSpin->setRange(1, 200);
    GapXSpin = mmSpin(box, 0);
    GapYSpin = mmSpin(box, 0);
    OrderCombo = new QComboBox(box);
    OrderCombo->addItems({QStringLiteral("先横后竖"), QStringLiteral("先竖后横")});
    // Its range is set in showGrid() to 1 through the template's labels per page.
    StartSpin = new QSpinBox(box);
    form->addRow(QStringLiteral("纸宽"), PageWidthSpin);
    form->addRow(QStringLiteral("纸高"), PageHeightSpin);
    form->addRow(QStringLiteral("左边距"), MarginLeftSpin);
    form->addRow(QStringLiteral("上边距"), MarginTopSpin);
    form->addRow(QStringLiteral("标签宽"), LabelWidthSpin);
    form->addRow(QStringLiteral("标签高"), LabelHeightSpin);
    form->addRow(QStringLiteral("列数"), ColumnsSpin);
    form->addRow(QStringLiteral("行数"), RowsSpin);
    form->addRow(QStringLiteral("列间距"), GapXSpin);
    form->addRow(QStringLiteral("行间距"), GapYSpin);
    form->addRow(QStringLiteral("打印顺序"), OrderCombo);
    form->addRow(QStringLiteral("起始位置"), StartSpin);
    return box;
}

// Both factories turn an apply function into a slot that takes the signal's argument, whose type
// the generic lambda deduces. Element slots do nothing while the panel is being filled or nothing
// is selected. Grid slots only check the filling flag. All real edits go through change(), so each
// is undoable and triggers a full refresh.
void TReportDesignerForm::connectEditors()
{
    auto element = [this](auto apply) {
        return [this, apply](auto value) {
            if (m_showing || m_selected < 0)
                return;
            // Capturing by reference is fine because change() runs the edit before returning.
            change([&](TReportTemplate& report) { apply(report.Elements[m_selected], value); });
        };
    };
    auto grid = [this](auto apply) {
        return [this, apply](auto value) {
            if (!m_showing)
                change([&](TReportTemplate& report) { apply(report, value); });
        };
    };
    connect(XSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.Rect.moveLeft(v); }));
    connect(YSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.Rect.moveTop(v); }));
    connect(WidthSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.Rect.setWidth(v); }));
    connect(HeightSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.Rect.setHeight(v); }));
    // textEdited fires only on user input, not on setText(), so showProperties() writing the text
    // never loops back as an edit.
    connect(TextEdit, &QLineEdit::textEdited, this, element([](TReportElement& e, const QString& v) { e.Text = v; }));
    // Only the family is stored; size and weight come from their own editors.
    connect(FontCombo, &QFontComboBox::currentFontChanged, this,
            element([](TReportElement& e, const QFont& v) { e.Font.Family = v.family(); }));
    connect(FontSizeSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.Font.PointSize = v; }));
    connect(BoldCheck, &QCheckBox::toggled, this, element([](TReportElement& e, bool v) { e.Font.Bold = v; }));
    // Only the horizontal bits are replaced; the vertical bits are kept. Example: AlignRight |
    // AlignVCenter with index 1 becomes AlignHCenter | AlignVCenter. The clamp maps an index of -1
    // to left.
    connect(AlignCombo, &QComboBox::currentIndexChanged, this, element([](TReportElement& e, int v) {
                const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
                e.Align = horizontal[std::clamp(v, 0, 2)] | (e.Align & Qt::AlignVertical_Mask);
            }));
    connect(FitCombo, &QComboBox::currentIndexChanged, this,
            element([](TReportElement& e, int v) { e.Fit = TTextFit(v); }));
    connect(BarcodeCombo, &QComboBox::currentIndexChanged, this,
            element([](TReportElement& e, int v) { e.Barcode = TBarcodeKind(v); }));
    connect(HumanReadableCheck, &QCheckBox::toggled, this,
            element([](TReportElement& e, bool v) { e.HumanReadable = v; }));
    connect(ModuleSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.ModuleWidth = v; }));
    connect(LineWidthSpin, &QDoubleSpinBox::valueChanged, this,
            element([](TReportElement& e, double v) { e.LineWidth = v; }));

    connect(PageWidthSpin, &QDoubleSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, double v) { r.Page.Width = v; }));
    connect(PageHeightSpin, &QDoubleSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, double v) { r.Page.Height = v; }));
    connect(MarginLeftSpin, &QDoubleSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, double v) { r.Page.MarginLeft = v; }));
    connect(MarginTopSpin, &QDoubleSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, double v) { r.Page.MarginTop = v; }));
    connect(LabelWidthSpin, &QDoubleSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, double v) { r.Grid.LabelWidth = v; }));
    connect(LabelHeightSpin, &QDoubleSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, double v) { r.Grid.LabelHeight = v; }));
    connect(ColumnsSpin, &QSpinBox::valueChanged, this, grid([](TReportTemplate& r, int v) { r.Grid.Columns = v; }));
    connect(RowsSpin, &QSpinBox::valueChanged, this, grid([](TReportTemplate& r, int v) { r.Grid.Rows = v; }));
    connect(GapXSpin, &QDoubleSpinBox::valueChanged, this, grid([](TReportTemplate& r, double v) { r.Grid.GapX = v; }));
    connect(GapYSpin, &QDoubleSpinBox::valueChanged, this, grid([](TReportTemplate& r, double v) { r.Grid.GapY = v; }));
    // Index 0 means AcrossFirst.
    connect(OrderCombo, &QComboBox::currentIndexChanged, this,
            grid([](TReportTemplate& r, int v) { r.Grid.AcrossFirst = v == 0; }));
    connect(StartSpin, &QSpinBox::valueChanged, this,
            grid([](TReportTemplate& r, int v) { r.Grid.StartPosition = v; }));
}

// The snapshot is taken before the edit, so undo() returns to the state just before it.
void TReportDesignerForm::change(const std::function<void(TReportTemplate&)>& edit)
{
    m_undo.append(m_template);
    if (m_undo.size() > MaxUndo)
        m_undo.removeFirst();
    edit(m_template);
    // StartPosition is forced into 1 through labels per page, at least 1 even if that count is 0.
    // Example: a start of 20 on a sheet of 12 labels becomes 12. This keeps it valid after columns
    // or rows shrink.
    m_template.Grid.StartPosition = std::clamp(m_template.Grid.StartPosition, 1,
                                               std::max(1, m_template.labelsPerPage()));
    m_modified = true;
    refresh();
}

// Restores the latest snapshot with no redo. The selection is pulled back to the last element if
// it now points past the end, or to -1 if no elements remain. The template counts as modified even
// when undo reaches the loaded state.
void TReportDesignerForm::undo()
{
    if (m_undo.isEmpty())
        return;
    m_template = m_undo.takeLast();
    if (m_selected >= m_template.Elements.size())
        m_selected = m_template.Elements.size() - 1;
    m_modified = true;
    refresh();
}

// Works on a copy: the page is shrunk to exactly one label and the grid to one cell starting at
// position 1. Page 0 is then rendered at dots per millimetre times 25.4, e.g. 10 dots/mm gives 254
// dpi.
QImage TReportDesignerForm::renderSample(double dotsPerMm) const
{
    TReportTemplate label = m_template;
    label.Page = {label.Grid.LabelWidth, label.Grid.LabelHeight, false, 0, 0, 0, 0};
    label.Grid.Columns = label.Grid.Rows = label.Grid.StartPosition = 1;
    TSampleRecords sample(m_utility);
    TLabelReport report(label, &sample, QStringLiteral("示例图书馆"));
    return report.renderPage(0, dotsPerMm * 25.4);
}

// clear() deletes every item, the designer frames included, which is why drags are applied through
// a queued call.
void TReportDesignerForm::refresh()
{
    m_scene->clear();
    const QRectF label(0, 0, m_template.Grid.LabelWidth, m_template.Grid.LabelHeight);
    // The sample is drawn at the canvas's own zoom, so it stays sharp.
    const double dotsPerMm = std::clamp(Canvas->transform().m11() * devicePixelRatioF(), 4.0, 40.0);
    auto* picture = m_scene->addPixmap(QPixmap::fromImage(renderSample(dotsPerMm)));
    // Scaling by the inverse resolution makes the image cover exactly the label's millimetres;
    // e.g. at 12 dots/mm a 40 mm label is 480 pixels drawn at 1/12.
    picture->setScale(1 / dotsPerMm);
    picture->setTransformationMode(Qt::SmoothTransformation);
    QPen border(Qt::darkGray);
    border.setCosmetic(true);
    m_scene->addRect(label, border);
    // Each item's index is the element's position in Elements, which is what setElementRect() and
    // selectElement() expect.
    for (int i = 0; i < m_template.Elements.size(); ++i) {
        auto* item = new TDesignerItem(*this, i, m_template.Elements[i].Rect);
        if (i == m_selected) {
            QPen pen(Qt::red);
            pen.setCosmetic(true);
            pen.setWidth(2);
            item->setPen(pen);
        }
        m_scene->addItem(item);
    }
    // The scene extends 5 mm past each edge of the label, so frames at the border stay visible
    // after fitting.
    m_scene->setSceneRect(label.adjusted(-5, -5, 5, 5));
    fitCanvas();
    showProperties();
    showGrid();
}

// Fits the scene into the view. If the scale grew by more than 20%, the sample is rendered again
// at the new resolution. Example: from 5 to 7 px/mm, 7 > 6 redraws. Shrinking keeps the sharper
// image, which is drawn with smooth scaling. m_refitting stops the inner refresh() from recursing
// here a second time.
void TReportDesignerForm::fitCanvas()
{
    const double before = Canvas->transform().m11();
    Canvas->fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
    m_fittedScale = Canvas->transform().m11();
    if (m_fittedScale > 1.2 * before && !m_refitting) {
        // Zoomed in a good deal: draw the sample again at the new size.
        m_refitting = true;
        refresh();
        m_refitting = false;
    }
}

bool TReportDesignerForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Canvas->viewport() && event->type() == QEvent::Resize)
        fitCanvas();
    return QDialog::eventFilter(watched, event);
}

// m_showing is set for the whole fill, so the editors' change signals are ignored instead of
// becoming edits. With nothing selected a default element is shown in disabled editors.
void TReportDesignerForm::showProperties()
{
    m_showing = true;
    const bool has = m_selected >= 0 && m_selected < m_template.Elements.size();
    const TReportElement element = has ? m_template.Elements[m_selected] : TReportElement();
    for (QWidget* editor : std::initializer_list<QWidget*> {XSpin, YSpin, WidthSpin, HeightSpin, TextEdit, FontCombo,
                                                            FontSizeSpin, BoldCheck, AlignCombo, FitCombo, BarcodeCombo,
                                                            HumanReadableCheck, ModuleSpin, LineWidthSpin})
        editor->setEnabled(has);
    XSpin->setValue(element.Rect.x());
    YSpin->setValue(element.Rect.y());
    WidthSpin->setValue(element.Rect.width());
    HeightSpin->setValue(element.Rect.height());
    // Writing the text back while the user types would reset the line edit's cursor, so it is only
    // written when it differs.
    if (TextEdit->text() != element.Text)
        TextEdit->setText(element.Text);
    FontCombo->setCurrentFont(QFont(element.Font.Family));
    FontSizeSpin->setValue(element.Font.PointSize);
    BoldCheck->setChecked(element.Font.Bold);
    // Inverse of the mapping in connectEditors(); centre is tested first.
    AlignCombo->setCurrentIndex(element.Align & Qt::AlignHCenter ? 1 : element.Align & Qt::AlignRight ? 2 : 0);
    FitCombo->setCurrentIndex(int(element.Fit));
    BarcodeCombo->setCurrentIndex(int(element.Barcode));
    HumanReadableCheck->setChecked(element.HumanReadable);
    ModuleSpin->setValue(element.ModuleWidth);
    LineWidthSpin->setValue(element.LineWidth);
    // Enabling narrows by kind. Text and barcodes share content, font, size and alignment. Bold
    // and fit apply only to text. Barcode type, readable text and module width apply only to
    // barcodes. Line width applies to lines and rectangles. Pictures keep only the geometry
    // editors.
    const bool text = has && element.Kind == TElementKind::Text;
    const bool barcode = has && element.Kind == TElementKind::Barcode;
    TextEdit->setEnabled(text || barcode);
    FontCombo->setEnabled(text || barcode);
    FontSizeSpin->setEnabled(text || barcode);
    BoldCheck->setEnabled(text);
    AlignCombo->setEnabled(text || barcode);
    FitCombo->setEnabled(text);
    BarcodeCombo->setEnabled(barcode);
    HumanReadableCheck->setEnabled(barcode);
    ModuleSpin->setEnabled(barcode);
    LineWidthSpin->setEnabled(has && (element.Kind == TElementKind::Line || element.Kind == TElementKind::Rectangle));
    m_showing = false;
}

// Sets values under m_showing so they are not taken as grid edits.
void TReportDesignerForm::showGrid()
{
    m_showing = true;
    PageWidthSpin->setValue(m_template.Page.Width);
    PageHeightSpin->setValue(m_template.Page.Height);
    MarginLeftSpin->setValue(m_template.Page.MarginLeft);
    MarginTopSpin->setValue(m_template.Page.MarginTop);
    LabelWidthSpin->setValue(m_template.Grid.LabelWidth);
    LabelHeightSpin->setValue(m_template.Grid.LabelHeight);
    ColumnsSpin->setValue(m_template.Grid.Columns);
    RowsSpin->setValue(m_template.Grid.Rows);
    GapXSpin->setValue(m_template.Grid.GapX);
    GapYSpin->setValue(m_template.Grid.GapY);
    OrderCombo->setCurrentIndex(m_template.Grid.AcrossFirst ? 0 : 1);
    // The range is set before the value because setValue() clamps to the current range, which
    // could still be that of the previous sheet.
    StartSpin->setRange(1, std::max(1, m_template.labelsPerPage()));
    StartSpin->setValue(m_template.Grid.StartPosition);
    m_showing = false;
}

// Any index outside Elements clears the selection. Only the frames' pens and the panel change, so
// this is safe to call from an item's own mouse handler.
void TReportDesignerForm::selectElement(int index)
{
    m_selected = index >= 0 && index < m_template.Elements.size() ? index : -1;
    // Selection is not an edit: only the frames and the panel change.
    for (QGraphicsItem* item : m_scene->items()) {
        if (auto* element = dynamic_cast<TDesignerItem*>(item)) {
            QPen pen(element->index() == m_selected ? Qt::red : QColor(0, 120, 215));
            pen.setCosmetic(true);
            pen.setWidth(element->index() == m_selected ? 2 : 1);
            pen.setStyle(element->index() == m_selected ? Qt::SolidLine : Qt::DashLine);
            element->setPen(pen);
        }
    }
    showProperties();
}

// The new element sits 2 mm from the label's top-left corner, 30 mm wide or the label width less 4
// mm if smaller. Example: a 25 mm label gives 21 mm. Lines get height 0, barcodes 15 mm, others 8
// mm.
void TReportDesignerForm::addElement(TElementKind kind)
{
    TReportElement element;
    element.Kind = kind;
    element.Rect = QRectF(2, 2, std::min(30.0, m_template.Grid.LabelWidth - 4), kind == TElementKind::Line ? 0 : 8);
    if (kind == TElementKind::Text)
        element.Text = QStringLiteral("文本");
    if (kind == TElementKind::Barcode) {
        // A barcode starts with a bracketed field reference built from the utility's data set and
        // custom field.
        element.Text = QStringLiteral("[%1.%2]").arg(UtilityDataSetName(m_utility), UtilityCustomField(m_utility));
        element.Rect.setHeight(15);
    }
    change([&](TReportTemplate& report) { report.Elements.append(element); });
    // Selected after change() so the new last element is highlighted and its properties shown.
    selectElement(m_template.Elements.size() - 1);
}

// The index is copied and the selection cleared before change(), so the refresh does not highlight
// the element that moves into the removed slot.
void TReportDesignerForm::deleteSelected()
{
    if (m_selected < 0)
        return;
    const int index = m_selected;
    m_selected = -1;
    change([index](TReportTemplate& report) { report.Elements.removeAt(index); });
}

// Stale indices are ignored. The element becomes selected, and each drag release or nudge is one
// undo step.
void TReportDesignerForm::setElementRect(int index, const QRectF& rectMm)
{
    if (index < 0 || index >= m_template.Elements.size())
        return;
    m_selected = index;
    change([&](TReportTemplate& report) { report.Elements[index].Rect = rectMm; });
}

// Resizing keeps the top-left corner and floors width and height at 0; moving shifts by the given
// millimetres. Nothing happens with no selection.
void TReportDesignerForm::nudge(double dx, double dy, bool resize)
{
    if (m_selected < 0)
        return;
    QRectF rect = m_template.Elements[m_selected].Rect;
    if (resize)
        rect.setSize(QSizeF(std::max(0.0, rect.width() + dx), std::max(0.0, rect.height() + dy)));
    else
        rect.translate(dx, dy);
    setElementRect(m_selected, rect);
}

// Shift turns a move into a resize and Ctrl uses the 0.1 mm step; both together resize by 0.1 mm.
// When focus is in a panel editor, arrow and Delete keys go to the base class and so do not move
// or delete elements.
void TReportDesignerForm::keyPressEvent(QKeyEvent* event)
{
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    const double step = event->modifiers() & Qt::ControlModifier ? NudgeMm / 5 : NudgeMm;
    QWidget* focus = focusWidget();
    const bool editing = focus && focus != this && !qobject_cast<QGraphicsView*>(focus);
    if (!editing) {
        switch (event->key()) {
        case Qt::Key_Left:
            nudge(-step, 0, resize);
            return;
        case Qt::Key_Right:
            nudge(step, 0, resize);
            return;
        case Qt::Key_Up:
            nudge(0, -step, resize);
            return;
        case Qt::Key_Down:
            nudge(0, step, resize);
            return;
        case Qt::Key_Delete:
            deleteSelected();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

// On failure the error is shown and the template stays marked modified, so closing will still
// prompt.
bool TReportDesignerForm::save()
{
    QString error;
    if (!SaveReportTemplate(m_path, m_template, &error)) {
        ShowError(error);
        return false;
    }
    m_modified = false;
    return true;
}

// If the template was changed, the user is asked whether to save. Declining closes without saving,
// while a failed save keeps the dialog open. Escape and the close action both arrive here.
void TReportDesignerForm::reject()
{
    if (m_modified && Confirm(QStringLiteral("模板已修改，是否保存？"), DefaultAnswer::Ok) && !save())
        return;
    QDialog::reject();
}

// Runs the designer modally; saving happens inside the dialog, so the exec() result is not needed.
void DesignReportTemplateFile(const QString& path, TPrintingUtility utility, QWidget* parent)
{
    TReportDesignerForm designer(path, utility, parent);
    designer.exec();
}
