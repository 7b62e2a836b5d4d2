/*
 * Checks how TBookLookupWiring attaches network lookup to a minimal title editor. It covers which
 * source a button, action or shortcut calls, and how a taken record fills the edited book row. It
 * also covers what happens when nothing is taken or the source throws. Finally it checks how the
 * automatic-lookup check box drives button visibility and is kept in the configuration. Lambdas
 * stand in for the sources; they either record calls or return a fixed record.
 */
#include "TestDatabase.h"

#include "netcat/BookLookupWiring.h"

#include "foundation/Configs.h"
#include "foundation/DataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A title editor as far as the lookup sees it.
struct Editor
{
    // Opens the data set with a condition that matches no row, then appends one. This leaves a
    // single new book row for the lookup to fill, as when a new title is being entered.
    explicit Editor(TestDatabase& test)
        : book(QStringLiteral("Book"), [&test]() -> Database& { return test.db(); })
    {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*> {isbn, title, button, autoLookup})
            layout->addWidget(w);
        book.setSQL(QStringLiteral("SELECT * FROM Books_view"));
        book.setUpdateTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
        book.openWhere(QStringLiteral("1=0"));
        book.append();
    }
    QDialog dialog;
    QLineEdit* isbn = new QLineEdit(&dialog);
    QLineEdit* title = new QLineEdit(&dialog);
    QPushButton* button = new QPushButton(QStringLiteral("网络检索"), &dialog);
    QCheckBox* autoLookup = new QCheckBox(&dialog);
    DataSet book;
    TBookLookupWiring::Controls controls() { return {&dialog, isbn, title, button, autoLookup}; }
};

// A record carrying title, responsibility, ISBN, class number and type but no price.
TResource Found()
{
    TResource resource;
    resource.Title = QStringLiteral("物权法");
    resource.Responsibility = QStringLiteral("王利明著");
    resource.StandardNumber = QStringLiteral("9787503612343");
    resource.ClassNumber = QStringLiteral("D923.2");
    resource.ResourceType = QStringLiteral("图书");
    return resource;
}

} // namespace

class TestBookLookup : public QObject
{
    Q_OBJECT
private slots:
    void sourcesFollowTheSwitchAndTheField();
    void takenRecordFillsReloadsAndSounds();
    void nothingTakenOrFailedLeavesTheTitle();
    void checkBoxShowsSecondButtonsAndIsKept();
};

void TestBookLookup::sourcesFollowTheSwitchAndTheField()
{
    auto test = TestDatabase::create();
    Editor editor(*test);
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    TBookLookupWiring wiring(
        editor.controls(), editor.book, [&]() -> Database& { return test->db(); }, {}, config);
    // Each source records the field as a number and the value as passed, then returns false so no
    // record is taken.
    QStringList calls;
    wiring.Sources().GateSearch = [&](TSearchField f, const QString& v, TResource&) {
        calls.append(QStringLiteral("gate %1 %2").arg(int(f)).arg(v));
        return false;
    };
    wiring.Sources().BrowserSearch = [&](TSearchField f, const QString& v, TResource&) {
        calls.append(QStringLiteral("browser %1 %2").arg(int(f)).arg(v));
        return false;
    };
    editor.isbn->setText(QStringLiteral(" 7-5036-1234-7"));
    editor.title->setText(QStringLiteral("物权法"));
    editor.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor.dialog));

    // The button search goes to the gate with field 0 and the ISBN text unchanged, leading space
    // included. It leaves that text selected.
    QTest::mouseClick(editor.button, Qt::LeftButton);
    QCOMPARE(editor.isbn->selectedText(), QStringLiteral(" 7-5036-1234-7"));
    // The expected calls show the title search going to the browser. The first Ctrl+F12 unchecks
    // the source action and moves ISBN searches to the browser. The second brings them back to the
    // gate.
    wiring.TitleButton()->trigger();
    QTest::keyClick(&editor.dialog, Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(!wiring.SourceAction()->isChecked());
    wiring.IsbnButton()->trigger();
    QTest::keyClick(&editor.dialog, Qt::Key_F12, Qt::ControlModifier);
    wiring.IsbnButton()->trigger();
    QCOMPARE(calls,
             QStringList(
                 {"gate 0  7-5036-1234-7", "browser 1 物权法", "browser 0  7-5036-1234-7", "gate 0  7-5036-1234-7"}));
}

