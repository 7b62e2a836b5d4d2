/*
 * GUI tests of the loan list, overdue list, statistics and generator windows, driven through their
 * widgets against a fresh test database with the data module installed for each test. `init` seeds
 * six titles with one copy each in two rooms and two readers, and `addLoan` writes loans as the
 * desk would, keeping title counts and copy states in step for open loans. Every check on a grid
 * follows `settle`, because the grid's paged model loads rows and its count asynchronously. A
 * `RecordingPresenter` collects the messages and questions the windows raise and supplies queued
 * answers to them.
 */
#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "TestDatabase.h"

#include "catalogue/DataDict.h"
#include "circulation/CirculationService.h"
#include "circulation/ExceedFrm.h"
#include "circulation/LoanGridStyle.h"
#include "circulation/LoanListFrm.h"
#include "circulation/LoanListGeneratorFrm.h"
#include "circulation/LoanStatFrm.h"
#include "foundation/BulkInsert.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UtilsDB.h"
#include "shell/GridView.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QStyledItemDelegate>
#include <QtTest>

namespace {

// Waits until the grid's paged model has finished loading and its total count is known, then
// processes events so the view reflects the model. A failing QVERIFY here returns from `settle`
// only; the test is already marked failed but goes on.
void settle(TGridView* grid)
{
    QVERIFY(grid->pagedModel()->waitForIdle());
    QTRY_VERIFY(grid->pagedModel()->countKnown());
    QCoreApplication::processEvents();
}

// The text a grid shows in a cell of `field`.
QString shownText(TGridView* grid, int row, const QString& field)
{
    // Goes through the cell's styled delegate when there is one, so mapped values such as 是/否 for
    // IsReturn come out as the user sees them; without one the raw model text is returned.
    QTableView* view = grid->tableView();
    const QModelIndex index = view->model()->index(row, grid->columnOf(field));
    if (auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index)))
        return delegate->displayText(index.data(), QLocale());
    return index.data().toString();
}

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

