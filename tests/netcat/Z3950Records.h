#pragma once

#include <QString>

// Writes the stand-in server's databases into `folder`:
//   marc21       one MARC 21 record in UTF-8 (leader position 9 "a")
//   unimarc      one UNIMARC record in UTF-8 (field 100 says so)
//   unimarc-gbk  the same record in GB 18030, with nothing saying so
//   damaged      three records; the second one's leader is broken
void WriteStandInDatabases(const QString& folder);

inline const QString StandInIsbn = QStringLiteral("9787503612343");
