#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

// A label template: the page, the grid of labels on it and the elements of one label, all
// measured in millimetres. Stored as versioned JSON in the .ptf / .ptfc files.

enum class TElementKind { Text, Barcode, Picture, Line, Rectangle };
enum class TBarcodeKind { Code128, Code39, Ean13, QrCode };
enum class TTextFit { None, Shrink, Wrap }; // Wrap also shrinks what still does not fit

struct TReportFont
{
    QString Family = QStringLiteral("Noto Sans CJK SC");
    double PointSize = 10;
    bool Bold = false;
    bool Italic = false;
};

struct TReportElement
{
    TElementKind Kind = TElementKind::Text;
    QRectF Rect; // mm, from the label's top-left corner
    // Text with [placeholders]: [Books.BookBarCode], [CorpName], [GetBookCodePart(Books.BookCode, 1)].
    // A barcode encodes the expanded text.
    QString Text;
    TReportFont Font;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    TTextFit Fit = TTextFit::Shrink;
    TBarcodeKind Barcode = TBarcodeKind::Code128;
    bool HumanReadable = true;
    double ModuleWidth = 0.254; // mm per narrowest bar (QR: per module)
    double LineWidth = 0.2; // mm, lines and rectangle borders
};

struct TLabelGrid
{
    double LabelWidth = 70;
    double LabelHeight = 37;
    int Columns = 3;
    int Rows = 8;
    double GapX = 0;
    double GapY = 0;
    bool AcrossFirst = true; // order: across the rows, or down the columns
    int StartPosition = 1; // first label used on the first sheet (1 = top left)
};

struct TPageSetup
{
    double Width = 210; // portrait paper size, mm
    double Height = 297;
    bool Landscape = false;
    double MarginLeft = 0;
    double MarginTop = 0;
    double MarginRight = 0;
    double MarginBottom = 0;

    double paperWidth() const { return Landscape ? Height : Width; }
    double paperHeight() const { return Landscape ? Width : Height; }
};

struct TReportTemplate
{
    static constexpr int FormatVersion = 1;
    QString Title;
    TPageSetup Page;
    TLabelGrid Grid;
    QList<TReportElement> Elements;

    int labelsPerPage() const { return Grid.Columns * Grid.Rows; }
};

// Reads a template file. A missing, oversized, damaged or newer file gives false with a
// Chinese reason; `result` is then left empty (no labels).
bool LoadReportTemplate(const QString& path, TReportTemplate& result, QString* error = nullptr);
bool ParseReportTemplate(const QByteArray& json, TReportTemplate& result, QString* error = nullptr);
QByteArray ReportTemplateToJson(const TReportTemplate& report);
// Writes through a temporary file, so a failed save leaves the old file whole.
bool SaveReportTemplate(const QString& path, const TReportTemplate& report, QString* error = nullptr);

QString BarcodeKindName(TBarcodeKind kind);
