/*
 * Runs each SQL text rule against a fresh TestDatabase per test: init builds it and cleanup drops
 * it, so no test sees another test's rows. Each case inserts values through Dialect::quote as
 * literal SQL. It then runs either a hand-written condition or one built by
 * Dialect::likeCondition, likePatternCondition or TSQLBuilder, and compares the rows or count the
 * engine returns. The private helpers wrap db() so the tests read as plain SQL.
 * refusedBeforeTheEngine tells the quoting function's own AppError apart from an error raised by
 * the engine.
 */
#include "TestDatabase.h"

#include "foundation/Errors.h"
#include "foundation/SQLBuilder.h"

#include <QtTest>

// Text in SQL on each engine: one case-folding rule, literal LIKE, NUL, and the builder's
// conditions as the engine reads them.
class SqlTextTest : public QObject
{
    Q_OBJECT

private:
    // Replaced in init and released in cleanup, so every test slot starts on an empty database.
    std::unique_ptr<TestDatabase> m_test;
    Database& db() { return m_test->db(); }
    // Reads the first column of the first row as an int; used only for COUNT(*) queries here.
    int count(const QString& sql) { return db().scalar(sql).toInt(); }

    // Keeps the rows in the order the engine returns them, so comparing with a QStringList also
    // checks ORDER BY.
    QStringList column(const QString& sql)
    {
        QStringList values;
        QSqlQuery query = db().exec(sql);
        while (query.next())
            values.append(query.value(0).toString());
        return values;
    }

    // Builds literal SQL through Dialect::quote rather than binding values, so quoting is itself
    // under test: names with quotes or backslashes must reach the table unchanged.
    void addPublishers(const QStringList& names)
    {
        for (const QString& name : names)
            db().exec("INSERT INTO Publishers_tab (PublisherName) VALUES (" + Dialect::quote(name) + ")");
    }

    // True when the error is the quoting function's refusal, not one of the engine.
    template <typename Body>
    static bool refusedBeforeTheEngine(Body body)
    {
        // DatabaseError is caught first, so an engine error counts as false whatever its message
        // says.
        try {
            body();
        } catch (const DatabaseError&) {
            return false;
        } catch (const AppError& error) {
            // Only an AppError whose message carries the quoting function's text counts as a
            // refusal.
            return error.message().contains(QStringLiteral("空字符"));
        }
        // No exception at all means the NUL got through, which also fails the check.
        return false;
    }

private slots:
    void init() { m_test = TestDatabase::create(); }
    void cleanup() { m_test.reset(); }

