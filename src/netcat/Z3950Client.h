#pragma once

#include "netcat/Resource.h"
#include "netcat/Z3950Target.h"

#include <QStringList>

#include <atomic>

// What one target answered to one search.
struct TZ3950Outcome
{
    TResources Resources; // the records that could be read, in the target's order
    QStringList RecordErrors; // one message per record that could not be read
    QString Error; // why the search failed; empty when it ran
    qint64 Hits = 0; // the target's count, which may exceed the records fetched
    bool Cancelled = false;
};

// Records fetched per search and the size one record may have.
inline constexpr int Z3950MaxRecords = 20;
inline constexpr int Z3950MaxRecordBytes = 1 << 20;

// The query a search sends: prefix (PQF) notation for Z39.50, CQL for SRU. ISBNs and ISSNs
// go normalised to their own indexes, an ISBN in its 13- and 10-digit forms; other values in
// the number field search every index.
QString Z3950QueryText(TZ3950Protocol protocol, TSearchField field, const QString& value);

// Searches one target on the calling thread and fetches up to `maxRecords` records. Never
// waits longer than the target's time-out, and returns within a tenth of a second once
// `cancel` becomes true. Failures come back as Chinese messages, never as exceptions.
TZ3950Outcome RunZ3950Search(const TZ3950Target& target, TSearchField field, const QString& value,
                             const std::atomic_bool* cancel = nullptr, int maxRecords = Z3950MaxRecords);

// The character set an ISO 2709 record is converted from: the configured one, else what the
// leader (MARC 21) or field 100 (UNIMARC) says, else UTF-8 when the bytes are valid UTF-8,
// else MARC-8 for MARC 21 and GB 18030 for the UNIMARC family.
QString IsoRecordCharset(const QByteArray& record, const QString& configured);
