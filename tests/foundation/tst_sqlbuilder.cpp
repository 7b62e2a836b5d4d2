/*
 * Pins the exact text TSQLBuilder produces and edits. A select line is followed by a WHERE line
 * and an optional ORDER BY line, and lines are joined by CRLF. On the WHERE line the condition and
 * the always-condition are joined by AND padded with five spaces on each side. SQL builds this
 * layout, while Where, WhereAlways, OrderBy and SelectList each rewrite one part and must find the
 * others again by their exact prefixes. Quoted text is skipped when looking for that layout,
 * caller text outside quotes is flattened onto one line, and an OR is grouped in parentheses when
 * another part shares the WHERE line. Input the builder cannot place raises AppError.
 */
#include "foundation/Errors.h"
#include "foundation/SQLBuilder.h"

#include <QtTest>

// The builder's text layout is what the list windows rely on to find the condition,
// the always-condition and the order again.
class SqlBuilderTest : public QObject
{
    Q_OBJECT

private:
    // Joins with CRLF, the line break the builder writes between its lines.
    static QString lines(std::initializer_list<const char*> parts)
    {
        QStringList list;
        for (const char* part : parts)
            list.append(QString::fromUtf8(part));
        return list.join("\r\n");
    }

    // Dispatches by name so one data table can drive all four editors; any other name falls
    // through to SelectList.
    static QString apply(const QString& operation, const QString& sql, const QString& argument)
    {
        if (operation == "Where")
            return TSQLBuilder::Where(sql, argument);
        if (operation == "WhereAlways")
            return TSQLBuilder::WhereAlways(sql, argument);
        if (operation == "OrderBy")
            return TSQLBuilder::OrderBy(sql, argument);
        return TSQLBuilder::SelectList(sql, argument);
    }

private slots:
    void buildsTheThreeLineLayout_data()
    {
        // clang-format off
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("always");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("expected");
        // An empty condition becomes 1=1 so an always part can still follow with AND. An empty
        // order leaves out the ORDER BY line.
        QTest::newRow("nothing") << "" << "" << "" << lines({"SELECT * FROM Books_view", "WHERE 1=1"});
        QTest::newRow("condition") << "BookName LIKE '%史%'" << "" << ""
                                   << lines({"SELECT * FROM Books_view", "WHERE BookName LIKE '%史%'"});
        QTest::newRow("always only") << "" << "BookRoom = '二楼'" << ""
                                     << lines({"SELECT * FROM Books_view", "WHERE 1=1     AND     BookRoom = '二楼'"});
        QTest::newRow("all three") << "A = 1" << "B = 2" << "BookID"
                                   << lines({"SELECT * FROM Books_view", "WHERE A = 1     AND     B = 2",
                                             "ORDER BY BookID"});
        // A condition of blanks only counts as empty and becomes 1=1.
        QTest::newRow("blank condition") << "  " << "" << "BookID DESC"
                                         << lines({"SELECT * FROM Books_view", "WHERE 1=1", "ORDER BY BookID DESC"});
        // clang-format on
    }
    void buildsTheThreeLineLayout()
    {
        QFETCH(QString, where);
        QFETCH(QString, always);
        QFETCH(QString, order);
        QFETCH(QString, expected);
        QCOMPARE(TSQLBuilder::SQL("SELECT * FROM Books_view", where, always, order), expected);
    }

