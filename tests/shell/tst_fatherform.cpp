/*
 * Tests the list-window base TFatherForm and its grid against a fresh database of ten book titles.
 * BookList narrows TFatherForm the way a real list would: it sets a grid query, which a room can
 * restrict, names the delete table, refuses titles with open loans and removes dependent rows
 * before each title. Each test builds a window and calls settle so the paged model has finished
 * loading. It then drives actions, selection, sorting, filters, value lists, footers, charts or
 * edits, and checks the resulting SQL text, status line and row counts in the database. Most tests
 * create a RecordingPresenter first, which records the message boxes and supplies their answers.
 */
#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "TestDatabase.h"

#include "foundation/Application.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/ProgressFrm.h"
#include "foundation/SQLBuilder.h"
#include "foundation/UtilsDB.h"
#include "shell/FatherFrm.h"
#include "shell/GridExport.h"
#include "shell/GridView.h"
#include "shell/QLDBFilterDialog.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QPieSeries>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest>

namespace {

// A book list as the catalogue's will be: grid mode, open loans block deletion, dependent
// rows go first.
class BookList : public TFatherForm
{
public:
    // With no room the query has no fixed condition. With a room it keeps only titles that have a
    // copy in that room, through a subquery. The room is quoted by Dialect::quote, so a quote
    // inside it cannot end the literal.
    explicit BookList(const QString& room = {})
    {
        // The arguments are the select, an empty second argument, the fixed condition and the
        // ORDER BY column. The second argument of SetGridQuery names BookID as the key that rows,
        // deletions and CurrentKey use.
        SetGridQuery(TSQLBuilder::SQL(QStringLiteral("SELECT BookID, BookName, Author, BookType, BookPrice, TotalCount "
                                                     "FROM Books_tab"),
                                      {},
                                      room.isEmpty() ? QString()
                                                     : QStringLiteral("BookID IN (SELECT BookID FROM "
                                                                      "Copies_tab WHERE BookRoom = ") +
                                              Dialect::quote(room) + QLatin1Char(')'),
                                      QStringLiteral("BookID")),
                     QStringLiteral("BookID"));
        // The base DoDeleteRecord removes rows of this table by this key. The override below calls
        // it last.
        SetDeleteTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
        // FActionEdit is given an action and a toolbar entry so that Enter and double-click have
        // something to trigger. The using declaration below makes it public, so a test can spy on
        // it.
        FActionEdit = new QAction(QStringLiteral("修改(&M)"), this);
        ToolBar->addAction(FActionEdit);
        // Applies the empty user condition, so the grid loads as soon as the window exists.
        ApplyWhere();
    }
    // Called after each title is deleted. Tests use it to count deletions, to press Stop midway,
    // or to throw inside the running deletion.
    std::function<void(qint64)> afterDelete;
    using TFatherForm::FActionEdit;

protected:
    // A title with any loan still out (IsReturn = 0) is refused. A returned loan does not block
    // deletion.
    bool CanDeleteRecord(qint64 key) override
    {
        return !RecordExists(QString::number(key), "BookID", "LoanList_tab", "IsReturn = 0", false);
    }
    // Copies and loans are deleted before the title so that no dependent row outlives it. The hook
    // runs after the title row is gone, so a throw from it leaves a deletion that must be rolled
    // back.
    bool DoDeleteRecord(qint64 key) override
    {
        // The key is an integer, so formatting it straight into the statement cannot break the
        // SQL.
        Connection().exec(QStringLiteral("DELETE FROM Copies_tab WHERE BookID = %1").arg(key));
        Connection().exec(QStringLiteral("DELETE FROM LoanList_tab WHERE BookID = %1").arg(key));
        TFatherForm::DoDeleteRecord(key);
        if (afterDelete)
            afterDelete(key);
        return true;
    }
};

} // namespace

// The list window base and its grid on a small library: conditions, sort, value lists,
// footer sums and the deletion of selected rows.
class FatherFormTest : public QObject
{
    Q_OBJECT

private:
    // m_test owns the test database, and m_dm is the data module installed over it. Both are
    // rebuilt for every test in init.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    Database& db() { return m_test->db(); }
    // Runs a scalar query and returns it as a number, for comparing row counts.
    qint64 count(const QString& sql) { return db().scalar(sql).toLongLong(); }

