// Label printing: barcode labels of the copy list to PDF with the delivered barcode
// template (time, size, peak memory for 1,000 and then for all labels: memory should not
// grow with the count), the time from opening the printing window to its first preview
// page, and one page drawn on its own.
//
//   bench_printing --connection "<connection string>" [--labels 10000] [--out folder]
//
// The library needs at least as many copies as labels (velmora-admin demo-data
// --titles 4000 --copies-per-title 3 makes 12,000).

#include "../support/BenchSupport.h"
#include "catalogue/Books.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "printing/LabelReport.h"
#include "printing/PrintingService.h"
#include "printing/PrintingUtilityFrm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QTextStream>

namespace {

// Fractional milliseconds from the timer's nanosecond reading.
double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    // The default is 10,000 labels. PDFs are written to the system temp folder unless --out is
    // given.
    const qint64 labels = bench::option(args, QStringLiteral("--labels"), QStringLiteral("10000")).toLongLong();
    const QString folder = bench::option(args, QStringLiteral("--out"), QDir::tempPath());
    QTextStream out(stdout);
    if (connection.isEmpty()) {
        QTextStream(stderr) << "bench_printing --connection \"<connection string>\" [--labels 10000] [--out folder]\n";
        return 2;
    }
    SetReportsFolder(QStringLiteral(VELMORA_REPORTS_DIR));
    try {
        TDM1 dm;
        DM1 = &dm;
        dm.UseConnection(Database::open(connection));
        Database& db = dm.CodexaConn();
        TReportTemplate report;
        QString error;
        if (!LoadReportTemplate(DefaultTemplatePath(QStringLiteral("BookBarCode")), report, &error)) {
            QTextStream(stderr) << error << '\n';
            return 1;
        }
        const auto listSql = PrintingListSql(db, puBookBarCode);
        // CopyIDs of the whole barcode print list. Their count is checked against --labels before
        // any PDF is made.
        QList<qint64> keys = TListRecords::KeysOf(db, listSql, QStringLiteral("CopyID"), {});
        out << "engine: " << (db.isFileDatabase() ? "SQLite" : "PostgreSQL") << ", copies: " << keys.size() << "\n";
        if (keys.size() < labels) {
            QTextStream(stderr) << "the library has fewer copies than labels\n";
            return 1;
        }
        // Keeps the first `labels` keys. Every later step works on this prefix.
        keys = keys.mid(0, labels);

        out << "labels\tpages\tPDF ms\tPDF MB\tpeak MiB\n";
        // Two passes, for example 1,000 and then 10,000 labels; with --labels 500 both rows are
        // for 500. Peak memory is the process peak so far, so comparing the two rows shows whether
        // memory grew with the count.
        for (qint64 count : {std::min<qint64>(1000, labels), labels}) {
            // `pdf` gets only the raw pointer. `records` is declared first, so it is destroyed
            // after the report.
            auto records = ListRecords(db, puBookBarCode, keys.mid(0, count), false);
            TLabelReport pdf(report, records.get(), QStringLiteral("基准测试图书馆"));
            const QString path = QDir(folder).filePath(QStringLiteral("bench_labels_%1.pdf").arg(count));
            QElapsedTimer timer;
            timer.start();
            // The timed part is writePdf alone. The size is then read from the written file in MB.
            if (!pdf.writePdf(path, &error))
                throw AppError(error);
            out << count << '\t' << pdf.pageCount() << '\t' << qRound(msSince(timer)) << '\t'
                << QString::number(QFileInfo(path).size() / 1048576.0, 'f', 1) << '\t'
                << QString::number(bench::peakMemoryMiB(), 'f', 0) << '\n';
            out.flush();
        }

        TPrintingListState list;
        // The window's list is the copy list restricted to the first `labels` copies by CopyID
        // through a LIMIT subquery.
        list.ListSql = CopyListSql(
            db.dialect(),
            QStringLiteral("CopyID IN (SELECT CopyID FROM Copies_tab ORDER BY CopyID LIMIT %1)").arg(labels));
        list.RecordCount = labels;
        QElapsedTimer timer;
        timer.start();
        TPrintingUtilityForm form(puBookBarCode, list, db, pdsCurrentQuery);
        // `opened` covers only the form's constructor and is printed as "first preview block
        // ready". `shown` adds the resize, show() and one event-processing pass.
        const double opened = msSince(timer);
        form.resize(1366, 768);
        form.show();
        app.processEvents();
        const double shown = msSince(timer);
        timer.restart();
        // A second preview, timed on its own after the window is up.
        form.Preview();
        const double again = msSince(timer);
        out << "preview again (records read anew, first block drawn): " << qRound(again) << " ms\n";
        out << "window with " << form.report()->pageCount() << " pages: first preview block ready " << qRound(opened)
            << " ms, window shown " << qRound(shown) << " ms\n";

        timer.restart();
        // Times key collection for the window's list alone. The lambda ignores its argument and
        // returns the fixed statement, and the keys are thrown away.
        TListRecords::KeysOf(db, [&list](const QString&) { return list.ListSql; }, QStringLiteral("CopyID"), {});
        out << "keys of the list: " << qRound(msSince(timer)) << " ms\n";
        auto records = ListRecords(db, puBookBarCode, keys, false);
        TLabelReport single(report, records.get());
        // The last page is rendered twice at 300 dpi on the same report: first cold, then warm.
        // The image is only timed.
        for (const char* state : {"cold", "warm"}) {
            timer.restart();
            const QImage page = single.renderPage(single.pageCount() - 1, 300);
            out << "last page at 300 dpi (" << state << "): " << qRound(msSince(timer)) << " ms\n";
        }
        out << "peak memory: " << QString::number(bench::peakMemoryMiB(), 'f', 0) << " MiB\n";
        DM1 = nullptr;
    } catch (const AppError& failure) {
        QTextStream(stderr) << failure.message() << '\n';
        return 1;
    }
    return 0;
}
