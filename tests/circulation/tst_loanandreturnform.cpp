/*
 * Drives the loan-and-return desk window end to end against a fresh test database: switching
 * business types, lending and returning by typed scans, renewing from the loan grid, a temporary
 * business date, book and reader searches through a drop-down chooser, and scans that arrive while
 * a question box is open. Where a RecordingPresenter is alive it collects the messages the desk
 * shows and supplies queued answers and dates, so questions are answered without real dialogs.
 * init builds the data module, desk library, temporary config and current user. cleanup checks the
 * desk invariants on the database after a passing test, then tears everything down in reverse.
 * openLoans, which counts a reader's unreturned loan rows, is the main proof that a loan or return
 * reached the database.
 */
#include "DeskFixture.h"
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/DropDownFrm.h"
#include "circulation/CirculationWindows.h"
#include "circulation/LoanAndReturnFrm.h"
#include "foundation/Configs.h"
#include "foundation/DataModule.h"
#include "foundation/UserInfo.h"
#include "session/FunctionWindow.h"
#include "shell/FunctionRegistry.h"
#include "shell/GridView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The desk window driven as the librarian drives it: scans typed as key events into the
// inputs, the question answered, the grid and the panels read back.
class LoanAndReturnFormTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TConfigManager> m_config;
    DeskLibrary m_lib;

    Database& db() { return m_dm->CodexaConn(); }

    // The desk reads its settings, such as the last search categories, from m_config.
    std::unique_ptr<TLoanAndReturnForm> openDesk()
    {
        auto desk = std::make_unique<TLoanAndReturnForm>(*m_config);
        desk->show();
        desk->activateWindow();
        if (!QTest::qWaitForWindowActive(desk.get()))
            qWarning("the desk did not become active");
        return desk;
    }

    // Types the code and presses Return, as a barcode scanner does; the Return is what makes the
    // desk act on the code.
    static void scan(QWidget* input, const QString& code)
    {
        QTest::keyClicks(input, code);
        QTest::keyClick(input, Qt::Key_Return);
    }

    // Text a scanner cannot type (QTest types ASCII only), then Enter.
    static void typeAndEnter(QLineEdit* input, const QString& text)
    {
        // setText fills in the text that keyClicks cannot type, then the same Return submits it.
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    int openLoans(qint64 reader)
    {
        // Open loans are rows with IsReturn = 0, so a return lowers this count and a renewal
        // leaves it as it is.
        return db()
            .scalar(
                QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = %1").arg(reader))
            .toInt();
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        m_lib = makeDeskLibrary(db());
        m_folder = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<TConfigManager>(m_folder->path() + '/');
        CurrentUser = TUserInfo();
        CurrentUser.UserID = 1;
        CurrentUser.UserCode = QStringLiteral("desk");
    }
    void cleanup()
    {
        SetDropDownChooser({});
        // The invariants are checked only while the database still exists and only after a passing
        // test, so an earlier failure stays the one reported.
        if (m_dm && !QTest::currentTestFailed())
            VERIFY_DESK_INVARIANTS(db());
        // DM1 is cleared before the data module it points to is destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
        m_config.reset();
        m_folder.reset();
        CurrentUser = TUserInfo();
    }

    void businessTypes_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        // Columns: the start parameter, its shortcut key, the resulting business type, and the
        // main button caption for that type.
        QTest::newRow("loan") << "Loan" << int(Qt::Key_F5) << int(btLoan) << "借出此书";
        QTest::newRow("return") << "Return" << int(Qt::Key_F6) << int(btReturn) << "归还此书";
        QTest::newRow("renew") << "Reloan" << int(Qt::Key_F7) << int(btReloan) << "续借此书";
    }
    void businessTypes()
    {
        QFETCH(QString, parameter);
        QFETCH(int, key);
        QFETCH(int, type);
        QFETCH(QString, caption);
        RecordingPresenter presenter;
        auto desk = openDesk();
        // A new desk starts in loan mode, with the photo placeholder and today's day of the month.
        QCOMPARE(desk->BusinessType(), btLoan);
        QCOMPARE(desk->MainButton->text(), QStringLiteral("借出此书"));
        QCOMPARE(desk->PhotoLabel->text(), QStringLiteral("(读者照片)"));
        QCOMPARE(desk->DayLabel->text(), QDate::currentDate().toString("dd"));
        desk->ApplyStartParameter(parameter);
        QCOMPARE(int(desk->BusinessType()), type);
        QCOMPARE(desk->MainButton->text(), caption);
        // The desk is first put in a different mode, reloan for the loan row and loan for the
        // others, so the key press has to change it.
        desk->SetBusinessType(type == btLoan ? btReloan : btLoan);
        QTest::keyClick(desk.get(), Qt::Key(key));
        QCOMPARE(int(desk->BusinessType()), type);
        QCOMPARE(desk->MainButton->text(), caption);
        QCOMPARE(desk->CardErrorPanel->isVisible(), false);
    }

    // Without the right to change data the desk looks up but neither asks nor lends.
    void withoutTheOperateRight()
    {
        RecordingPresenter presenter;
        // The registry is rebuilt so that window 31 is known, then cleared again at the end so
        // later tests start without it.
        ClearFunctionRegistry();
        RegisterCirculationWindows();
        QVERIFY(IsFunctionWindowRegistered(31));
        auto desk = openDesk();
        // Hiding the rtOperate actions stands for a user without that right: the main button is
        // disabled and Clear is hidden.
        HideActionsByTag(desk.get(), rtOperate);
        desk->SetBusinessType(btLoan);
        QVERIFY(!desk->MainButton->isEnabled());
        QVERIFY(!desk->ActionClear->isVisible());
        desk->SetBook(m_lib.Copies[0]);
        desk->SetReader(m_lib.Reader);
        // Even a direct click handler call neither asks nor lends.
        desk->MainButtonClick();
        QVERIFY(presenter.messages.isEmpty());
        QCOMPARE(openLoans(m_lib.Reader), 0);
        ClearFunctionRegistry();
    }

    // Copy, then card: the question, the loan, and the reader kept for the next copy.
    void lendingByScans()
    {
        RecordingPresenter presenter;
        auto desk = openDesk();
        QVERIFY(desk->BookInput->hasFocus());
        // After a copy scan, the copy's fields are filled, the input is emptied and focus moves on
        // to the reader input.
        scan(desk->BookInput, "B001");
        QCOMPARE(desk->Book(), m_lib.Copies[0]);
        QCOMPARE(desk->BookBarCodeEdit->text(), QStringLiteral("B001"));
        QCOMPARE(desk->BookRoomPosEdit->text(), QStringLiteral("一室 A-1"));
        QVERIFY(desk->BookInput->text().isEmpty());
        QVERIFY(desk->ReaderInput->hasFocus());
        QVERIFY(presenter.messages.isEmpty());

        // Scanning the card asks the question; the presenter accepts it, the loan is written, the
        // copy is cleared, the reader stays and focus returns for the next copy.
        scan(desk->ReaderInput, "C1");
        QCOMPARE(presenter.textsOf(MessageKind::Question), QStringList {QStringLiteral("借出此书？")});
        QCOMPARE(openLoans(m_lib.Reader), 1);
        QCOMPARE(desk->Book(), 0);
        QVERIFY(desk->BookNameEdit->text().isEmpty());
        QCOMPARE(desk->Reader(), m_lib.Reader);
        QCOMPARE(desk->ReaderNameEdit->text(), QStringLiteral("李明"));
        QCOMPARE(desk->ReaderCateEdit->text(), QStringLiteral("三本"));
        QCOMPARE(desk->LoanListQuery().recordCount(), 1);
        QVERIFY(desk->BookInput->hasFocus());

        // the next copy goes to the same reader; a refusal keeps the selections
        scan(desk->BookInput, "B002");
        QCOMPARE(openLoans(m_lib.Reader), 2);
        // A broken copy is selected but refused with a warning that names its status; the reader
        // and the loan grid stay as they were.
        scan(desk->BookInput, "X-BROKEN");
        QCOMPARE(presenter.textsOf(MessageKind::Warning),
                 QStringList {QStringLiteral("该书刊为不可借状态，其当前状态为：破损。")});
        QCOMPARE(desk->Book(), m_lib.Broken);
        QCOMPARE(desk->Reader(), m_lib.Reader);
        QCOMPARE(desk->LoanListQuery().recordCount(), 2);

        // a question answered with Cancel changes nothing
        presenter.answers.enqueue(false);
        desk->ClearScreen();
        scan(desk->BookInput, "B003");
        scan(desk->ReaderInput, "C1");
        QCOMPARE(openLoans(m_lib.Reader), 2);

        // the grid shows Sex as 男/女
        QTableView* view = desk->Grid()->tableView();
        // columnOf returns a negative value when the column is missing, hence the checks.
        const int sex = desk->Grid()->columnOf(QStringLiteral("Sex"));
        QVERIFY(sex >= 0);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForColumn(sex));
        QVERIFY(delegate);
        // Row 0's Sex value shows as 男 and the value 0 shows as 女.
        QCOMPARE(delegate->displayText(view->model()->index(0, sex).data(Qt::EditRole), QLocale()),
                 QStringLiteral("男"));
        QCOMPARE(delegate->displayText(0, QLocale()), QStringLiteral("女"));
        // and 是否归还 as 是/否, as every boolean column
        const int returned = desk->Grid()->columnOf(QStringLiteral("IsReturn"));
        QVERIFY(returned >= 0);
        auto* yesNo = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForColumn(returned));
        QVERIFY(yesNo);
        // Row 0 is an open loan, so it shows 否; the value 1 shows 是.
        QCOMPARE(yesNo->displayText(view->model()->index(0, returned).data(Qt::EditRole), QLocale()),
                 QStringLiteral("否"));
        QCOMPARE(yesNo->displayText(1, QLocale()), QStringLiteral("是"));
    }

    // In return mode a scanned copy brings its borrower; a copy not on loan leaves the
    // reader empty and asks for the card.
    void returningByScans()
    {
        CirculationService service(db(), QStringLiteral("x"));
        // Two copies are lent to Other before the desk opens, so return mode has loans to find.
        QVERIFY(service.Lend(m_lib.Copies[0], m_lib.Other));
        QVERIFY(service.Lend(m_lib.Copies[1], m_lib.Other));
        RecordingPresenter presenter;
        auto desk = openDesk();
        desk->ApplyStartParameter(QStringLiteral("Return"));
        // In return mode the copy alone is enough: the borrower is found and, once the question is
        // accepted, the loan is closed, leaving one open loan.
        scan(desk->BookInput, "B001");
        QCOMPARE(presenter.textsOf(MessageKind::Question), QStringList {QStringLiteral("归还此书？")});
        QCOMPARE(openLoans(m_lib.Other), 1);
        // After the return the copy and reader are cleared and the grid is empty.
        QCOMPARE(desk->Book(), 0);
        QCOMPARE(desk->Reader(), 0);
        QCOMPARE(desk->LoanListQuery().recordCount(), 0);

        // B005 is not on loan, so no borrower is found and focus goes to the reader input.
        scan(desk->BookInput, "B005");
        QCOMPARE(desk->Book(), m_lib.Copies[4]);
        QCOMPARE(desk->Reader(), 0);
        QVERIFY(desk->ReaderInput->hasFocus());

        // double click on a loan row: renew that copy, then stay with its reader
        desk->ClearScreen();
        desk->SetBusinessType(btReloan);
        desk->SetReader(m_lib.Other);
        // Only the second copy is still on loan, so row 0 is that loan.
        QCOMPARE(desk->LoanListQuery().recordCount(), 1);
        desk->Grid()->setCurrentRow(0);
        desk->LoanRowActivated();
        QCOMPARE(presenter.textsOf(MessageKind::Question).last(), QStringLiteral("续借此书？"));
        // Accepting the renewal raises ReLoanTimes from 0 to 1 on the open loan.
        QCOMPARE(db().scalar(QStringLiteral("SELECT ReLoanTimes FROM LoanList_tab WHERE CopyID = %1 AND IsReturn = 0")
                                 .arg(m_lib.Copies[1]))
                     .toInt(),
                 1);
        QCOMPARE(desk->Reader(), m_lib.Other);
        QCOMPARE(desk->LoanListQuery().recordCount(), 1);
        // in lending mode the double click does nothing
        desk->SetBusinessType(btLoan);
        const int questions = presenter.textsOf(MessageKind::Question).size();
        // In loan mode activating a row asks nothing, so the question count is unchanged.
        desk->LoanRowActivated();
        QCOMPARE(presenter.textsOf(MessageKind::Question).size(), questions);
    }

    void temporaryDate()
    {
        RecordingPresenter presenter;
        // The queued date answers the date prompt opened by the double click below.
        presenter.dates.enqueue(QDate(2023, 3, 1));
        {
            auto desk = openDesk();
            // A double click on the day label asks for a temporary business date, and the month,
            // day and weekday labels then show it.
            QTest::mouseDClick(desk->DayLabel, Qt::LeftButton);
            QCOMPARE(presenter.messages.last().text, TLoanAndReturnForm::TemporaryDatePrompt);
            QVERIFY(desk->DateChanged());
            QCOMPARE(desk->MonthLabel->text(), QStringLiteral("2023年03月"));
            QCOMPARE(desk->DayLabel->text(), QStringLiteral("01"));
            QCOMPARE(desk->WeekLabel->text(), QStringLiteral("星期三"));
            const QTime now = QTime::currentTime();
            desk->SetBook(m_lib.Copies[0]);
            desk->SetReader(m_lib.Reader);
            // The loan takes its date from the temporary date but its time from the clock, which
            // is why LoanTime is compared with now within 5 s; the expected due date is thirty
            // days after the loan date.
            desk->MainButtonClick();
            QSqlQuery row = db().exec(QStringLiteral("SELECT LoanDate, LoanTime, ShouldReturnDate FROM LoanList_tab"));
            QVERIFY(row.next());
            QCOMPARE(row.value(0).toString().left(10), QStringLiteral("2023-03-01"));
            QVERIFY(qAbs(QTime::fromString(row.value(1).toString(), "HH:mm:ss").secsTo(now)) < 5);
            QCOMPARE(row.value(2).toString().left(10), QStringLiteral("2023-03-31"));
            // the loan was due long ago: the grid shows the overdue days
            QVERIFY(desk->LoanListQuery().fieldByName(QStringLiteral("ExceedDays")).value().toInt() > 30);
        }
        // The first desk is gone at the end of the block; the temporary date is not kept, so a new
        // desk uses today's date.
        auto again = openDesk();
        QVERIFY(!again->DateChanged());
        QCOMPARE(again->CurrentDateTime().date(), QDate::currentDate());
    }

    // An empty book search offers every copy of the room; one row is taken at once.
    void emptySearchListsTheRoom()
    {
        RecordingPresenter presenter;
        int offered = -1;
        // The chooser waits up to 1500 ms for rows, records how many were offered and returns -1,
        // which leaves the copy unselected.
        SetDropDownChooser([&](TDropDownForm& form) {
            QTest::qWaitFor([&] { return form.model()->rowCount() > 0; }, 1500);
            offered = form.model()->rowCount();
            return -1;
        });
        auto desk = openDesk();
        QTest::keyClick(desk->BookInput, Qt::Key_Return);
        // An empty search offers every copy: one row per entry of Copies plus one more.
        QCOMPARE(offered, int(m_lib.Copies.size()) + 1);
        QCOMPARE(desk->Book(), 0);

        // With the user's room set, one copy matches and it is taken without the chooser, so
        // offered stays -1.
        CurrentUser.BookRoom = QStringLiteral("二室");
        offered = -1;
        QTest::keyClick(desk->BookInput, Qt::Key_Return);
        QCOMPARE(offered, -1);
        QCOMPARE(desk->Book(), m_lib.Broken);

        // categories: by name, a literal substring
        CurrentUser.BookRoom.clear();
        desk->ClearScreen();
        // Category 1 searches by name; the substring matches every copy, so the full list is
        // offered again.
        desk->BookFindCate->setCurrentIndex(1);
        typeAndEnter(desk->BookInput, QStringLiteral("库原"));
        QCOMPARE(offered, int(m_lib.Copies.size()) + 1);
        offered = -1;
        // This scan is typed, so '%' reaches the search as a character; no copy contains it.
        scan(desk->BookInput, "100%"); // '%' is a character here: nothing matches
        // No empty drop-down: a warning says so, and the next scan replaces the code.
        QCOMPARE(offered, -1);
        QCOMPARE(presenter.textsOf(MessageKind::Warning),
                 QStringList {TLoanAndReturnForm::NoBookFoundText.arg("100%")});
        QCOMPARE(desk->Book(), 0);
        // The failed code stays selected, so the next scan's first key replaces it.
        QCOMPARE(desk->BookInput->selectedText(), QStringLiteral("100%"));
        // An unknown reader also gives a warning and no drop-down.
        typeAndEnter(desk->ReaderInput, QStringLiteral("没有这个人"));
        QCOMPARE(presenter.textsOf(MessageKind::Warning).last(),
                 TLoanAndReturnForm::NoReaderFoundText.arg("没有这个人"));
        QCOMPARE(offered, -1);
        QCOMPARE(desk->Reader(), 0);
        desk->ReaderInput->clear();
        desk->ReaderFindCate->setCurrentIndex(1);
        // Category 1 searches readers by name; a single match is taken at once.
        typeAndEnter(desk->ReaderInput, QStringLiteral("王"));
        QCOMPARE(desk->Reader(), m_lib.Other);
        // Closing the desk saves both categories under UI in the config, and a new desk restores
        // the book category.
        desk->close();
        QCOMPARE(m_config->ReadInteger("UI", "LastBookFindCate", 0), 1);
        QCOMPARE(m_config->ReadInteger("UI", "LastReaderFindCate", 0), 1);
        auto again = openDesk();
        QCOMPARE(again->BookFindCate->currentIndex(), 1);
    }

    // A scanner keeps typing while the question box is open: its keys neither answer the
    // box nor get lost; the librarian's own Enter does answer it.
    void scansDuringTheQuestionAreHeld()
    {
        // No RecordingPresenter here, so a real QMessageBox opens and the timer-driven lambda
        // below answers it.
        auto desk = openDesk();
        desk->SetReader(m_lib.Reader);
        QStringList seen;
        bool stillOpenAfterBurst = false;
        int boxes = 0;
        std::function<void()> answer;
        // The lambda polls every 10 ms until a QMessageBox is the active modal widget, then
        // records the box's text.
        answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, answer);
                return;
            }
            ++boxes;
            seen.append(box->text());
            if (boxes == 1) {
                // the scanner: a code and Enter in one burst, into whatever has the focus
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
                QTest::keyClicks(target, "B002");
                QTest::keyClick(target, Qt::Key_Return);
                QTest::keyClicks(target, "B003");
                QTest::keyClick(target, Qt::Key_Return);
                QTest::keyClicks(target, "B0");
                stillOpenAfterBurst = QApplication::activeModalWidget() == box && box->isVisible();
            }
            // the librarian, after a pause
            QTimer::singleShot(TScanQueue::BurstGapMs * 3, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
            // The lambda reschedules itself until three boxes have been seen: the first scan plus
            // the two held codes.
            if (boxes < 3)
                QTimer::singleShot(TScanQueue::BurstGapMs * 5, answer);
        };
        // Scheduled before the scan because the question box is modal and scan does not return
        // while it is open.
        QTimer::singleShot(0, answer);
        scan(desk->BookInput, "B001");
        // Three open loans: B001 and the two held codes, each confirmed by its own question.
        QTRY_COMPARE_WITH_TIMEOUT(openLoans(m_lib.Reader), 3, 5000);
        QVERIFY(stillOpenAfterBurst);
        QCOMPARE(
            seen,
            QStringList({QStringLiteral("借出此书？"), QStringLiteral("借出此书？"), QStringLiteral("借出此书？")}));
        // the start of a scan still coming waits in the book input
        QCOMPARE(desk->BookInput->text(), QStringLiteral("B0"));
    }
};

// QTEST_MAIN runs every private slot with init and cleanup around each; the moc include is needed
// because the class is declared in this file.
QTEST_MAIN(LoanAndReturnFormTest)
#include "tst_loanandreturnform.moc"
