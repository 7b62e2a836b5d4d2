// Opens the circulation desk on a database, for looking at it (screenshots under Xvfb):
//   desk_preview --connection "<cs>" [--user CODE] [--type Loan|Return|Reloan] [--reader CARDID]
//                [--copy BARCODE] [--search TEXT] [--seconds N]
// --search types TEXT into the book input and presses Enter, which opens the picker when
// several copies match. The window closes after N seconds (default 30).

#include "support/BenchSupport.h"

#include "circulation/LoanAndReturnFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Errors.h"
#include "foundation/UserInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const QStringList args = app.arguments();
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    if (connection.isEmpty()) {
        qWarning(
            "usage: desk_preview --connection \"<cs>\" [--type Loan|Return|Reloan] [--reader CARDID] [--copy BARCODE] [--search TEXT]");
        return 2;
    }
    try {
        TDM1 dataModule;
        DM1 = &dataModule;
        dataModule.UseConnection(Database::open(connection));
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = bench::option(args, QStringLiteral("--user"), QStringLiteral("Admin"));
        TLoanAndReturnForm desk;
        desk.ApplyStartParameter(bench::option(args, QStringLiteral("--type"), QStringLiteral("Loan")));
        const QString card = bench::option(args, QStringLiteral("--reader"));
        if (!card.isEmpty()) {
            if (const auto reader = desk.Service().FindReaderByCardID(card))
                desk.SetReader(reader->ReaderID);
        }
        const QString barCode = bench::option(args, QStringLiteral("--copy"));
        if (!barCode.isEmpty()) {
            if (const auto copy = desk.Service().FindCopyByBarCode(barCode))
                desk.SetBook(copy->CopyID);
        }
        const QString search = bench::option(args, QStringLiteral("--search"));
        if (!search.isEmpty()) {
            QTimer::singleShot(800, &desk, [&] {
                desk.BookFindCate->setCurrentIndex(1);
                desk.BookInput->setText(search);
                desk.FindBook();
            });
        }
        QTimer::singleShot(bench::option(args, QStringLiteral("--seconds"), QStringLiteral("30")).toInt() * 1000, &app,
                           &QApplication::quit);
        desk.showMaximized();
        return app.exec();
    } catch (const AppError& error) {
        qWarning("%s", qPrintable(error.message()));
        return 1;
    }
}
