/*
 * Tests the HTML parser on the tree shapes it builds, on its attributes, entities and source
 * positions, on its error messages and on its global QuoteBlindInputTags switch. The describe
 * helpers flatten a parsed tree into a short string, so each data row can state a whole expected
 * tree as text. Further tests check that nodes stay valid after their root is gone, that very deep
 * and very wide inputs still parse, and that real pages read from the test data folder keep almost
 * all of their source.
 */
#include "netcat/HtmlParser.h"

#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A compact picture of a tree: elements as TAG[children], text-like nodes with their content
// in quotes, siblings separated by spaces.
QString describe(const IHtmlElementPtr& node);

// Walks the children by index from zero to GetChildrenCount and joins their descriptions with
// single spaces.
QString describeChildren(const IHtmlElementPtr& node)
{
    QStringList parts;
    for (int i = 0; i < node->GetChildrenCount(); ++i)
        parts << describe(node->GetChildren(i));
    return parts.join(u' ');
}

// Calls describeChildren for each element, so the depth of this recursion follows the depth of the
// tree. The deep case in deepAndWideTrees never calls it for that reason.
QString describe(const IHtmlElementPtr& node)
{
    const QString name = node->GetTagName();
    // Text nodes show their decoded content in single quotes.
    if (name == u"#TEXT")
        return u'\'' + node->GetContent() + u'\'';
    // Script, style and doctype nodes show their raw content right after the name.
    if (name == u"#SCRIPT" || name == u"#STYLE" || name == u"#DOCTYPE")
        return name + u'\'' + node->GetContent() + u'\'';
    // Other nodes, comments included, show only their name, plus their children in brackets when
    // they have any.
    const QString children = describeChildren(node);
    return children.isEmpty() ? name : name + u'[' + children + u']';
}

QString treeOf(const QString& html)
{
    return describeChildren(ParseHtml(html));
}

// Returns the message of the HtmlParseError the parser throws, or an empty string when the input
// parses.
QString parseError(const QString& html)
{
    try {
        ParseHtml(html);
    } catch (const HtmlParseError& error) {
        return error.message();
    }
    return {};
}

// Restores the global option whatever a test does with it.
struct QuoteBlindInputTagsGuard
{
    // Sets the option back to true, the value that the other tests expect, even when a check fails
    // halfway through.
    ~QuoteBlindInputTagsGuard() { QuoteBlindInputTags = true; }
};

} // namespace

class TestHtmlParser : public QObject
{
    Q_OBJECT

private slots:
    void treeShape_data();
    void treeShape();
    void attributes_data();
    void attributes();
    void sourceAndText();
    void quoteBlindInputTags();
    void entities_data();
    void entities();
    void parseErrors_data();
    void parseErrors();
    void nodesOutliveTheirRoot();
    void deepAndWideTrees();
    void realPages_data();
    void realPages();
};

