/*
 * Reads and writes label templates as JSON. ParseReportTemplate checks the format tag and version,
 * then builds a TReportTemplate field by field through readElement and readFont. It clamps each
 * number through bounded and maps names to enums through the NamedValue tables, falling back on a
 * default for unknown names. LoadReportTemplate checks the file's existence, size and readability
 * before parsing, and every failure leaves the result as an empty report with zero columns and
 * rows. ReportTemplateToJson writes the same structure back through the same tables, so names
 * round-trip, and SaveReportTemplate commits that output through QSaveFile.
 */
#include "printing/ReportTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace {

// Every template must carry this tag in its "format" member; any other value is refused as not a
// template, and the writer always stamps it.
const QString FormatName = QStringLiteral("velmora-label-template");
// Files larger than this (4 MiB) are refused before reading, and the read itself is capped at the
// same count.
constexpr qint64 MaxTemplateBytes = 4 * 1024 * 1024;
// More elements than this refuse the whole template rather than dropping the extra ones.
constexpr int MaxElements = 1000;
// Upper bound in millimetres for page sizes, margins, label sizes, gaps and element rectangles;
// element x and y may go as low as its negative.
constexpr double MaxPaperMm = 2000;

// Pairs the name used in the JSON with its enum value; fromName and toName both search the tables
// below in order.
template <typename Enum>
struct NamedValue
{
    const char* name;
    Enum value;
};

// The first entry of each table is also the name toName writes for a value the table does not
// hold.
const NamedValue<TElementKind> ElementKinds[] = {{"text", TElementKind::Text},
                                                 {"barcode", TElementKind::Barcode},
                                                 {"picture", TElementKind::Picture},
                                                 {"line", TElementKind::Line},
                                                 {"rectangle", TElementKind::Rectangle}};
const NamedValue<TBarcodeKind> BarcodeKinds[] = {{"code128", TBarcodeKind::Code128},
                                                 {"code39", TBarcodeKind::Code39},
                                                 {"ean13", TBarcodeKind::Ean13},
                                                 {"qr", TBarcodeKind::QrCode}};
const NamedValue<TTextFit> TextFits[] = {
    {"none", TTextFit::None}, {"shrink", TTextFit::Shrink}, {"wrap", TTextFit::Wrap}};
