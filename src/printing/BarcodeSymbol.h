#pragma once

#include "printing/ReportTemplate.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// A barcode as dark rectangles in module units (one unit = the narrowest bar, or one QR
// module), encoded by libzint.
struct TBarcodeSymbol
{
    QList<QRectF> Bars;
    double Width = 0; // modules
    double Height = 0; // modules; 0 for linear symbols, which take the height they are given
    QString Error; // why the data cannot be encoded; empty when it was

    bool isValid() const { return Error.isEmpty() && !Bars.isEmpty(); }
    bool isLinear() const { return Height == 0; }
};

TBarcodeSymbol EncodeBarcode(TBarcodeKind kind, const QString& data);

// Paints `symbol` into `deviceRect` (device pixels) with bars `moduleWidth` device pixels
// wide, left-aligned; bar edges are snapped to whole device pixels so every bar keeps its
// width on a raster device. Linear symbols fill the rectangle's height; QR is square.
void PaintBarcode(QPainter& painter, const TBarcodeSymbol& symbol, const QRectF& deviceRect, double moduleWidth,
                  Qt::Alignment align = Qt::AlignHCenter);
