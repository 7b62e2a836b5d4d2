#include "AlephPages.h"

namespace {

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString AlephResultPage(const QList<AlephEntry>& entries)
{
    // The header cell reports the range as 1 to the entry count, so three entries give "记录 1 - 3".
    QString page =
        QStringLiteral(
            "<html><head><title>检索结果</title></head><body>\n"
            "<form name=\"form1\" action=\"ignored\"><input name=\"request\" onKeyPressed=\"\"return enterKey(event)\" "
            "value=\"a > b\"></form>\n"
            "<table><tr><td class=\"td1\">记录 1 - %1</td><td class=\"td1\">排序</td></tr></table>\n<table>\n")
            .arg(entries.size());
    for (const AlephEntry& entry : entries) {
        const QString look = entry.HeadingMissing ? QStringLiteral("Heading : 9917 missing")
                                                  : QStringLiteral("- 查看 -");
        // The row number is the entry's offset in the list's contiguous storage plus one, so the
        // first entry is numbered 1. Every link, label and value goes through HTML escaping.
        page += QStringLiteral("<tr><td class=\"td1\"><a href=\"%1\">%2</a></td><td class=\"td1\"><input "
                               "type=checkbox></td><td class=\"td1\">%3</td><td class=\"td1\">&nbsp;</td></tr>\n")
                    .arg(Escaped(entry.Href), look, QString::number(&entry - entries.data() + 1));
        for (const auto& [label, value] : entry.Fields)
            page += QStringLiteral("<tr><td class=\"td1\">&nbsp;</td><td class=\"td1\"></td><td class=\"td1\">%1"
                                   "</td><td class=\"td1\">%2</td></tr>\n")
                        .arg(Escaped(label), Escaped(value));
    }
    return page + QStringLiteral("</table>\n<td class=\"td1\">页脚</td></body></html>\n");
}

QString AlephFullPage(const QStringList& lines)
{
    QString page = QStringLiteral("<html><body><table><tr><td class=\"td1\">导航</td></tr></table>\n<table>\n");
    for (const QString& line : lines) {
        // Splits each line at its first tab, so "245\t|a物权法" gives a tag cell "245" and a content
        // cell "|a物权法".
        const qsizetype tab = line.indexOf(u'\t');
        page += QStringLiteral("<tr><td class=\"td1\" id=\"bold\" nowrap>%1</td><td class=\"td1\">%2</td></tr>\n")
                    .arg(Escaped(line.left(tab)), Escaped(line.mid(tab + 1)));
    }
    return page + QStringLiteral("</table></body></html>\n");
}

AlephCatalogue::AlephCatalogue()
{
    server.SetHandler([this](const StandInRequest& request) {
        const QString func = request.QueryValue(QStringLiteral("func"));
        StandInReply reply;
        if (func == QLatin1String("option-update")) {
            // Each option update raises the counter before building the form, so the first session
            // is SESSION-1, and its form posts to that session under the server's base.
            ++m_sessions;
            reply.Body = QStringLiteral("<html><body><form name=\"form1\" method=post action=\"%1/F/SESSION-%2\">"
                                        "<input name=x></form></body></html>")
                             .arg(server.Base())
                             .arg(m_sessions)
                             .toUtf8();
        } else if (func == QLatin1String("find-b")) {
            // Each pending failure consumes one search and answers 500, so setting
            // FailNextSearches to 2 fails two searches and serves the third.
            if (FailNextSearches > 0) {
                --FailNextSearches;
                return TextReply(500, "down");
            }
            reply.Body = AlephResultPage(Results).toUtf8();
            reply.SentBytes = ResultPageSentBytes;
            reply.Chunked = ResultPageChunked;
        } else if (func == QLatin1String("full-set-set_body")) {
            const QString entry = request.QueryValue(QStringLiteral("set_entry"));
            if (!FullViews.contains(entry))
                return TextReply(404, "no such record");
            reply.Body = AlephFullPage(FullViews.value(entry)).toUtf8();
        } else {
            return TextReply(404, "unknown");
        }
        return reply;
    });
}
