#pragma once

#include "netcat/CatalogSpider.h"
#include "netcat/Z3950Target.h"

// A library catalogue over Z39.50 or SRU. The list already holds the full records, so a
// download takes the list entry at the position its URL names.
class TZ3950Spider : public TDBSpider
{
public:
    explicit TZ3950Spider(TZ3950Target target);

    // Raises NetworkError with the target's message when the search fails; each record that
    // cannot be read is reported as a warning and the others are returned.
    TResources Search(TSearchField field, const QString& value) override;

    const TZ3950Target& Target() const { return m_target; }

private:
    TZ3950Target m_target;
};
