/*
 * Drives the title editor, copy creator, copy editor, book and copy lists, shelf dialog and
 * missing-barcode checker as real widgets. Keystrokes go through QTest, and each test starts on a
 * fresh TestDatabase. init installs the data module, an admin user, a drop-down chooser that
 * returns -1 and no book-find chooser. cleanup clears all of these, discards every data set and
 * clears DM1 before dropping the module and then the database. Helpers insert titles and copies
 * with fixed keys, and moveSequences moves PostgreSQL's serial sequences past those keys.
 * whenModal and zero-delay timers act inside modal windows that block the calling test until they
 * close.
 */
#include "RecordingPresenter.h"
#include "Screenshots.h"
#include "TestDatabase.h"

#include "catalogue/DropDownFrm.h"
#include "catalogue/books/BookCopyListFrm.h"
#include "catalogue/books/BookFindFrm.h"
#include "catalogue/books/BookPosSetupFrm.h"
#include "catalogue/books/BooksEditFrm.h"
#include "catalogue/books/BooksFrm.h"
#include "catalogue/books/CopyCreatorFrm.h"
#include "catalogue/books/CopyEditFrm.h"
#include "catalogue/books/MissingBarCodeCheckerFrm.h"
#include "foundation/DataModule.h"
#include "foundation/DataSet.h"
#include "foundation/Dialect.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"
#include "shell/GridView.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// The column of a grid whose header reads `label`; -1 when none does.
int columnOf(TGridView* grid, const QString& label)
{
    // Header labels must match exactly, column by column.
    QAbstractItemModel* model = grid->tableView()->model();
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == label)
            return column;
    return -1;
}

// Runs `action` on the next modal window of type Window once it is shown.
template <typename Window>
void whenModal(QObject* context, std::function<void(Window*)> action)
{
    // Every 10 ms it checks whether the active modal widget is a Window, rescheduling itself until
    // one is. The action then runs once. Tying the timer to context drops the call if context is
    // destroyed first.
    QTimer::singleShot(10, context, [context, action] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window) {
            whenModal<Window>(context, action);
            return;
        }
        action(window);
    });
}

} // namespace