void TestHtmlParser::treeShape_data()
{
    // clang-format off
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("tree");

    // A second <p> does not close the first one, so it nests inside it.
    QTest::newRow("only void elements close implicitly") << "<p>a<p>b</p>" << "P['a' P['b']]";
    QTest::newRow("void closed before the next node attaches") << "<br><span>x</span>" << "BR SPAN['x']";
    QTest::newRow("every void element")
        << "<meta><link><base><frame><img><br><wbr><embed><hr><input><keygen><col><command><device>x"
        << "META LINK BASE FRAME IMG BR WBR EMBED HR INPUT KEYGEN COL COMMAND DEVICE 'x'";
    QTest::newRow("other elements stay open") << "<custom><li>x" << "CUSTOM[LI['x']]";
    // An end tag with no matching open element is dropped, and the text around it stays in the
    // current element.
    QTest::newRow("stray end tag dropped") << "<p>a</div>b</p>c" << "P['a' 'b'] 'c'";
    QTest::newRow("lone end tag") << "</div>" << "";
    // </div> closes the span that opened after the div, so the text b lands at the top level.
    QTest::newRow("end tag closes what opened after its element") << "<div><span>a</div>b" << "DIV[SPAN['a']] 'b'";
    QTest::newRow("end tag closes the nearest open element") << "<b><b>x</b>y</b>z" << "B[B['x'] 'y'] 'z'";
    QTest::newRow("unclosed elements end with the document") << "<div><span>a" << "DIV[SPAN['a']]";
    QTest::newRow("void element inside an element that ends") << "<p><br></p>x" << "P[BR] 'x'";
    // A trailing slash makes any element empty, even a non-void one such as div.
    QTest::newRow("trailing slash closes") << "<div/>x<a href=b/>y" << "DIV 'x' A 'y'";
    QTest::newRow("names in any case") << "<DiV>x</dIv>y" << "DIV['x'] 'y'";
    QTest::newRow("double-quoted > stays in the tag") << "<a title=\"x>y\">t</a>" << "A['t']";
    // Single quotes do not protect a >, so the tag ends inside the value and the rest becomes
    // text.
    QTest::newRow("single-quoted > ends the tag") << "<a title='x>y'>t</a>" << "A['y'>t']";
    QTest::newRow("text decoded") << "<p>&lt;b&gt; &amp;lt;</p>" << "P['<b> &lt;']";
    // Comments, CDATA, processing instructions and declarations all become #COMMENT nodes, and a >
    // inside them does not end them early.
    QTest::newRow("comment") << "<!-- a > b -- c -->x" << "#COMMENT 'x'";
    QTest::newRow("cdata") << "<![CDATA[a > b]]>x" << "#COMMENT 'x'";
    QTest::newRow("processing instruction") << "<?xml version=\"1.0\" a=\">\"?>x" << "#COMMENT 'x'";
    QTest::newRow("declaration") << "<!ENTITY e \"a>b\">x" << "#COMMENT 'x'";
    QTest::newRow("doctype") << "<!doctype html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" >x"
                             << "#DOCTYPE'html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"' 'x'";
    // Inside a script, a </script> within a string or a comment does not end it; only the last,
    // bare one does.
    QTest::newRow("script skips strings and comments")
        << "<script>if (a < b) w(\"</script>\", '<\\'/script>'); /* </script> */ // </script>\n</script>x"
        << "SCRIPT[#SCRIPT'if (a < b) w(\"</script>\", '<\\'/script>'); /* </script> */ // </script>\n'] 'x'";
    QTest::newRow("script in a comment") << "<SCRIPT><!-- a </script> --></Script>x"
                                         << "SCRIPT[#SCRIPT'<!-- a </script> -->'] 'x'";
    QTest::newRow("script runs to the end of the text") << "<script>var s = \"</script>" << "SCRIPT[#SCRIPT'var s = \"</script>']";
    // The script's start tag ends at its first >, even inside double quotes, so the rest becomes
    // script text.
    QTest::newRow("script tag ends at its first >") << "<script a=\">\">x</script>"
                                                     << "SCRIPT[#SCRIPT'\">x</script>']";
    QTest::newRow("empty script") << "<script src=a></script>x" << "SCRIPT 'x'";
    QTest::newRow("closed script has no body") << "<script src=a />x" << "SCRIPT 'x'";
    // Style bodies ignore quotes, so the first </STYLE> ends the body and the leftover text
    // follows as a sibling.
    QTest::newRow("style ignores quotes") << "<style>p>q{a:'</STYLE>'}</style>" << "STYLE[#STYLE'p>q{a:''] ''}'";
    // clang-format on
}

void TestHtmlParser::treeShape()
{
    QFETCH(QString, html);
    QFETCH(QString, tree);
    QCOMPARE(treeOf(html), tree);
}

void TestHtmlParser::attributes_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("attributes"); // name=value in GetAttributeName order

    // Names come back in lower case, a bare attribute has an empty value, and spaces around = are
    // allowed.
    QTest::newRow("quoted, unquoted, bare, spaced")
        << "<a HREF=\"x y\" Title='z' checked data-x=1 w = \"2\">"
        << QStringList {"href=x y", "title=z", "checked=", "data-x=1", "w=2"};
    // A later duplicate replaces the value of the earlier one but keeps its original position in
    // the order.
    QTest::newRow("later duplicate replaces") << "<a b=1 c B=2>" << QStringList {"b=2", "c="};
    QTest::newRow("values decoded") << "<a href=\"?a=1&amp;b=&#50;\">" << QStringList {"href=?a=1&b=2"};
    QTest::newRow("unquoted value runs to whitespace") << "<a b=x\"y\" c>" << QStringList {"b=x\"y\"", "c="};
    QTest::newRow("other quote inside quotes")
        << "<a b=\"it's\" c='say \"hi\"'>" << QStringList {"b=it's", "c=say \"hi\""};
    // An unclosed quote runs to the end of the tag, so the value is x.
    QTest::newRow("unterminated quote runs to the end of the tag") << "<a b='x>" << QStringList {"b=x"};
    QTest::newRow("line breaks between attributes") << "<a\nb=1\r\n\tc=2/>" << QStringList {"b=1", "c=2"};
}

