// A list window over any library database, for looking at the grid by eye:
//   grid_sample "<connection string>" [books|log]
#include "foundation/Application.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Database.h"
#include "foundation/SQLBuilder.h"
#include "shell/FatherFrm.h"
#include "shell/GridView.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>

namespace {

// Book list whose grid runs its own query; rows can be multi-selected and the footer covers the
// price and the two count columns.
class SampleBooks : public TFatherForm
{
public:
    SampleBooks()
    {
        setWindowTitle(QStringLiteral("书刊列表"));
        SetGridQuery(TSQLBuilder::SQL(QStringLiteral("SELECT BookID, BookName, Author, BookType, Publisher, BookPrice, "
                                                     "TotalCount, LoanCount FROM Books_tab"),
                                      {}, {}, QStringLiteral("BookID")),
                     QStringLiteral("BookID"));
        ToolBar->addActions({ActionRefreshAction, ActionShowAll, ActionCustomColumns, ActionShowFilter});
        TDevExpress::EnableMultiSelectForGridDBTableView(Grid(), true);
        TDevExpress::AddFooter(
            Grid(), {QStringLiteral("BookPrice"), QStringLiteral("TotalCount"), QStringLiteral("LoanCount")});
        ApplyWhere();
    }
};

// Log window ordered newest first; the DataSet is a member, so what SetDataSet receives lives as
// long as the window.
class SampleLog : public TFatherForm
{
public:
    SampleLog()
    {
        setWindowTitle(QStringLiteral("操作日志"));
        m_log.setSQL(TSQLBuilder::SQL(QStringLiteral("SELECT UserLogID, LogDate, LogTime, WinName, OperateContent, "
                                                     "UserCode, UserName FROM UserLog_tab"),
                                      {}, {}, QStringLiteral("UserLogID DESC")));
        SetDataSet(&m_log);
        ToolBar->addActions({ActionRefreshAction, ActionShowAll, ActionCustomColumns, ActionShowFilter});
        ApplyWhere();
    }

private:
    DataSet m_log;
};

class SampleStats : public TFatherForm
{
public:
    SampleStats()
    {
        setWindowTitle(QStringLiteral("馆藏统计"));
        // One row per BookType with its title count and summed copies and loans, selected as a
        // whole from the derived table Stats.
        m_stats.setSQL(TSQLBuilder::SQL(
            QStringLiteral("SELECT * FROM (SELECT BookType, COUNT(*) AS Titles, SUM(TotalCount) AS Copies, "
                           "SUM(LoanCount) AS Loans FROM Books_tab GROUP BY BookType) Stats")));
        SetDataSet(&m_stats);
        ApplyWhere();
    }

private:
    DataSet m_stats;
};

} // namespace

int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    // Without a connection string the program exits with 2 before any window opens.
    if (argc < 2)
        return 2;
    TDM1 dataModule;
    dataModule.UseConnection(Database::open(QString::fromLocal8Bit(argv[1])));
    // The global points at the local module before any window exists and is cleared after the
    // window is gone.
    DM1 = &dataModule;
    // log or stats pick those windows; any other argument, or none, shows the book list.
    const bool log = argc > 2 && qstrcmp(argv[2], "log") == 0;
    std::unique_ptr<TFatherForm> window;
    if (log)
        window = std::make_unique<SampleLog>();
    else if (argc > 2 && qstrcmp(argv[2], "stats") == 0)
        window = std::make_unique<SampleStats>();
    else
        window = std::make_unique<SampleBooks>();
    window->resize(1000, 600);
    window->show();
    // "values:<column>", "columns" or "chart": opens that part for a screenshot.
    const QString part = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // After 1.5 seconds the requested part opens; the window is the timer's context, and capturing
    // it by reference holds because exec runs inside this scope.
    QTimer::singleShot(1500, window.get(), [&window, part] {
        if (part.startsWith(QStringLiteral("values:")))
            window->Grid()->showValueListPopup(part.mid(7).toInt());
        else if (part == QStringLiteral("columns"))
            window->Grid()->showColumnChooser();
        else if (part == QStringLiteral("chart")) {
            // The chart has no parent and deletes itself when closed.
            auto* chart = TDevExpress::CreateGridDBChartView(nullptr, window->Grid());
            chart->setAttribute(Qt::WA_DeleteOnClose);
            chart->resize(900, 550);
            chart->show();
        }
        // Checked apart from the chain above, so an argument starting with select only selects
        // rows 1, 3 and 4.
        if (part.startsWith(QStringLiteral("select")))
            window->Grid()->selectRows({1, 3, 4});
    });
    const int result = app.exec();
    // The window goes before the global is cleared and before the data module leaves scope.
    window.reset();
    DM1 = nullptr;
    return result;
}
