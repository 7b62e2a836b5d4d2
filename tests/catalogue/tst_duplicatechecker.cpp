/*
 * Tests the duplicate checker, which builds a WHERE condition from chosen book fields and their
 * values and counts the rows it matches. init seeds six titles that differ only in case, outer
 * blanks, author, an empty versus blank author, a quote and a percent sign, so each data row can
 * show what the condition treats as equal. GroupKey must split the rows the same way as the
 * per-record condition. The dialog test installs a chooser lambda that edits the form in place of
 * a user, then checks the list of ticked fields that Execute writes back.
 */
#include "TestDatabase.h"

#include "catalogue/DuplicateCheckFrm.h"
#include "catalogue/DuplicateChecker.h"
#include "foundation/Dialect.h"

#include <QListWidget>
#include <QtTest>

// The duplicate condition of one record: which rows it finds on either engine, and the
// dialog that chooses its fields.
class DuplicateCheckerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;

    Database& db() { return m_test->db(); }
    // Values are bound as parameters, so quotes and percent signs reach the table unchanged; an
    // omitted price is stored as NULL.
    void addTitle(int id, const QVariant& name, const QVariant& author, const QVariant& price = {})
    {
        db().execBound(QStringLiteral("INSERT INTO Books_tab (BookID, BookName, Author, BookType, BookPrice) "
                                      "VALUES (?, ?, ?, '图书', ?)"),
                       {id, name, author, price});
    }
    // Takes BookName and Author with the given values; the index use assumes BookName comes back
    // first, as GetOrderBy below confirms.
    QList<TDuplicateField> fields(const QVariant& name, const QVariant& author = QVariant())
    {
        QList<TDuplicateField> chosen = SelectDuplicateFields(BookDuplicateFields(), {"BookName", "Author"});
        chosen[0].Value = name;
        chosen[1].Value = author;
        return chosen;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        // Rows 1 and 2 differ only in case and outer blanks; row 3 differs in author; rows 4 and 5
        // differ only in an empty versus blank author; row 6 adds a % to the name.
        addTitle(1, QStringLiteral("Red Book"), QStringLiteral("曹雪芹"), 12.5);
        addTitle(2, QStringLiteral("  red book "), QStringLiteral("曹雪芹"), 12.5);
        addTitle(3, QStringLiteral("Red Book"), QStringLiteral("佚名"));
        addTitle(4, QStringLiteral("O'Brien"), QString());
        addTitle(5, QStringLiteral("O'Brien"), QStringLiteral("   "));
        addTitle(6, QStringLiteral("O'Brien%"), QStringLiteral("x"));
    }
    void cleanup() { m_test.reset(); }

    void bookFieldsLeaveOutKeyAndCounts()
    {
        const QList<TDuplicateField> all = BookDuplicateFields();
        QStringList names;
        for (const TDuplicateField& field : all)
            names.append(field.Name);
        QCOMPARE(names.first(), QStringLiteral("ISBNISSN"));
        QCOMPARE(all.at(1).Label, QStringLiteral("书刊名称"));
        // The key and the three count columns never appear among the fields offered.
        for (const char* left : {"BookID", "TotalCount", "LoanCount", "RemainCount"})
            QVERIFY(!names.contains(QLatin1String(left)));
        QVERIFY(names.contains(QStringLiteral("RegDate")));
    }

    void conditionFindsTheSameRecords_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("author");
        QTest::addColumn<qint64>("count");
        QTest::newRow("trimmed, any case")
            << QVariant(QStringLiteral(" RED BOOK")) << QVariant(QStringLiteral("曹雪芹")) << qint64(2);
        QTest::newRow("other author") << QVariant(QStringLiteral("Red Book")) << QVariant(QStringLiteral("佚名"))
                                      << qint64(1);
        QTest::newRow("blank is NULL") << QVariant(QStringLiteral("o'brien")) << QVariant(QStringLiteral(" "))
                                       << qint64(2);
        QTest::newRow("NULL is blank") << QVariant(QStringLiteral("O'Brien")) << QVariant() << qint64(2);
        QTest::newRow("wildcards are text")
            << QVariant(QStringLiteral("O'Brien%")) << QVariant(QStringLiteral("X")) << qint64(1);
        // The text is an ordinary value: it matches no title and deletes nothing.
        QTest::newRow("nothing") << QVariant(QStringLiteral("Red'); DELETE FROM Books_tab; --")) << QVariant()
                                 << qint64(0);
    }
    void conditionFindsTheSameRecords()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, author);
        QFETCH(qint64, count);
        TDuplicateChecker checker(db());
        const QString where = checker.GetWhere(fields(name, author));
        QCOMPARE(checker.GetCount(QStringLiteral("Books_tab"), where), count);
        // The table still holds all six titles after the condition has run.
        QCOMPARE(checker.GetCount(QStringLiteral("Books_tab"), QStringLiteral("1=1")), qint64(6));
    }

    void otherTypesCompareAsTheirColumn()
    {
        TDuplicateChecker checker(db());
        QList<TDuplicateField> price = SelectDuplicateFields(BookDuplicateFields(), {"BookPrice"});
        // The price compares as a number, so 12.50 matches the two rows stored as 12.5.
        price[0].Value = QStringLiteral("12.50");
        QCOMPARE(checker.GetCount(QStringLiteral("Books_tab"), checker.GetWhere(price)), qint64(2));
        price[0].Value = QVariant();
        // A NULL value matches the four titles without a price, rows 3 to 6.
        QCOMPARE(checker.GetCount(QStringLiteral("Books_tab"), checker.GetWhere(price)), qint64(4));
        // No fields give the always-true condition.
        QCOMPARE(checker.GetWhere({}), QStringLiteral("1=1"));
        QCOMPARE(TDuplicateChecker::GetOrderBy(fields({}, {})), QStringLiteral("BookName, Author"));
    }

    void groupKeyAgreesWithTheCondition()
    {
        // The grouped search and the per-record condition must split the titles alike.
        const QList<TDuplicateField> chosen = fields({}, {});
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM (SELECT %1, %2 FROM Books_tab GROUP BY %1, %2) AS G")
                                .arg(TDuplicateChecker::GroupKey(chosen[0]), TDuplicateChecker::GroupKey(chosen[1]));
        // Four groups: rows 1 and 2, row 3, rows 4 and 5, and row 6, the same splits the condition
        // data showed.
        QCOMPARE(db().scalar(sql).toLongLong(), qint64(4));
    }

    void dialogKeepsTheTickedFields()
    {
        QStringList checked {QStringLiteral("Author")};
        QString title, label;
        QStringList shown;
        // The chooser reads the form as first shown, then ticks the second item, BookName, and
        // accepts.
        SetDuplicateCheckChooser([&](TDuplicateCheckForm& form) {
            title = form.windowTitle();
            shown = form.CheckedFields();
            label = form.FieldList->item(1)->text();
            form.FieldList->item(1)->setCheckState(Qt::Checked);
            return true;
        });
        QVERIFY(TDuplicateCheckForm::Execute(BookDuplicateFields(), checked));
        QCOMPARE(title, QStringLiteral("重复记录"));
        QCOMPARE(shown, QStringList {QStringLiteral("Author")});
        QCOMPARE(label, QStringLiteral("书刊名称"));
        // The result follows the order of the field list, BookName before Author, not the order of
        // ticking.
        QCOMPARE(checked, (QStringList {QStringLiteral("BookName"), QStringLiteral("Author")}));

        SetDuplicateCheckChooser([](TDuplicateCheckForm& form) {
            form.SetChecked({});
            return false;
        });
        // A cancel leaves the passed list as it was, even after the form cleared its ticks.
        QVERIFY(!TDuplicateCheckForm::Execute(BookDuplicateFields(), checked));
        QCOMPARE(checked.size(), 2);
        SetDuplicateCheckChooser({});
    }
};

QTEST_MAIN(DuplicateCheckerTest)
#include "tst_duplicatechecker.moc"
