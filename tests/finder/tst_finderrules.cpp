/*
 * Checks, without a database, the rules behind the kiosk: the search condition built from a field
 * and typed text on each dialect, the fixed SQL and status texts, and FitColumnWidths.
 * FitColumnWidths shifts every column of a grid by the same amount so the columns fit the grid's
 * width. Table-driven cases pin exact outputs, and a seeded random loop checks the fitting
 * invariants on 500 layouts.
 */
#include "finder/FinderService.h"
#include "finder/FitColumns.h"
#include "foundation/Dialect.h"

#include <QRandomGenerator>
#include <QtTest>

// Registers GridFitFrame so it can be used as a QTest data column.
Q_DECLARE_METATYPE(GridFitFrame)

// The kiosk's search condition and statement, and how it fits the copies' columns.
class FinderRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void condition_data()
    {
        // clang-format off
        QTest::addColumn<bool>("fileDatabase");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("condition");

        // A condition on a copy field is wrapped in this subquery, so a title is matched through
        // any of its copies.
        const QString copies = QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE %1)");
        // The same LIKE on both engines: one escape character, named in every condition (the
        // substring index narrowing it comes beside it).
        for (bool file : {true, false}) {
            const char* engine = file ? "file" : "server";
            auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s %s", engine, name) << file; };
            row("title") << "BookName" << "红楼" << "BookName LIKE '%红楼%' ESCAPE '!'";
            row("call number") << "BookCode" << "I24" << copies.arg("BookCode LIKE '%I24%' ESCAPE '!'");
            row("barcode") << "BookBarCode" << "0001" << copies.arg("BookBarCode LIKE '%0001%' ESCAPE '!'");
            row("quote") << "Author" << "O'Brien" << "Author LIKE '%O''Brien%' ESCAPE '!'";
            row("quote in copies") << "BookCode" << "'" << copies.arg("BookCode LIKE '%''%' ESCAPE '!'");
            // Only the quote and the escape character get escaped; % and _ pass through as
            // wildcards, so 红_梦% becomes '%红_梦%%'.
            row("wildcards as typed") << "BookName" << "红_梦%" << "BookName LIKE '%红_梦%%' ESCAPE '!'";
            row("escape character is literal") << "BookName" << "好!" << "BookName LIKE '%好!!%' ESCAPE '!'";
            row("backslash is literal") << "BookName" << "C:\\" << "BookName LIKE '%C:\\%' ESCAPE '!'";
            row("blank is a text") << "Publisher" << " " << "Publisher LIKE '% %' ESCAPE '!'";
            // An empty text or an empty field yields no condition at all.
            row("empty text") << "BookName" << "" << "";
            row("no field") << "" << "红楼" << "";
        }
        // clang-format on
    }

    void condition()
    {
        QFETCH(bool, fileDatabase);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, condition);
        SqliteDialect file;
        PostgresDialect server;
        // The cast gives both branches of the conditional the common type const Dialect&. Without
        // it, the two distinct dialect types would not form one expression.
        const Dialect& dialect = fileDatabase ? static_cast<const Dialect&>(file) : server;
        const QString built = BuildFinderCondition(field, text, dialect);
        // Empty expectations must match exactly. A copy-field condition must start with the
        // subquery up to WHERE and contain the LIKE clause without its closing parenthesis, which
        // leaves room for other clauses beside it. Any other condition only has to contain the
        // expected LIKE.
        if (condition.isEmpty())
            QCOMPARE(built, condition);
        else if (condition.startsWith(QLatin1String("BookID IN(SELECT BookID FROM Copies_tab WHERE ")))
            QVERIFY2(built.startsWith(condition.left(condition.indexOf(QLatin1String("WHERE ")) + 6)) &&
                         built.contains(condition.mid(condition.indexOf(QLatin1String("WHERE ")) + 6).chopped(1)),
                     qPrintable(built));
        else
            QVERIFY2(built.contains(condition), qPrintable(built));
    }

    void statements()
    {
        QCOMPARE(FinderTitlesSql("BookName LIKE '%红楼%'"), "SELECT * FROM Books_view\r\nWHERE BookName LIKE '%红楼%'");
        QCOMPARE(FinderTitlesSql({}), "SELECT * FROM Books_view\r\nWHERE 1=1");
        QCOMPARE(FinderCopiesSql(42), "SELECT * FROM Copies_tab WHERE BookID = 42");
        QCOMPARE(FinderStatusText(0), "找到书刊信息：0 条");
        QCOMPARE(FinderStatusText(1000000), "找到书刊信息：1000000 条");
    }

    void fitColumns_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<GridFitFrame>("frame");
        QTest::addColumn<QList<int>>("fitted");

        const GridFitFrame plain {16, false, false, GridBorder::None};
        // The plain frame takes 16 pixels, so 300 leaves 284. The columns sum to 180, leaving 104
        // spare; 104 / 3 gives 34 per column, with 2 pixels left uncovered.
        QTest::newRow("widen evenly, remainder uncovered")
            << QList<int> {100, 50, 30} << 300 << plain << QList<int> {134, 84, 64};
        // A width of 150 leaves 134, so 46 pixels must go. 46 / 3 is 15 remainder 1, so each
        // column loses 16 and the new total of 132 fits.
        QTest::newRow("narrow, one more for a remainder")
            << QList<int> {100, 50, 30} << 150 << plain << QList<int> {84, 34, 14};
        QTest::newRow("narrow, exact division") << QList<int> {100, 50, 30} << 166 << plain << QList<int> {90, 40, 20};
        QTest::newRow("already fitting") << QList<int> {100, 84} << 200 << plain << QList<int> {100, 84};
        QTest::newRow("indicator, lines, 3-D border")
            << QList<int> {60, 60} << 200 << GridFitFrame {16, true, true, GridBorder::Sunken3D} << QList<int> {83, 83};
        QTest::newRow("indicator, flat border")
            << QList<int> {60, 60, 60} << 150 << GridFitFrame {10, true, false, GridBorder::Flat}
            << QList<int> {42, 42, 42};
        QTest::newRow("lines without indicator")
            << QList<int> {50, 50} << 120 << GridFitFrame {0, false, true, GridBorder::None} << QList<int> {59, 59};
        QTest::newRow("no columns") << QList<int> {} << 500 << plain << QList<int> {};
        // Widths are not clamped at zero: both columns lose 15, and the first ends at -5.
        QTest::newRow("narrower than the columns")
            << QList<int> {10, 40} << 20 << GridFitFrame {} << QList<int> {-5, 25};
    }

    void fitColumns()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, gridWidth);
        QFETCH(GridFitFrame, frame);
        QFETCH(QList<int>, fitted);
        QCOMPARE(FitColumnWidths(widths, gridWidth, frame), fitted);
    }

    // Whatever the widths: never wider than the grid, at most k - 1 pixels uncovered, the
    // columns keep their differences, and the result does not depend on earlier fits.
    void fitColumnsInvariants()
    {
        // The fixed seed makes the 500 rounds identical on every run.
        QRandomGenerator random(7);
        const GridFitFrame frame {17, true, true, GridBorder::Sunken3D};
        // This is what the test expects this frame to subtract from the grid width. The per-column
        // lines are counted by starting total at k.
        const int frameTakes = 17 + 11 + 1 + 4;
        for (int round = 0; round < 500; ++round) {
            QList<int> widths;
            const int k = random.bounded(1, 12);
            for (int i = 0; i < k; ++i)
                widths.append(random.bounded(5, 200));
            const int gridWidth = random.bounded(40 + 10 * k, 2000);
            const QList<int> fitted = FitColumnWidths(widths, gridWidth, frame);
            int total = k;
            for (int i = 0; i < k; ++i) {
                total += fitted[i];
                QCOMPARE(fitted[i] - widths[i], fitted[0] - widths[0]);
            }
            const int available = gridWidth - frameTakes;
            QVERIFY2(total <= available && available - total < k,
                     qPrintable(QStringLiteral("%1 of %2").arg(total).arg(available)));
            // Fitting first to a 10-pixel grid and then to the real width must give the same
            // result. This holds because each fit shifts all columns equally and so keeps their
            // differences.
            const QList<int> viaNarrow = FitColumnWidths(FitColumnWidths(widths, 10, frame), gridWidth, frame);
            QCOMPARE(viaNarrow, fitted);
        }
    }
};

QTEST_APPLESS_MAIN(FinderRulesTest)
#include "tst_finderrules.moc"
