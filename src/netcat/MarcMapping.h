#pragma once

#include "netcat/Marc.h"
#include "netcat/Resource.h"

#include <QByteArray>

// A record with a 245 title and no 200 field is MARC 21; the rest belong to the UNIMARC family.
TMarcFormat DetectMarcFormat(const TMarc& marc);

// The catalogue fields of a MARC 21 record (TMarcRecord reads the UNIMARC family only).
TResource Marc21ToResource(const TMarc& marc);
// The resource of a record in either family; throws MarcError when it cannot be read.
TResource IsoRecordToResource(const TMarc& marc);

// A MARCXML (or MarcXchange) record read into field lines, its format detected from its tags.
// Throws MarcError for text that is not such a record.
TMarc ReadMarcXml(const QByteArray& xml);
