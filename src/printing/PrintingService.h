#pragma once

#include "printing/PrintingUtility.h"
#include "printing/ReportRecords.h"
#include "printing/ReportTemplate.h"

#include <memory>

class Database;

// The records behind each data source, widget-free so that the window, velmora-admin and
// the tests build reports the same way.

// The list the utility prints from under `condition`: the copy list for book labels, the
// reader list for cards.
TListRecords::ListSql PrintingListSql(const Database& database, TPrintingUtility utility);

// Records of the list in the order of `keys`; with pictures for database templates.
std::unique_ptr<TListRecords> ListRecords(Database& database, TPrintingUtility utility, const QList<qint64>& keys,
                                          bool withPictures);
// One record per line, unchanged (empty lines give empty values).
std::unique_ptr<TReportRecords> TextRecords(TPrintingUtility utility, const QStringList& lines);
// Counted barcodes (barcode panel).
std::unique_ptr<TReportRecords> GeneratedBarCodes(TPrintingUtility utility, const TNumberedText& text, qint64 count);
// Counted spine labels: row one "/" row two.
std::unique_ptr<TReportRecords> GeneratedSpineLabels(const TNumberedText& rowOne, const TNumberedText& rowTwo,
                                                     qint64 count);

// Lines of a text: "a\nb\n" is two lines, "" none; CR LF counts as one break.
QStringList TextLines(const QString& text);
// Reads the lines of a text file of at most `maxBytes` (UTF-8, or GBK when it is not UTF-8).
bool ReadTextLines(const QString& path, QStringList& lines, QString& error, qint64 maxBytes = 64 * 1024 * 1024);

// Checks a condition typed by a user before it goes into the list's WHERE: one condition
// only (no ';', no comment, balanced quotes and parentheses). Empty when acceptable.
QString ConditionRefusal(const QString& condition);

// Makes the connection refuse writes while it lives (a read-only transaction on
// PostgreSQL, query_only on SQLite), for running a condition typed by a user.
class ReadOnlyScope
{
public:
    explicit ReadOnlyScope(Database& database);
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

private:
    Database& m_database;
};
