// The class window and the dictionary's rename cascade over a large library: time from
// creating "书刊类别设置" to the first paint of its tree, and to the whole class tree
// expanded and painted; then the rename of a book room (three UPDATEs and the dictionary
// row in one transaction) there and back. Writes into the database: run it on a copy.
//
//   QT_QPA_PLATFORM=offscreen bench_classification --connection "<connection string>"
//       [--room 综合书库] [--runs 3]
//
// compare-clients.sh runs the same UPDATEs through sqlite3 / psql.

#include "../support/BenchSupport.h"
#include "catalogue/BookCateFrm.h"
#include "catalogue/Books.h"
#include "catalogue/DataDict.h"
#include "catalogue/DropDownFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Dialect.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UserInfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextStream>
#include <QTreeWidget>

namespace {

using bench::option;

// Records when a widget was painted first.
class PaintWatch : public QObject
{
public:
    // The filter stays installed for the watch's lifetime; each measurement uses a new watch, so
    // `painted` starts false.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    // Returns false so the paint still reaches the widget; the filter only records that it
    // happened.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Pumps events in 5 ms slices until a paint is seen or ten minutes pass. It returns the caller's
// timer in milliseconds, so the result counts from whenever that timer started, not from this
// call.
double waitForPaint(PaintWatch& watch, const QElapsedTimer& timer)
{
    while (!watch.painted && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = option(args, QStringLiteral("--connection"));
    const QString room = option(args, QStringLiteral("--room"), QStringLiteral("综合书库"));
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    if (connection.isEmpty()) {
        QTextStream(stderr)
            << "bench_classification --connection \"<connection string>\" [--room 综合书库] [--runs 3]\n";
        return 2;
    }
    // DM1 points at this stack object for the whole run and is set back to null at the end, before
    // dm is destroyed.
    TDM1 dm;
    DM1 = &dm;
    dm.UseConnection(Database::open(connection));
    Database& db = dm.CodexaConn();
    CurrentUser.UserCode = QStringLiteral("bench");

    QTextStream out(stdout);
    out << "engine: " << (db.isFileDatabase() ? "SQLite" : "PostgreSQL")
        << ", classes: " << db.scalar(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab")).toLongLong()
        << ", titles: " << db.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong()
        << ", copies: " << db.scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toLongLong() << "\n";
    out.flush();

    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The timer starts before construction, so firstPaint includes building the window and
        // loading its tree.
        auto window = std::make_unique<TBookCateForm>();
        PaintWatch watch(window->Tree()->viewport());
        window->show();
        const double firstPaint = waitForPaint(watch, timer);
        QElapsedTimer expand;
        expand.start();
        window->ExpandAll();
        // A new watch plus an explicit update() guarantees a fresh paint after ExpandAll. The
        // first watch has already seen one and would end the wait at once.
        PaintWatch again(window->Tree()->viewport());
        window->Tree()->viewport()->update();
        const double expanded = waitForPaint(again, expand);
        int nodes = 0;
        // Walks every item of the tree, expanded or not, to report the node count.
        for (QTreeWidgetItemIterator it(window->Tree()); *it; ++it)
            ++nodes;
        out << QStringLiteral(
                   "run %1: class window first paint %2 ms; whole tree (%3 nodes) expanded and painted %4 ms\n")
                   .arg(run)
                   .arg(firstPaint, 0, 'f', 1)
                   .arg(nodes)
                   .arg(expanded, 0, 'f', 1);
        out.flush();
        // The window is destroyed each run, so the next run measures a cold construction again.
        window.reset();
    }

    const qint64 copies =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '%1'").arg(room)).toLongLong();
    const QString renamed = room + QStringLiteral("新");
    for (int run = 1; run <= runs; ++run) {
        // Renames the room and then renames it back, so after each run the library ends under its
        // original name.
        for (const auto& [from, to] : {std::pair {room, renamed}, std::pair {renamed, room}}) {
            QElapsedTimer timer;
            timer.start();
            // The lambda updates the Items_tab row of ItemCate 3 from the old name to the new one.
            // It takes from/to of the current pair by reference.
            RenameDictValue(db, 3, from, to, [&] {
                db.execBound(QStringLiteral("UPDATE Items_tab SET ItemName = ? WHERE ItemCate = 3 AND ItemName = ?"),
                             {to, from});
            });
            out << QStringLiteral("run %1: rename book room %2 -> %3 (%4 copies) %5 ms\n")
                       .arg(QString::number(run), from, to, QString::number(copies),
                            QString::number(timer.nsecsElapsed() / 1e6, 'f', 1));
            out.flush();
        }
    }
    // The picker over every copy of a room (the desk's empty search): time until its first
    // page is there, and the probe of a take-single search that finds one copy.
    {
        const QString copyList = CopyListSql(db.dialect(), QStringLiteral("BookRoom = ") + Dialect::quote(room));
        double shown = -1;
        QElapsedTimer timer;
        // Stands in for the user at the picker. It waits until the model reports open, records
        // that moment in `shown`, and returns -1.
        SetDropDownChooser([&](TDropDownForm& form) {
            auto* model = qobject_cast<PagedQueryModel*>(form.model());
            while (model && !model->isOpen() && timer.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            shown = timer.nsecsElapsed() / 1e6;
            return -1;
        });
        timer.start();
        // `total` covers the whole call, including the chooser's wait, and is printed as the time
        // until the picker closed.
        PickRowFromDropDown(nullptr, copyList, QStringLiteral("CopyID"), true);
        const double total = timer.nsecsElapsed() / 1e6;
        // The highest barcode in the room is a value known to exist there, giving a search that
        // matches one copy.
        const QString barcode = db.scalar(QStringLiteral("SELECT MAX(BookBarCode) FROM Copies_tab WHERE BookRoom = ") +
                                          Dialect::quote(room))
                                    .toString();
        timer.start();
        const bool single =
            PickRowFromDropDown(
                nullptr, TSQLBuilder::Where(copyList, QStringLiteral("BookBarCode = ") + Dialect::quote(barcode)),
                QStringLiteral("CopyID"), true)
                .has_value();
        const double one = timer.nsecsElapsed() / 1e6;
        // Resets the chooser once the timings are done.
        SetDropDownChooser({});
        out << QStringLiteral("picker over the %1 copies of %2: first page shown %3 ms (picker closed %4 ms); "
                              "take-single search of one barcode %5 ms (%6)\n")
                   .arg(QString::number(copies), room, QString::number(shown, 'f', 1), QString::number(total, 'f', 1),
                        QString::number(one, 'f', 1), single ? QStringLiteral("taken") : QStringLiteral("not taken"));
    }
    out << QStringLiteral("peak memory %1 MiB\n").arg(bench::peakMemoryMiB(), 0, 'f', 1);
    DM1 = nullptr;
    return 0;
}
