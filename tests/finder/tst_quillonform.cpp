/*
 * Drives the kiosk window TQuillonForm and its start-up routine RunQuillon through their controls,
 * on the fixture's database, as a user would. Helpers read grid captions, cells and column widths,
 * wait for both service models to settle, choose a search field by its item data, and write a
 * Config.ini for the engine in use. A RecordingPresenter captures message boxes, so tests count
 * errors instead of showing them. The custom main creates the application object that the start-up
 * tests cast qApp to.
 */
#include "FinderFixture.h"
#include "RecordingPresenter.h"

#include "finder/FinderService.h"
#include "finder/QuillonFrm.h"
#include "finder/QuillonStartup.h"
#include "foundation/Application.h"
#include "foundation/ConnectionString.h"
#include "foundation/DataModule.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/Schema.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The kiosk window on each engine, driven through its controls.
class QuillonFormTest : public QObject
{
    Q_OBJECT

private:
    static QStringList headers(const QTableView* grid)
    {
        QStringList captions;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            captions.append(grid->model()->headerData(column, Qt::Horizontal).toString());
        return captions;
    }

    static QString cell(const QTableView* grid, int row, const QString& caption)
    {
        // The column is found by caption. An unknown caption gives -1, which leads to an invalid
        // index and so to an empty string.
        const int column = int(headers(grid).indexOf(caption));
        return grid->model()->index(row, column).data().toString();
    }

    static QList<int> sectionSizes(const QTableView* grid)
    {
        QList<int> sizes;
        for (int column = 0; column < grid->horizontalHeader()->count(); ++column)
            sizes.append(grid->horizontalHeader()->sectionSize(column));
        return sizes;
    }

    // Until the titles, their count and the copies of the current title are read.
    static void settle(const TFinderService& service)
    {
        QVERIFY(service.BooksQuery()->waitForIdle());
        QVERIFY(service.CopiesQuery()->waitForIdle());
    }

    static void chooseField(TQuillonForm& form, const QString& name)
    {
        // Selects the entry by its item data, a field name such as BookName, not by the visible
        // caption.
        form.searchFieldBox()->setCurrentIndex(form.searchFieldBox()->findData(name));
    }

