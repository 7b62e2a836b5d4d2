/*
 * Fills a label template with records and draws it page by page onto images, printers or PDF
 * files. Records are assigned to grid slots from the template's start position. labelRect turns a
 * slot into a paper rectangle in mm, shifted by the printer profile, and paintPage draws each used
 * slot's elements after scaling mm to device units with dotsPerMm. Element text is filled by
 * expand, which replaces bracketed placeholders with values from evaluate. print and writePdf set
 * their device to the template's exact paper with zero margins and then share paintPages.
 */
#include "printing/LabelReport.h"

#include "foundation/Configs.h"
#include "printing/BarcodeSymbol.h"
#include "printing/BookCodeParts.h"
#include "printing/ReportRecords.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace {

constexpr double MmPerInch = 25.4;
// Lower bound for shrinking text in PaintFittedText; text that still does not fit at this size is
// clipped to its rectangle.
constexpr double MinFontPoints = 3;
constexpr int PdfResolution = 1200;

QFont toFont(const TReportFont& font, double pointSize)
{
    QFont result(font.Family);
    result.setPointSizeF(pointSize);
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

// Every coordinate is multiplied by the same factor; e.g. 10 mm at 300 dpi (about 11.81 dots per
// mm) becomes about 118 dots.
QRectF toDevice(const QRectF& mm, double dotsPerMm)
{
    return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm, mm.height() * dotsPerMm);
}

// Splits "a, b" at the top-level comma (quotes and parentheses respected).
QStringList splitArguments(const QString& text)
{
    QStringList arguments;
    int depth = 0;
    bool quoted = false;
    QString current;
    // A quote of either kind toggles the quoted state, and a comma inside quotes or parentheses
    // stays in the current argument, so "f(a, b), 'x,y'" gives the two arguments f(a, b) and
    // 'x,y'.
    for (QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('('))
            ++depth;
        else if (!quoted && c == QLatin1Char(')'))
            --depth;
        if (!quoted && depth == 0 && c == QLatin1Char(',')) {
            arguments.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    // The last argument is always appended, so an empty text yields one empty argument rather than
    // none.
    arguments.append(current.trimmed());
    return arguments;
}

} // namespace

QString PrinterProfileSection(const QString& printerName)
{
    return QStringLiteral("Printer ") + (printerName.isEmpty() ? QStringLiteral("PDF") : printerName);
}

TPrinterProfile ReadPrinterProfile(const TConfigManager& config, const QString& printerName)
{
    const QString section = PrinterProfileSection(printerName);
    // A missing key reads as 0, NaN or infinity becomes 0, and any other value is clamped to ±50
    // mm, so a stored entry can shift labels by at most 50 mm.
    auto read = [&](const char* key) {
        const double value = config.ReadFloat(section, QLatin1String(key), 0);
        return std::isfinite(value) ? std::clamp(value, -50.0, 50.0) : 0.0;
    };
    return {read("OffsetLeft"), read("OffsetTop"), read("CreepX"), read("CreepY")};
}

// Values are written as given; ReadPrinterProfile applies the clamping when they are read back.
void WritePrinterProfile(TConfigManager& config, const QString& printerName, const TPrinterProfile& profile)
{
    const QString section = PrinterProfileSection(printerName);
    config.WriteFloat(section, QStringLiteral("OffsetLeft"), profile.OffsetLeft);
    config.WriteFloat(section, QStringLiteral("OffsetTop"), profile.OffsetTop);
    config.WriteFloat(section, QStringLiteral("CreepX"), profile.CreepX);
    config.WriteFloat(section, QStringLiteral("CreepY"), profile.CreepY);
}

TLabelReport::TLabelReport(TReportTemplate report, TReportRecords* records, QString corpName)
    : m_template(std::move(report))
    , m_records(records)
    , m_corpName(std::move(corpName))
{ }

int TLabelReport::pageCount() const
{
    const int perPage = m_template.labelsPerPage();
    // A template with no slots gives no pages, even for the calibration sheet.
    if (perPage <= 0)
        return 0;
    // The calibration sheet is one page whatever the records hold.
    if (m_calibration)
        return 1;
    const qint64 count = m_records ? m_records->count() : 0;
    if (count <= 0)
        return 0;
    // Slots before StartPosition count as used; e.g. 25 records starting at position 4 on 10-label
    // sheets fill 28 slots, giving (28 + 9) / 10 = 3 pages.
    const qint64 used = count + m_template.Grid.StartPosition - 1;
    return int((used + perPage - 1) / perPage);
}