const NamedValue<Qt::Alignment> HorizontalAligns[] = {
    {"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}};
const NamedValue<Qt::Alignment> VerticalAligns[] = {
    {"top", Qt::AlignTop}, {"middle", Qt::AlignVCenter}, {"bottom", Qt::AlignBottom}};

template <typename Enum, size_t N>
Enum fromName(const NamedValue<Enum> (&table)[N], const QJsonValue& value, Enum fallback)
{
    // A missing or non-string value becomes an empty string and matches no entry, so it gets the
    // fallback; matching is exact and case-sensitive, so "Text" also falls back.
    const QString name = value.toString();
    for (const auto& entry : table) {
        if (name == QLatin1String(entry.name))
            return entry.value;
    }
    return fallback;
}

template <typename Enum, size_t N>
QString toName(const NamedValue<Enum> (&table)[N], Enum value)
{
    // Returns the first entry whose value equals `value`. For a value no entry holds, such as an
    // alignment of AlignJustify, it writes the first entry's name, so the file reads back as that
    // entry.
    for (const auto& entry : table) {
        if (entry.value == value)
            return QLatin1String(entry.name);
    }
    return QLatin1String(table[0].name);
}

// Numbers from the file are bounded, so that a damaged template cannot ask for a
// million labels or a negative size.
double bounded(const QJsonValue& value, double fallback, double low, double high)
{
    const double number = value.toDouble(fallback);
    if (!std::isfinite(number))
        return fallback;
    return std::clamp(number, low, high);
}

int boundedInt(const QJsonValue& value, int fallback, int low, int high)
{
    // Rounds after clamping, so a column count of 2.6 gives 3, and 0 gives 1 when low is 1.
    return int(std::lround(bounded(value, fallback, low, high)));
}

TReportFont readFont(const QJsonObject& object)
{
    // Members left out keep TReportFont's defaults, except bold and italic, which are false when
    // absent; the family is cut to 100 characters.
    TReportFont font;
    font.Family = object.value(QStringLiteral("family")).toString(font.Family).left(100);
    font.PointSize = bounded(object.value(QStringLiteral("size")), font.PointSize, 1, 200);
    font.Bold = object.value(QStringLiteral("bold")).toBool();
    font.Italic = object.value(QStringLiteral("italic")).toBool();
    return font;
}

TReportElement readElement(const QJsonObject& object)
{
    // Reads every member whatever the kind, so an empty object yields a 10 by 5 mm text element at
    // the origin, left aligned, vertically centred and shrunk to fit.
    TReportElement element;
    element.Kind = fromName(ElementKinds, object.value(QStringLiteral("type")), TElementKind::Text);
    element.Rect = QRectF(bounded(object.value(QStringLiteral("x")), 0, -MaxPaperMm, MaxPaperMm),
                          bounded(object.value(QStringLiteral("y")), 0, -MaxPaperMm, MaxPaperMm),
                          bounded(object.value(QStringLiteral("width")), 10, 0, MaxPaperMm),
                          bounded(object.value(QStringLiteral("height")), 5, 0, MaxPaperMm));
    element.Text = object.value(QStringLiteral("text")).toString().left(4000);
    element.Font = readFont(object.value(QStringLiteral("font")).toObject());
    // Horizontal and vertical alignment are stored as two names and ORed into one flag set;
    // writeElement splits them again with the alignment masks.
    element.Align = fromName(HorizontalAligns, object.value(QStringLiteral("align")), Qt::Alignment(Qt::AlignLeft)) |
        fromName(VerticalAligns, object.value(QStringLiteral("valign")), Qt::Alignment(Qt::AlignVCenter));
    element.Fit = fromName(TextFits, object.value(QStringLiteral("fit")), TTextFit::Shrink);
    element.Barcode = fromName(BarcodeKinds, object.value(QStringLiteral("symbology")), TBarcodeKind::Code128);
    // Human-readable text defaults to true when the member is absent.
    element.HumanReadable = object.value(QStringLiteral("humanReadable")).toBool(true);
    element.ModuleWidth = bounded(object.value(QStringLiteral("moduleWidth")), element.ModuleWidth, 0.05, 5);
    element.LineWidth = bounded(object.value(QStringLiteral("lineWidth")), element.LineWidth, 0, 10);
    return element;
}

QJsonObject writeElement(const TReportElement& element)
{
    QJsonObject object {{QStringLiteral("type"), toName(ElementKinds, element.Kind)},
                        {QStringLiteral("x"), element.Rect.x()},
                        {QStringLiteral("y"), element.Rect.y()},
                        {QStringLiteral("width"), element.Rect.width()},
                        {QStringLiteral("height"), element.Rect.height()}};
    // Type and rectangle are written for every kind, then only the members that kind uses. A
    // picture carries nothing more, and a barcode's font keeps only family and size, so its bold
    // and italic read back as false.
    switch (element.Kind) {
    case TElementKind::Text:
        object.insert(QStringLiteral("text"), element.Text);
        object.insert(QStringLiteral("font"),
                      QJsonObject {{QStringLiteral("family"), element.Font.Family},
                                   {QStringLiteral("size"), element.Font.PointSize},
                                   {QStringLiteral("bold"), element.Font.Bold},
                                   {QStringLiteral("italic"), element.Font.Italic}});
        object.insert(QStringLiteral("align"), toName(HorizontalAligns, element.Align & Qt::AlignHorizontal_Mask));
        object.insert(QStringLiteral("valign"), toName(VerticalAligns, element.Align & Qt::AlignVertical_Mask));
        object.insert(QStringLiteral("fit"), toName(TextFits, element.Fit));
        break;
    case TElementKind::Barcode:
        object.insert(QStringLiteral("text"), element.Text);
        object.insert(QStringLiteral("symbology"), toName(BarcodeKinds, element.Barcode));
        object.insert(QStringLiteral("humanReadable"), element.HumanReadable);
        object.insert(QStringLiteral("moduleWidth"), element.ModuleWidth);
        object.insert(QStringLiteral("align"), toName(HorizontalAligns, element.Align & Qt::AlignHorizontal_Mask));
        object.insert(QStringLiteral("font"),
                      QJsonObject {{QStringLiteral("family"), element.Font.Family},
                                   {QStringLiteral("size"), element.Font.PointSize}});
        break;
    case TElementKind::Picture:
        break;
    case TElementKind::Line:
    case TElementKind::Rectangle:
        object.insert(QStringLiteral("lineWidth"), element.LineWidth);
        break;
    }
    return object;
}

} // namespace

// Gives the name a barcode kind has in the template file, through the same table the reader uses.
QString BarcodeKindName(TBarcodeKind kind)
{
    return toName(BarcodeKinds, kind);
}

bool ParseReportTemplate(const QByteArray& json, TReportTemplate& result, QString* error)
{
    // Every refusal replaces `result` with a default template whose grid has zero columns and
    // rows, so labelsPerPage() is 0 and nothing prints, then hands the reason to `error` when one
    // is given.
    auto fail = [&](const QString& reason) {
        result = TReportTemplate();
        result.Grid.Columns = 0; // an empty report
        result.Grid.Rows = 0;
        if (error)
            *error = reason;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Both a syntax error and valid JSON whose top level is an array or scalar are refused.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("打印模板已损坏：%1").arg(parseError.errorString()));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName)
        return fail(QStringLiteral("不是打印模板文件。"));
    // A missing or non-integer version reads as 0 and is refused; versions above FormatVersion are
    // refused too.
    const int version = root.value(QStringLiteral("version")).toInt(0);
    if (version < 1 || version > TReportTemplate::FormatVersion)
        return fail(QStringLiteral("打印模板的版本 %1 不受本程序支持。").arg(version));

    // The template is built in a local copy and assigned to `result` only at the end, so a late
    // refusal still goes through fail and never leaves a half-filled result.
    TReportTemplate report;
    report.Title = root.value(QStringLiteral("title")).toString().left(200);
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    // Absent sizes default to A4 portrait (210 by 297 mm); widths and heights stay between 10 mm
    // and MaxPaperMm.
    report.Page.Width = bounded(page.value(QStringLiteral("width")), 210, 10, MaxPaperMm);
    report.Page.Height = bounded(page.value(QStringLiteral("height")), 297, 10, MaxPaperMm);
    // Only the exact string "landscape" turns the page; anything else, including a missing value,
    // stays portrait.
    report.Page.Landscape = page.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape");
    const QJsonObject margins = page.value(QStringLiteral("margins")).toObject();
    report.Page.MarginLeft = bounded(margins.value(QStringLiteral("left")), 0, 0, MaxPaperMm);
    report.Page.MarginTop = bounded(margins.value(QStringLiteral("top")), 0, 0, MaxPaperMm);
    report.Page.MarginRight = bounded(margins.value(QStringLiteral("right")), 0, 0, MaxPaperMm);
    report.Page.MarginBottom = bounded(margins.value(QStringLiteral("bottom")), 0, 0, MaxPaperMm);

    const QJsonObject grid = root.value(QStringLiteral("grid")).toObject();
    report.Grid.LabelWidth = bounded(grid.value(QStringLiteral("labelWidth")), 70, 1, MaxPaperMm);
    report.Grid.LabelHeight = bounded(grid.value(QStringLiteral("labelHeight")), 37, 1, MaxPaperMm);
    report.Grid.Columns = boundedInt(grid.value(QStringLiteral("columns")), 1, 1, 100);
    report.Grid.Rows = boundedInt(grid.value(QStringLiteral("rows")), 1, 1, 200);
    report.Grid.GapX = bounded(grid.value(QStringLiteral("gapX")), 0, 0, MaxPaperMm);
    report.Grid.GapY = bounded(grid.value(QStringLiteral("gapY")), 0, 0, MaxPaperMm);
    // Only "down" selects column-first order; any other or missing value means across.
    report.Grid.AcrossFirst = grid.value(QStringLiteral("order")).toString() != QLatin1String("down");
    // Must come after columns and rows, since its upper bound is their product: with 3 columns and
    // 8 rows, a start of 30 becomes 24.
    report.Grid.StartPosition = boundedInt(grid.value(QStringLiteral("start")), 1, 1, report.labelsPerPage());

    const QJsonArray elements = root.value(QStringLiteral("elements")).toArray();
    // The count is checked before any element is read; a missing or non-array "elements" gives an
    // empty list and a template with no elements.
    if (elements.size() > MaxElements)
        return fail(QStringLiteral("打印模板的元素过多。"));
    // A non-object entry becomes an empty object and so a default text element.
    for (const QJsonValue& element : elements)
        report.Elements.append(readElement(element.toObject()));
    result = report;
    return true;
}

