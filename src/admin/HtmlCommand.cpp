/*
 * Runs the html command, which reads a file as UTF-8 and parses it with ParseHtml. With --tree it
 * prints every node as an indented tree. Otherwise it prints the tag and inner text of each
 * element that a simple CSS selector matches. Nodes and matches are each written on one line, with
 * line-breaking characters spelled out. A file that cannot be opened, or an HtmlParseError, goes
 * to the error stream with exit status 1, and wrong usage exits with 2.
 */
#include "admin/Commands.h"

#include "netcat/HtmlParser.h"

#include <QFile>

#include <utility>
#include <vector>

namespace {

// One match or node per line: control characters that would break the line are spelled out.
QString escapeLineBreaks(QString text)
{
    text.replace(u'\r', QLatin1String("\\r"));
    text.replace(u'\n', QLatin1String("\\n"));
    text.replace(u'\t', QLatin1String("\\t"));
    return text;
}

// Comment nodes show their original markup, other '#' pseudo-nodes show their content when it is
// not empty, and elements show their name followed by name="value" pairs.
QString describeNode(const IHtmlElement& node)
{
    const QString name = node.GetTagName();
    if (name == u"#COMMENT")
        return name + u' ' + escapeLineBreaks(node.GetOrignal());
    if (name.startsWith(u'#')) {
        const QString content = node.GetContent();
        return content.isEmpty() ? name : name + u' ' + escapeLineBreaks(content);
    }
    QString line = name;
    // Attributes are walked by index until GetAttributeName returns an empty name, and each value
    // is then looked up again by that name.
    for (int i = 0; !node.GetAttributeName(i).isEmpty(); ++i) {
        const QString attribute = node.GetAttributeName(i);
        line += QStringLiteral(" %1=\"%2\"").arg(attribute, escapeLineBreaks(node.GetAttribute(attribute)));
    }
    return line;
}

// Depth-first without recursion: pages with thousands of unclosed elements nest that deep.
void printTree(const IHtmlElementPtr& root, QTextStream& out)
{
    std::vector<std::pair<IHtmlElementPtr, int>> pending {{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = std::move(pending.back());
        pending.pop_back();
        // Indents two spaces per level, so a node at depth 3 starts after 6 spaces.
        out << QString(depth * 2, u' ') << describeNode(*node) << '\n';
        // Children are pushed last to first so that the first child is popped next, which keeps
        // the output in document order.
        for (int i = node->GetChildrenCount() - 1; i >= 0; --i)
            pending.emplace_back(node->GetChildren(i), depth + 1);
    }
}

void printMatches(const IHtmlElementList& matches, QTextStream& out)
{
    for (int i = 0; i < matches.Count(); ++i) {
        const IHtmlElementPtr node = matches.Items(i);
        out << node->GetTagName() << '\t' << escapeLineBreaks(node->GetInnerText()) << '\n';
    }
}

} // namespace

int runHtml(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Both forms take exactly two arguments: "--tree page.html" gives tree = true with the path in
    // args[1], and "page.html div" gives the path in args[0] with the selector in args[1].
    const bool tree = args.value(0) == QLatin1String("--tree");
    if (args.size() != 2) {
        err << "用法: velmora-admin html <文件> <选择器> | html --tree <文件>\n";
        return 2;
    }
    const QString path = tree ? args[1] : args[0];
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "无法打开文件：" << path << '\n';
        return 1;
    }
    try {
        const IHtmlElementPtr document = ParseHtml(QString::fromUtf8(file.readAll()));
        if (tree)
            printTree(document, out);
        else
            printMatches(document->SimpleCSSSelector(args[1]), out);
    } catch (const HtmlParseError& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