qint64 TLabelReport::recordAt(int page, int slot) const
{
    const int perPage = m_template.labelsPerPage();
    if (!m_records || perPage <= 0 || slot < 0 || slot >= perPage)
        return -1;
    // Inverse of the layout in pageCount: with StartPosition 4, page 0 slot 3 is record 0, while
    // slots 0 to 2 give negative numbers and are reported as -1, like slots after the last record.
    const qint64 record = qint64(page) * perPage + slot - (m_template.Grid.StartPosition - 1);
    return record >= 0 && record < m_records->count() ? record : -1;
}

QRectF TLabelReport::labelRect(int slot) const
{
    const TLabelGrid& grid = m_template.Grid;
    // Across-first fills a row before moving down, down-first fills a column; e.g. slot 5 on a
    // 3-column grid is column 2, row 1 across-first, and with 4 rows down-first it is column 1,
    // row 1.
    const int column = grid.AcrossFirst ? slot % grid.Columns : slot / grid.Rows;
    const int row = grid.AcrossFirst ? slot / grid.Columns : slot % grid.Rows;
    // Creep grows with the column or row index, so the first label gets only the offset; e.g.
    // margin 10, width 30, gap 2, offset 0.5 and creep 0.1 at column 2 give 10 + 64 + 0.5 + 0.2 =
    // 74.7 mm.
    const double x = m_template.Page.MarginLeft + column * (grid.LabelWidth + grid.GapX) + m_profile.OffsetLeft +
        column * m_profile.CreepX;
    const double y = m_template.Page.MarginTop + row * (grid.LabelHeight + grid.GapY) + m_profile.OffsetTop +
        row * m_profile.CreepY;
    return QRectF(x, y, grid.LabelWidth, grid.LabelHeight);
}

QRectF TLabelReport::elementRect(int slot, int element) const
{
    // Element rectangles are relative to the label's top-left corner; an index outside the list
    // yields a default-constructed element's rectangle through QList::value.
    return m_template.Elements.value(element).Rect.translated(labelRect(slot).topLeft());
}

QString TLabelReport::evaluate(const QString& expression, qint64 record) const
{
    // Checks run in a fixed order: quoted literal, CorpName, GetBookCodePart call, integer
    // literal, then record field, so a field called CorpName or named only by digits is never
    // looked up.
    const QString text = expression.trimmed();
    // A literal needs the same quote at both ends: 'abc' gives abc, while 'abc" falls through to
    // the later checks.
    if (text.size() >= 2 && (text.front() == QLatin1Char('\'') || text.front() == QLatin1Char('"')) &&
        text.back() == text.front())
        return text.mid(1, text.size() - 2);
    if (text.compare(QLatin1String("CorpName"), Qt::CaseInsensitive) == 0)
        return m_corpName;
    const QString function = QStringLiteral("GetBookCodePart");
    if (text.startsWith(function, Qt::CaseInsensitive) && text.endsWith(QLatin1Char(')'))) {
        const QString inner = text.mid(function.size()).trimmed();
        if (inner.startsWith(QLatin1Char('('))) {
            // Since the trimmed text ends with ')', so does inner, and dropping its first and last
            // characters removes both parentheses.
            const QStringList arguments = splitArguments(inner.mid(1, inner.size() - 2));
            // Both arguments are evaluated recursively against the same record, so
            // GetBookCodePart(Copy.BookCode, 2) returns the second part of that field; an index
            // that is not a number becomes 0 through toInt, which gives an empty result.
            if (arguments.size() == 2)
                return GetBookCodePart(evaluate(arguments[0], record), evaluate(arguments[1], record).toInt());
            return {};
        }
    }
    bool isNumber = false;
    // Whole integers are returned as written, which lets an index such as 2 be passed without
    // being a field.
    text.toLongLong(&isNumber);
    if (isNumber)
        return text;
    if (!m_records)
        return {};
    QString field = text;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // A prefix before the first dot is dropped only when it names the records' data set, ignoring
    // case; otherwise the whole text, dot included, is the field name.
    if (dot > 0 && text.left(dot).compare(m_records->dataSetName(), Qt::CaseInsensitive) == 0)
        field = text.mid(dot + 1);
    return m_records->value(record, field);
}

QString TLabelReport::expand(const QString& text, qint64 record) const
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), i);
        // Each [ is closed by the next ], so a placeholder cannot contain ]; an [ with no ] after
        // it is copied as it is with the rest of the text. E.g. "No. [Copy.BookCode]!" gives "No.
        // ", the field value and "!".
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
        if (open < 0 || close < 0) {
            result += text.mid(i);
            break;
        }
        result += text.mid(i, open - i);
        result += evaluate(text.mid(open + 1, close - open - 1), record);
        i = close + 1;
    }
    return result;
}

