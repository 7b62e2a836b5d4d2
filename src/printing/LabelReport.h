#pragma once

#include "printing/ReportTemplate.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class TConfigManager;
class TReportRecords;

// Where one printer puts a sheet: shifts in mm, to the right and down, and a creep per label
// across (per column) and down (per row) for printers whose feed stretches or shrinks the
// sheet. Kept per workstation and printer in Config.ini.
struct TPrinterProfile
{
    double OffsetLeft = 0;
    double OffsetTop = 0;
    double CreepX = 0;
    double CreepY = 0;
};

TPrinterProfile ReadPrinterProfile(const TConfigManager& config, const QString& printerName);
void WritePrinterProfile(TConfigManager& config, const QString& printerName, const TPrinterProfile& profile);
// The Config.ini section of a printer ("PDF" for files).
QString PrinterProfileSection(const QString& printerName);

// One template filled with records: labels placed on sheets from the template's start
// position, pages drawn one at a time (nothing of a page exists before it is drawn).
class TLabelReport
{
public:
    // `records` may be null (an empty report); it is not owned.
    TLabelReport(TReportTemplate report, TReportRecords* records, QString corpName = {});

    void setProfile(const TPrinterProfile& profile) { m_profile = profile; }
    // The calibration page: one sheet with the outline and number of every label.
    void setCalibration(bool calibration) { m_calibration = calibration; }
    const TReportTemplate& reportTemplate() const { return m_template; }

    int pageCount() const;
    qint64 recordAt(int page, int slot) const; // -1 for an unused label
    // Rectangle of label `slot` (from 0, in the template's order) on the paper, in mm,
    // shifted by the printer profile.
    QRectF labelRect(int slot) const;
    QRectF elementRect(int slot, int element) const;

    // Text of the element with its placeholders filled from record `record`.
    QString expand(const QString& text, qint64 record) const;

    // Draws page `page` on the painter, whose device is `dotsPerMm` pixels per mm with its
    // origin at the paper's top-left corner.
    void paintPage(QPainter& painter, int page, double dotsPerMm);
    QImage renderPage(int page, double dpi);
    // Pages [from, to] (from 0; to -1 for the last) onto a printer set up here for the
    // template's paper. False with a reason when the device cannot be painted on.
    bool print(QPrinter& printer, int fromPage = 0, int toPage = -1, QString* error = nullptr);
    bool writePdf(const QString& path, QString* error = nullptr);

private:
    bool paintPages(QPagedPaintDevice& device, double dotsPerMm, int fromPage, int toPage, QString* error);
    void paintLabel(QPainter& painter, const QRectF& labelMm, qint64 record, double dotsPerMm);
    void paintElement(QPainter& painter, const TReportElement& element, const QRectF& rectMm, qint64 record,
                      double dotsPerMm);
    void paintCalibration(QPainter& painter, double dotsPerMm);
    QString evaluate(const QString& expression, qint64 record) const;

    TReportTemplate m_template;
    TReportRecords* m_records;
    QString m_corpName;
    TPrinterProfile m_profile;
    bool m_calibration = false;
};

// Draws `text` in `rect` (device pixels) with the element's font, shrinking the font (and
// wrapping the text first for TTextFit::Wrap) until it fits. Returns the point size used.
double PaintFittedText(QPainter& painter, const QRectF& rect, const QString& text, const TReportFont& font,
                       Qt::Alignment align, TTextFit fit);