    void replacesOnePartAndKeepsTheOthers_data()
    {
        // clang-format off
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString full = lines({"SELECT * FROM Books_view", "WHERE A = 1     AND     B = 2", "ORDER BY BookID"});
        // Where replaces only the text before the separator, and an empty argument restores 1=1.
        QTest::newRow("where keeps always") << "Where" << "C = 3" << full
                                            << lines({"SELECT * FROM Books_view", "WHERE C = 3     AND     B = 2", "ORDER BY BookID"});
        QTest::newRow("empty where") << "Where" << "" << full
                                     << lines({"SELECT * FROM Books_view", "WHERE 1=1     AND     B = 2", "ORDER BY BookID"});
        QTest::newRow("always replaced") << "WhereAlways" << "D = 4" << full
                                         << lines({"SELECT * FROM Books_view", "WHERE A = 1     AND     D = 4", "ORDER BY BookID"});
        // Removing the always part also removes its separator.
        QTest::newRow("always removed") << "WhereAlways" << "" << full
                                        << lines({"SELECT * FROM Books_view", "WHERE A = 1", "ORDER BY BookID"});
        // With no separator on the WHERE line, the always part is appended after the existing
        // condition.
        QTest::newRow("always added") << "WhereAlways" << "D = 4" << lines({"SELECT * FROM T", "WHERE A = 1"})
                                      << lines({"SELECT * FROM T", "WHERE A = 1     AND     D = 4"});
        QTest::newRow("order replaced") << "OrderBy" << "BookName DESC, BookID" << full
                                        << lines({"SELECT * FROM Books_view", "WHERE A = 1     AND     B = 2",
                                                  "ORDER BY BookName DESC, BookID"});
        QTest::newRow("order removed") << "OrderBy" << "" << full
                                       << lines({"SELECT * FROM Books_view", "WHERE A = 1     AND     B = 2"});
        // A missing ORDER BY line is appended when an order is given, and nothing is added when
        // none is given.
        QTest::newRow("order appended") << "OrderBy" << "CopyID" << lines({"SELECT * FROM T", "WHERE 1=1"})
                                        << lines({"SELECT * FROM T", "WHERE 1=1", "ORDER BY CopyID"});
        QTest::newRow("no order, none given") << "OrderBy" << "" << lines({"SELECT * FROM T", "WHERE 1=1"})
                                              << lines({"SELECT * FROM T", "WHERE 1=1"});
        QTest::newRow("select list") << "SelectList" << "DISTINCT BookType" << full
                                     << lines({"SELECT DISTINCT BookType FROM Books_view", "WHERE A = 1     AND     B = 2",
                                               "ORDER BY BookID"});
        // An empty select list becomes *. Only the text between SELECT and the first FROM is
        // replaced, so an inner select stays untouched.
        QTest::newRow("select list star") << "SelectList" << "" << lines({"SELECT A, B FROM T", "WHERE 1=1"})
                                          << lines({"SELECT * FROM T", "WHERE 1=1"});
        QTest::newRow("select list of a nested select")
            << "SelectList" << "COUNT(*)" << "SELECT * FROM ( SELECT X FROM Y ) AS Z"
            << "SELECT COUNT(*) FROM ( SELECT X FROM Y ) AS Z";
        // The prefixes are exact: lower-case words are not the builder's lines.
        QTest::newRow("lower-case select untouched") << "SelectList" << "A" << "select * from T" << "select * from T";
        // The sub-select's ORDER BY does not start a line, so a new ORDER BY line is appended.
        QTest::newRow("order by of a sub-select is no order line")
            << "OrderBy" << "B" << "SELECT * FROM T\r\nWHERE A IN (SELECT A FROM U ORDER BY A)"
            << "SELECT * FROM T\r\nWHERE A IN (SELECT A FROM U ORDER BY A)\r\nORDER BY B";
        // clang-format on
    }
    void replacesOnePartAndKeepsTheOthers()
    {
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(apply(operation, before, argument), after);
    }

