/*
 * Checks SimpleCSSSelector against one fixed page by comparing the ids of the found elements, in
 * the order returned, with each row's expected list. Queries start either at the document or at an
 * element looked up by id, so rows also show that the start node itself can match and that nothing
 * above it takes part. The error rows check that an unreadable selector throws HtmlParseError,
 * with a message ending in its [line,column].
 */
#include "netcat/HtmlParser.h"

#include <QtTest>

namespace {

// A result page in the shape of the catalogue pages, every element named by its id.
const QString kPage = QStringLiteral(
    "<table id=t>\n"
    " <tr id=r1><td id=c1 class=\"td1\">- 查看 -<a id=a1 href=\"x\">1</a></td>"
    "<td id=c2 class=\"td1 wide\">b</td><td id=c3 class=td2><span id=s1 class=td1>in</span></td></tr>\n"
    " <tr id=r2 lang=\"en-US\"><td id=c4 class='td1' title='abc'>d</td>"
    "<td id=c5 title=\"abcd\" data-x='a \"b c\"'>e</td></tr>\n"
    "</table>\n"
    "<div id=d1><div id=d2><p id=p1>x</p></div><p id=p2>y</p> text <p id=p3>z</p><!--c--><p id=p4>w</p></div>");

// Names follow the list's own order and are joined by commas, so an empty result gives an empty
// string.
QString ids(const IHtmlElementList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i)->GetAttribute(QStringLiteral("id"));
    return names.join(u',');
}

IHtmlElementPtr elementById(const IHtmlElementPtr& document, const QString& id)
{
    // Takes the first match of a "#id" selector; select() verifies the node with QVERIFY before
    // querying from it.
    return document->SimpleCSSSelector(u'#' + id).Items(0);
}

