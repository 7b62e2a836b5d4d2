#pragma once

#include "import/ImportTypes.h"
#include "netcat/Marc.h"
#include "netcat/MarcMapping.h"
#include "netcat/Resource.h"

#include <QByteArray>
#include <QList>

// One record of an ISO 2709 exchange file, turned into the field lines TMarc holds.
struct TIsoRecord
{
    TMarc Marc;
    QString Error; // why the record could not be read; empty when it was
};

// Splits an exchange file into records (each ends with 0x1D) and reads each by its leader
// and directory. Text is UTF-8 when the leader (MARC 21 position 9) or field 100 (UNIMARC
// and CNMARC, character set "50") says so, else UTF-8 when it decodes as such, else GBK.
QList<TIsoRecord> ReadIsoRecords(const QByteArray& bytes);
TIsoRecord ReadIsoRecord(const QByteArray& record);

// The columns a MARC file gives the grid, with the book fields they are mapped to.
struct TMarcColumn
{
    QString Caption;
    QString BookField;
};
const QList<TMarcColumn>& MarcColumns();
QStringList ResourceRow(const TResource& resource);
// Every record of the file as one row; a damaged record becomes a row with its reason.
TImportData ReadMarcFile(const QString& fileName);