    // Quoted text is data: neither its line breaks nor the separator inside it are layout.
    void quotedTextIsNeverLayout_data()
    {
        // clang-format off
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString sepInLiteral = "BookName = 'a     AND     b'";
        // The separator inside the quoted value is skipped when looking for the split point, so
        // only the real always part is replaced.
        QTest::newRow("separator in the condition's literal survives the next Where of the always part")
            << "WhereAlways" << "BookRoom = '三楼'" << lines({"SELECT * FROM T", "WHERE BookName = 'a     AND     b'     AND     BookRoom = '二楼'"})
            << lines({"SELECT * FROM T", "WHERE BookName = 'a     AND     b'     AND     BookRoom = '三楼'"});
        QTest::newRow("separator in the always part's literal")
            << "Where" << "A = 1" << lines({"SELECT * FROM T", "WHERE 1=1     AND     BookRoom = 'x     AND     y'"})
            << lines({"SELECT * FROM T", "WHERE A = 1     AND     BookRoom = 'x     AND     y'"});
        QTest::newRow("double-quoted name holding the separator")
            << "WhereAlways" << "" << lines({"SELECT * FROM T", "WHERE \"a     AND     b\" = 1     AND     B = 2"})
            << lines({"SELECT * FROM T", "WHERE \"a     AND     b\" = 1"});
        QTest::newRow("line break and ORDER BY inside a literal is no order line")
            << "OrderBy" << "BookID" << lines({"SELECT * FROM T", "WHERE BookName = 'x\r\nORDER BY y'"})
            << lines({"SELECT * FROM T", "WHERE BookName = 'x\r\nORDER BY y'", "ORDER BY BookID"});
        // A bare LF inside quotes is not a line break, so the real WHERE line is still the one
        // found.
        QTest::newRow("bare LF inside a literal is kept as it is")
            << "Where" << "A = 'p\nWHERE q'" << lines({"SELECT 'a\nWHERE b' AS X FROM T", "WHERE 1=1"})
            << lines({"SELECT 'a\nWHERE b' AS X FROM T", "WHERE A = 'p\nWHERE q'"});
        QTest::newRow("doubled quotes stay inside the literal")
            << "OrderBy" << "" << lines({"SELECT * FROM T", "WHERE A = 'it''s\r\nORDER BY x'", "ORDER BY A"})
            << lines({"SELECT * FROM T", "WHERE A = 'it''s\r\nORDER BY x'"});
        QTest::newRow("FROM inside a literal of the select list")
            << "SelectList" << "COUNT(*)" << "SELECT 'a FROM b' AS X FROM T" << "SELECT COUNT(*) FROM T";
        // What the caller gives outside quotes is kept on one line.
        QTest::newRow("caller's separator outside quotes collapses")
            << "Where" << "A = 1     AND     C = 3" << lines({"SELECT * FROM T", "WHERE 1=1     AND     B = 2"})
            << lines({"SELECT * FROM T", "WHERE A = 1 AND C = 3     AND     B = 2"});
        // CRLF and LF outside quotes each become one blank, while the CRLF inside the quoted value
        // stays.
        QTest::newRow("caller's line breaks outside quotes become blanks")
            << "Where" << "A = 1\r\nORDER BY X\nAND C = 'l\r\nm'" << lines({"SELECT * FROM T", "WHERE 1=1"})
            << lines({"SELECT * FROM T", "WHERE A = 1 ORDER BY X AND C = 'l\r\nm'"});
        // A trailing line break becomes a trailing blank; it is not trimmed.
        QTest::newRow("always part with a line break")
            << "WhereAlways" << "B = 2\r\n" << lines({"SELECT * FROM T", "WHERE A = 1", "ORDER BY A"})
            << lines({"SELECT * FROM T", "WHERE A = 1     AND     B = 2 ", "ORDER BY A"});
        QTest::newRow("order with a line break")
            << "OrderBy" << "A,\r\nB DESC" << lines({"SELECT * FROM T", "WHERE 1=1"})
            << lines({"SELECT * FROM T", "WHERE 1=1", "ORDER BY A, B DESC"});
        // An OR at the top level would let rows past the always-condition.
        QTest::newRow("condition with OR is grouped")
            << "Where" << "A = 1 or B = 2" << lines({"SELECT * FROM T", "WHERE 1=1     AND     R = 'x'"})
            << lines({"SELECT * FROM T", "WHERE (A = 1 or B = 2)     AND     R = 'x'"});
        QTest::newRow("always part with OR is grouped")
            << "WhereAlways" << "R = 'x' OR R = ''" << lines({"SELECT * FROM T", "WHERE A = 1"})
            << lines({"SELECT * FROM T", "WHERE A = 1     AND     (R = 'x' OR R = '')"});
        QTest::newRow("OR without an always part stays as given")
            << "Where" << "A = 1 OR B = 2" << lines({"SELECT * FROM T", "WHERE 1=1"})
            << lines({"SELECT * FROM T", "WHERE A = 1 OR B = 2"});
        // OR inside parentheses, a literal, a longer word or a quoted name is not at top level, so
        // no grouping is added.
        QTest::newRow("OR inside parentheses, quotes or words is no top-level OR")
            << "Where" << "(A = 1 OR B = 2) AND C = 'x OR y' AND ORDERS = 1 AND \"OR\" = 2"
            << lines({"SELECT * FROM T", "WHERE 1=1     AND     R = 1"})
            << lines({"SELECT * FROM T", "WHERE (A = 1 OR B = 2) AND C = 'x OR y' AND ORDERS = 1 AND \"OR\" = 2     AND     R = 1"});
        // clang-format on
    }
    void quotedTextIsNeverLayout()
    {
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(apply(operation, before, argument), after);
    }