    // Waits until the window's grid has its rows and exact count.
    static void settle(TFatherForm& window)
    {
        // waitForIdle fails the test if loading does not end. countKnown is polled because the
        // exact count can arrive after the rows. The final processEvents delivers queued signals
        // so that the status text is current.
        QVERIFY(window.Grid()->pagedModel()->waitForIdle());
        QTRY_VERIFY(window.Grid()->pagedModel()->countKnown());
        QCoreApplication::processEvents();
    }

private slots:
    // Title i is named 书(i % 3): 书0 for 3, 6 and 9, 书1 for 1, 4, 7 and 10, 书2 for the rest. Odd
    // titles have author 著者1 and even ones 著者0, except title 5, which has NULL. Type is 图书 for 1–6
    // and 期刊 for 7–10, price is i × 1.25 and TotalCount is i.
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        // Ten titles; rooms 一室 (titles 1-6) and 二室 (7-10); title 2 has an open loan, title 4 a returned one.
        for (int i = 1; i <= 10; ++i) {
            db().exec(
                QStringLiteral("INSERT INTO Books_tab (BookID, BookName, Author, BookType, BookPrice, TotalCount) "
                               "VALUES (%1, %2, %3, %4, %5, %6)")
                    .arg(i)
                    .arg(Dialect::quote(QStringLiteral("书%1").arg(i % 3)),
                         i == 5 ? QStringLiteral("NULL") : Dialect::quote(QStringLiteral("著者%1").arg(i % 2)),
                         Dialect::quote(i <= 6 ? QStringLiteral("图书") : QStringLiteral("期刊")))
                    .arg(i * 1.25)
                    .arg(i));
            db().exec(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (%1, 'C%1', %2)")
                          .arg(i)
                          .arg(Dialect::quote(i <= 6 ? QStringLiteral("一室") : QStringLiteral("二室"))));
        }
        // Inserting explicit BookIDs does not advance a PostgreSQL serial sequence. Setting it to
        // 10 makes a row inserted without a key get 11 instead of clashing with an existing one.
        if (m_test->isPostgres())
            db().exec("SELECT setval(pg_get_serial_sequence('books_tab', 'bookid'), 10)");
        // Title 2's loan is open, so title 2 cannot be deleted. Title 4's loan is returned, so it
        // goes along with its title.
        db().exec("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn) VALUES (2, 2, 1, 0)");
        db().exec("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn) VALUES (4, 4, 1, 1)");
    }
    void cleanup()
    {
        // The global DM1 is cleared before the module is destroyed, so no code can reach the
        // module through a dangling pointer.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    // "查询(&F)": the dialog's condition becomes the list's condition; the export takes the
    // columns as the user arranged them.
    void queryDialogAndExportFollowTheGrid()
    {
        BookList window;
        window.show();
        settle(window);
        // Queued before the trigger, this runs once the dialog is up. It picks the field, operator
        // and value, adds the condition and confirms.
        QTimer::singleShot(0, [] {
            TQLDBFilterDialog& dialog = TQLDBFilterDialog::Instance();
            dialog.FieldCombo->setCurrentText(QStringLiteral("书刊名称"));
            dialog.OperatorCombo->setCurrentText(QStringLiteral("等于"));
            dialog.TextEdit->setText(QStringLiteral("书1"));
            dialog.AddButton->click();
            dialog.OkButton->click();
        });
        window.ActionShowDBFilter->trigger();
        settle(window);
        QVERIFY2(window.SQL().contains(QStringLiteral("BookName = '书1'")), qPrintable(window.SQL()));
        // Titles named 书1 are 1, 4, 7 and 10.
        QCOMPARE(window.Grid()->rowCount(), 4);

        QTableView* view = window.Grid()->tableView();
        // Hiding Author and moving TotalCount to the front checks that the export uses the visible
        // columns in their on-screen order.
        view->setColumnHidden(window.Grid()->columnOf("Author"), true);
        view->horizontalHeader()->moveSection(window.Grid()->columnOf("TotalCount"), 0);
        QStringList shown;
        for (const ExportColumn& column : ExportColumnsOf(window.Grid()->shownFields()))
            shown.append(column.caption);
        QCOMPARE(shown, QStringList({"总册数", "书刊序号", "书刊名称", "馆藏类型", "书刊定价"}));
    }

    // A rebranded installation shows no help menu in its list windows.
    void helpMenuFollowsTheBranding()
    {
        // Each pass writes its own Config.ini: one with the OEM flag and one with only a [UI]
        // section. The trailing slash is part of the folder path that TConfigManager expects.
        for (const bool oem : {false, true}) {
            QTemporaryDir folder;
            QFile ini(folder.filePath("Config.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(oem ? "[OEM]\nIsOEM=1\n" : "[UI]\n");
            ini.close();
            TConfigManager config(folder.path() + '/');
            TFatherForm window(config);
            window.show();
            QCOMPARE(window.HelpMenu->menuAction()->isVisible(), !oem);
            QVERIFY(!window.ActionPrint->isVisible());
        }
    }

    void deletesAllButTheTitleOnLoan()
    {
        RecordingPresenter presenter;
        BookList window;
        window.show();
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：10 条"));
        // In BookID order, rows 1–3 are titles 2, 3 and 4.
        window.Grid()->selectRows({1, 2, 3}); // titles 2, 3, 4

        window.DeleteSelectedRecords();

        // Confirmation is asked once for all three titles. The refusal of title 2 is reported as a
        // single count, not one message per title.
        QCOMPARE(presenter.textsOf(MessageKind::Question), QStringList {QStringLiteral("即将删除 3 条记录，确定吗？")});
        QCOMPARE(presenter.textsOf(MessageKind::Info),
                 QStringList {QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。")});
        // Only title 2 is left among the three. Its open loan survives and title 4's returned loan
        // is gone, so LoanList_tab holds 1 row.
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab WHERE BookID IN (2, 3, 4)"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab WHERE BookID = 2"), 1);
        // Dependent rows went with their titles; the open loan's title kept its copy.
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookID IN (2, 3, 4)"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 1);
        QVERIFY(window.Grid()->selectedRows().isEmpty());
        QVERIFY(window.Grid()->isEnabled());
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：8 条"));
    }

    void nothingSelectedAndCancel()
    {
        RecordingPresenter presenter;
        BookList window;
        settle(window);
        window.DeleteSelectedRecords();
        QCOMPARE(presenter.textsOf(MessageKind::Info), QStringList {QStringLiteral("未选中任何记录。")});

        // The recorded answer is No, so the confirmation refuses and all ten titles remain.
        presenter.answers.enqueue(false);
        window.Grid()->selectRows({0});
        window.DeleteSelectedRecords();
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 10);
    }

    void stopKeepsWhatWasDeleted()
    {
        RecordingPresenter presenter;
        BookList window;
        settle(window);
        // Rows 4–7 are titles 5–8. Hiding the progress form after the second deletion stops the
        // run with titles 8 and 7 gone.
        window.Grid()->selectRows({4, 5, 6, 7}); // titles 5-8, deleted from 8 down
        int deleted = 0;
        window.afterDelete = [&](qint64) {
            if (++deleted == 2)
                ProgressService().form()->hide(); // the user presses 停止(&S)
        };
        window.DeleteSelectedRecords();
        QCOMPARE(deleted, 2);
        // Committed: another connection sees the two deletions and the two rows left.
        auto other = m_test->openAnother();
        QCOMPARE(other->scalar("SELECT COUNT(*) FROM Books_tab WHERE BookID IN (7, 8)").toInt(), 0);
        QCOMPARE(other->scalar("SELECT COUNT(*) FROM Books_tab WHERE BookID IN (5, 6)").toInt(), 2);
        QVERIFY(!db().inTransaction());
    }

    void errorRollsBackTheWholeRun()
    {
        RecordingPresenter presenter;
        BookList window;
        settle(window);
        // Rows 5–7 are titles 6, 7 and 8. The throw after the second deletion must undo the first
        // one as well.
        window.Grid()->selectRows({5, 6, 7});
        int deleted = 0;
        window.afterDelete = [&](qint64) {
            if (++deleted == 2)
                throw DatabaseError(QStringLiteral("磁盘已满"));
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, window.DeleteSelectedRecords());
        // All ten titles remain. The progress form is hidden, the grid is enabled again and no
        // transaction is left open.
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 10);
        QVERIFY(!ProgressService().form()->isVisible());
        QVERIFY(window.Grid()->isEnabled());
        QVERIFY(!db().inTransaction());
    }

    void twoColumnSortGivesTheOrderLine()
    {
        RecordingPresenter presenter;
        BookList window;
        window.show();
        settle(window);
        // The flag marks a column as descending, which gives ORDER BY BookName, Author DESC. Among
        // 书0, titles 3 and 9 have 著者1 and title 6 has 著者0, hence 3, 9, 6.
        window.Grid()->setSortColumns({{"BookName", false}, {"Author", true}});
        QVERIFY(window.SQL().endsWith(QStringLiteral("\r\nORDER BY BookName, Author DESC")));
        settle(window);
        // 书0 (3, 6, 9), authors descending with the NULL author last.
        const auto* model = window.Grid()->pagedModel();
        QCOMPARE(model->value(0, 1).toString(), QStringLiteral("书0"));
        QList<qint64> firstThree {model->value(0, 0).toLongLong(), model->value(1, 0).toLongLong(),
                                  model->value(2, 0).toLongLong()};
        QCOMPARE(firstThree, (QList<qint64> {3, 9, 6}));
        SaveScreenshot(&window, QStringLiteral("booklist-sorted"));

        // Shift+click on the header adds a column, a plain click replaces the sort, Ctrl+click removes it.
        QTest::mouseClick(window.Grid()->tableView()->horizontalHeader()->viewport(), Qt::LeftButton,
                          Qt::ControlModifier,
                          QPoint(window.Grid()->tableView()->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
        // Section 2 is Author. The test expects the Ctrl+click to leave no sort column at all and
        // no ORDER BY line.
        QVERIFY(window.Grid()->sortColumns().isEmpty());
        QVERIFY(!window.SQL().contains(QStringLiteral("ORDER BY")));
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：10 条"));
    }

    void valueListHoldsOnlyTheRoomsValues()
    {
        RecordingPresenter presenter;
        // Room 二室 holds titles 7–10, all of type 期刊.
        BookList window(QStringLiteral("二室"));
        settle(window);
        QVERIFY(window.ApplyWhere(QStringLiteral("BookID = 7")));
        settle(window);
        // The second argument of valueListReady carries the items.
        QSignalSpy ready(window.Grid(), &TGridView::valueListReady);
        window.Grid()->requestValueList(QStringLiteral("BookType"));
        QVERIFY(ready.wait());
        const auto items = ready.first().at(1).value<QList<GridService::ValueItem>>();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().text, QStringLiteral("期刊"));

        // The user's condition does not narrow it, the room does; NULL authors are left out.
        window.Grid()->requestValueList(QStringLiteral("BookID"));
        QVERIFY(ready.wait());
        // All four BookIDs of the room are listed although the condition allows only title 7.
        QCOMPARE(ready.last().at(1).value<QList<GridService::ValueItem>>().size(), 4);
        window.Grid()->requestValueList(QStringLiteral("Author"));
        QVERIFY(ready.wait());
        // Titles 7–10 have two distinct authors, 著者1 and 著者0.
        QCOMPARE(ready.last().at(1).value<QList<GridService::ValueItem>>().size(), 2);
    }

    void columnFilterAndShowAllStayInTheRoom()
    {
        RecordingPresenter presenter;
        BookList window(QStringLiteral("一室"));
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：6 条"));
        // Room 一室 has titles 1–6. Of the odd titles, 1 and 3 have 著者1 and title 5 has NULL, so 2
        // rows match. The value O'x checks that its quote is doubled in the SQL.
        window.Grid()->setColumnFilter(
            {"Author", ColumnType::Text, {QStringLiteral("著者1"), QStringLiteral("O'x")}, {}});
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：2 条")); // 1 and 3; 5 has no author
        QVERIFY(window.SQL().contains(QStringLiteral("'O''x'")));

        // A new user condition drops the column filters. Show All still gives 6 rows, because the
        // room is part of the fixed query, not of the user's condition.
        QVERIFY(window.ApplyWhere(QStringLiteral(" 1=1 ")));
        QVERIFY(window.Grid()->columnFilters().isEmpty());
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：6 条"));
        window.findChild<QAction*>(QStringLiteral("ActionShowAll"))->trigger();
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：6 条"));
    }

    void badConditionKeepsThePreviousOne()
    {
        RecordingPresenter presenter;
        BookList window;
        settle(window);
        // TotalCount > 7 keeps titles 8, 9 and 10.
        QVERIFY(window.ApplyWhere(QStringLiteral("TotalCount > 7")));
        settle(window);
        const QString sql = window.SQL();
        // A failing condition returns false, reports one error and leaves the previous SQL and its
        // result in place.
        QVERIFY(!window.ApplyWhere(QStringLiteral("NoSuchColumn = 1")));
        QCOMPARE(presenter.textsOf(MessageKind::Error).size(), 1);
        QCOMPARE(window.SQL(), sql);
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：3 条"));

        // A bad sort column is refused the same way and the sort stays as it was.
        window.Grid()->setSortColumns({{"NoSuchColumn", false}});
        QCOMPARE(presenter.textsOf(MessageKind::Error).size(), 2);
        QVERIFY(window.Grid()->sortColumns().isEmpty());
        QCOMPARE(window.SQL(), sql);
    }

    void footerSumsEqualTheWholeResult()
    {
        RecordingPresenter presenter;
        BookList window;
        // With three-row pages, footer sums taken from the rows read so far would come out too
        // small.
        window.Grid()->pagedModel()->setPageSize(3); // the sums must not come from the pages read
        QVERIFY(window.ApplyWhere(QStringLiteral("BookID > 2")));
        QSignalSpy ready(window.Grid(), &TGridView::footerReady);
        TDevExpress::AddFooter(window.Grid(), {QStringLiteral("TotalCount"), QStringLiteral("BookPrice")});
        settle(window);
        // The footer signal may already have fired during settle, so it is only waited for when
        // none was caught.
        QVERIFY(ready.count() > 0 || ready.wait());
        const QList<QVariant> sums = window.Grid()->footerValues();
        QCOMPARE(sums.size(), 2);
        QCOMPARE(sums[0].toLongLong(), count("SELECT SUM(TotalCount) FROM Books_tab WHERE BookID > 2"));
        QCOMPARE(sums[1].toDouble(), db().scalar("SELECT SUM(BookPrice) FROM Books_tab WHERE BookID > 2").toDouble());
        // BookIDs 3–10 give TotalCount 3 + 4 + … + 10 = 52. The price sum is 1.25 × 52 = 65.
        QCOMPARE(window.Grid()->footerText(QStringLiteral("TotalCount")), QStringLiteral("52"));

        ready.clear();
        QVERIFY(window.ApplyWhere(QStringLiteral("BookID > 100")));
        QVERIFY(ready.wait());
        // An empty result gives zero sums, not NULLs.
        QCOMPARE(window.Grid()->footerValues(), (QList<QVariant> {0, 0}));
        window.resize(900, 400);
        window.show();
        SaveScreenshot(&window, QStringLiteral("booklist-footer"));
    }

    void refreshReturnsToTheSameTitle()
    {
        RecordingPresenter presenter;
        BookList window;
        window.show();
        settle(window);
        // Descending by TotalCount puts titles 10, 9, 8, 7 first, so row 3 is title 7.
        window.Grid()->setSortColumns({{"TotalCount", true}});
        settle(window);
        window.Grid()->setCurrentRow(3); // title 7
        QCOMPARE(window.CurrentKey().toInt(), 7);
        // Raising title 7's TotalCount to 100 moves it to the top. The refresh must follow the
        // key, not keep the row number.
        db().exec("UPDATE Books_tab SET TotalCount = 100 WHERE BookID = 7");
        window.ActionRefreshWithLocate();
        settle(window);
        QTRY_COMPARE(window.Grid()->currentRow(), 0);
        QCOMPARE(window.CurrentKey().toInt(), 7);
    }

    void chartFollowsTheGrid()
    {
        RecordingPresenter presenter;
        // %1 and %2 are QString::arg placeholders. The regex below expects 书%1%2 in exactly one
        // pie label, unchanged.
        db().exec("UPDATE Books_tab SET BookName = '书%1%2' WHERE BookID = 1"); // a caption must come out as stored
        BookList window;
        window.show();
        settle(window);
        QScopedPointer<QWidget> chart(TDevExpress::CreateGridDBChartView(nullptr, window.Grid()));
        auto* selector = chart->findChild<QComboBox*>(QStringLiteral("diagramSelector"));
        // The selector offers seven diagram kinds.
        QCOMPARE(selector->count(), 7);
        auto* view = chart->findChild<QChartView*>();
        // Titles as categories; price and count as two bar sets of ten values.
        auto* bars = qobject_cast<QAbstractBarSeries*>(view->chart()->series().value(0));
        QVERIFY(bars);
        QCOMPARE(bars->count(), 2);
        QCOMPARE(bars->barSets().value(1)->count(), 10);
        // The second bar set holds TotalCount in BookID order, so its tenth value is title 10's
        // count of 10.
        QCOMPARE(bars->barSets().value(1)->at(9), 10.0);
        selector->setCurrentIndex(selector->findText(QStringLiteral("饼图")));
        auto* pie = qobject_cast<QPieSeries*>(view->chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 10);
        QVERIFY(pie->slices().first()->label().contains(QStringLiteral("%")));
        QStringList labels;
        for (const QPieSlice* slice : pie->slices())
            labels << slice->label();
        QVERIFY2(labels.filter(QRegularExpression(QStringLiteral("^书%1%2: \\d"))).size() == 1,
                 qPrintable(labels.join(u'|')));
        chart->resize(800, 500);
        chart->show();
        SaveScreenshot(chart.data(), QStringLiteral("booklist-chart"));
    }

    void enterAndDoubleClickRunTheEditAction()
    {
        RecordingPresenter presenter;
        BookList window;
        window.show();
        settle(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy edits(window.FActionEdit, &QAction::triggered);
        // Return on the focused grid triggers the edit action once. The single click selects the
        // cell before the double-click triggers it a second time.
        QTest::keyClick(window.Grid()->tableView(), Qt::Key_Return);
        QCOMPARE(edits.count(), 1);
        const QRect cell = window.Grid()->tableView()->visualRect(window.Grid()->tableView()->model()->index(1, 1));
        QTest::mouseClick(window.Grid()->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window.Grid()->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(edits.count(), 2);

        window.findChild<QAction*>(QStringLiteral("ActionShowSQL"))->trigger();
        // Show SQL reports the window's current SQL as an information message.
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), window.SQL());
        QCOMPARE(window.findChild<QAction*>(QStringLiteral("ActionShowSQL"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Shift+F1")));
        // The export action carries the rights tag 2.
        QCOMPARE(window.findChild<QAction*>(QStringLiteral("ActionExport"))->property("rightsTag").toInt(), 2);
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("ActionPrint"))->isVisible());
    }

    void normalModeOverADataSet()
    {
        RecordingPresenter presenter;
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('u1', '甲'), ('u2', '乙'), ('u3', '丙')");
        DataSet users;
        // Normal mode: the window shows a DataSet instead of a grid query. Users_tab is its update
        // table, keyed by UserID, so deletions and edits go through it.
        users.setSQL(TSQLBuilder::SQL(QStringLiteral("SELECT UserID, UserCode, UserName, UserPwd FROM Users_tab"), {},
                                      {}, QStringLiteral("UserCode")));
        users.setUpdateTable(QStringLiteral("Users_tab"), QStringLiteral("UserID"));
        TFatherForm window;
        window.SetDataSet(&users);
        QVERIFY(window.ApplyWhere(QStringLiteral("UserCode LIKE 'u%'")));
        const qint64 all = users.recordCount();
        QCOMPARE(all, 3);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：3 条"));

        // The column chooser leaves out invisible fields.
        users.fieldDef(users.fieldIndex("UserPwd")).visible = false;
        QVERIFY(!window.Grid()->chooserFields().contains(QStringLiteral("UserPwd")));
        QCOMPARE(window.Grid()->chooserFields().size(), 3);

        // Copy rows: captions, then the selected rows in view order.
        window.Grid()->setSortColumns({{"UserCode", true}});
        window.Grid()->tableView()->selectRow(0);
        // Sorted descending by code, u3 comes first. The copied text leaves out the invisible
        // password column.
        QCOMPARE(window.Grid()->selectedRowsText().split('\n').last(), QStringLiteral("3\tu3\t丙"));

        window.Grid()->selectRows({0, 2}); // u1 and u3
        window.DeleteSelectedRecords();
        // Of u1, u2 and u3, only u2 is left after deleting two of them.
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserCode LIKE 'u%'"), 1);
        QCOMPARE(users.recordCount(), 1);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：1 条"));

        // The grid's own filter on fetched rows; the current row moves the data set.
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES ('u4', '丁'), ('u5', '戊')");
        window.ActionRefresh();
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：3 条"));
        window.Grid()->setColumnFilter(
            {"UserName", ColumnType::Text, {QStringLiteral("丁"), QStringLiteral("乙")}, {}});
        // This filter works on the rows already fetched: 丁 (u4) and 乙 (u2) match, and the data
        // set's record count follows it.
        QCOMPARE(users.recordCount(), 2);
        window.Grid()->setCurrentRow(1);
        QCOMPARE(users.value("UserName").toString(), QStringLiteral("丁"));
        QCOMPARE(window.CurrentKey(), users.value("UserID"));
        TDevExpress::ClearFilter(window.Grid());
        QCOMPARE(users.recordCount(), 3);

        // A bad condition is refused in normal mode too, and the rows already fetched stay.
        QVERIFY(!window.ApplyWhere(QStringLiteral("NoSuchColumn = 1")));
        QCOMPARE(users.recordCount(), 3);

        // An editable grid writes through the data set, whose width rule refuses a long name.
        TDevExpress::InitGridDBTableView(window.Grid(), false, false);
        QAbstractItemModel* model = window.Grid()->tableView()->model();
        const QModelIndex name = model->index(0, users.fieldIndex("UserName"));
        QVERIFY(model->flags(name) & Qt::ItemIsEditable);
        QVERIFY(model->setData(name, QStringLiteral("己")));
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserName = '己'"), 1);
        // The data set's width rule throws on a name that is too long. It leaves editing mode, and
        // the stored name stays 己.
        QVERIFY_THROWS_EXCEPTION(AppError, model->setData(name, QStringLiteral("很长很长很长很长的真实姓名")));
        QVERIFY(!users.isEditing());
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE UserName = '己'"), 1);
        QVERIFY(users.sql().contains(QStringLiteral("UserCode LIKE 'u%'")));
    }

    void valueListPopupAndColumnChooserOnScreen()
    {
        RecordingPresenter presenter;
        BookList window;
        TDevExpress::EnableMultiSelectForGridDBTableView(window.Grid(), true);
        TDevExpress::AddFooter(window.Grid(), {QStringLiteral("TotalCount"), QStringLiteral("BookPrice")});
        window.resize(900, 420);
        window.show();
        settle(window);
        window.Grid()->selectRows({0, 2});
        // Column 3 is BookType. Its popup lists (全部), 图书 and 期刊.
        window.Grid()->showValueListPopup(3);
        auto* popup = window.findChild<QFrame*>(QStringLiteral("valueListPopup"));
        QVERIFY(popup);
        auto* list = popup->findChild<QListWidget*>();
        QTRY_COMPARE(list->count(), 3); // (全部), 图书, 期刊
        SaveScreenshot(popup, QStringLiteral("booklist-valuelist"));
        // Checking 期刊 unchecks (全部). Applying the filter then keeps titles 7–10.
        list->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        popup->findChildren<QPushButton*>().first()->click();
        settle(window);
        QCOMPARE(window.StatusText(), QStringLiteral("共有记录：4 条"));
        SaveScreenshot(&window, QStringLiteral("booklist-filtered"));

        window.findChild<QAction*>(QStringLiteral("ActionCustomColumns"))->trigger();
        auto* chooser = window.findChild<QFrame*>(QStringLiteral("columnChooser"));
        QVERIFY(chooser);
        // The chooser lists all six columns of the query.
        QCOMPARE(chooser->findChild<QListWidget*>()->count(), 6);
        SaveScreenshot(chooser, QStringLiteral("booklist-columns"));
        chooser->findChild<QListWidget*>()->item(2)->setCheckState(Qt::Unchecked);
        QVERIFY(window.Grid()->tableView()->isColumnHidden(2));
        chooser->close();
    }
};

// The tests run inside the program's own application object instead of the plain one that
// QTEST_MAIN creates.
int main(int argc, char* argv[])
{
    TVelmoraApplication app(argc, argv);
    FatherFormTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fatherform.moc"