void TestHtmlParser::attributes()
{
    QFETCH(QString, html);
    QFETCH(QStringList, attributes);
    const IHtmlElementPtr element = ParseHtml(html)->GetChildren(0);
    QStringList actual;
    // Reading stops at the first empty name, which is what GetAttributeName returns past the end.
    for (int i = 0; !element->GetAttributeName(i).isEmpty(); ++i) {
        const QString name = element->GetAttributeName(i);
        // Lookups use the upper-case name, which shows that attribute lookup ignores case.
        QVERIFY(element->HasAttribute(name.toUpper()));
        actual << name + u'=' + element->GetAttribute(name.toUpper());
    }
    QCOMPARE(actual, attributes);
    QVERIFY(!element->HasAttribute(QStringLiteral("missing")));
    QCOMPARE(element->GetAttribute(QStringLiteral("missing")), QString());
    QCOMPARE(element->GetAttributeName(-1), QString());
}

void TestHtmlParser::sourceAndText()
{
    const QString html = QStringLiteral("<div id=a>\n  <p>x &amp; y<script>s&amp;</script><br></p></i>\n</div>");
    const IHtmlElementPtr document = ParseHtml(html);
    QCOMPARE(document->GetTagName(), QStringLiteral("#DOCUMENT"));
    const IHtmlElementPtr div = document->GetChildren(0);
    // Child 0 is the text "\n  ", so the P element is child 1.
    const IHtmlElementPtr p = div->GetChildren(1);
    QCOMPARE(p->GetTagName(), QStringLiteral("P"));
    QCOMPARE(p->GetSourceLine(), 2);
    QCOMPARE(p->GetSourceCol(), 3);
    QCOMPARE(p->GetOrignal(), QStringLiteral("<p>"));
    QCOMPARE(p->GetContent(), QString());
    QCOMPARE(p->GetCloseTag()->GetOrignal(), QStringLiteral("</p>"));
    QCOMPARE(p->GetCloseTag()->GetTagName(), QStringLiteral("P"));
    // A void element such as BR has no close tag, and an index past the last child gives null.
    QVERIFY(p->GetChildren(2)->GetCloseTag() == nullptr); // BR
    QVERIFY(p->GetChildren(3) == nullptr);

    const IHtmlElementPtr text = p->GetChildren(0);
    QCOMPARE(text->GetOrignal(), QStringLiteral("x &amp; y"));
    QCOMPARE(text->GetContent(), QStringLiteral("x & y"));
    QCOMPARE(text->GetInnerText(), QStringLiteral("x & y"));
    QCOMPARE(text->GetOuterHtml(), QStringLiteral("x &amp; y"));
    QCOMPARE(text->GetInnerHtml(), QString());
    // Script content is decoded too: "s&amp;" becomes "s&".
    QCOMPARE(p->GetChildren(1)->GetChildren(0)->GetContent(), QStringLiteral("s&"));

    // The stray </i> is no part of any node.
    QCOMPARE(p->GetOuterHtml(), QStringLiteral("<p>x &amp; y<script>s&amp;</script><br></p>"));
    QCOMPARE(p->GetInnerHtml(), QStringLiteral("x &amp; y<script>s&amp;</script><br>"));
    QCOMPARE(document->GetOuterHtml(), QString(html).remove(QStringLiteral("</i>")));
    // Inner text leaves out the script body "s&" and keeps the whitespace around the paragraph.
    QCOMPARE(div->GetInnerText(), QStringLiteral("\n  x & y\n"));
}