    // Text the builder cannot place is refused with a message, never dropped or misplaced.
    void refusesWhatItCannotPlace_data()
    {
        // clang-format off
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("sql");
        const QString built = lines({"SELECT * FROM T", "WHERE 1=1     AND     BookRoom = '二楼'"});
        // Each row lacks a place to put the text, or carries a comment or an unclosed quote that
        // would swallow the part written after it.
        QTest::newRow("Where without a WHERE line") << "Where" << "A = 1" << "SELECT * FROM T";
        QTest::newRow("WhereAlways without a WHERE line") << "WhereAlways" << "R = 1" << "SELECT * FROM T\r\nORDER BY A";
        QTest::newRow("lower-case where is no WHERE line") << "Where" << "C = 3" << "select * from T\r\nwhere A = 1";
        QTest::newRow("WHERE only inside a literal") << "Where" << "C = 3" << "SELECT 'x\r\nWHERE ' AS A FROM T";
        QTest::newRow("line comment would swallow the always part") << "Where" << "A = 1 -- note" << built;
        QTest::newRow("block comment") << "Where" << "A = 1 /* note" << built;
        QTest::newRow("open quote would swallow the always part") << "Where" << "BookName = 'x" << built;
        QTest::newRow("open quote in the always part") << "WhereAlways" << "BookRoom = '二楼" << built;
        QTest::newRow("open double quote in the order") << "OrderBy" << "\"A" << built;
        QTest::newRow("comment in the order") << "OrderBy" << "A -- x" << built;
        // clang-format on
    }
    void refusesWhatItCannotPlace()
    {
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(QString, sql);
        try {
            apply(operation, sql, argument);
            QFAIL("no error");
        } catch (const AppError& error) {
            // Only a non-empty message is required; its wording is not pinned.
            QVERIFY(!error.message().isEmpty());
        }
    }

    void buildRefusesAnOpenQuoteOrAComment()
    {
        // SQL refuses the same open quote or comment. Comment markers inside a closed literal with
        // a doubled quote are fine, and the order's trailing CRLF becomes a blank.
        QVERIFY_THROWS_EXCEPTION(AppError, TSQLBuilder::SQL("SELECT * FROM T", "A = 'x", "R = 1"));
        QVERIFY_THROWS_EXCEPTION(AppError, TSQLBuilder::SQL("SELECT * FROM T", "A = 1", "R = 1 --"));
        QCOMPARE(TSQLBuilder::SQL("SELECT * FROM T", "A = '--''/*'", "R = 1", "A\r\n"),
                 lines({"SELECT * FROM T", "WHERE A = '--''/*'     AND     R = 1", "ORDER BY A "}));
    }

    // The list window's round trip: filter, book room and sort changed independently.
    void independentChangesCompose()
    {
        // The empty condition makes the WHERE line start with 1=1. The next three calls set a
        // condition, drop the order line and clear the condition again, leaving only the always
        // part.
        QString sql = TSQLBuilder::SQL("SELECT * FROM Books_view", {}, "BookRoom = '二楼'", "BookID");
        sql = TSQLBuilder::Where(sql, "BookName = 'x'");
        sql = TSQLBuilder::OrderBy(sql, "");
        sql = TSQLBuilder::Where(sql, "");
        QCOMPARE(sql, lines({"SELECT * FROM Books_view", "WHERE 1=1     AND     BookRoom = '二楼'"}));
        QCOMPARE(TSQLBuilder::WhereAlways(sql, ""), lines({"SELECT * FROM Books_view", "WHERE 1=1"}));
    }
};

QTEST_GUILESS_MAIN(SqlBuilderTest)
#include "tst_sqlbuilder.moc"
