// Opens one of the loan windows on a database, for looking at it (screenshots under Xvfb):
//   loans_preview --connection "<cs>" --window list|exceed|stat [--range 本年] [--cate 超期|读者借阅排行]
//                 [--diagram 饼图] [--seconds N]
// The window closes after N seconds (default 30). Its batch return is switched off.

#include "support/BenchSupport.h"

#include "circulation/ExceedFrm.h"
#include "circulation/LoanListFrm.h"
#include "circulation/LoanStatFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A CJK font, so the windows' Chinese labels render under Xvfb.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const QStringList args = app.arguments();
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    const QString which = bench::option(args, QStringLiteral("--window"), QStringLiteral("list"));
    if (connection.isEmpty()) {
        qWarning("usage: loans_preview --connection \"<cs>\" --window list|exceed|stat [--range R] [--cate C] "
                 "[--diagram D] [--seconds N]");
        return 2;
    }
    try {
        TDM1 dataModule;
        // DM1 points at the data module on this stack frame, which lives until main returns; it
        // and its connection are set before any window is built.
        DM1 = &dataModule;
        dataModule.UseConnection(Database::open(connection));
        // The current user is filled in before any window is built.
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = QStringLiteral("Admin");
        // Every batch return ends in this AppError, whatever the loan, so the preview changes no
        // loans.
        const TReturnLoan noReturns = [](qint64) -> bool { throw AppError(QStringLiteral("预览中不能归还。")); };
        std::unique_ptr<QDialog> window;
        const QString range = bench::option(args, QStringLiteral("--range"));
        const QString cate = bench::option(args, QStringLiteral("--cate"));
        // An empty text, or one that is not an item of the combo, leaves the combo's current
        // choice as it is.
        const auto choose = [](QComboBox* combo, const QString& text) {
            if (!text.isEmpty() && combo->findText(text) >= 0)
                combo->setCurrentIndex(combo->findText(text));
        };
        if (which == QLatin1String("exceed")) {
            auto* exceed = new TExceedForm(noReturns);
            window.reset(exceed);
            choose(exceed->RangeCombo, range);
            choose(exceed->CateCombo, cate);
            // Search runs after the combos are set, so the first result shows the chosen range and
            // category.
            exceed->Search();
        } else if (which == QLatin1String("stat")) {
            auto* stat = new TLoanStatForm;
            window.reset(stat);
            choose(stat->RangeCombo, range);
            choose(stat->CateCombo, cate);
            stat->Search();
            const QString diagram = bench::option(args, QStringLiteral("--diagram"));
            // The diagram selector is found by its object name and skipped when absent; it is
            // chosen after Search.
            if (auto* selector = stat->ChartView->findChild<QComboBox*>(QStringLiteral("diagramSelector")))
                choose(selector, diagram);
        } else {
            window.reset(new TLoanListForm(noReturns));
        }
        // Seconds times 1000 gives milliseconds; a value that is not a number reads as 0 and the
        // window quits as soon as the event loop runs.
        QTimer::singleShot(bench::option(args, QStringLiteral("--seconds"), QStringLiteral("30")).toInt() * 1000, &app,
                           &QApplication::quit);
        // Under Xvfb there is no window manager to maximise the window.
        window->setGeometry(QApplication::primaryScreen()->availableGeometry());
        window->show();
        return app.exec();
    } catch (const AppError& error) {
        qWarning("%s", qPrintable(error.message()));
        return 1;
    }
}
