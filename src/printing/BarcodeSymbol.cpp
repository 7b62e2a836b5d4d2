/*
 * Turns text into barcode geometry with the zint library and paints that geometry with a QPainter.
 * EncodeBarcode has zint build a vector symbol, then rescales its rectangles into module units:
 * linear codes keep only the x extent of each bar, while QR codes keep full cells plus a height.
 * PaintBarcode multiplies those module units by a device module width and rounds every edge to
 * whole pixels, so printed bars stay crisp.
 */
#include "printing/BarcodeSymbol.h"

#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>

namespace {

constexpr int MaxBarcodeBytes = 1000;

int zintSymbology(TBarcodeKind kind)
{
    switch (kind) {
    case TBarcodeKind::Code128:
        return BARCODE_CODE128;
    case TBarcodeKind::Code39:
        return BARCODE_CODE39;
    case TBarcodeKind::Ean13:
        return BARCODE_EANX;
    case TBarcodeKind::QrCode:
        return BARCODE_QRCODE;
    }
    // A value outside the listed kinds falls back to Code 128.
    return BARCODE_CODE128;
}

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

TBarcodeSymbol EncodeBarcode(TBarcodeKind kind, const QString& data)
{
    TBarcodeSymbol result;
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty()) {
        result.Error = QStringLiteral("条码内容为空");
        return result;
    }
    // The limit counts UTF-8 bytes, so 1000 bytes hold about 333 Chinese characters of three bytes
    // each.
    if (bytes.size() > MaxBarcodeBytes) {
        result.Error = QStringLiteral("条码内容过长");
        return result;
    }
    // The unique_ptr frees the zint symbol on every return path below.
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.Error = QStringLiteral("内存不足");
        return result;
    }
    symbol->symbology = zintSymbology(kind);
    // UNICODE_MODE makes zint take the input as UTF-8, matching toUtf8 above.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0; // the human-readable line is drawn by the report with its own font
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    symbol->scale = 1;
    symbol->guard_descent = 0;
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    // zint reports warnings below ZINT_ERROR; those still produce a symbol and are accepted.
    if (status >= ZINT_ERROR || !symbol->vector) {
        result.Error = QString::fromLocal8Bit(symbol->errtxt);
        if (result.Error.isEmpty())
            result.Error = QStringLiteral("无法生成条码");
        return result;
    }
    // The vector is in its own units; map it onto modules by the symbol's width in modules.
    const double unitsPerModule = symbol->width > 0 ? symbol->vector->width / symbol->width : 1;
    const bool linear = kind != TBarcodeKind::QrCode;
    // This first pass finds the symbol's vertical extent, so QR cells can be placed relative to
    // the top row.
    double top = 1e9, bottom = 0;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        top = std::min<double>(top, rect->y);
        bottom = std::max<double>(bottom, rect->y + rect->height);
    }
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        if (rect->colour > 0 && rect->colour == 8)
            continue; // white
        if (linear)
            result.Bars.append(QRectF(rect->x / unitsPerModule, 0, rect->width / unitsPerModule, 1));
        else
            result.Bars.append(QRectF(rect->x / unitsPerModule, (rect->y - top) / unitsPerModule,
                                      rect->width / unitsPerModule, rect->height / unitsPerModule));
    }
    result.Width = symbol->width;
    // A linear symbol has no height in modules, since its height comes from the painted rectangle.
    result.Height = linear ? 0 : (bottom - top) / unitsPerModule;
    return result;
}

void PaintBarcode(QPainter& painter, const TBarcodeSymbol& symbol, const QRectF& deviceRect, double moduleWidth,
                  Qt::Alignment align)
{
    if (!symbol.isValid() || moduleWidth <= 0)
        return;
    const double width = symbol.Width * moduleWidth;
    double left = deviceRect.left();
    // Example: a 50-module symbol at moduleWidth 2 is 100 wide; in a 200-wide rectangle, centring
    // adds 50 to left.
    if (align & Qt::AlignHCenter)
        left += (deviceRect.width() - width) / 2;
    else if (align & Qt::AlignRight)
        left += deviceRect.width() - width;
    const double top = deviceRect.top();
    // Snap the origin and module grid to whole pixels when a module spans several pixels,
    // so that every bar of the same width gets the same number of pixels.
    const double module = moduleWidth >= 2 ? std::round(moduleWidth) : moduleWidth;
    const double x0 = std::round(left);
    const double y0 = std::round(top);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Antialiasing is off so rounded edges fill whole pixels without grey seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF& bar : symbol.Bars) {
        const double x1 = std::round(x0 + bar.left() * module);
        const double x2 = std::round(x0 + bar.right() * module);
        double y1, y2;
        if (symbol.isLinear()) {
            y1 = y0;
            y2 = std::round(deviceRect.bottom());
        } else {
            y1 = std::round(y0 + bar.top() * module);
            y2 = std::round(y0 + bar.bottom() * module);
        }
        painter.drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
    }
    painter.restore();
}
