#include "TestDatabase.h"

#include "foundation/BulkInsert.h"
#include "foundation/Database.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/SQLBuilder.h"
#include "foundation/Schema.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The grid-mode lists of the program (titles, copies, readers, loans, publishers), each
// sorted by every one of its columns both ways and read page by page: every key comes
// exactly once, in the order one unpaged read gives, with NULLs first in ascending and
// last in descending order.
class PagedListsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_test;

    // Few distinct values and NULLs in every column, so that every sort has ties.
    static QVariant sample(const ColumnDef& column, int row, int position)
    {
        static const QStringList unique {"PublisherName", "ReaderCode", "CardID", "BookBarCode"};
        if (unique.contains(column.name))
            return QStringLiteral("U%1").arg(row, 4, 10, QChar('0'));
        if ((row * 7 + position * 3) % 5 == 0 || column.type == ColumnType::Blob)
            return {};
        const int v = (row + position) % 3;
        switch (column.type) {
        case ColumnType::Int:
        case ColumnType::SmallInt:
            return QList<int> {-3, 0, 12}[v];
        case ColumnType::Bool:
            return v % 2;
        case ColumnType::DateTime:
            return QDate(2024, 1, 1).addDays(40 * v);
        case ColumnType::Money:
            return QList<double> {1.5, 20, 3.25}[v];
        default:
            return QStringList {"b", "A", "甲乙"}[v];
        }
    }

    // `rows` rows of `table`; `references` gives the values of its reference columns.
    void fill(const QString& table, int rows, const QHash<QString, int>& references = {})
    {
        const TableDef* def = Schema::instance().table(table);
        QStringList columns;
        QList<const ColumnDef*> defs;
        for (const ColumnDef& column : def->columns) {
            if (column.type != ColumnType::Identity) {
                columns.append(column.name);
                defs.append(&column);
            }
        }
        BulkInsert insert(m_test->db(), table, columns);
        for (int row = 1; row <= rows; ++row) {
            QVariantList values;
            for (int i = 0; i < defs.size(); ++i) {
                const auto target = references.constFind(defs[i]->name);
                if (target == references.constEnd())
                    values.append(sample(*defs[i], row, i));
                else if (row % 11 == 0)
                    values.append(QVariant()); // nothing referenced
                else
                    values.append(row % 13 == 0 ? 99999 : 1 + (row * 5) % target.value()); // or a missing row
            }
            insert.add(values);
        }
        insert.flush();
    }

    // Sort expressions of the list's columns, as the grid writes them: alias names quoted,
    // columns whose name the result has twice only under their alias.
    static QStringList sortableColumns(const PagedQueryModel& model, const Dialect& dialect)
    {
        static const QRegularExpression renamed(QStringLiteral("^(.*)_\\d+$"));
        QStringList columns;
        for (const DataFieldDef& field : model.fields()) {
            const auto match = renamed.match(field.name);
            if (field.type == ColumnType::Blob || model.fieldIndex(field.name + "_1") >= 0 ||
                (match.hasMatch() && model.fieldIndex(match.captured(1)) >= 0))
                continue;
            columns.append(field.name.contains('.') ? dialect.quoteAlias(field.name) : field.name);
        }
        return columns;
    }

private slots:
    void initTestCase()
    {
        m_test = TestDatabase::create();
        const int categories = m_test->db().scalar("SELECT MAX(ReaderCateID) FROM ReaderCate_tab").toInt();
        fill("Publishers_tab", 90);
        fill("Books_tab", 150);
        fill("Copies_tab", 300, {{"BookID", 150}});
        fill("Readers_tab", 120, {{"ReaderCateID", qMax(categories, 1)}});
        // The synthetic loans repeat copies while open; paging is tested here, not the loan rules.
        m_test->db().exec("DROP INDEX UX_LoanList_tab_OpenCopy");
        fill("LoanList_tab", 300, {{"CopyID", 300}, {"BookID", 150}, {"ReaderID", 120}});
    }
    void cleanupTestCase() { m_test.reset(); }

    void everyKeyOnceInEveryOrder_data()
    {
        // clang-format off
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("table");
        const Dialect& dialect = m_test->db().dialect();
        QTest::newRow("titles") << "SELECT * FROM Books_view" << "BookID" << "Books_tab";
        QTest::newRow("copies") << dialect.copyListSelect() << "CopyID" << "Copies_tab";
        QTest::newRow("readers") << "SELECT * FROM Readers_view" << "ReaderID" << "Readers_tab";
        QTest::newRow("loans") << dialect.loanListSelect() << "LoanListID" << "LoanList_tab";
        QTest::newRow("publishers") << "SELECT * FROM Publishers_tab" << "PublisherID" << "Publishers_tab";
        // clang-format on
    }
    void everyKeyOnceInEveryOrder()
    {
        QFETCH(QString, select);
        QFETCH(QString, key);
        QFETCH(QString, table);
        Database& db = m_test->db();
        const qint64 rows = db.scalar("SELECT COUNT(*) FROM " + table).toLongLong();
        const QString unordered = TSQLBuilder::SQL(select);

        PagedQueryModel model;
        model.setConnection(&db);
        model.setMaxCachedPages(1000);
        model.setQuery(TSQLBuilder::SQL(select, {}, {}, key), key);
        QVERIFY(model.waitForIdle());
        const QStringList columns = sortableColumns(model, db.dialect());
        QVERIFY(columns.size() >= 5);
        const int keyColumn = model.fieldIndex(key);

        for (const QString& column : columns) {
            for (const bool descending : {false, true}) {
                const QString order = column + (descending ? " DESC" : "");
                // Small pages, so that far ones are read the ways far pages are.
                model.setPageSize(7);
                model.setQuery(TSQLBuilder::SQL(select, {}, {}, order), key);
                QVERIFY(model.waitForIdle());
                QList<qint64> paged;
                for (int row = 0; row < model.rowCount(); ++row)
                    paged.append(model.valueNow(row, keyColumn).toLongLong());

                const QString nullsFirst = QStringLiteral("CASE WHEN %1 IS NULL THEN %2 ELSE %3 END")
                                               .arg(column, descending ? "1" : "0", descending ? "0" : "1");
                QSqlQuery whole = db.exec(QStringLiteral("SELECT %1 FROM (%2) AS R ORDER BY %3, %4, %1")
                                              .arg(key, unordered, nullsFirst, order));
                QList<qint64> expected;
                while (whole.next())
                    expected.append(whole.value(0).toLongLong());

                const QByteArray what = (QString(QTest::currentDataTag()) + " by " + order).toUtf8();
                QVERIFY2(paged.size() == rows, what.constData());
                QVERIFY2(QSet<qint64>(paged.begin(), paged.end()).size() == rows, what.constData());
                QVERIFY2(paged == expected, what.constData());
            }
        }
    }
};

QTEST_GUILESS_MAIN(PagedListsTest)
#include "tst_pagedlists.moc"