void TestHtmlParser::quoteBlindInputTags()
{
    QuoteBlindInputTagsGuard guard;
    const QString html = QStringLiteral("<input value=\"a>b\">c");
    QVERIFY(QuoteBlindInputTags);
    // With the switch on, the input tag ends at the first >, even inside double quotes, so the
    // value is a and the rest becomes text.
    QCOMPARE(treeOf(html), QStringLiteral("INPUT 'b\">c'"));
    QCOMPARE(ParseHtml(html)->GetChildren(0)->GetAttribute(QStringLiteral("value")), QStringLiteral("a"));
    QuoteBlindInputTags = false;
    // With the switch off, the input tag honours double quotes like any other tag.
    QCOMPARE(treeOf(html), QStringLiteral("INPUT 'c'"));
    QCOMPARE(ParseHtml(html)->GetChildren(0)->GetAttribute(QStringLiteral("value")), QStringLiteral("a>b"));
}

void TestHtmlParser::entities_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("decoded once") << "&amp;lt;" << "&lt;";
    QTest::newRow("no semicolon") << "AT&T" << "AT&T";
    QTest::newRow("shortest reference") << "&lt;" << "<";
    // &#$ starts a hexadecimal number: $41 is 65, giving A, and $4a is 74, giving J.
    QTest::newRow("decimal and $hex") << "&#65;&#$41;&#$4a;" << "AAJ";
    // The x is not a digit and restarts the number, so 41 is read as decimal, which is the
    // character ).
    QTest::newRow("a non-digit starts the number again") << "&#x41;" << ")";
    QTest::newRow("first and last of the table") << "&nbsp;&euro;" << QString::fromUtf8("\u00a0\u20ac");
    QTest::newRow("names are case-sensitive") << "&Eacute;cole &eacute; &Dagger;&dagger;"
                                              << QString::fromUtf8("École é ‡†");
    // An all-upper-case spelling is also accepted for a name that is written in lower case.
    QTest::newRow("upper-case spelling of a lower-case name") << "&AMP; &NBSP;" << QString::fromUtf8("& \u00a0");
    QTest::newRow("unknown name kept as written") << "R&D; Paris" << "R&D; Paris";
    QTest::newRow("reference after an unknown one") << "A & B &amp; C;" << "A & B & C;";
    QTest::newRow("beyond the basic plane") << "&#128512;" << QString::fromUtf8("😀");
    // Zero, a surrogate code such as 55296, and a code past the Unicode range each give U+FFFD.
    QTest::newRow("no character for zero, surrogates or huge codes")
        << "&#0;&#55296;&#99999999999999;" << QString::fromUtf8("\ufffd\ufffd\ufffd");
    // clang-format on
}

void TestHtmlParser::entities()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeHtmlEntities(text), decoded);
}

void TestHtmlParser::parseErrors_data()
{
    // clang-format off
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("message");

    // 151 characters with no closing >, longer than the 100 that an error message shows.
    const QString longTag = u'<' + QString(150, u'a');
    QTest::newRow("unterminated tag") << "<p>\n<a href=\"x>" << "LineNum:2无法找到Tag结束点:<a href=\"x>";
    QTest::newRow("source shown is cut at 100 characters") << longTag << "LineNum:1无法找到Tag结束点:" + longTag.left(100);
    QTest::newRow("bare less-than") << "a < b" << "LineNum:1无法找到Tag结束点:< b";
    QTest::newRow("unterminated comment") << "<!-- x ->" << "LineNum:1无法找到Tag结束点:<!-- x ->";
    QTest::newRow("unterminated doctype") << "<!DOCTYPE \">\"" << "LineNum:1无法找到Tag结束点:<!DOCTYPE \">\"";
    // The column is that of <!--, which begins after the 8 characters of <script>, so it is column
    // 9.
    QTest::newRow("unterminated script comment") << "<script><!-- x </script>" << "未完结的Script行:1;列:9;";
    QTest::newRow("unterminated style comment") << "x\n<style><!--" << "未完结的Style行:2;列:8;";
    // clang-format on
}

void TestHtmlParser::parseErrors()
{
    QFETCH(QString, html);
    QFETCH(QString, message);
    QCOMPARE(parseError(html), message);
}