bool LoadReportTemplate(const QString& path, TReportTemplate& result, QString* error)
{
    QFile file(path);
    QString reason;
    // The checks run in order and stop at the first reason: existence, then size against
    // MaxTemplateBytes, then opening.
    if (!file.exists())
        reason = QStringLiteral("打印模板不存在：%1").arg(path);
    else if (file.size() > MaxTemplateBytes)
        reason = QStringLiteral("打印模板文件过大：%1").arg(path);
    else if (!file.open(QIODevice::ReadOnly))
        reason = QStringLiteral("无法读取打印模板：%1").arg(path);
    if (reason.isEmpty())
        return ParseReportTemplate(file.read(MaxTemplateBytes), result, error);
    // Parsing empty bytes always fails, which resets `result` to the empty report through fail;
    // the file reason then replaces any parse message.
    ParseReportTemplate(QByteArray(), result);
    if (error)
        *error = reason;
    return false;
}

QByteArray ReportTemplateToJson(const TReportTemplate& report)
{
    // Writes every page and grid member and the current FormatVersion, so the output always passes
    // the parser's format and version checks; elements go through writeElement.
    QJsonArray elements;
    for (const TReportElement& element : report.Elements)
        elements.append(writeElement(element));
    const QJsonObject root {
        {QStringLiteral("format"), FormatName},
        {QStringLiteral("version"), TReportTemplate::FormatVersion},
        {QStringLiteral("title"), report.Title},
        {QStringLiteral("page"),
         QJsonObject {{QStringLiteral("width"), report.Page.Width},
                      {QStringLiteral("height"), report.Page.Height},
                      {QStringLiteral("orientation"),
                       report.Page.Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
                      {QStringLiteral("margins"),
                       QJsonObject {{QStringLiteral("left"), report.Page.MarginLeft},
                                    {QStringLiteral("top"), report.Page.MarginTop},
                                    {QStringLiteral("right"), report.Page.MarginRight},
                                    {QStringLiteral("bottom"), report.Page.MarginBottom}}}}},
        {QStringLiteral("grid"),
         QJsonObject {
             {QStringLiteral("labelWidth"), report.Grid.LabelWidth},
             {QStringLiteral("labelHeight"), report.Grid.LabelHeight},
             {QStringLiteral("columns"), report.Grid.Columns},
             {QStringLiteral("rows"), report.Grid.Rows},
             {QStringLiteral("gapX"), report.Grid.GapX},
             {QStringLiteral("gapY"), report.Grid.GapY},
             {QStringLiteral("order"), report.Grid.AcrossFirst ? QStringLiteral("across") : QStringLiteral("down")},
             {QStringLiteral("start"), report.Grid.StartPosition}}},
        {QStringLiteral("elements"), elements}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SaveReportTemplate(const QString& path, const TReportTemplate& report, QString* error)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit; when open or write
    // fails, commit is never reached and the temporary file is discarded as `file` goes out of
    // scope.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(ReportTemplateToJson(report)) >= 0 && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("无法保存打印模板：%1（%2）").arg(path, file.errorString());
    return false;
}