// The loan list, the overdue list, the statistics and the generator as the librarian
// works them, on a small library in two rooms.
class LoanWindowsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    QDate m_today;

    // All SQL in these tests runs on the data module's connection installed in `init`.
    Database& db() { return m_dm->CodexaConn(); }
    qint64 count(const QString& sql) { return db().scalar(sql).toLongLong(); }

    // BookID is bound to the copy key because `init` gives every copy the same key as its title. A
    // returned loan gets today's date as its return date; an open one also raises the title's
    // LoanCount and marks the copy 借出. The new LoanListID is taken as the largest key, which holds
    // because each test inserts its loans one at a time.
    qint64 addLoan(qint64 copy, qint64 reader, const QDate& loanDate, const QDate& due, bool returned = false)
    {
        db().execBound("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, ShouldReturnDate, "
                       "IsReturn, FactReturnDate, LoanOperator) VALUES (?, ?, ?, ?, '09:00:00', ?, ?, ?, 'desk')",
                       {copy, copy, reader, iso(loanDate), iso(due), returned ? 1 : 0,
                        returned ? QVariant(iso(m_today)) : QVariant()});
        if (!returned) {
            db().exec(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = %1").arg(copy));
            db().exec(QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1").arg(copy));
        }
        return count("SELECT MAX(LoanListID) FROM LoanList_tab");
    }

    // The desk's return of one loan, as the windows are given it.
    TReturnLoan deskReturn()
    {
        // Each call builds a new CirculationService with the operator "desk" and reduces its
        // result to true or false, matching the TReturnLoan callable the windows run for each row.
        return [this](qint64 loan) { return bool(CirculationService(db(), QStringLiteral("desk")).ReturnLoan(loan)); };
    }

    // Reads the model's raw values (for example 0/1, not 是/否), unlike `shownText`.
    QStringList column(TGridView* grid, const QString& field)
    {
        QStringList values;
        const int c = grid->columnOf(field);
        for (int row = 0; row < grid->rowCount(); ++row)
            values.append(grid->pagedModel()->valueNow(row, c).toString());
        return values;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        // Today is taken from the server clock, so the dates written here agree with what the
        // windows compute.
        m_today = ServerNow().date();
        // Titles 1..6 with one copy each (copy key = title key); 1..4 in 一室, 5..6 in 二室.
        for (int i = 1; i <= 6; ++i) {
            db().exec(QStringLiteral("INSERT INTO Books_tab (BookID, BookName, BookType) VALUES (%1, '书%1', '图书')")
                          .arg(i));
            db().exec(QStringLiteral("INSERT INTO Copies_tab (CopyID, BookID, BookBarCode, BookState, BookRoom) "
                                     "VALUES (%1, %1, 'C%1', '可借', '%2')")
                          .arg(i)
                          .arg(i <= 4 ? "一室" : "二室"));
        }
        // Both rooms are entered as dictionary items of the BookRoom category, which the room
        // combos are filled from.
        for (const char* room : {"一室", "二室"})
            db().exec(QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, '%1', %2)")
                          .arg(QString::fromUtf8(room))
                          .arg(FindDictCate("BookRoom")));
        db().exec("INSERT INTO Readers_tab (ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, Sex, HomePhone) "
                  "VALUES (1, '张三', 'R1', 'K1', 1, 1, '一室')");
        db().exec("INSERT INTO Readers_tab (ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, Sex, HomePhone) "
                  "VALUES (2, '李四', 'R2', 'K2', 1, 0, '二室')");
        // The rows above were given explicit keys, so on PostgreSQL the serial sequences are moved
        // past 6, 6 and 2; without this, rows inserted later without a key would reuse 1 and
        // collide.
        if (m_test->isPostgres()) {
            db().exec("SELECT setval(pg_get_serial_sequence('books_tab', 'bookid'), 6)");
            db().exec("SELECT setval(pg_get_serial_sequence('copies_tab', 'copyid'), 6)");
            db().exec("SELECT setval(pg_get_serial_sequence('readers_tab', 'readerid'), 2)");
        }
    }
    void cleanup()
    {
        // The global data module pointer is cleared before the module and then the database are
        // destroyed, so nothing is left pointing at a freed module.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    // Opening shows today's activity; three selected rows with one returned give 2 and 1;
    // the desk's state follows; nothing selected says so.
    void loanListReturnsSelectedRows()
    {
        const qint64 a = addLoan(1, 1, m_today, m_today.addDays(30));
        addLoan(2, 1, m_today, m_today.addDays(30), true);
        addLoan(3, 2, m_today, m_today.addDays(30));
        // Made three days ago, so it is not part of today's activity: the list opens on 3 rows,
        // two open and one returned.
        addLoan(4, 2, m_today.addDays(-3), m_today.addDays(27)); // not today's
        RecordingPresenter presenter;
        TLoanListForm window(deskReturn());
        window.show();
        settle(window.Grid());
        QCOMPARE(window.Grid()->rowCount(), 3);
        QVERIFY(window.ActionReturn->property("rightsTag").toInt() == 1);
        SaveScreenshot(&window, "loanlist");
        // 是否归还 reads 是/否
        QStringList returned;
        for (int row = 0; row < window.Grid()->rowCount(); ++row)
            returned << shownText(window.Grid(), row, "IsReturn");
        std::sort(returned.begin(), returned.end());
        QCOMPARE(returned, (QStringList {"否", "否", "是"}));

        // With no row selected, the return only reports that nothing was chosen.
        window.ReturnSelected();
        QCOMPARE(presenter.textsOf(MessageKind::Info), QStringList {"未选中任何记录。"});

        // All three rows are selected; the one already returned is skipped, giving 2 returned and
        // 1 skipped. Afterwards only the loan of copy 4 is open, and copy 4 alone stays 借出.
        window.Grid()->selectRows({0, 1, 2});
        window.ReturnSelected();
        settle(window.Grid());
        QCOMPARE(presenter.textsOf(MessageKind::Question).last(),
                 QStringLiteral("即将对 3 条记录进行归还处理，确定吗？"));
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), QStringLiteral("2 条已归还，1 条被跳过。"));
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'"), 1);
        QCOMPARE(count(QStringLiteral("SELECT IsReturn FROM LoanList_tab WHERE LoanListID = %1").arg(a)), 1);
        QVERIFY(window.Grid()->selectedRows().isEmpty());
        // Returned today: still today's activity.
        QCOMPARE(window.Grid()->rowCount(), 3);
    }

    // The room filter narrows the list and stays when the condition is replaced.
    void loanListRoomFilter()
    {
        addLoan(1, 1, m_today, m_today.addDays(30));
        // This loan in 二室 is fifty days old, so the opening list of today's activity shows only
        // copy 1.
        addLoan(5, 2, m_today.addDays(-50), m_today.addDays(-20));
        TLoanListForm window(deskReturn());
        window.show();
        settle(window.Grid());
        QCOMPARE(window.Grid()->rowCount(), 1);
        // The room is looked up by its text; index 0 is not the 二室 entry.
        const int room = window.BookRoomCombo->findText("二室");
        QVERIFY(room > 0);
        window.BookRoomCombo->setCurrentIndex(room);
        window.ApplyRoomFilter();
        settle(window.Grid());
        // 二室 has no activity today, so the filtered list is empty.
        QCOMPARE(window.Grid()->rowCount(), 0);
        // Show All replaces the condition but keeps the room filter, so only the old 二室 loan of
        // copy 5 appears.
        window.ActionShowAll->trigger();
        settle(window.Grid());
        QCOMPARE(column(window.Grid(), "CopyID"), QStringList {"5"});
    }

    // Opening: 今天 and 全部; 超期 lists the loans due before today with their icons; 三日内
    // spans yesterday to tomorrow; a date changed by hand selects 自定义.
    void overdueList()
    {
        // Due 31 and 1 days ago, today and tomorrow. With 今天 and 全部 the list shows copies 1, 2 and
        // 3: the two overdue and the one due today.
        addLoan(1, 1, m_today.addDays(-60), m_today.addDays(-31));
        addLoan(2, 1, m_today.addDays(-30), m_today.addDays(-1));
        addLoan(3, 2, m_today.addDays(-30), m_today);
        addLoan(4, 2, m_today.addDays(-30), m_today.addDays(1));
        TExceedForm window(deskReturn());
        window.resize(1200, 500);
        window.show();
        settle(window.Grid());
        QCOMPARE(window.RangeCombo->currentText(), QStringLiteral("今天"));
        QCOMPARE(window.CateCombo->currentText(), QStringLiteral("全部"));
        QCOMPARE(window.FromDate->date(), m_today);
        QCOMPARE(window.Grid()->rowCount(), 3);
        QCOMPARE(window.BookRoomCombo->parentWidget(), window.SearchPanel);

        window.CateCombo->setCurrentIndex(window.CateCombo->findText("超期"));
        window.SearchButton->click();
        settle(window.Grid());
        QStringList copies = column(window.Grid(), "CopyID");
        std::sort(copies.begin(), copies.end());
        QCOMPARE(copies, (QStringList {"1", "2"}));
        // The overdue column carries the level's icon.
        QCOMPARE(shownText(window.Grid(), 0, "IsReturn"), QStringLiteral("否"));
        const int exceed = window.Grid()->columnOf("ExceedDays");
        QTableView* view = window.Grid()->tableView();
        QVERIFY(view->itemDelegateForColumn(exceed) != nullptr);
        QCOMPARE(ExceedLevel(31), TExceedLevel::elSerious);
        QCOMPARE(ExceedLevel(1), TExceedLevel::elWarning);
        QCOMPARE(ExceedLevel(0), TExceedLevel::elNone);
        SaveScreenshot(&window, "overdue");

        window.CateCombo->setCurrentIndex(window.CateCombo->findText("到期"));
        window.SearchButton->click();
        settle(window.Grid());
        QCOMPARE(column(window.Grid(), "CopyID"), QStringList {"3"});

        // The category stays at 到期; yesterday to tomorrow covers the due dates of copies 2, 3 and
        // 4, so 3 rows.
        window.RangeCombo->setCurrentIndex(window.RangeCombo->findText("三日内"));
        QCOMPARE(window.FromDate->date(), m_today.addDays(-1));
        QCOMPARE(window.ToDate->date(), m_today.addDays(1));
        window.SearchButton->click();
        settle(window.Grid());
        QCOMPARE(window.Grid()->rowCount(), 3);

        // Editing a date by hand switches the range combo to 自定义.
        window.ToDate->setDate(m_today.addDays(5));
        QCOMPARE(window.RangeCombo->currentText(), QStringLiteral("自定义"));
    }

    // Opening: 本月 and the title ranking, its bar chart by title and the summary; the
    // reader ranking rebuilds the columns; the panel's visibility is kept in Config.ini.
    void statistics()
    {
        const QDate monthStart(m_today.year(), m_today.month(), 1);
        // Three loans this month: copy 1 twice (readers 1 and 2) and copy 2 once, so the title
        // ranking reads 书1 with 2 and 书2 with 1. The fourth loan, two months back, falls outside
        // 本月.
        addLoan(1, 1, monthStart, monthStart.addDays(30), true);
        addLoan(1, 2, monthStart, monthStart.addDays(30));
        addLoan(2, 2, monthStart, monthStart.addDays(30));
        addLoan(3, 2, monthStart.addMonths(-2), monthStart.addDays(-30)); // outside 本月
        // The configuration lives in a temporary folder, so the panel visibility written on close
        // cannot touch any other settings.
        QTemporaryDir folder;
        TConfigManager config(folder.path() + '/');
        {
            TLoanStatForm window(config);
            window.resize(1200, 700);
            window.show();
            settle(window.Grid());
            QCOMPARE(window.RangeCombo->currentText(), QStringLiteral("本月"));
            QCOMPARE(window.CateCombo->currentText(), QStringLiteral("书刊借阅排行"));
            QCOMPARE(column(window.Grid(), "BookName"), (QStringList {"书1", "书2"}));
            QCOMPARE(column(window.Grid(), "LoanCount"), (QStringList {"2", "1"}));
            QVERIFY(window.Grid()->tableView()->isColumnHidden(window.Grid()->columnOf("BookID")));
            QCOMPARE(window.Grid()->fields()[window.Grid()->columnOf("LoanCount")].label, QStringLiteral("借出次数"));

            auto* chart = window.ChartView->findChild<QChartView*>();
            QVERIFY(chart);
            QTRY_VERIFY(chart->chart() && !chart->chart()->series().isEmpty());
            auto* selector = window.ChartView->findChild<QComboBox*>("diagramSelector");
            QCOMPARE(selector->currentText(), QStringLiteral("柱形图"));
            auto* bars = qobject_cast<QAbstractBarSeries*>(chart->chart()->series().value(0));
            QVERIFY(bars);
            QBarCategoryAxis* axis = nullptr;
            // Keeps the first bar category axis among the axes attached to the series.
            for (QAbstractAxis* attached : bars->attachedAxes())
                axis = axis ? axis : qobject_cast<QBarCategoryAxis*>(attached);
            QVERIFY(axis);
            QCOMPARE(axis->categories(), (QStringList {"书1", "书2"}));

            QCOMPARE(window.SummaryTable->rowCount(), 9);
            QCOMPARE(window.SummaryTable->item(3, 1)->text(), QStringLiteral("3")); // 借阅总册数
            // Both readers borrowed on the same day, giving 2 reader-days; row 5 is then 3 loans /
            // 2 = 1.50.
            QCOMPARE(window.SummaryTable->item(4, 1)->text(), QStringLiteral("2")); // two reader-days
            QCOMPARE(window.SummaryTable->item(5, 1)->text(), QStringLiteral("1.50"));
            SaveScreenshot(&window, "loanstat-bar");
            selector->setCurrentIndex(selector->findText("饼图"));
            QVERIFY(qobject_cast<QPieSeries*>(chart->chart()->series().value(0)));
            SaveScreenshot(&window, "loanstat-pie");

            window.CateCombo->setCurrentIndex(window.CateCombo->findText("读者借阅排行"));
            window.SearchButton->click();
            settle(window.Grid());
            // 李四 has three of the month's loans and 张三 one, so 李四 ranks first.
            QCOMPARE(column(window.Grid(), "ReaderName"), (QStringList {"李四", "张三"}));
            // The columns moved: Sex is shown as 男/女 where it now is, the count plainly.
            QTableView* view = window.Grid()->tableView();
            QVERIFY(view->itemDelegateForColumn(window.Grid()->columnOf("Sex")) != nullptr);
            QVERIFY(view->itemDelegateForColumn(window.Grid()->columnOf("LoanCount")) == nullptr);
            // Per `init`, 李四 has Sex 0 and 张三 Sex 1; SexText turns them into 女 and 男.
            QCOMPARE(SexText(window.Grid()->pagedModel()->valueNow(0, window.Grid()->columnOf("Sex"))),
                     QStringLiteral("女"));
            QCOMPARE(SexText(window.Grid()->pagedModel()->valueNow(1, window.Grid()->columnOf("Sex"))),
                     QStringLiteral("男"));
            QCOMPARE(window.Grid()->fields()[window.Grid()->columnOf("LoanCount")].label, QStringLiteral("借书册数"));
            QVERIFY(window.Grid()->columnOf("BookName") < 0);
            // The chart names the readers, not their codes (the first text column).
            selector->setCurrentIndex(selector->findText("柱形图"));
            auto* readerBars = qobject_cast<QAbstractBarSeries*>(chart->chart()->series().value(0));
            QVERIFY(readerBars);
            QStringList categories;
            for (QAbstractAxis* attached : readerBars->attachedAxes())
                if (auto* names = qobject_cast<QBarCategoryAxis*>(attached))
                    categories = names->categories();
            QCOMPARE(categories, (QStringList {"李四", "张三"}));

            // An empty period: an empty ranking and zeros, never a division by zero.
            window.FromDate->setDate(QDate(2001, 1, 1));
            window.ToDate->setDate(QDate(2001, 1, 31));
            QCOMPARE(window.RangeCombo->currentText(), QStringLiteral("自定义"));
            window.SearchButton->click();
            settle(window.Grid());
            QCOMPARE(window.Grid()->rowCount(), 0);
            QStringList ratios;
            for (int r = 5; r < 9; ++r)
                ratios.append(window.SummaryTable->item(r, 1)->text());
            QCOMPARE(ratios, (QStringList {"0.00", "0.00%", "0.00%", "0.00%"}));

            QVERIFY(window.SummaryTable->isVisible());
            // Hiding the summary is stored on close; a new form built from the same configuration
            // opens with the panel hidden.
            window.ActionToggleSummary->trigger();
            QVERIFY(!window.SummaryTable->isVisible());
            window.close();
        }
        QCOMPARE(config.ReadBoolean("UI", "StatPanelVisible", true), false);
        TLoanStatForm again(config);
        again.show();
        QVERIFY(!again.SummaryTable->isVisible());
    }

    // The generator's dialog: no network-version note, today in both dates, the default
    // counts; Saturday to Monday writes Monday's loans; the delete asks first.
    void generatorDialog()
    {
        RecordingPresenter presenter;
        // A desk loan that the generator's delete must leave in place.
        addLoan(1, 1, m_today, m_today.addDays(30));
        TLoanListGeneratorForm dialog;
        QVERIFY(!dialog.NoteLabel->text().contains("网络版"));
        QCOMPARE(dialog.FromDate->date(), m_today);
        QCOMPARE(dialog.ReadersFrom->text(), QStringLiteral("20"));
        QCOMPARE(dialog.CopiesTo->text(), QStringLiteral("5"));
        // Saturday 2026-03-14 to Monday 2026-03-16: three days are stepped through (progress 3),
        // but loans are written for the Monday only.
        dialog.FromDate->setDate(QDate(2026, 3, 14));
        dialog.ToDate->setDate(QDate(2026, 3, 16));
        dialog.ReadersFrom->setText("1");
        dialog.ReadersTo->setText("2");
        dialog.GenerateButton->click();
        QCOMPARE(presenter.textsOf(MessageKind::Info), QStringList {"任务完成！"});
        QCOMPARE(dialog.Progress->value(), 3);
        QVERIFY(dialog.GenerateButton->isEnabled());
        QVERIFY(count("SELECT COUNT(*) FROM LoanList_tab WHERE LoanOperator = 'systemadming'") >= 2);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab WHERE LoanOperator = 'systemadming' AND "
                       "LoanDate <> '2026-03-16'"),
                 0);

        // The first delete question is answered no, so nothing is removed. The second click's
        // question gets no queued answer; the delete goes ahead and leaves only the desk loan.
        presenter.answers.enqueue(false);
        dialog.DeleteButton->click();
        QVERIFY(count("SELECT COUNT(*) FROM LoanList_tab") > 1);
        dialog.DeleteButton->click();
        QCOMPARE(presenter.textsOf(MessageKind::Question), (QStringList {"确定要删除吗？", "确定要删除吗？"}));
        QCOMPARE(presenter.textsOf(MessageKind::Info).last(), QStringLiteral("删除完成！"));
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 1);
    }
};

QTEST_MAIN(LoanWindowsTest)
#include "tst_loanwindows.moc"
