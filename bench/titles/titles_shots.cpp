// Pictures of the title and copy windows over a library, for looking at them by eye:
//
//   titles_shots --connection "<connection string>" --output <folder> [--book <BookID>]

#include "../support/BenchSupport.h"
#include "catalogue/books/BookCopyListFrm.h"
#include "catalogue/books/BookPosSetupFrm.h"
#include "catalogue/books/BooksEditFrm.h"
#include "catalogue/books/BooksFrm.h"
#include "catalogue/books/CopyCreatorFrm.h"
#include "catalogue/books/CopyEditFrm.h"
#include "catalogue/books/MissingBarCodeCheckerFrm.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Messages.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UserInfo.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

// Message boxes would stop the run; they are written out instead.
class PrintingPresenter final : public MessagePresenter
{
public:
    // Only the message text is written, one line per message on standard output; the kind and
    // title are dropped.
    void show(MessageKind, const QString&, const QString& text) override { QTextStream(stdout) << text << '\n'; }
    // Every confirmation, text input and date pick is answered with false, so a question from a
    // window is declined at once instead of waiting for someone to answer.
    bool confirm(const QString&, const QString&, DefaultAnswer) override { return false; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool pickDate(const QString&, QDate&) override { return false; }
};

// Shows the window, lets events run for 400 ms so it can lay out and paint, then saves it as
// "<name>.png" inside folder.
void shoot(QWidget* window, const QString& folder, const QString& name)
{
    window->show();
    QTest::qWait(400);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// First waits until the grid's paged model is idle, then gives the view 600 ms more to repaint
// with the rows it fetched.
void settle(TFatherForm& window)
{
    window.Grid()->pagedModel()->waitForIdle();
    QTest::qWait(600);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString connection = bench::option(args, QStringLiteral("--connection"));
    const QString folder = bench::option(args, QStringLiteral("--output"), QStringLiteral("."));
    // --book defaults to "1"; text that is not a number becomes 0 through toLongLong.
    const qint64 book = bench::option(args, QStringLiteral("--book"), QStringLiteral("1")).toLongLong();
    // Without a connection there is nothing to show, so usage goes to standard error and the exit
    // status is 2.
    if (connection.isEmpty()) {
        QTextStream(stderr)
            << "titles_shots --connection \"<connection string>\" --output <folder> [--book <BookID>]\n";
        return 2;
    }
    PrintingPresenter presenter;
    // The presenter is installed before any window is built, so messages raised while windows open
    // are printed too.
    SetMessagePresenter(&presenter);
    TDM1 dm;
    // DM1 points at a data module on main's stack; it is reset to nullptr before main returns, so
    // the global never outlives dm.
    DM1 = &dm;
    dm.UseConnection(Database::open(connection));
    CurrentUser.UserCode = QStringLiteral("admin");
    {
        TBooksForm books;
        // The size is fixed and the window state cleared so the list picture has known dimensions
        // instead of a maximised window's.
        books.resize(1300, 760);
        books.setWindowState(Qt::WindowNoState);
        books.show();
        settle(books);
        // The search text is typed into the find box and run; the second settle waits for its
        // results before the picture is taken.
        books.FindTextEdit->setText(QStringLiteral("1000001"));
        books.Search();
        settle(books);
        shoot(&books, folder, QStringLiteral("book-list"));
    }
    {
        TBooksEditForm editor(book);
        shoot(&editor, folder, QStringLiteral("book-editor-basic"));
        // Tab 1 is shown for the second picture, then tab 0 is restored before the copy editor
        // opens over the book editor.
        editor.Pages->setCurrentIndex(1);
        shoot(&editor, folder, QStringLiteral("book-editor-extra"));
        editor.Pages->setCurrentIndex(0);
        TCopyEditForm copy(dm.CopiesQuery, &editor);
        shoot(&copy, folder, QStringLiteral("copy-editor"));
        copy.reject();
        TCopyCreatorForm& creator = TCopyCreatorForm::Instance();
        // Queued before Execute is called: 300 ms later the lambda types a start barcode, waits
        // 200 ms, saves copy-creator.png and rejects the creator, which closes it.
        QTimer::singleShot(300, [&] {
            creator.StartEdit->setText(QStringLiteral("T-0099X"));
            QTest::qWait(200);
            creator.grab().save(QDir(folder).filePath(QStringLiteral("copy-creator.png")));
            creator.reject();
        });
        // The category code comes from the current row of the books query.
        creator.Execute(dm.CopiesQuery, dm.BooksQuery.value(QStringLiteral("CateCode")).toString(), &editor);
        editor.reject();
    }
    {
        TBookCopyListForm copies;
        copies.resize(1300, 760);
        copies.setWindowState(Qt::WindowNoState);
        copies.show();
        settle(copies);
        shoot(&copies, folder, QStringLiteral("copy-list"));
    }
    {
        TBookPosSetupForm shelf;
        shelf.SetRow(0, QStringLiteral("10000001"), QStringLiteral("10000100"), QStringLiteral("A01"));
        shoot(&shelf, folder, QStringLiteral("shelf-dialog"));
    }
    {
        TMissingBarCodeCheckerForm checker(QStringLiteral("10499990"), QStringLiteral("10500020"));
        checker.show();
        checker.Check();
        shoot(&checker, folder, QStringLiteral("missing-check"));
    }
    // Both globals are cleared before presenter and dm are destroyed at the end of main.
    SetMessagePresenter(nullptr);
    DM1 = nullptr;
    return 0;
}