// The title and copy windows driven as a librarian would: by keyboard and scanner, the
// duplicate check, the lists with their tree, search, sums and delete rules, the shelf
// dialog and the missing-barcode check.
class BookWindowsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;

    Database& db() { return m_dm->CodexaConn(); }
    qint64 number(const QString& sql) { return db().scalar(sql).toLongLong(); }
    QStringList list(const QString& sql)
    {
        QStringList values;
        QueryList(values, sql);
        return values;
    }
    // The key and TotalCount are given directly. TotalCount need not match the copies added, and
    // the tests set it to the count they expect.
    void addTitle(int id, const QString& name, const QString& isbn, int totalCount)
    {
        db().exec(QStringLiteral("INSERT INTO Books_tab (BookID, BookName, ISBNISSN, Author, BookType, TotalCount, "
                                 "LoanCount, BookPrice) VALUES (%1, %2, %3, '著者', '图书', %4, 0, 10)")
                      .arg(id)
                      .arg(Dialect::quote(name), Dialect::quote(isbn))
                      .arg(totalCount));
    }
    // Each copy gets an explicit CopyID, state 可借 and price 2.5. The test chooses the room.
    void addCopy(int copyId, int bookId, const QString& barCode, const QString& room = QStringLiteral("一室"))
    {
        db().exec(QStringLiteral("INSERT INTO Copies_tab (CopyID, BookID, BookBarCode, BookState, BookRoom, Price) "
                                 "VALUES (%1, %2, %3, '可借', %4, 2.5)")
                      .arg(copyId)
                      .arg(bookId)
                      .arg(Dialect::quote(barCode), Dialect::quote(room)));
    }
    // On PostgreSQL, rows inserted with explicit keys leave the serial sequences behind. setval
    // with false makes the next value MAX + 1, so rows the windows insert do not collide. On any
    // other backend it returns at once.
    void moveSequences()
    {
        if (!m_test->isPostgres())
            return;
        // The names are lower case because PostgreSQL folds unquoted identifiers, and
        // pg_get_serial_sequence expects the folded names.
        for (const auto& [table, key] :
             {std::pair {"books_tab", "bookid"}, {"copies_tab", "copyid"}, {"loanlist_tab", "loanlistid"}})
            db().exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                     "(SELECT COALESCE(MAX(%2), 0) + 1 FROM %1), false)")
                          .arg(table, key));
    }
    // Waits for the paged model to finish loading and to know its row count, then processes events
    // so the view shows the result.
    static void settle(TFatherForm& window)
    {
        QVERIFY(window.Grid()->pagedModel()->waitForIdle());
        QTRY_VERIFY(window.Grid()->pagedModel()->countKnown());
        QCoreApplication::processEvents();
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Keys as a keyboard or scanner sends them; characters beyond Latin-1 arrive as text,
    // as an input method delivers them.
    static void typeText(QWidget* widget, const QString& text)
    {
        for (const QChar c : text) {
            // Below 0x80, toLatin1 gives the same character, so a plain key click can send it.
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        CurrentUser = {};
        CurrentUser.UserCode = QStringLiteral("admin");
        // Every drop-down choice is answered with -1 by this chooser.
        SetDropDownChooser([](TDropDownForm&) { return -1; });
        SetBookFindChooser({});
    }
    void cleanup()
    {
        SetDropDownChooser({});
        SetBookFindChooser({});
        CurrentUser = {};
        // Data sets are discarded and closed, so one test's unsaved edits never reach the next.
        // DM1 is cleared before the module it points to is destroyed.
        for (DataSet* dataSet : m_dm->dataSets())
            dataSet->discardAndClose();
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
    }

    // A title entered by scanner and keyboard alone: ISBN and Enter, the fields, F5 for the
    // creator with a start barcode and a count, its save, then Ctrl+Enter saves the title.
    void scannerEntryByKeyboard()
    {
        // The presenter records messages instead of showing them, so the test can read them back.
        RecordingPresenter presenter;
        TBooksEditForm editor;
        editor.AutoLookupCheck->setChecked(false); // no network here
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QCOMPARE(editor.windowTitle(), QStringLiteral("书刊信息录入"));
        // The editor opens with the ISBN field focused.
        QCOMPARE(focused(), editor.ISBNEdit);

        // Each entry ends with Return, which moves focus to the next field in entry order.
        const auto type = [](const QString& text) {
            typeText(focused(), text);
            QTest::keyClick(focused(), Qt::Key_Return);
        };
        type("9787020002207");
        QCOMPARE(focused(), editor.BookNameEdit);
        type(QStringLiteral("红楼梦"));
        // The input code is made from the typed name.
        QCOMPARE(editor.InputCodeEdit->text(), QStringLiteral("HLM"));
        // An empty entry just passes the input code field on.
        type({}); // the input code stays as made
        type(QStringLiteral("曹雪芹"));
        // Focus may be on the combo itself or on its edit child.
        QVERIFY(focused() == editor.BookTypeCombo || editor.BookTypeCombo->isAncestorOf(focused()));
        type(QStringLiteral("图书"));
        QCOMPARE(focused(), editor.CateCodeEdit);
        typeText(focused(), QStringLiteral("i247.5"));
        // The lower-case entry is stored upper case.
        QCOMPARE(editor.CateCodeEdit->text(), QStringLiteral("I247.5"));
        SaveScreenshot(&editor, "book-editor-basic");

        // F5 opens the creator modally and blocks until it closes, so this timer runs inside the
        // creator's event loop. The creator's book code is filled from the category. The start
        // code, then Ctrl+A and a count of 3, generate three codes, and Ctrl+Enter saves them.
        QTimer::singleShot(0, [] {
            TCopyCreatorForm& creator = TCopyCreatorForm::Instance();
            QVERIFY(QTest::qWaitForWindowActive(&creator));
            QTRY_COMPARE(focused(), creator.StartEdit);
            QCOMPARE(creator.BookCodeEdit->text(), QStringLiteral("I247.5/1"));
            QTest::keyClicks(focused(), "000001");
            QTest::keyClick(focused(), Qt::Key_Return);
            QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focused(), "3");
            QTest::keyClick(focused(), Qt::Key_Return);
            QCOMPARE(creator.BarCodesEdit->toPlainText(), QStringLiteral("000001\n000002\n000003"));
            QCOMPARE(creator.CountLabel->text(), QStringLiteral("共 3 册"));
            SaveScreenshot(&creator, "copy-creator");
            QTest::keyClick(focused(), Qt::Key_Return, Qt::ControlModifier);
        });
        QTest::keyClick(focused(), Qt::Key_F5);
        // The new copies are held by the editor: its total shows 3, but no copy row is stored
        // until the title is saved.
        QCOMPARE(editor.TotalCountLabel->text(), QStringLiteral("总册数：3"));
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab"), 0);

        // The offscreen platform has no window manager to give the editor its activation back.
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QTRY_VERIFY(focused() && focused()->window() == &editor);
        // Ctrl+Enter saves the title and its copies, with no message raised.
        QTest::keyClick(focused(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(presenter.messages.isEmpty());
        const qint64 key = editor.SavedBookID();
        QVERIFY(key > 0);
        // Exactly one stored title has the saved key.
        QCOMPARE(
            list(QStringLiteral("SELECT ISBNISSN, BookName, BookInputCode, Author, BookType, CateCode, TotalCount, "
                                "Operator FROM Books_tab WHERE BookID = %1")
                     .arg(key))
                .size(),
            1);
        DataSet check;
        check.setSQL(QStringLiteral("SELECT * FROM Books_tab"));
        check.openWhere(QStringLiteral("BookID = %1").arg(key));
        QCOMPARE(check.value("ISBNISSN").toString(), QStringLiteral("9787020002207"));
        QCOMPARE(check.value("BookName").toString(), QStringLiteral("红楼梦"));
        QCOMPARE(check.value("BookInputCode").toString(), QStringLiteral("HLM"));
        QCOMPARE(check.value("Author").toString(), QStringLiteral("曹雪芹"));
        QCOMPARE(check.value("BookType").toString(), QStringLiteral("图书"));
        QCOMPARE(check.value("CateCode").toString(), QStringLiteral("I247.5"));
        QCOMPARE(check.value("TotalCount").toInt(), 3);
        QCOMPARE(check.value("Operator").toString(), QStringLiteral("admin"));
        // Each copy gets the book code made from the category and the state 可借.
        QCOMPARE(list(QStringLiteral("SELECT BookBarCode || '|' || BookCode || '|' || BookState FROM Copies_tab "
                                     "WHERE BookID = %1 ORDER BY BookBarCode")
                          .arg(key)),
                 (QStringList {"000001|I247.5/1|可借", "000002|I247.5/1|可借", "000003|I247.5/1|可借"}));
        // "保存后继续新增": the editor is ready for the next title.
        QVERIFY(editor.isVisible());
        // With continue-after-save on, the editor is cleared for a new title.
        QVERIFY(editor.IsNewTitle());
        QCOMPARE(editor.ISBNEdit->text(), QString());
        QCOMPARE(editor.TotalCountLabel->text(), QStringLiteral("总册数：0"));
        // Escape closes the editor, and only the one saved title is stored.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!editor.isVisible());
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), 1);
    }

    // An ISBN already stored opens the duplicate check; choosing the title switches the
    // editor to it, closing the check leaves the new title being entered.
    void duplicateCheckSwitchesToTheStoredTitle()
    {
        // The stored title has two copies. moveSequences lets a later copy take a fresh CopyID
        // after the explicit ones.
        addTitle(1, "史记", "9787101003048", 2);
        addCopy(1, 1, "S1");
        addCopy(2, 1, "S2");
        moveSequences();
        RecordingPresenter presenter;
        int shown = 0;
        bool choose = false;
        // The chooser counts how often the check is shown, and its answer is switched by choose. A
        // false answer closes the check without choosing.
        SetBookFindChooser([&](TBookFindForm& form) {
            ++shown;
            SaveScreenshot(&form, "book-find");
            return choose;
        });
        TBooksEditForm editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.ISBNEdit->setFocus();
        // The stored ISBN is found despite the leading space, and the field keeps the text as
        // typed.
        QTest::keyClicks(editor.ISBNEdit, " 9787101003048");
        QTest::keyClick(editor.ISBNEdit, Qt::Key_Return);
        QCOMPARE(shown, 1);
        QVERIFY(editor.IsNewTitle());
        QCOMPARE(editor.ISBNEdit->text(), QStringLiteral(" 9787101003048"));

        choose = true;
        // With choose true, the editor switches to the stored title: the window title, the name,
        // the total and the copy grid all come from it, and focus returns to the ISBN.
        QTest::keyClick(editor.ISBNEdit, Qt::Key_Return);
        QCOMPARE(shown, 2);
        QVERIFY(!editor.IsNewTitle());
        QCOMPARE(editor.windowTitle(), QStringLiteral("书刊信息修改"));
        QCOMPARE(editor.BookNameEdit->text(), QStringLiteral("史记"));
        QCOMPARE(editor.TotalCountLabel->text(), QStringLiteral("总册数：2"));
        QCOMPARE(editor.CopyGrid->rowCount(), 2);
        QCOMPARE(focused(), editor.ISBNEdit);

        // Adding a copy to the stored title raises its TotalCount by one on save.
        editor.ContinueCheck->setChecked(false);
        // AddCopies opens the creator modally, and this timer fills in one barcode and saves
        // inside it.
        QTimer::singleShot(0, [] {
            TCopyCreatorForm& creator = TCopyCreatorForm::Instance();
            creator.BarCodesEdit->setPlainText("S3");
            creator.SaveButton->click();
        });
        editor.AddCopies();
        QVERIFY(editor.Save());
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1"), 3);
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 1"), 3);
        QCOMPARE(number("SELECT COUNT(*) FROM Books_tab"), 1);
    }

    // The copy editor offers only 借出 for a lent copy and refuses another row's barcode.
    void copyEditorStatesAndBarcode()
    {
        // Copy 2 is marked lent directly, so the editor can be checked with one lent copy.
        addTitle(1, "书", "", 2);
        addCopy(1, 1, "L1");
        addCopy(2, 1, "L2");
        db().exec("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = 2");
        RecordingPresenter presenter;
        TBooksEditForm editor(1);
        DataSet& copies = m_dm->CopiesQuery;
        // Row 1 of the editor's copies is the lent copy, L2.
        copies.moveTo(1);
        {
            // The inner block destroys this form before a second one opens on the same data set.
            TCopyEditForm form(copies, &editor);
            QCOMPARE(form.StateCombo->count(), 1);
            QCOMPARE(form.StateCombo->currentText(), QStringLiteral("借出"));
            SaveScreenshot(&form, "copy-editor");
        }
        copies.moveTo(0);
        TCopyEditForm form(copies, &editor);
        QCOMPARE(form.StateCombo->count(), 5);
        // setText does not emit textEdited, so it is emitted by hand. " l2 " is trimmed and
        // matched regardless of case against L2, and the save is refused.
        form.BarCodeEdit->setText(" l2 ");
        emit form.BarCodeEdit->textEdited(form.BarCodeEdit->text());
        QVERIFY(!form.Save());
        QCOMPARE(presenter.textsOf(MessageKind::Error), QStringList {"书刊条码已存在。"});
        form.BarCodeEdit->setText(" L9 ");
        emit form.BarCodeEdit->textEdited(form.BarCodeEdit->text());
        form.StateCombo->setCurrentText(QStringLiteral("破损"));
        // The save writes " L9 " trimmed into the data set's row. The database still has L1,
        // because nothing has been posted yet.
        QVERIFY(form.Save());
        QCOMPARE(copies.value("BookBarCode").toString(), QStringLiteral("L9"));
        QCOMPARE(copies.value("BookState").toString(), QStringLiteral("破损"));
        QCOMPARE(QueryScalar("SELECT BookBarCode FROM Copies_tab WHERE CopyID = 1"), QStringLiteral("L1"));
    }

    // The book list: tree, quick search by barcode, footer sums; a bound user sees only the
    // own room's titles and no counts.
    void bookListSearchAndBookRoom()
    {
        addTitle(1, "一室书", "", 2);
        addTitle(2, "二室书", "", 1);
        addTitle(3, "又一本", "", 1);
        addCopy(1, 1, "000010");
        addCopy(2, 1, "A2");
        // Title 2's only copy is in 二室, the room the bound user below cannot see.
        addCopy(3, 2, "100012", "二室");
        addCopy(4, 3, "B0002");
        moveSequences();
        {
            TBooksForm window;
            window.show();
            settle(window);
            QCOMPARE(window.Grid()->rowCount(), 3);
            // The quick search looks in the barcode field by default.
            QCOMPARE(window.FindFieldCombo->currentText(), QStringLiteral("书刊条码"));
            QVERIFY(window.Tree->topLevelItemCount() > 0);
            // The footer sums TotalCount: 2 + 1 + 1 = 4.
            QTRY_COMPARE(window.Grid()->footerText("TotalCount"), QStringLiteral("4"));
            // The search matches anywhere in the barcode. "0001" is in 000010 and 100012, so
            // titles 1 and 2 are found.
            window.FindTextEdit->setText("0001");
            QTest::keyClick(window.FindTextEdit, Qt::Key_Return);
            settle(window);
            QCOMPARE(window.Grid()->rowCount(), 2);
            QCOMPARE(window.Grid()->keyAt(0).toInt(), 1);
            QCOMPARE(window.Grid()->keyAt(1).toInt(), 2);
            SaveScreenshot(&window, "book-list");
        }
        // Bound to 一室, the user sees titles 1 and 3 only. The three count columns are hidden and
        // no footer sums are shown.
        CurrentUser.BookRoom = QStringLiteral("一室");
        TBooksForm window;
        window.show();
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 2);
        for (const QString& label :
             {QStringLiteral("总册数"), QStringLiteral("借出册数"), QStringLiteral("剩余册数")}) {
            const int column = columnOf(window.Grid(), label);
            QVERIFY2(column >= 0, qPrintable(label));
            QVERIFY2(window.Grid()->tableView()->isColumnHidden(column), qPrintable(label));
        }
        QVERIFY(window.Grid()->footerFields().isEmpty());
    }

    // After a quick search (and every reload) the first title found is the current row:
    // "修改" edits it and "复本列表" lists its copies. Without a row both say so.
    void searchMakesTheFirstTitleCurrent()
    {
        addTitle(1, "一室书", "", 2);
        addTitle(2, "二室书", "", 1);
        addTitle(3, "又一本", "", 1);
        addCopy(1, 1, "000010");
        addCopy(2, 1, "A2");
        addCopy(3, 2, "100012", "二室");
        addCopy(4, 3, "B0002");
        moveSequences();
        RecordingPresenter presenter;
        TBooksForm window;
        window.show();
        settle(window);
        // The first row is current as soon as the list loads.
        QCOMPARE(window.Grid()->currentRow(), 0);
        window.FindTextEdit->setFocus();
        window.FindTextEdit->setText("B0002");
        QTest::keyClick(window.FindTextEdit, Qt::Key_Return);
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 1);
        QCOMPARE(window.Grid()->currentRow(), 0);
        QCOMPARE(window.CurrentKey().toInt(), 3);
        QVERIFY(window.Grid()->selectedRows().isEmpty()); // current, not chosen for a deletion

        QString edited;
        // Scheduled before the trigger, because the editor opens modally and blocks until reject
        // closes it without saving.
        whenModal<TBooksEditForm>(this, [&](TBooksEditForm* editor) {
            edited = editor->BookNameEdit->text();
            editor->reject();
        });
        window.ActionEdit->trigger();
        QCOMPARE(edited, QStringLiteral("又一本"));
        // Reloading after the editor closes keeps the same title current.
        settle(window);
        QCOMPARE(window.CurrentKey().toInt(), 3);

        QStringList barcodes;
        // The copy list opens modally for the current title, and its barcode column is read before
        // closing.
        whenModal<TBookCopyListForm>(this, [&](TBookCopyListForm* copies) {
            settle(*copies);
            for (int row = 0; row < copies->Grid()->rowCount(); ++row)
                barcodes << copies->Grid()
                                ->tableView()
                                ->model()
                                ->index(row, columnOf(copies->Grid(), "书刊条码 (自编号)"))
                                .data()
                                .toString();
            copies->reject();
        });
        window.ActionCopyList->trigger();
        QCOMPARE(barcodes, QStringList {"B0002"});

        // "Show all" brings back every title with the first row current, and no message is raised.
        window.ActionShowAll->trigger();
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 3);
        QCOMPARE(window.Grid()->currentRow(), 0);
        QVERIFY(presenter.messages.isEmpty());

        // With no rows, both actions open nothing and report the no-current-row text once each.
        window.FindTextEdit->setText("NOSUCH");
        QTest::keyClick(window.FindTextEdit, Qt::Key_Return);
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 0);
        window.ActionEdit->trigger();
        window.ActionCopyList->trigger();
        QCOMPARE(presenter.textsOf(MessageKind::Info),
                 (QStringList {TFatherForm::NoCurrentRowText, TFatherForm::NoCurrentRowText}));
    }

    // Deleting from the book list keeps titles with unreturned loans; from the copy list a
    // deleted copy lowers its title's TotalCount and takes its returned loans.
    void listDeletes()
    {
        addTitle(1, "书一", "", 2);
        addTitle(2, "书二", "", 1);
        addCopy(1, 1, "D1");
        addCopy(2, 1, "D2");
        addCopy(3, 2, "D3");
        // Copy 1 has a returned loan and copy 3 has an unreturned one.
        db().exec("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn) VALUES (1, 1, 1, 1)");
        db().exec("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn) VALUES (3, 2, 1, 0)");
        moveSequences();
        RecordingPresenter presenter;
        {
            TBookCopyListForm window;
            window.show();
            settle(window);
            QCOMPARE(window.Grid()->rowCount(), 3);
            QVERIFY(!window.ActionBarCodePrint->isEnabled());
            QCOMPARE(window.ActionLabelPrint->toolTip(), QStringLiteral("尚未提供"));
            SaveScreenshot(&window, "copy-list");
            // Rows 0 and 2 are copies 1 and 3. Copy 3 is kept for its open loan. Copy 1 is deleted
            // along with its returned loan, and title 1's TotalCount drops from 2 to 1.
            window.Grid()->selectRows({0, 2});
            window.ActionDelete->trigger();
            settle(window);
            QCOMPARE(window.Grid()->rowCount(), 2);
        }
        QCOMPARE(list("SELECT CopyID FROM Copies_tab ORDER BY CopyID"), (QStringList {"2", "3"}));
        QCOMPARE(number("SELECT TotalCount FROM Books_tab WHERE BookID = 1"), 1);
        QCOMPARE(number("SELECT COUNT(*) FROM LoanList_tab WHERE CopyID = 1"), 0);
        QVERIFY(presenter.textsOf(MessageKind::Info)
                    .join('\n')
                    .contains(QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。")));

        TBooksForm books;
        books.show();
        settle(books);
        // Title 2 is kept because of its open loan. Title 1 is deleted together with its remaining
        // copy.
        books.Grid()->selectRows({0, 1});
        books.ActionDelete->trigger();
        settle(books);
        QCOMPARE(list("SELECT BookID FROM Books_tab"), QStringList {"2"});
        QCOMPARE(number("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 1"), 0);
    }

    // The copy list's range compares barcodes as text and one empty end takes the other.
    void copyListBarcodeRange()
    {
        addTitle(1, "书", "", 4);
        addCopy(1, 1, "0001");
        addCopy(2, 1, "00010");
        addCopy(3, 1, "0100");
        addCopy(4, 1, "02");
        TBookCopyListForm window(1);
        window.show();
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 4);
        // The ends are trimmed and compared as text. "0001" to "0100" takes 0001, 00010 and 0100,
        // but not "02", which sorts after "0100".
        window.StartEdit->setText(" 0001");
        window.EndEdit->setText("0100 ");
        // Return in the end field applies the range, the same as ApplyRange.
        QTest::keyClick(window.EndEdit, Qt::Key_Return);
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 3);
        // With the start empty, the range is 02 to 02: one row.
        window.StartEdit->clear();
        window.EndEdit->setText("02");
        window.ApplyRange();
        settle(window);
        QCOMPARE(window.Grid()->rowCount(), 1);
    }

    void shelfDialog()
    {
        addTitle(1, "书", "", 3);
        addCopy(1, 1, "0001");
        addCopy(2, 1, "00010");
        addCopy(3, 1, "0101");
        RecordingPresenter presenter;
        TBookPosSetupForm form;
        // Row 0 covers "0001" to "0100" as text, which matches 0001 and 00010. Row 1 has no start,
        // so it covers only 0101.
        form.SetRow(0, "0001", "0100", "A-1");
        form.SetRow(1, "", "0101", "B-2");
        QCOMPARE(form.Table->rowCount(), 3); // one empty row stays for typing
        SaveScreenshot(&form, "shelf-dialog");
        form.UpdateButton->click();
        // Each row shows how many copies it updated, and the footer shows their sum, 3.
        QCOMPARE(form.Table->item(0, TBookPosSetupForm::UpdateCount)->text(), QStringLiteral("2"));
        QCOMPARE(form.Table->item(1, TBookPosSetupForm::UpdateCount)->text(), QStringLiteral("1"));
        QCOMPARE(form.FooterLabel->text(), QStringLiteral("3"));
        QCOMPARE(presenter.textsOf(MessageKind::Info), QStringList {"更新完成！"});
        QCOMPARE(list("SELECT BookPos FROM Copies_tab ORDER BY CopyID"), (QStringList {"A-1", "A-1", "B-2"}));
    }

    void missingCheck_data()
    {
        // clang-format off
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("message");
        // The stored codes are A0098, A0100, A0102, 98, 100, 102 and 2023-0001. So A0098 to A0102
        // lacks A0099 and A0101, and 2023-0001 to 2023-0010 lacks the other nine.
        QTest::newRow("A0098-A0102") << "A0098" << "A0102" << QStringList{"A0099", "A0101"}
                                     << "执行完成，检查到 2 个漏号。";
        QTest::newRow("shorter end") << "0098" << "102" << QStringList{}
                                     << "输入的条码范围无法形成递增有序的条码号。";
        // The candidates take the start's width and widen past it, so the missing codes are 99 and
        // 101.
        QTest::newRow("98-0102") << "98" << "0102" << QStringList{"99", "101"} << "执行完成，检查到 2 个漏号。";
        QTest::newRow("prefix case") << "BK001" << "bk005" << QStringList{} << "起始条码号和结束条码号格式不匹配。";
        QTest::newRow("year") << "2023-0001" << "2023-0010" << QStringList{"2023-0002", "2023-0003", "2023-0004",
                                                                         "2023-0005", "2023-0006", "2023-0007",
                                                                         "2023-0008", "2023-0009", "2023-0010"}
                              << "执行完成，检查到 9 个漏号。";
        QTest::newRow("no digits") << "ABC" << "A1" << QStringList{}
                                   << "无效的条码号。\r\n只有包含数字的条码号才能用于漏号检查，不要求纯数字。";
        // clang-format on
    }
    void missingCheck()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, missing);
        QFETCH(QString, message);
        addTitle(1, "书", "", 0);
        int id = 0;
        for (const QString& code : QStringList {"A0098", "A0100", "A0102", "98", "100", "102", "2023-0001"})
            addCopy(++id, 1, code);
        RecordingPresenter presenter;
        // The constructor fills in the two ends. Clicking Check runs the whole check before the
        // click returns.
        TMissingBarCodeCheckerForm checker(start, end);
        checker.show();
        checker.CheckButton->click();
        QCOMPARE(checker.MissingBarCodes(), missing);
        // Each run raises exactly one message. Refusals are errors, and a completion is Info even
        // when nothing is missing.
        QCOMPARE(presenter.messages.size(), 1);
        QCOMPARE(presenter.messages[0].text, message);
        QCOMPARE(presenter.messages[0].kind,
                 missing.isEmpty() && !message.startsWith(QStringLiteral("执行")) ? MessageKind::Error
                                                                                  : MessageKind::Info);
        if (!missing.isEmpty()) {
            // The count label shows missing over candidates checked, and the progress bar ends
            // full. The first row of the three-column list is the first missing code.
            QCOMPARE(checker.CountLabel->text(),
                     QStringLiteral("%1/%2").arg(missing.size()).arg(checker.Progress->maximum()));
            QCOMPARE(checker.Progress->value(), checker.Progress->maximum());
            QCOMPARE(checker.MissingList->columnCount(), 3);
            QCOMPARE(checker.MissingList->item(0, 0)->text(), missing[0]);
            SaveScreenshot(&checker, "missing-check");
        }
        // The button returns to its Check label after every run.
        QCOMPARE(checker.CheckButton->text(), QStringLiteral("检查(&C)"));
    }

    // "停止(&T)" ends the running check before its next candidate; the count says how many
    // were listed by then.
    void missingCheckStops()
    {
        RecordingPresenter presenter;
        // No copies are stored, so all 900000 candidates would be missing if the check were not
        // stopped.
        TMissingBarCodeCheckerForm checker("X000001", "X900000");
        checker.show();
        // The check processes events while it runs, so this timer fires during it. At that moment
        // the button reads Stop, and clicking it ends the check.
        QTimer::singleShot(0, [&] {
            QCOMPARE(checker.CheckButton->text(), QStringLiteral("停止(&T)"));
            checker.CheckButton->click();
        });
        checker.CheckButton->click();
        QVERIFY(checker.MissingBarCodes().size() < 900000);
        // A stopped check still reports completion, giving the number found so far.
        QCOMPARE(presenter.textsOf(MessageKind::Info),
                 QStringList {QStringLiteral("执行完成，检查到 %1 个漏号。").arg(checker.MissingBarCodes().size())});
        QCOMPARE(checker.CheckButton->text(), QStringLiteral("检查(&C)"));
    }
};

QTEST_MAIN(BookWindowsTest)
#include "tst_bookwindows.moc"