// Parses kPage afresh and returns the thrown message, or an empty string when the selector is
// accepted, so an error row fails visibly if no error is thrown.
QString selectorError(const QString& selector)
{
    try {
        ParseHtml(kPage)->SimpleCSSSelector(selector);
    } catch (const HtmlParseError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestHtmlSelector : public QObject
{
    Q_OBJECT

private slots:
    void select_data();
    void select();
    void errors_data();
    void errors();
};

void TestHtmlSelector::select_data()
{
    // clang-format off
    QTest::addColumn<QString>("from");   // id of the node queried, empty for the document
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("found");

    QTest::newRow("tag and class") << "" << "td.td1" << "c1,c2,c4";
    QTest::newRow("class below a tag") << "" << "td .td1" << "s1";
    QTest::newRow("tag in any case") << "" << "TD.td1" << "c1,c2,c4";
    QTest::newRow("values with regard to case") << "" << ".TD1" << "";
    QTest::newRow("id") << "" << "#c3" << "c3";
    QTest::newRow("id of another tag") << "" << "span#c3" << "";
    QTest::newRow("exists") << "" << "[title]" << "c4,c5";
    QTest::newRow("equal") << "" << "[title=abc]" << "c4";
    QTest::newRow("not equal needs the attribute") << "" << "td[title!=abc]" << "c5";
    QTest::newRow("word") << "" << "[class~=wide]" << "c2";
    QTest::newRow("quoted words stay together") << "" << "[data-x~='b c']" << "c5";
    QTest::newRow("first word") << "" << "[lang|=en]" << "r2";
    QTest::newRow("begins, strictly longer") << "" << "[title^=abc]" << "c5";
    // c5's title "abcd" ends in "bcd" and is longer, so the first alternative matches; the second
    // does not, because the value must be strictly longer than "abcd". c4's "abc" matches neither.
    QTest::newRow("ends, strictly longer") << "" << "[title$=bcd], [title$=abcd]" << "c5";
    QTest::newRow("contains") << "" << "[title*=bc]" << "c4,c5";
    QTest::newRow("quoted and spaced value") << "" << "td[ title = \"abc\" ]" << "c4";
    QTest::newRow("value decoded") << "" << "[title=&#97;bc]" << "c4";
    QTest::newRow("child") << "" << "table > tr > td.td2 > span" << "s1";
    QTest::newRow("child without spaces") << "" << "tr>td.td2" << "c3";
    // p2, p3 and p4, the children of d1, come before p1, the child of d2: results follow the
    // search order, not document order.
    QTest::newRow("children in the order found") << "" << "div > p" << "p2,p3,p4,p1";
    QTest::newRow("descendants found once") << "" << "div p" << "p1,p2,p3,p4";
    QTest::newRow("long chain") << "" << "div div p" << "p1";
    // p2 follows a div, so it is not matched; p3 follows p2 across the text " text ", and p4
    // follows p3 across the comment.
    QTest::newRow("next sibling skips text and comments") << "" << "p + p" << "p3,p4";
    QTest::newRow("next sibling is only the next") << "" << "td + td.td1" << "c2";
    QTest::newRow("later siblings") << "" << "div ~ p" << "p2,p3,p4";
    QTest::newRow("alternatives in turn, no duplicates") << "" << "a, td.td1, #c1, span" << "a1,c1,c2,c4,s1";
    QTest::newRow("any tag") << "" << "tr > *" << "c1,c2,c3,c4,c5";
    QTest::newRow("comments skipped") << "" << "td/* c */.td1 /* d */" << "c1,c2,c4";
    QTest::newRow("unknown names") << "" << "blink, [nothing], td[nothing!=x]" << "";
    QTest::newRow("empty selector") << "" << "" << "";
    QTest::newRow("the node itself") << "c1" << "td" << "c1";
    QTest::newRow("from the node itself") << "c3" << "td span" << "s1";
    QTest::newRow("inside a cell") << "c1" << "a" << "a1";
    QTest::newRow("siblings of the node itself") << "p2" << "p + p" << "p3";
    // From d2 the chain needs a div above d2 itself, and ancestors outside the start node are not
    // seen, so nothing is found.
    QTest::newRow("nothing above the node") << "d2" << "div div p" << "";
    // clang-format on
}

void TestHtmlSelector::select()
{
    QFETCH(QString, from);
    QFETCH(QString, selector);
    QFETCH(QString, found);
    const IHtmlElementPtr document = ParseHtml(kPage);
    const IHtmlElementPtr node = from.isEmpty() ? document : elementById(document, from);
    QVERIFY(node);
    QCOMPARE(ids(node->SimpleCSSSelector(selector)), found);
}

void TestHtmlSelector::errors_data()
{
    // clang-format off
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("message");

    // Columns count from 1: "td[title" has 8 characters, so column 9 is just past the end.
    // Likewise "td[title=abc" reports column 13, "td[title=a b]" reports column 12 at the second
    // value, and "td[title abc]" reports column 10 at the "a" where an operator was expected.
    QTest::newRow("no closing bracket") << "td[title" << "无法解析Attribute值[1,9]";
    QTest::newRow("no closing bracket after the value") << "td[title=abc" << "无法解析Attribute值[1,13]";
    QTest::newRow("two values") << "td[title=a b]" << "无法解析Attribute值[1,12]";
    QTest::newRow("unterminated quote") << "td[title='abc]" << "无法解析Attribute值[1,15]";
    QTest::newRow("not an operator") << "td[title abc]" << "无法解析CSS Attribute操作符[1,10]";
    // The line counts up after the newline, and the column restarts, so the "x" on the second line
    // is at [2,10].
    QTest::newRow("position on a later line") << "td,\n  a[href x]" << "无法解析CSS Attribute操作符[2,10]";
    // clang-format on
}

void TestHtmlSelector::errors()
{
    QFETCH(QString, selector);
    QFETCH(QString, message);
    QCOMPARE(selectorError(selector), message);
}

QTEST_GUILESS_MAIN(TestHtmlSelector)
#include "tst_htmlselector.moc"
