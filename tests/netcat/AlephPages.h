#pragma once

// Result, full-view and option pages of an Aleph-style web catalogue, built the way those
// servers lay them out, for the stand-in server.

#include "StandInServer.h"

#include <QString>
#include <QStringList>

struct AlephEntry
{
    QString Href; // the link of the "- 查看 -" cell
    QList<QPair<QString, QString>> Fields; // label, value
    bool HeadingMissing = false;
};

QString AlephResultPage(const QList<AlephEntry>& entries);
// A full MARC view: one row per field line "tag<TAB>content".
QString AlephFullPage(const QStringList& lines);

// A catalogue at the stand-in: sessions SESSION-1, SESSION-2, …; searches answer with
// `Results`, full views with `FullViews` by set entry.
class AlephCatalogue
{
public:
    AlephCatalogue();
    QString Host() const { return server.Base(); }
    int SessionsGiven() const { return m_sessions; }

    StandInServer server;
    QList<AlephEntry> Results;
    QHash<QString, QStringList> FullViews; // by the set_entry value
    int FailNextSearches = 0;
    qsizetype ResultPageSentBytes = -1; // see StandInReply
    bool ResultPageChunked = false;

private:
    int m_sessions = 0;
};
