/*
 * Runs the html command through runHtml against a page written to a temporary folder, then
 * compares the exit status, standard output and error output with each data row. In the arguments,
 * PAGE is replaced by that page's path and MISSING by a path that is never created. An expected
 * error text of "*" only requires that some error text was written.
 */
#include "admin/Commands.h"

#include <QTemporaryDir>
#include <QtTest>

class TestHtmlCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void run_data();
    void run();

private:
    // A single folder serves every row; each row's page is written as page.html inside it, and
    // opening the file WriteOnly truncates the previous row's page.
    QTemporaryDir m_folder;
};

void TestHtmlCommand::init()
{
    // init runs before every row, so a folder that could not be created fails each row here,
    // before anything is written.
    QVERIFY(m_folder.isValid());
}

void TestHtmlCommand::run_data()
{
    // clang-format off
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("arguments");   // PAGE stands for the page's file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    // Two td elements carry class td1, one through a class list; the p does not count. The first
    // yields "TD", a tab, then its text with CR, LF and tab spelled out as \r, \n and \t and the i
    // tags dropped ("b<i>c</i>" gives "bc"). The empty cell gives "TD" and a tab alone.
    const QString page = QString::fromUtf8("<td class=td1>题名\r\n\tb<i>c</i></td><td class='td1 x'></td><p class=td1>");
    QTest::newRow("one line per match, line breaks spelled out")
        << page << QStringList{"PAGE", "td.td1"} << 0 << QString::fromUtf8("TD\t题名\\r\\n\\tbc\nTD\t\n") << "";
    QTest::newRow("no match") << page << QStringList{"PAGE", "span"} << 0 << "" << "";
    QTest::newRow("tree")
        << "<!DOCTYPE html><p id=x lang=\"a\tb\">a<br>b<!--c\n--><script>s</script>"
        << QStringList{"--tree", "PAGE"} << 0
        << "#DOCUMENT\n"
           "  #DOCTYPE html\n"
           "  P id=\"x\" lang=\"a\\tb\"\n"
           "    #TEXT a\n"
           "    BR\n"
           "    #TEXT b\n"
           "    #COMMENT <!--c\\n-->\n"
           "    SCRIPT\n"
           "      #SCRIPT s\n"
        << "";
    QTest::newRow("unreadable page") << "<p>\n<a href=\"x>" << QStringList{"PAGE", "a"} << 1 << ""
                                     << QString::fromUtf8("LineNum:2无法找到Tag结束点:<a href=\"x>\n");
    QTest::newRow("unreadable selector") << page << QStringList{"PAGE", "td[x"} << 1 << ""
                                         << QString::fromUtf8("无法解析Attribute值[1,5]\n");
    QTest::newRow("missing file") << page << QStringList{"MISSING", "td"} << 1 << "" << "*";
    // One argument instead of two is a usage error, reported with status 2.
    QTest::newRow("wrong arguments") << page << QStringList{"PAGE"} << 2 << "" << "*";
    // clang-format on
}

void TestHtmlCommand::run()
{
    QFETCH(QString, html);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QFile page(m_folder.filePath(QStringLiteral("page.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(html.toUtf8());
    page.close();
    // replaceInStrings replaces substrings in every argument, so the placeholder is swapped inside
    // any argument that contains it.
    arguments.replaceInStrings(QStringLiteral("PAGE"), page.fileName());
    arguments.replaceInStrings(QStringLiteral("MISSING"), m_folder.filePath(QStringLiteral("missing.html")));

    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    QCOMPARE(runHtml(arguments, out, err), status);
    // QTextStream buffers its writes, so without these flushes the strings could still be empty
    // when they are compared.
    out.flush();
    err.flush();
    QCOMPARE(outText, output);
    if (errors == u"*")
        QVERIFY(!errText.isEmpty());
    else
        QCOMPARE(errText, errors);
}

QTEST_GUILESS_MAIN(TestHtmlCommand)
#include "tst_html_command.moc"