void TestHtmlParser::nodesOutliveTheirRoot()
{
    IHtmlElementPtr cell;
    IHtmlElementList links;
    {
        // The document pointer goes out of scope at the end of this block, while the cell and
        // links are still held outside it.
        const IHtmlElementPtr document = ParseHtml(QStringLiteral("<td><a href=x>y</a></td>"));
        cell = document->GetChildren(0);
        links = document->SimpleCSSSelector(QStringLiteral("a"));
    }
    QCOMPARE(cell->GetInnerText(), QStringLiteral("y"));
    QCOMPARE(links.Count(), 1);
    QCOMPARE(links.Items(0)->GetAttribute(QStringLiteral("href")), QStringLiteral("x"));
    // Items past the end gives null, and IndexOf gives -1 for an element that is not in the list.
    QVERIFY(links.Items(1) == nullptr);
    QCOMPARE(links.IndexOf(cell->GetChildren(0)), 0);
    QCOMPARE(links.IndexOf(cell), -1);
}

// Nothing walks the tree recursively and nothing is quadratic: these finish at once.
void TestHtmlParser::deepAndWideTrees()
{
    constexpr int count = 100000;
    // All the end tags are stray </div>, so all 100000 <p> elements stay open and nest one inside
    // the next.
    const QString nested = QStringLiteral("<p>").repeated(count) + QStringLiteral("x") +
        QStringLiteral("</div>").repeated(count);
    const IHtmlElementPtr deep = ParseHtml(nested);
    QCOMPARE(deep->GetInnerText(), QStringLiteral("x"));
    QCOMPARE(deep->GetOuterHtml(), QStringLiteral("<p>").repeated(count) + QStringLiteral("x"));
    // Every p except the outermost has a p ancestor and a p parent, which gives count - 1 matches
    // for both selectors.
    QCOMPARE(deep->SimpleCSSSelector(QStringLiteral("p p")).Count(), count - 1);
    QCOMPARE(deep->SimpleCSSSelector(QStringLiteral("p > p")).Count(), count - 1);
    // The comma makes a union, and the plain p already matches every one of the count elements.
    QCOMPARE(deep->SimpleCSSSelector(QStringLiteral("p p p p, p")).Count(), count);

    const IHtmlElementPtr wide = ParseHtml(QStringLiteral("<br>").repeated(count));
    QCOMPARE(wide->GetChildrenCount(), count);
    // Each br except the first has an earlier br sibling. With two ~ steps, the first two are left
    // out.
    QCOMPARE(wide->SimpleCSSSelector(QStringLiteral("br ~ br")).Count(), count - 1);
    QCOMPARE(wide->SimpleCSSSelector(QStringLiteral("br ~ br ~ br")).Count(), count - 2);

    const QString manyAttributes = QStringLiteral("<a") + QStringLiteral(" b").repeated(count) +
        QStringLiteral(" c=1>");
    // The 100000 repeated b attributes collapse into one, so c is the name at index 1.
    QCOMPARE(ParseHtml(manyAttributes)->GetChildren(0)->GetAttributeName(1), QStringLiteral("c"));
}

void TestHtmlParser::realPages_data()
{
    QTest::addColumn<QString>("path");
    const QDir pages(testDataPath(QStringLiteral("html-pages")));
    const QStringList files = pages.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << pages.filePath(file);
}

// Pages from documentation packages: they parse, keep every character of the source that is
// not a dropped end tag, and find what a simple scan of the source finds.
void TestHtmlParser::realPages()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const IHtmlElementPtr document = ParseHtml(html);
    const QString outer = document->GetOuterHtml();
    // The output can only shrink, because dropped end tags are the sole source text that is lost.
    QVERIFY(outer.size() <= html.size());
    // At least 90% of the source must remain, so losing more than stray end tags fails.
    QVERIFY(outer.size() > html.size() * 9 / 10);
    QCOMPARE(document->SimpleCSSSelector(QStringLiteral("title")).Count(), 1);
    const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*\\bhref="), QRegularExpression::CaseInsensitiveOption);
    // The number of links with an href must equal what a regex scan of the raw source finds.
    QCOMPARE(document->SimpleCSSSelector(QStringLiteral("a[href]")).Count(), int(html.count(anchor)));
    QVERIFY(!document->SimpleCSSSelector(QStringLiteral("body"))[0]->GetInnerText().trimmed().isEmpty());
}

QTEST_GUILESS_MAIN(TestHtmlParser)
#include "tst_html.moc"
