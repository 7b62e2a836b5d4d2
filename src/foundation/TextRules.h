#pragma once

#include <QList>
#include <QString>

// The text rules the database applies, for code that has to decide the same way.

// The text without the spaces around it, as SQL's TRIM (tabs and line breaks stay).
QString TrimSpaces(const QString& text);
// The text with ASCII letters in lower case only: how the unique indexes compare.
QString FoldAsciiCase(const QString& text);
// "1, 2, 3": keys for an IN list.
QString KeyList(const QList<qint64>& keys);
