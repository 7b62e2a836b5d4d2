#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>

class Database;

// A forward-only SELECT read through the engine's own client library (sqlite3_step, libpq
// in single-row mode) on the connection of `database`, for reading many rows fast: Qt's
// layer costs more than the engine itself there. The record and the values are those a
// forward-only QSqlQuery of that connection gives (same names, types and conversions), so
// that callers can switch without changing what they produce.
//
// The statement runs inside whatever transaction the connection has open. The connection
// serves nothing else until the query is destroyed; destroying it early cancels the rest.
// Errors throw DatabaseError with the engine's message.
class NativeQuery
{
public:
    // False when the connection's driver does not hand out its engine handle.
    static bool isSupported(Database& database);

    NativeQuery(Database& database, const QString& select);
    ~NativeQuery();
    NativeQuery(const NativeQuery&) = delete;
    NativeQuery& operator=(const NativeQuery&) = delete;

    const QSqlRecord& record() const;
    // Moves to the next row (the first one at the first call); false after the last.
    bool next();
    QVariant value(int column) const;

    // A value as the engine holds it, for readers that copy text through unconverted.
    // Integer: `integer` (and, from the server, its digits in `text`); Text: UTF-8 as
    // stored; Date: a date or date-time in ISO text (the server's date and timestamp
    // types); Other: ask value(). `text` is valid until the next call of next().
    struct Raw
    {
        enum Kind { Null, Integer, Text, Date, Other };
        Kind kind = Null;
        qint64 integer = 0;
        const char* text = nullptr;
        qsizetype size = 0;
    };
    Raw raw(int column) const;

    class Source;

private:
    std::unique_ptr<Source> m_source;
};
