// The kiosk on a large catalogue: time from pressing Enter in the search box to the first
// screen of titles (and the copies of the first one) painted, and to the exact count in the
// status text. Runs the real window on the offscreen platform.
//
//   bench_finder --connection "<connection string>" [--field BookName] [--runs 3]
//                [--screenshot <png>] [text ...]
// With --screenshot the window as it stands after the last search is saved as a picture.

#include "finder/FinderService.h"
#include "finder/QuillonFrm.h"
#include "foundation/Application.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "foundation/PagedQueryModel.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTextStream>
#include <algorithm>

namespace {

// Results of one Enter press. Both times are measured from the same start, so countMs is never
// less than firstScreenMs, and count stays -1 until pressEnter fills it.
struct Timing
{
    double firstScreenMs = 0;
    double countMs = 0;
    qint64 count = -1;
};

// Converts nanoseconds to milliseconds as a double, so the fraction survives: 1 234 567 ns gives
// 1.234567 ms.
double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The titles and the copies of the first one are read in the background: the first
// screen is there once both have arrived.
void paintFirstScreen(TQuillonForm& form)
{
    TFinderService* service = form.service();
    // When the title query comes back with no rows there is no first title, so the copies query is
    // not waited for; otherwise both queries must be open.
    const auto arrived = [service] {
        return service->BooksQuery()->isOpen() &&
            (service->BooksQuery()->rowCount() == 0 || service->CopiesQuery()->isOpen());
    };
    // Lets the background results reach this thread, waking at least every 10 ms to check again.
    while (!arrived())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Grabbing the viewports forces them to paint, so the time includes drawing the rows and not
    // only their arrival.
    form.titlesGrid()->viewport()->grab();
    form.copiesGrid()->viewport()->grab();
}

void waitForCount(TQuillonForm& form)
{
    // The exact count counts as ready as soon as the status text is non-empty.
    while (form.statusText()->text().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

Timing pressEnter(TQuillonForm& form, const QString& text)
{
    // The text is set before the timer starts, so only the Enter key and what follows it are
    // timed.
    form.searchTextEdit()->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QElapsedTimer timer;
    timer.start();
    // sendEvent delivers the key at once, so any work the form does directly on Enter falls inside
    // the timing.
    QApplication::sendEvent(form.searchTextEdit(), &press);
    paintFirstScreen(form);
    Timing timing;
    timing.firstScreenMs = msSince(timer);
    waitForCount(form);
    timing.countMs = msSince(timer);
    timing.count = form.service()->TitleCount();
    return timing;
}

// Takes the list by value, so sorting leaves the caller's list as it was. With an even count it
// picks the upper middle: {3,1,4,2} sorts to {1,2,3,4} and index 2 gives 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform is used only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVelmoraApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString connection;
    QString field = FinderDefaultSearchField;
    int runs = 3;
    QStringList texts;
    QString screenshot;
    const QStringList args = app.arguments().mid(1);
    // Any word that is not a known flag with a following value becomes a search text. A trailing
    // "--runs" is therefore searched for, and "--runs abc" gives toInt 0, which qMax raises to 1.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--connection" && i + 1 < args.size())
            connection = args[++i];
        else if (args[i] == "--field" && i + 1 < args.size())
            field = args[++i];
        else if (args[i] == "--screenshot" && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else
            texts.append(args[i]);
    }
    if (connection.isEmpty()) {
        err << "usage: bench_finder --connection \"<connection string>\" [--field BookName] [--runs n] [text ...]\n";
        return 2;
    }
    if (texts.isEmpty())
        texts = {QStringLiteral("中国"), QStringLiteral("量子"), QStringLiteral("没有这样的书")};

    try {
        auto database = Database::open(connection);
        // The service holds a raw pointer to the database. Locals are destroyed in reverse order,
        // so the database outlives both the service and the form.
        TFinderService service(database.get());

        // The timer starts before the form is built, so construction and the first query over
        // every title are both included.
        QElapsedTimer opening;
        opening.start();
        TQuillonForm form(&service);
        form.show();
        paintFirstScreen(form);
        const double openingFirstScreen = msSince(opening);
        waitForCount(form);
        out << "engine " << database->dialect().engineName() << ", field " << field << ", " << runs << " runs\n";
        out << QStringLiteral("opening (every title): first screen %1 ms, count %2 ms, %3 titles\n")
                   .arg(openingFirstScreen, 0, 'f', 1)
                   .arg(msSince(opening), 0, 'f', 1)
                   .arg(service.TitleCount());
        out.flush();

        // findData returns -1 when the field is not among the box's items, and setCurrentIndex(-1)
        // leaves nothing selected.
        form.searchFieldBox()->setCurrentIndex(form.searchFieldBox()->findData(field));
        for (const QString& text : texts) {
            QList<double> firstScreens;
            QList<double> counts;
            // Keeps the count from the last run only.
            qint64 count = -1;
            for (int run = 0; run < runs; ++run) {
                const Timing timing = pressEnter(form, text);
                firstScreens.append(timing.firstScreenMs);
                counts.append(timing.countMs);
                count = timing.count;
            }
            // The expected count comes from a separate COUNT(*) on Books_view, using the condition
            // built for this database's dialect. Equal counts print "exact"; otherwise "expected
            // N".
            const QString condition = BuildFinderCondition(field, text, database->dialect());
            const qint64 expected =
                database->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_view WHERE ") + condition).toLongLong();
            out << QStringLiteral("%1 '%2': Enter to first screen %3 ms (first run %4), to exact count %5 ms "
                                  "(first run %6); count %7 (%8)\n")
                       .arg(field, text, QString::number(median(firstScreens), 'f', 1),
                            QString::number(firstScreens.first(), 'f', 1), QString::number(median(counts), 'f', 1),
                            QString::number(counts.first(), 'f', 1), QString::number(count),
                            count == expected ? QStringLiteral("exact") : QStringLiteral("expected %1").arg(expected));
            out.flush();
        }

        // A reader dragging the scroll bar to the middle of the last result.
        const qint64 rows = form.titlesGrid()->model()->rowCount();
        // Row rows/2 of the last result is the target, for example row 500 of 1001.
        if (rows > 0) {
            QElapsedTimer jump;
            jump.start();
            form.titlesGrid()->scrollTo(form.titlesGrid()->model()->index(int(rows / 2), 0));
            form.titlesGrid()->viewport()->grab();
            // Taken after the first grab, while rows not yet loaded are still shown as
            // placeholders.
            const double painted = msSince(jump);
            // Waits until the paged model has actually loaded the middle row.
            while (!service.BooksQuery()->isRowLoaded(rows / 2))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            form.titlesGrid()->viewport()->grab();
            out << QStringLiteral("scroll to row %1 of %2: screen painted (placeholders) %3 ms, rows shown %4 ms\n")
                       .arg(rows / 2)
                       .arg(rows)
                       .arg(painted, 0, 'f', 1)
                       .arg(msSince(jump), 0, 'f', 1);
        }
        // The grid is scrolled back to the top, so the saved picture shows the first screen of the
        // whole window.
        if (!screenshot.isEmpty()) {
            form.titlesGrid()->scrollToTop();
            form.grab().save(screenshot);
        }
    } catch (const AppError& error) {
        // Any AppError from opening or querying ends the run with exit code 1.
        err << error.message() << "\n";
        return 1;
    }
    return 0;
}