double PaintFittedText(QPainter& painter, const QRectF& rect, const QString& text, const TReportFont& font,
                       Qt::Alignment align, TTextFit fit)
{
    // The alignment bits serve as drawText flags; Wrap adds TextWrapAnywhere so that long words
    // may also break in the middle.
    int flags = int(align);
    if (fit == TTextFit::Wrap)
        flags |= Qt::TextWrapAnywhere;
    double size = font.PointSize;
    QFont qfont = toFont(font, size);
    if (fit != TTextFit::None) {
        while (size > MinFontPoints) {
            // Measuring against the painter's device uses the same resolution as the drawing; the
            // 0.5 px allowance absorbs rounding.
            const QRectF needed = QFontMetricsF(qfont, painter.device()).boundingRect(rect, flags, text);
            if (needed.width() <= rect.width() + 0.5 && needed.height() <= rect.height() + 0.5)
                break;
            // Each step shrinks by 8% and never goes below MinFontPoints: 10 pt becomes 9.2, then
            // about 8.46, and so on; a starting size at or below the minimum skips the loop.
            size = std::max(MinFontPoints, size * 0.92);
            qfont = toFont(font, size);
        }
    }
    painter.save();
    painter.setFont(qfont);
    painter.setPen(Qt::black);
    // Clipping keeps text that still overflows at the minimum size inside its rectangle, and
    // save/restore returns the font, pen and clip afterwards.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(rect, flags, text);
    painter.restore();
    return size;
}

void TLabelReport::paintElement(QPainter& painter, const TReportElement& element, const QRectF& rectMm, qint64 record,
                                double dotsPerMm)
{
    const QRectF rect = toDevice(rectMm, dotsPerMm);
    switch (element.Kind) {
    case TElementKind::Text:
        PaintFittedText(painter, rect, expand(element.Text, record), element.Font, element.Align, element.Fit);
        break;
    case TElementKind::Barcode: {
        const QString data = expand(element.Text, record);
        const TBarcodeSymbol symbol = EncodeBarcode(element.Barcode, data);
        QRectF barsRect = rect;
        // The human-readable line takes one line height of the element's font, capped at half the
        // box, at the bottom; the bars keep the rest, and the text shown is the expanded data
        // itself.
        if (element.HumanReadable) {
            const QFontMetricsF metrics(toFont(element.Font, element.Font.PointSize), painter.device());
            const double textHeight = std::min(metrics.height(), rect.height() / 2);
            barsRect.setBottom(rect.bottom() - textHeight);
            PaintFittedText(painter, QRectF(rect.left(), barsRect.bottom(), rect.width(), textHeight), data,
                            element.Font, Qt::AlignHCenter | Qt::AlignBottom, TTextFit::Shrink);
        }
        // A value that cannot be encoded is drawn as a cross over the bar area with a cosmetic
        // pen, one device pixel wide, in place of bars.
        if (!symbol.isValid()) {
            painter.save();
            painter.setPen(QPen(Qt::black, 0));
            painter.drawLine(barsRect.topLeft(), barsRect.bottomRight());
            painter.drawLine(barsRect.bottomLeft(), barsRect.topRight());
            painter.restore();
            break;
        }
        double module = element.ModuleWidth * dotsPerMm;
        // A symbol wider than its box is narrowed rather than cut off.
        const double limit = symbol.isLinear() ? barsRect.width() / symbol.Width
                                               : std::min(barsRect.width(), barsRect.height()) / symbol.Width;
        // E.g. 0.33 mm at 300 dpi is about 3.9 px, but a 100-module linear symbol in a 300 px box
        // has a limit of 3 px, so 3 is used; QR is limited by the shorter side.
        module = std::min(module, limit);
        PaintBarcode(painter, symbol, barsRect, module, element.Align & Qt::AlignHorizontal_Mask);
        break;
    }
    case TElementKind::Picture: {
        const QImage picture = m_records ? m_records->picture(record) : QImage();
        if (picture.isNull())
            break;
        // The picture is scaled to fit while keeping its aspect ratio and then centred; no record
        // set or a null image leaves the area blank.
        const QSizeF size = QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                            size.height());
        painter.drawImage(target, picture);
        break;
    }
    case TElementKind::Line:
        painter.save();
        painter.setPen(QPen(Qt::black, element.LineWidth * dotsPerMm));
        // The line runs along the rectangle's diagonal, so a rectangle of zero height gives a
        // horizontal line; its width converts LineWidth from mm.
        painter.drawLine(rect.topLeft(), rect.bottomRight());
        painter.restore();
        break;
    case TElementKind::Rectangle:
        painter.save();
        painter.setPen(QPen(Qt::black, element.LineWidth * dotsPerMm));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        painter.restore();
        break;
    }
}