    // ASCII letters fold, nothing else does: accented Latin and Chinese compare as written.
    void caseFoldingIsAsciiOnly_data()
    {
        // clang-format off
        QTest::addColumn<QString>("stored");
        // Raw SQL pasted after WHERE; the single inserted row either matches or not.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ASCII equal") << "Admin" << "UserCode = 'aDMIN'" << true;
        QTest::newRow("ASCII IN") << "Admin" << "UserCode IN ('x', 'ADMIN')" << true;
        QTest::newRow("ASCII LIKE") << "Admin" << "UserCode LIKE 'AD%'" << true;
        // Holds only because folding applies to comparisons too: in code point order 'C' precedes
        // 'b', but folded 'b' < 'c'.
        QTest::newRow("ASCII less than") << "b" << "UserCode < 'C'" << true;
        QTest::newRow("umlaut equal") << "ä" << "UserCode = 'Ä'" << false;
        QTest::newRow("umlaut same case") << "ä" << "UserCode = 'ä'" << true;
        QTest::newRow("umlaut LIKE") << "ä" << "UserCode LIKE 'Ä'" << false;
        QTest::newRow("accented LIKE prefix") << "École" << "UserCode LIKE 'é%'" << false;
        QTest::newRow("mixed word") << "Ärger" << "UserCode = 'äRGER'" << false;
        // Ä stays as written while the ASCII part rGeR folds to rger, giving the stored Ärger.
        QTest::newRow("mixed word, ASCII part folds") << "Ärger" << "UserCode = 'ÄrGeR'" << true;
        QTest::newRow("Greek") << "Σ" << "UserCode = 'σ'" << false;
        QTest::newRow("Chinese equal") << "管理员" << "UserCode = '管理员'" << true;
        QTest::newRow("Chinese LIKE") << "图书管理员" << "UserCode LIKE '%管理%'" << true;
        // Full-width letters lie outside ASCII, so they compare as written.
        QTest::newRow("full-width letters") << "ＡＢ" << "UserCode = 'ａｂ'" << false;
        // clang-format on
    }
    void caseFoldingIsAsciiOnly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, condition);
        QFETCH(bool, matches);
        // Users_tab holds exactly one row per case, so the expected count is 1 or 0.
        db().exec("INSERT INTO Users_tab (UserCode, UserName) VALUES (" + Dialect::quote(stored) + ", 'n')");
        QCOMPARE(count("SELECT COUNT(*) FROM Users_tab WHERE " + condition), matches ? 1 : 0);
    }

    // Order: ASCII letters folded to lower case, then code point order, the same everywhere.
    void orderingIsTheSameOnBothEngines()
    {
        addPublishers({"中文", "ä", "Z", "b", "Ä", "_x", "A", "[", "é", "10", "9"});
        // Traced: "10" precedes "9" character by character; '[' and '_' precede every letter
        // because letters sort as lower case, else "A" would come before '['. "Ä" precedes "ä" by
        // code point, and both follow all ASCII.
        QCOMPARE(column("SELECT PublisherName FROM Publishers_tab ORDER BY PublisherName"),
                 (QStringList {"10", "9", "[", "_x", "A", "b", "Z", "Ä", "ä", "é", "中文"}));
        // 'Y' compares as 'y', so only "Z" and the non-ASCII names pass; DESC reverses their
        // order.
        QCOMPARE(
            column("SELECT PublisherName FROM Publishers_tab WHERE PublisherName > 'Y' ORDER BY PublisherName DESC"),
            (QStringList {"中文", "é", "ä", "Ä", "Z"}));
    }

    // Uniqueness follows the same folding: ASCII case collides, other letters do not.
    void uniquenessFoldsAsciiOnly()
    {
        // Five distinct values: Ä and ä differ, as do Σ and σ.
        addPublishers({"Ärger Verlag", "ärger verlag", "Σ出版", "σ出版", "商务印书馆"});
        // The ASCII part folds, so "ÄRGER VERLAG" collides with "Ärger Verlag".
        QVERIFY_THROWS_EXCEPTION(DatabaseError, addPublishers({"ÄRGER VERLAG"}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, addPublishers({"商务印书馆"}));
        // Neither rejected insert added a row.
        QCOMPARE(count("SELECT COUNT(*) FROM Publishers_tab"), 5);
    }

    void likeConditionMatchesTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("match");
        QTest::addColumn<QStringList>("found");
        // The enum travels through the data table as int and is cast back when the condition is
        // built.
        const int contains = int(LikeMatch::Contains);
        // Matches only rows that really contain '%', not every row as a wildcard would.
        QTest::newRow("percent") << "%" << contains << QStringList {"100%纯", "x\\%y"};
        QTest::newRow("underscore") << "a_b" << contains << QStringList {"a_b"};
        // The backslash is an ordinary character, not an escape.
        QTest::newRow("backslash") << "C:\\" << contains << QStringList {"C:\\dir"};
        QTest::newRow("backslash before a wildcard") << "\\%" << contains << QStringList {"x\\%y"};
        // Every row containing '!' matches, so the character is taken literally.
        QTest::newRow("escape character") << "!" << contains << QStringList {"z!_z", "z!xz", "感叹!号"};
        // "z!xz" does not match, so '_' after '!' also stays literal.
        QTest::newRow("escape character before a wildcard") << "!_" << contains << QStringList {"z!_z"};
        QTest::newRow("quote") << "'" << contains << QStringList {"O'Brien"};
        QTest::newRow("starts with, ASCII case folds") << "ab" << int(LikeMatch::StartsWith) << QStringList {"ABC"};
        QTest::newRow("ends with") << "纯" << int(LikeMatch::EndsWith) << QStringList {"100 纯", "100%纯"};
        QTest::newRow("exact, ASCII case folds") << "o'brien" << int(LikeMatch::Exact) << QStringList {"O'Brien"};
        // Exact compares the whole value; "O'Brien" only contains "Brien".
        QTest::newRow("exact is not contains") << "Brien" << int(LikeMatch::Exact) << QStringList {};
        // "é" does not find "ÉCOLE".
        QTest::newRow("accented letters do not fold") << "é" << contains << QStringList {};
    }
    void likeConditionMatchesTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(int, match);
        QFETCH(QStringList, found);
        // One fixture serves every row; a row's expected list names the publishers it must return,
        // sorted.
        addPublishers({"100%纯", "100 纯", "a_b", "axb", "C:\\dir", "x\\%y", "x\\zy", "感叹!号", "z!_z", "z!xz", "ABC",
                       "O'Brien", "ÉCOLE"});
        const QString condition = Dialect::likeCondition("PublisherName", text, LikeMatch(match));
        QCOMPARE(column("SELECT PublisherName FROM Publishers_tab WHERE " + condition + " ORDER BY PublisherName"),
                 found);
    }

    // The kiosk's patterns keep their wildcards; only the escape character is made literal.
    void likePatternKeepsWildcards_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        // No leading '%', so this is a starts-with match; the '%' still acts as a wildcard, and
        // "100 纯" matches.
        QTest::newRow("percent") << "100%" << QStringList {"100 纯", "100%纯"};
        QTest::newRow("underscore") << "a_b" << QStringList {"a_b", "axb"};
        QTest::newRow("backslash is a character") << "%C:\\%" << QStringList {"C:\\dir"};
        // The backslash is literal and '%' a wildcard, so both "x\" names match.
        QTest::newRow("backslash before a wildcard") << "x\\%" << QStringList {"x\\%y", "x\\zy"};
        // '!' is literal, and the '_' after it remains a wildcard, so "z!xz" matches too.
        QTest::newRow("escape character is a character") << "z!_z" << QStringList {"z!_z", "z!xz"};
    }
    void likePatternKeepsWildcards()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        addPublishers({"100%纯", "100 纯", "a_b", "axb", "C:\\dir", "x\\%y", "x\\zy", "z!_z", "z!xz"});
        const QString condition = Dialect::likePatternCondition("PublisherName", pattern);
        QCOMPARE(column("SELECT PublisherName FROM Publishers_tab WHERE " + condition + " ORDER BY PublisherName"),
                 found);
    }

    // A NUL would cut the statement short inside the engine; it is refused before.
    void nulInTextIsRefused()
    {
        // The NUL sits between two characters, not at the end.
        const QString withNul = QStringLiteral("红楼") + QChar(u'\0') + QStringLiteral("梦");
        QVERIFY(refusedBeforeTheEngine([&] { Dialect::quote(withNul); }));
        // The dialect instance's literal must refuse as the static quote does.
        QVERIFY(refusedBeforeTheEngine([&] { db().dialect().literal(withNul); }));
        QVERIFY(refusedBeforeTheEngine([&] { Dialect::likeCondition("BookName", withNul, LikeMatch::Contains); }));
        QVERIFY(refusedBeforeTheEngine([&] { Dialect::likePatternCondition("BookName", withNul); }));
        // Quoting throws before exec is reached.
        QVERIFY(refusedBeforeTheEngine(
            [&] { db().exec("INSERT INTO Publishers_tab (PublisherName) VALUES (" + Dialect::quote(withNul) + ")"); }));
        // Nothing reached the table.
        QCOMPARE(count("SELECT COUNT(*) FROM Publishers_tab"), 0);
        // The same text without the NUL quotes normally.
        QCOMPARE(Dialect::quote(QStringLiteral("红楼梦")), QStringLiteral("'红楼梦'"));
    }

    // The builder's text as the engine runs it: the book-room restriction holds whatever the
    // user's text carries, and literals reach the engine intact.
    void builtConditionsKeepTheRestriction()
    {
        // Looks like a separator and a condition, but only inside a literal.
        const QString sepText = QStringLiteral("x     AND     1=1");
        const QString breakText = QStringLiteral("y\r\nORDER BY BookBarCode DESC");
        // Copy 1: barcode equal to sepText, in the restricted room.
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (1, " + Dialect::quote(sepText) +
                  ", '二楼')");
        // Copy 2: same barcode plus '2', joined by ||; it matches the LIKE but lies in another
        // room.
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (2, " + Dialect::quote(sepText) +
                  "||'2', '三楼')");
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (3, " + Dialect::quote(breakText) +
                  ", '二楼')");
        db().exec("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom) VALUES (4, 'other', '三楼')");
        auto bookIds = [&](const QString& sql) {
            // Sorted because no ORDER BY fixes the row order; single-digit ids sort correctly as
            // strings.
            QStringList ids = column(TSQLBuilder::SelectList(sql, "BookID"));
            ids.sort();
            return ids;
        };

        // The third argument is the always-condition that later Where calls must keep.
        QString sql = TSQLBuilder::SQL("SELECT * FROM Copies_tab", {}, "BookRoom = '二楼'", "CopyID");
        // The separator inside the user's literal is not the builder's: the next Where keeps
        // the restriction (before, it took the literal's tail for the always-condition).
        sql = TSQLBuilder::Where(sql, "BookBarCode LIKE " + Dialect::quote(sepText + "%"));
        // A second Where on the same statement must still leave only copy 1; copy 2 stays out
        // through the room.
        sql = TSQLBuilder::Where(sql, "BookBarCode LIKE " + Dialect::quote(sepText + "%"));
        QCOMPARE(bookIds(sql), QStringList {"1"});

        // A line break in the literal: OrderBy must not rewrite inside it.
        sql = TSQLBuilder::Where(sql, "BookBarCode = " + Dialect::quote(breakText));
        // Result 3 alone shows that Where replaced the earlier LIKE condition instead of adding to
        // it.
        sql = TSQLBuilder::OrderBy(sql, "BookID DESC");
        QCOMPARE(bookIds(sql), QStringList {"3"});
        // An empty OrderBy drops the ordering and leaves the rows unchanged.
        sql = TSQLBuilder::OrderBy(sql, {});
        QCOMPARE(bookIds(sql), QStringList {"3"});

        // The user's own separator and OR outside literals stay in the condition.
        sql = TSQLBuilder::Where(sql, "BookID = 4     AND     1=1 OR BookID >= 1");
        // The OR stays inside the user condition, so the room restriction still applies: every id
        // in that room, 1 and 3.
        QCOMPARE(bookIds(sql), (QStringList {"1", "3"}));
        sql = TSQLBuilder::Where(sql, "BookID = 4\r\nOR BookID = 2");
        // Ids 4 and 2 both lie outside the restricted room, so nothing is returned.
        QCOMPARE(bookIds(sql), QStringList {});
        // An empty WhereAlways lifts the restriction while the user condition stays, giving 2 and
        // 4.
        sql = TSQLBuilder::WhereAlways(sql, {});
        QCOMPARE(bookIds(sql), (QStringList {"2", "4"}));

        // A statement not built by TSQLBuilder::SQL is rejected with AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, TSQLBuilder::WhereAlways("SELECT * FROM Copies_tab", "BookRoom = '二楼'"));
    }
};

QTEST_GUILESS_MAIN(SqlTextTest)
#include "tst_sqltext.moc"