    static void writeConfig(const QString& folder, const TestDatabase& test)
    {
        // The settings come from the test database's own connection string, so the kiosk opens the
        // same database.
        const ConnectionString settings = ConnectionString::parse(test.connectionString());
        // folder must end with a separator, because the file name is appended directly. The file
        // is closed when it leaves scope, before TConfigManager reads it.
        QFile file(folder + "Config.ini");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (test.isPostgres()) {
            file.write(QStringLiteral("[Database]\nDBType=1\n[Server]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n")
                           .arg(settings.value("Data Source"), settings.value("Port"),
                                settings.value("Initial Catalog"), settings.value("User ID"))
                           .toUtf8());
        } else {
            file.write(("[File]\nFileName=" + settings.value("Data Source") + "\n").toUtf8());
        }
    }

private slots:
    // Start-up runs first: it owns the event loop, which later closed windows would end.
    void startupShowsTheKioskUntilItIsClosed()
    {
        FinderFixture fixture;
        QTemporaryDir folder;
        writeConfig(folder.path() + '/', *fixture.test);
        TConfigManager config(folder.path() + '/');
        RecordingPresenter messages;

        QString statusSeen;
        bool wasOnTop = false;
        QTimer poll;
        int waited = 0;
        // RunQuillon blocks in its event loop, so this timer polls every 25 ms for a visible kiosk
        // and records its on-top flag and status text. It clicks Close once the status is filled
        // in, or after 200 polls, so the test cannot hang.
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<TQuillonForm*>(window);
                if (!form || !form->isVisible())
                    continue;
                wasOnTop = form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                statusSeen = form->statusText()->text();
                if (!statusSeen.isEmpty() || ++waited > 200)
                    form->closeButton()->click();
            }
        });
        poll.start(25);
        // A return of 0 and no message boxes mean a normal start and close.
        QCOMPARE(RunQuillon(*qobject_cast<TVelmoraApplication*>(qApp), config), 0);
        QVERIFY(messages.messages.isEmpty());
        QVERIFY(wasOnTop);
        QCOMPARE(statusSeen, FinderStatusText(fixture.totalTitles));
        // The test expects DM1 to be null once the run has returned.
        QCOMPARE(DM1, nullptr);
    }

    void unreachableDatabaseEndsAfterOneErrorBox()
    {
        QTemporaryDir folder;
        QFile file(folder.path() + "/Config.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A socket folder that does not exist on port 1, or a database file that is missing, makes
        // the connection fail on either engine.
        file.write(testEngine() == "postgres"
                       ? "[Database]\nDBType=1\n[Server]\nServer=/nonexistent-socket-folder\nPort=1\n"
                       : "[File]\nFileName=missing.db\n");
        file.close();
        TConfigManager config(folder.path() + '/');
        RecordingPresenter messages;
        // The run must end with 1 after exactly one error box whose text starts with the
        // connection-failure message, and leave no kiosk window behind.
        QCOMPARE(RunQuillon(*qobject_cast<TVelmoraApplication*>(qApp), config), 1);
        QCOMPARE(messages.messages.size(), 1);
        QCOMPARE(messages.messages.first().kind, MessageKind::Error);
        QVERIFY(messages.messages.first().text.startsWith("连接数据库失败。"));
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TQuillonForm*>(window));
    }

    void openingListsEveryTitle()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        RecordingPresenter messages;
        TQuillonForm form(&service);
        // The form starts a search while it is built, so waiting here lets the status, both grids
        // and the copies fill.
        settle(service);

        QCOMPARE(form.windowTitle(), "Aurel图书馆公共查询 - 桌面版");
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(form.windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(form.headerPicture()->pixmap().height(), 100);

        QStringList captions;
        for (int i = 0; i < form.searchFieldBox()->count(); ++i)
            captions.append(form.searchFieldBox()->itemText(i));
        QCOMPARE(captions,
                 QStringList({"书刊名称", "输入码", "主题词", "索书号", "丛编名", "书刊条码", "ISBN\\ISSN", "著者",
                              "书刊类别", "馆藏类型", "出版单位"}));
        QCOMPARE(form.selectedFieldName(), "BookName");
        // Up to 20 fields show in the drop-down without scrolling.
        QCOMPARE(form.searchFieldBox()->maxVisibleItems(), 20);

        QCOMPARE(form.statusText()->text(), "找到书刊信息：" + QString::number(fixture.totalTitles) + " 条");
        QCOMPARE(form.titlesGrid()->model()->rowCount(), fixture.totalTitles);
        QCOMPARE(form.titlesGrid()->currentIndex().row(), 0);
        QCOMPARE(headers(form.titlesGrid()),
                 QStringList({"ISBN\\ISSN", "书刊名称", "输入码",   "著者",     "馆藏类型", "分类号",   "分类名称",
                              "出版单位",   "出版地",   "出版日期", "书刊定价", "总册数",   "借出册数", "剩余册数",
                              "主题词",     "丛编名",   "书刊版次", "书刊语言", "载体形态", "附件",     "CN 刊号",
                              "出版周期",   "主办单位", "备注",     "登记日期", "操作员"}));
        QCOMPARE(headers(form.copiesGrid()),
                 QStringList({"书刊条码 (自编号)", "状态", "索书号", "所在书室", "书刊架位", "卷册期信息", "卷册期价格",
                              "登记日期", "操作员"}));
        const QString firstTitle = cell(form.titlesGrid(), 0, "书刊名称");
        // The copies of the first row are counted through the id of the title whose name that row
        // shows.
        const qint64 firstId = fixture.db()
                                   .scalar("SELECT BookID FROM Books_tab WHERE BookName = " +
                                           Dialect::quote(firstTitle))
                                   .toLongLong();
        QCOMPARE(form.copiesGrid()->model()->rowCount(), fixture.copiesOf(firstId));
        QVERIFY(messages.messages.isEmpty());
    }

    void finderBmpReplacesTheHeader()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        QTemporaryDir folder;
        // The form reads Finder.bmp from the current directory while it is built. The directory is
        // therefore switched only around construction and restored at once, so the other tests are
        // unaffected.
        const QString previous = QDir::currentPath();
        QImage picture(321, 64, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(folder.path() + "/Finder.bmp", "BMP"));
        QDir::setCurrent(folder.path());
        TQuillonForm form(&service);
        QDir::setCurrent(previous);
        // The picture keeps its own 321 × 64 size rather than the 100-pixel height seen when the
        // kiosk opens.
        QCOMPARE(form.headerPicture()->pixmap().size(), QSize(321, 64));
    }

    void enterAndButtonSearch()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        RecordingPresenter messages;
        TQuillonForm form(&service);

        chooseField(form, "Author");
        QTest::keyClicks(form.searchTextEdit(), "O'Brien");
        // Return here, and the button and keypad Enter below, each start a search on the chosen
        // field.
        QTest::keyClick(form.searchTextEdit(), Qt::Key_Return);
        settle(service);
        QCOMPARE(form.statusText()->text(), "找到书刊信息：1 条");
        QCOMPARE(cell(form.titlesGrid(), 0, "书刊名称"), "尤利西斯导读");
        QCOMPARE(form.copiesGrid()->model()->rowCount(), 3);

        chooseField(form, "BookBarCode");
        form.searchTextEdit()->setText("QB-0100");
        QTest::mouseClick(form.searchButton(), Qt::LeftButton);
        settle(service);
        QCOMPARE(form.statusText()->text(), "找到书刊信息：1 条");
        QCOMPARE(cell(form.copiesGrid(), 0, "书刊条码 (自编号)"), "QB-0100");

        // The field is still BookBarCode, so this text finds nothing and both grids empty.
        form.searchTextEdit()->setText("没有这样的书");
        QTest::keyClick(form.searchTextEdit(), Qt::Key_Enter);
        settle(service);
        QCOMPARE(form.statusText()->text(), "找到书刊信息：0 条");
        QCOMPARE(form.titlesGrid()->model()->rowCount(), 0);
        QCOMPARE(form.copiesGrid()->model()->rowCount(), 0);
        QVERIFY(messages.messages.isEmpty());
    }

    void clickingATitleShowsItsCopies()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        TQuillonForm form(&service);
        form.show();
        // The window must be shown and exposed so that visualRect gives a real position to click.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        settle(service);
        QTableView* titles = form.titlesGrid();
        const QModelIndex third = titles->model()->index(2, 1);
        // Clicks the centre of the third row in column 1; the copies grid must then follow that
        // title.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, titles->visualRect(third).center());
        QCOMPARE(titles->currentIndex().row(), 2);
        settle(service);
        const qint64 bookId = service.BooksQuery()->value(2, service.BooksQuery()->fieldIndex("BookID")).toLongLong();
        QCOMPARE(form.copiesGrid()->model()->rowCount(), fixture.copiesOf(bookId));
        PagedQueryModel* copies = service.CopiesQuery();
        QCOMPARE(copies->value(0, copies->fieldIndex("BookID")).toLongLong(), bookId);
    }

    void keyboardButtonStartsTheOnScreenKeyboard()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        TQuillonForm form(&service);
        QStringList started;
        // The runner stands in for launching an outside program, so the click records the file and
        // parameters: osk.exe with none.
        form.setProgramRunner([&](const QString& file, const QString& params) { started << file + '|' + params; });
        QTest::mouseClick(form.keyboardButton(), Qt::LeftButton);
        QCOMPARE(started, QStringList {"osk.exe|"});
    }

    void closeButtonClosesTheWindow()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        TQuillonForm form(&service);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.closeButton(), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    void searchErrorIsShownAndTheWindowStaysUsable()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        RecordingPresenter messages;
        TQuillonForm form(&service);
        settle(service);
        // Dropping the view makes the next search fail on the database.
        fixture.db().exec("DROP VIEW Books_view");
        form.Search();
        // The error comes from a background read, so QTRY waits for the box to appear.
        QTRY_COMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        settle(service);

        const ViewDef* view = Schema::instance().view("Books_view");
        // Recreates the view from the schema's definition in this database's dialect, so searching
        // works again.
        fixture.db().exec("CREATE VIEW Books_view AS " + view->sql(fixture.db().dialect()));
        form.searchTextEdit()->setText("尤利西斯");
        QTest::keyClick(form.searchTextEdit(), Qt::Key_Return);
        settle(service);
        QCOMPARE(form.statusText()->text(), "找到书刊信息：1 条");
        // There is still only one message, so the good search added no box.
        QCOMPARE(messages.messages.size(), 1);
    }

    void columnWidthsSurviveSearches()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        TQuillonForm form(&service);
        QHeaderView* header = form.titlesGrid()->horizontalHeader();
        // Widths in characters: 书刊名称 30, 出版地 7.
        QVERIFY(header->sectionSize(1) > 4 * header->sectionSize(8));
        header->resizeSection(1, 333);
        form.searchTextEdit()->setText("尤利西斯");
        form.Search();
        settle(service);
        QCOMPARE(form.titlesGrid()->model()->rowCount(), 1);
        // A width the user set by hand survives a new search.
        QCOMPARE(header->sectionSize(1), 333);
    }

    void unreadablePagesShowOneBoxPerSearch()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        RecordingPresenter messages;
        TQuillonForm form(&service);
        // A normal, smaller window shows only part of the list, so scrolling reaches pages that
        // have not been read yet.
        form.setWindowState(Qt::WindowNoState);
        form.resize(1000, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        settle(service);
        // With the view gone, every page still to be read fails.
        fixture.db().exec("DROP VIEW Books_view");
        QTableView* titles = form.titlesGrid();
        // Scrolls to the last row, row 300 and the last row again, grabbing the viewport each time
        // so it paints and asks for unread pages. Several pages fail, but the search must show
        // only one error box.
        for (int row : {int(fixture.totalTitles) - 1, 300, int(fixture.totalTitles) - 1}) {
            titles->scrollTo(titles->model()->index(row, 0));
            titles->viewport()->grab();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(messages.textsOf(MessageKind::Error).size(), 1);
        settle(service);
        QCOMPARE(messages.messages.size(), 1);
    }

    // Narrowing never leaves the copies wider than the grid; widening spreads the spare
    // width; every column moves by the same amount and a reload keeps the fitted widths.
    void copiesColumnsFollowTheWindowWidth()
    {
        FinderFixture fixture;
        TFinderService service(&fixture.db());
        TQuillonForm form(&service);
        form.setWindowState(Qt::WindowNoState);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        settle(service);
        QTableView* copies = form.copiesGrid();
        // The width of the vertical scroll bar, taken from the style, comes off the space the
        // columns may use.
        const int scrollBar = copies->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                           copies->verticalScrollBar());
        const QList<int> before = sectionSizes(copies);
        const int k = int(before.size());

        // 900 narrows the window, 1500 widens it, and 1000 narrows it again from the wider state.
        for (int width : {900, 1500, 1000}) {
            form.resize(width, 700);
            QTRY_COMPARE(form.width(), width);
            const QList<int> sizes = sectionSizes(copies);
            int total = 0;
            for (int i = 0; i < k; ++i) {
                total += sizes[i];
                QCOMPARE(sizes[i] - before[i], sizes[0] - before[0]);
            }
            // The columns may use the grid width less the scroll bar and 4 pixels. Their total
            // must fit within that and leave fewer than k pixels uncovered.
            const int available = copies->width() - scrollBar - 4;
            QVERIFY2(total <= available && available - total < k,
                     qPrintable(QStringLiteral("%1 of %2").arg(total).arg(available)));
            // A maximum of zero means there is no horizontal scrolling, so the columns never
            // overflow.
            QCOMPARE(copies->horizontalScrollBar()->maximum(), 0);
        }

        const QList<int> fitted = sectionSizes(copies);
        // Changing the current title reloads the copies, and the fitted widths must stay as they
        // were.
        form.titlesGrid()->setCurrentIndex(form.titlesGrid()->model()->index(3, 0));
        settle(service);
        QCOMPARE(sectionSizes(copies), fitted);
    }
};

int main(int argc, char* argv[])
{
    // RunQuillon takes a TVelmoraApplication and the start-up tests cast qApp to one, so main
    // creates it here instead of using a QTEST_ macro.
    TVelmoraApplication app(argc, argv);
    QuillonFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quillonform.moc"
