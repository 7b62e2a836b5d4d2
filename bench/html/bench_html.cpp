// Measures HTML parsing in MB/s on a multi-megabyte page and selector queries per second,
// beside libxml2's HTML parser (and its XPath for comparable queries) on the same page.
// Times are this thread's processor time, so that a busy machine does not distort them.
//   bench_html [page.html] [seconds per figure, default 2]
// Without a page, the bodies of the documentation pages of the tests are repeated into one
// page of at least 8 MiB.
#include "netcat/HtmlParser.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <ctime>
#include <functional>

namespace {

// CLOCK_THREAD_CPUTIME_ID counts only the processor time of the calling thread.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs step over and over for about the given processor time; returns runs per second.
// cleanUp runs after each step, outside the time measured.
double rate(double seconds, const std::function<void()>& step, const std::function<void()>& cleanUp = {})
{
    // The do-while always runs step at least once, and only step's time is added up. For example,
    // 5 runs taking 2.1 s in total give about 2.38 runs per second.
    long runs = 0;
    double elapsed = 0;
    do {
        const double start = threadSeconds();
        step();
        elapsed += threadSeconds() - start;
        ++runs;
        if (cleanUp)
            cleanUp();
    } while (elapsed < seconds);
    return double(runs) / elapsed;
}

QByteArray bodyOf(const QByteArray& page)
{
    const qsizetype body = page.indexOf("<body");
    // Without "<body" the whole page is taken from 0. Otherwise the body starts just after the '>'
    // that closes the tag; if no '>' follows, indexOf's -1 plus 1 also gives 0.
    const qsizetype start = body < 0 ? 0 : page.indexOf('>', body) + 1;
    // A missing "</body>" (-1), or one lying before start, makes the slice run to the end of the
    // page.
    const qsizetype end = page.lastIndexOf("</body>");
    return page.mid(start, (end < start ? page.size() : end) - start);
}

QByteArray samplePage()
{
    const QDir pages(QStringLiteral(VELMORA_HTML_PAGES));
    QByteArray bodies;
    // Files are taken in name order, so the built page is the same on every run; files that cannot
    // be opened are skipped.
    for (const QString& name : pages.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        QFile file(pages.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bodies += bodyOf(file.readAll());
    }
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>bench</title></head><body>\n";
    constexpr qsizetype minimumSize = 8 * 1024 * 1024;
    // Appends the whole set of bodies until the page reaches 8 MiB: 300 KiB of bodies needs 28
    // copies. With no pages found, bodies is empty and the page is just the frame.
    while (page.size() < minimumSize && !bodies.isEmpty())
        page += bodies;
    return page + "</body></html>\n";
}

htmlDocPtr parseWithLibxml(const QByteArray& page)
{
    // RECOVER lets malformed markup through, NOERROR and NOWARNING silence reports, NONET forbids
    // network access, and COMPACT stores small text nodes compactly.
    return htmlReadMemory(page.constData(), int(page.size()), "bench.html", "UTF-8",
                          HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                              HTML_PARSE_COMPACT);
}

int countXPath(htmlDocPtr document, const char* expression)
{
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
    // A failed evaluation, or a result without a node set, counts as 0 found.
    const int count = result && result->nodesetval ? result->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return count;
}

struct Query
{
    const char* selector;
    // Null means the query has no XPath counterpart; its column then prints "-".
    const char* xpath; // the same question for libxml2, or null
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments().mid(1);
    bool isNumber = false;
    // The last argument is used as the seconds only if it parses as a number. The first argument
    // is used as the page only if it ends in .html, so "bench_html 5" uses the built page for 5 s.
    const double lastNumber = arguments.value(arguments.size() - 1).toDouble(&isNumber);
    const double seconds = isNumber ? lastNumber : 2.0;
    const QString pagePath = arguments.value(0).endsWith(QLatin1String(".html")) ? arguments.value(0) : QString();

    QByteArray page;
    if (pagePath.isEmpty()) {
        page = samplePage();
    } else {
        QFile file(pagePath);
        if (!file.open(QIODevice::ReadOnly)) {
            out << "cannot open " << pagePath << '\n';
            return 1;
        }
        page = file.readAll();
    }
    // Megabytes here are decimal (1e6 bytes); each MB/s figure is runs per second times this size.
    const double megabytes = double(page.size()) / 1e6;
    // Decoded once up front, so the first parse figure leaves decoding out.
    const QString text = QString::fromUtf8(page);
    out << QStringLiteral("page: %1 MB of UTF-8 (%2), %3 s per figure\n")
               .arg(QString::number(megabytes, 'f', 2),
                    pagePath.isEmpty() ? QStringLiteral("test pages repeated") : pagePath, QString::number(seconds));

    IHtmlElementPtr document = ParseHtml(text);
    const int elements = document->SimpleCSSSelector(QStringLiteral("*")).Count();
    out << QStringLiteral("elements: %1\n\n").arg(elements);

    // Freeing the document runs outside the timing for the first two figures. The third figure
    // times parsing together with destroying the temporary result.
    const auto release = [&] { document.reset(); };
    const double parse = rate(
        seconds, [&] { document = ParseHtml(text); }, release);
    const double decodeAndParse = rate(
        seconds, [&] { document = ParseHtml(QString::fromUtf8(page)); }, release);
    const double parseAndRelease = rate(seconds, [&] { (void)ParseHtml(text); });
    xmlInitParser();
    htmlDocPtr libxmlDocument = nullptr;
    // libxml2 gets the same split: parse only, with xmlFreeDoc as the untimed clean-up, then parse
    // and free together.
    const double libxml = rate(
        seconds, [&] { libxmlDocument = parseWithLibxml(page); }, [&] { xmlFreeDoc(libxmlDocument); });
    const double libxmlAndFree = rate(seconds, [&] { xmlFreeDoc(parseWithLibxml(page)); });
    // The timing loops left the document reset and the libxml2 document freed, so both are parsed
    // again for the queries.
    document = ParseHtml(text);
    libxmlDocument = parseWithLibxml(page);

    out << "parsing                                   MB/s\n";
    out << QStringLiteral("  ParseHtml (text already decoded)  %1\n").arg(parse * megabytes, 8, 'f', 1);
    out << QStringLiteral("  ParseHtml with UTF-8 decoding     %1\n").arg(decodeAndParse * megabytes, 8, 'f', 1);
    out << QStringLiteral("  ParseHtml and release             %1\n").arg(parseAndRelease * megabytes, 8, 'f', 1);
    out << QStringLiteral("  libxml2 htmlReadMemory            %1\n").arg(libxml * megabytes, 8, 'f', 1);
    out << QStringLiteral("  libxml2 htmlReadMemory and free   %1\n\n").arg(libxmlAndFree * megabytes, 8, 'f', 1);

    const Query queries[] = {
        {"td.td1", "//td[contains(concat(' ', normalize-space(@class), ' '), ' td1 ')]"},
        {"a[href]", "//a[@href]"},
        {"div p", "//div//p"},
        {"td", "//td"},
        {"pre + p", nullptr},
        {"h2, h3, h4", "//h2 | //h3 | //h4"},
        {"[class~=example]", "//*[contains(concat(' ', normalize-space(@class), ' '), ' example ')]"},
    };
    out << "query on the whole page             found    queries/s   libxml2 XPath/s\n";
    for (const Query& query : queries) {
        const QString selector = QString::fromLatin1(query.selector);
        // The match count is taken once, outside the timed loop.
        const int found = document->SimpleCSSSelector(selector).Count();
        const double ours = rate(seconds, [&] { (void)document->SimpleCSSSelector(selector); });
        QString theirs = QStringLiteral("-");
        if (query.xpath) {
            const int theirFound = countXPath(libxmlDocument, query.xpath);
            theirs = QStringLiteral("%1 (found %2)")
                         .arg(rate(seconds, [&] { (void)countXPath(libxmlDocument, query.xpath); }), 0, 'f', 1)
                         .arg(theirFound);
        }
        out << QStringLiteral("  %1 %2 %3   %4\n").arg(selector, -30).arg(found, 7).arg(ours, 11, 'f', 1).arg(theirs);
    }

    // The catalogue sources ask small questions of single cells, many times over.
    const IHtmlElementList paragraphs = document->SimpleCSSSelector(QStringLiteral("p"));
    int next = 0;
    const double small = rate(seconds, [&] {
        (void)paragraphs.Items(next)->SimpleCSSSelector(QStringLiteral("a"));
        // Cycles through the paragraphs in turn; with 3 P elements, next runs 0, 1, 2, 0.
        next = (next + 1) % paragraphs.Count();
    });
    out << QStringLiteral("\nquery \"a\" on one P element at a time: %1 queries/s (%2 P elements)\n")
               .arg(small, 0, 'f', 0)
               .arg(paragraphs.Count());

    xmlFreeDoc(libxmlDocument);
    xmlCleanupParser();
    return 0;
}