void TLabelReport::paintLabel(QPainter& painter, const QRectF& labelMm, qint64 record, double dotsPerMm)
{
    // Elements are drawn in list order, so later ones paint over earlier ones.
    for (const TReportElement& element : m_template.Elements)
        paintElement(painter, element, element.Rect.translated(labelMm.topLeft()), record, dotsPerMm);
}

void TLabelReport::paintCalibration(QPainter& painter, double dotsPerMm)
{
    painter.save();
    // Outlines use a 0.2 mm pen, a 4 mm cross marks each centre and the slot number, counted from
    // 1, sits 1 mm inside; labelRect includes the profile, so the sheet shows where labels land
    // after the offsets.
    painter.setPen(QPen(Qt::black, 0.2 * dotsPerMm));
    TReportFont font;
    font.PointSize = 8;
    for (int slot = 0; slot < m_template.labelsPerPage(); ++slot) {
        const QRectF rect = toDevice(labelRect(slot), dotsPerMm);
        painter.drawRect(rect);
        painter.drawLine(QPointF(rect.center().x() - 2 * dotsPerMm, rect.center().y()),
                         QPointF(rect.center().x() + 2 * dotsPerMm, rect.center().y()));
        painter.drawLine(QPointF(rect.center().x(), rect.center().y() - 2 * dotsPerMm),
                         QPointF(rect.center().x(), rect.center().y() + 2 * dotsPerMm));
        PaintFittedText(painter, rect.adjusted(dotsPerMm, dotsPerMm, -dotsPerMm, -dotsPerMm), QString::number(slot + 1),
                        font, Qt::AlignLeft | Qt::AlignTop, TTextFit::Shrink);
    }
    painter.restore();
}

void TLabelReport::paintPage(QPainter& painter, int page, double dotsPerMm)
{
    if (m_calibration) {
        paintCalibration(painter, dotsPerMm);
        return;
    }
    // These render hints are only set for record pages; the calibration sheet returns before them.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int slot = 0; slot < m_template.labelsPerPage(); ++slot) {
        const qint64 record = recordAt(page, slot);
        // Slots without a record, before the start position or after the last record, stay empty.
        if (record >= 0)
            paintLabel(painter, labelRect(slot), record, dotsPerMm);
    }
}

QImage TLabelReport::renderPage(int page, double dpi)
{
    const double dotsPerMm = dpi / MmPerInch;
    // Image size is the paper size in mm times dots per mm, rounded, and the dots per metre are
    // stored so that the image carries its resolution.
    QImage image(int(std::lround(m_template.Page.paperWidth() * dotsPerMm)),
                 int(std::lround(m_template.Page.paperHeight() * dotsPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    // RGB32 pixels start uninitialised, so the page is filled white before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, dotsPerMm);
    return image;
}

bool TLabelReport::paintPages(QPagedPaintDevice& device, double dotsPerMm, int fromPage, int toPage, QString* error)
{
    // A toPage of -1 means the last page and larger values are clamped; with no pages last is -1,
    // so nothing is drawn but the painter still begins and ends.
    const int last = toPage < 0 ? pageCount() - 1 : std::min(toPage, pageCount() - 1);
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印。");
        return false;
    }
    for (int page = std::max(0, fromPage); page <= last; ++page) {
        // A new page is started only between pages, since the device is already on its first page
        // once painting begins.
        if (page > std::max(0, fromPage))
            device.newPage();
        paintPage(painter, page, dotsPerMm);
    }
    painter.end();
    return true;
}

bool TLabelReport::print(QPrinter& printer, int fromPage, int toPage, QString* error)
{
    // Full page with zero margins puts the device origin at the paper's top-left corner, as
    // paintPage expects; dotsPerMm comes from the printer's resolution.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(m_template.Page.Width, m_template.Page.Height), QPageSize::Millimeter,
                                  QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(m_template.Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return paintPages(printer, printer.resolution() / MmPerInch, fromPage, toPage, error);
}

bool TLabelReport::writePdf(const QString& path, QString* error)
{
    QPdfWriter writer(path);
    writer.setResolution(PdfResolution);
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setPageSize(QPageSize(QSizeF(m_template.Page.Width, m_template.Page.Height), QPageSize::Millimeter,
                                 QString(), QPageSize::ExactMatch));
    writer.setPageOrientation(m_template.Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (pageCount() == 0) {
        // An empty report is still a valid (blank) document.
        QPainter painter(&writer);
        return true;
    }
    if (!paintPages(writer, PdfResolution / MmPerInch, 0, -1, error)) {
        // A failure reported by paintPages has its message replaced by one naming the file.
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    return true;
}
