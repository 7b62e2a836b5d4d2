// Not a test: shows one of the classification windows over a small sample library, for
// looking at it under a real display.
//   classification_sample <cate|dict|pub|bylaw|picker|pubedit|bylawedit> [database file]
// Without a file a fresh library is made in a temporary folder.

#include "catalogue/BookCateFrm.h"
#include "catalogue/BooksTree.h"
#include "catalogue/DataDictFrm.h"
#include "catalogue/DropDownFrm.h"
#include "catalogue/PublishersFrm.h"
#include "shell/RecordEditFrm.h"
#include "foundation/Application.h"
#include "foundation/DataModule.h"
#include "foundation/Database.h"
#include "foundation/Schema.h"
#include "foundation/UserInfo.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

// Argument 1 picks the window and defaults to cate. Argument 2 is an optional database file;
// without it, sample.db goes in a temporary folder that is removed on exit.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ApplyInterfaceFont(app);
    const QStringList args = app.arguments();
    const QString which = args.value(1, QStringLiteral("cate"));
    QTemporaryDir folder;
    QString file = args.value(2);
    const bool fresh = file.isEmpty();
    if (fresh)
        file = folder.filePath(QStringLiteral("sample.db"));
    // dm must outlive every window built below and the picker's timer, which captures it by
    // reference. Its address is stored in DM1 before any form is made.
    TDM1 dm;
    DM1 = &dm;
    auto database = Database::open(QStringLiteral("Provider = SQLite; Data Source = ") + file,
                                   Database::OpenMode::CreateIfMissing);
    // A fresh file gets the schema, four publishers and two bylaw rows, so the publisher and bylaw
    // windows have rows to show. A file given on the command line is used as it is.
    if (fresh) {
        CreateDatabaseSchema(*database);
        database->exec(QStringLiteral(
            "INSERT INTO Publishers_tab (PublisherName, PublisherInputCode, PublisherISBN, PublisherPlace) VALUES "
            "('人民文学出版社', 'RMWXCBS', '7-02', '北京'), ('上海译文出版社', 'SHYWCBS', '7-5327', '上海'), "
            "('商务印书馆', 'SWYSG', '7-100', '北京'), ('中华书局', 'ZHSJ', '7-101', '北京')"));
        database->exec(
            QStringLiteral("INSERT INTO Bylaw_tab (SortCode, BylawTitle, BylawContent, Memo, RegDate, Operator) VALUES "
                           "(1, '借阅须知', '一、凭证借书。\n二、按期归还。', '', '2026-12-01', 'Admin'), "
                           "(2, '赔偿办法', '遗失或损坏图书，按定价赔偿。', '试行', '2026-12-02', 'Admin')"));
    }
    // The connection is moved into dm, leaving database empty from here on.
    dm.UseConnection(std::move(database));
    CurrentUser.UserCode = QStringLiteral("Admin");

    std::unique_ptr<QWidget> window;
    if (which == QLatin1String("cate")) {
        auto form = std::make_unique<TBookCateForm>();
        form->ExpandAll();
        // Selects and scrolls to the category coded I24 when it exists; otherwise nothing is
        // selected.
        if (QTreeWidgetItem* node = FindCateNode(form->Tree(),
                                                 dm.CodexaConn()
                                                     .scalar(QStringLiteral("SELECT BookCateID FROM "
                                                                            "BookCate_tab WHERE BookCateCode = 'I24'"))
                                                     .toLongLong())) {
            form->Tree()->setCurrentItem(node);
            form->Tree()->scrollToItem(node);
        }
        window = std::move(form);
    } else if (which == QLatin1String("dict")) {
        auto form = std::make_unique<TDataDictForm>();
        form->CateList()->setCurrentRow(3);
        window = std::move(form);
    } else if (which == QLatin1String("pub")) {
        window = std::make_unique<TPublishersForm>();
    } else if (which == QLatin1String("bylaw")) {
        window = std::make_unique<TBylawForm>();
    } else if (which == QLatin1String("pubedit")) {
        auto form = std::make_unique<TPublishersForm>();
        // The edit dialog opens after the event loop has shown the window. Because the timer is
        // tied to the form, it is dropped if the form goes first.
        QTimer::singleShot(300, form.get(), [f = form.get()] { f->AddPublisher(); });
        window = std::move(form);
    } else if (which == QLatin1String("bylawedit")) {
        auto form = std::make_unique<TBylawForm>();
        QTimer::singleShot(500, form.get(), [f = form.get()] {
            // The first row must be current before editing; a fresh library has two bylaw rows.
            f->Grid()->setCurrentRow(0);
            f->EditBylaw();
        });
        window = std::move(form);
    } else if (which == QLatin1String("picker")) {
        // A plain three-field form. After 300 ms it runs the category lookup for the prefix I2 and
        // drops the list down under the code field.
        auto page = std::make_unique<QWidget>();
        page->setWindowTitle(QStringLiteral("分类号查找"));
        auto* layout = new QFormLayout(page.get());
        auto* code = new QLineEdit(QStringLiteral("I24"));
        layout->addRow(QStringLiteral("书刊名称："), new QLineEdit(QStringLiteral("红楼梦")));
        layout->addRow(QStringLiteral("分类号："), code);
        layout->addRow(QStringLiteral("出版单位："), new QLineEdit);
        page->resize(420, 160);
        page->move(200, 150);
        QTimer::singleShot(300, page.get(), [code, &dm] {
            dm.TempQuery.setSQL(BookCateLookupSql(QStringLiteral("I2")));
            PickFromDropDown(code, dm.TempQuery, false);
        });
        window = std::move(page);
    } else {
        // An unknown window name exits with 2 before anything is shown.
        return 2;
    }
    // Enlarges the window to at least 1100 by 680, keeping any larger size.
    window->resize(qMax(window->width(), 1100), qMax(window->height(), 680));
    window->show();
    return app.exec();
}