void TestBookLookup::takenRecordFillsReloadsAndSounds()
{
    auto test = TestDatabase::create();
    // Only category D923 exists, so the record's class number D923.2 is expected to resolve to 民法.
    test->db().exec(QStringLiteral("DELETE FROM BookCate_tab"));
    test->db().exec(QStringLiteral("INSERT INTO BookCate_tab (BookCateCode, BookCateName) VALUES ('D923', '民法')"));
    Editor editor(*test);
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    int reloads = 0;
    int sounds = 0;
    TBookLookupWiring wiring(
        editor.controls(), editor.book, [&]() -> Database& { return test->db(); }, [&] { ++reloads; }, config);
    wiring.PlaySound = [&] { ++sounds; };
    wiring.Sources().GateSearch = [](TSearchField, const QString&, TResource& r) {
        r = Found();
        return true;
    };
    editor.book.fieldByName(QStringLiteral("ISBNISSN")).setValue(QStringLiteral("7-5036-1234-7"));
    QVERIFY(wiring.AutoLookup(sfStandardNumber, QStringLiteral("7-5036-1234-7")));
    QCOMPARE(editor.book.fieldByName(QStringLiteral("BookName")).asString(), QStringLiteral("物权法"));
    // The ISBN typed into the row stays as entered rather than taking the record's 9787503612343.
    // The price stays null because the record has none.
    QCOMPARE(editor.book.fieldByName(QStringLiteral("ISBNISSN")).asString(), QStringLiteral("7-5036-1234-7"));
    QCOMPARE(editor.book.fieldByName(QStringLiteral("CateName")).asString(), QStringLiteral("民法"));
    QVERIFY(editor.book.fieldByName(QStringLiteral("BookPrice")).isNull());
    QCOMPARE(reloads, 1);
    QCOMPARE(sounds, 1);
}

void TestBookLookup::nothingTakenOrFailedLeavesTheTitle()
{
    auto test = TestDatabase::create();
    Editor editor(*test);
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    int sounds = 0;
    TBookLookupWiring wiring(
        editor.controls(), editor.book, [&]() -> Database& { return test->db(); }, {}, config);
    wiring.PlaySound = [&] { ++sounds; };
    editor.book.fieldByName(QStringLiteral("BookName")).setValue(QStringLiteral("手工录入"));

    wiring.Sources().GateSearch = [](TSearchField, const QString&, TResource& r) {
        r = Found();
        return false; // closed without a choice
    };
    // Lookup follows the source's return value, not whether the record was filled.
    QVERIFY(!wiring.Lookup(sfStandardNumber, QStringLiteral("978")));
    wiring.Sources().GateSearch = [](TSearchField, const QString&, TResource&) -> bool {
        throw AppError(QStringLiteral("服务暂停"));
    };
    // The source's AppError passes out of Lookup. The hand-entered title survives both cases, and
    // no sound plays.
    QVERIFY_THROWS_EXCEPTION(AppError, wiring.Lookup(sfStandardNumber, QStringLiteral("978")));
    QCOMPARE(editor.book.fieldByName(QStringLiteral("BookName")).asString(), QStringLiteral("手工录入"));
    QCOMPARE(sounds, 0);

    // With the automatic lookup off, the duplicate check's follow-up asks nobody.
    bool asked = false;
    // Sets asked and returns true, so any call would both show up and count as a find.
    wiring.Sources().GateSearch = [&](TSearchField, const QString&, TResource&) { return asked = true; };
    editor.autoLookup->setChecked(false);
    QVERIFY(!wiring.AutoLookup(sfStandardNumber, QStringLiteral("978")));
    QVERIFY(!asked);
}

void TestBookLookup::checkBoxShowsSecondButtonsAndIsKept()
{
    auto test = TestDatabase::create();
    QTemporaryDir folder;
    TConfigManager config(folder.path() + u'/');
    {
        // The first editor and wiring live in this block. They are destroyed before the stored
        // setting is read and a second pair is built.
        Editor editor(*test);
        TBookLookupWiring wiring(
            editor.controls(), editor.book, [&]() -> Database& { return test->db(); }, {}, config);
        QVERIFY(editor.autoLookup->isChecked()); // on when the file has no value
        QCOMPARE(editor.autoLookup->text(), QStringLiteral("自动网络检索录入书刊信息"));
        QVERIFY(wiring.IsbnButton()->isVisible());
        QCOMPARE(wiring.TitleButton()->toolTip(), QStringLiteral("自动网络检索录入书刊信息"));
        editor.autoLookup->setChecked(false);
        QVERIFY(!wiring.IsbnButton()->isVisible());
        QVERIFY(!wiring.TitleButton()->isVisible());
        wiring.SaveAutoLookup();
    }
    // The default passed here is true, so reading false shows the unchecked state was written.
    QCOMPARE(config.ReadBoolean(QStringLiteral("UI"), QStringLiteral("IsBookDataServer"), true), false);
    Editor again(*test);
    TBookLookupWiring wiring(
        again.controls(), again.book, [&]() -> Database& { return test->db(); }, {}, config);
    QVERIFY(!again.autoLookup->isChecked());
    QVERIFY(!wiring.IsbnButton()->isVisible());
}

// QTEST_MAIN creates an application that can show the dialogs and widgets these tests use.
QTEST_MAIN(TestBookLookup)
#include "tst_booklookup.moc"
