/*
 * Runs a blocking search against its one target, turning a failed search into a NetworkError and
 * each unreadable record into a warning.
 */
#include "netcat/Z3950Spider.h"

#include "netcat/Z3950Client.h"

#include "foundation/Messages.h"

TZ3950Spider::TZ3950Spider(TZ3950Target target)
    : m_target(std::move(target))
{ }

TResources TZ3950Spider::Search(TSearchField field, const QString& value)
{
    TZ3950Outcome outcome = RunZ3950Search(m_target, field, value);
    if (!outcome.Error.isEmpty())
        throw NetworkError(outcome.Error);
    for (const QString& message : std::as_const(outcome.RecordErrors))
        ShowWarning(message);
    // Each URL is the record's position as text, "0" for the first, so a download can find the
    // record in this list.
    for (qsizetype position = 0; position < outcome.Resources.size(); ++position)
        outcome.Resources[position].URL = QString::number(position);
    return outcome.Resources;
}
