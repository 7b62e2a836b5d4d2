#pragma once

#include <QList>
#include <QPair>
#include <QString>

class Dialect;
class QComboBox;

// The list queries of the catalogue, readers and circulation windows, built with
// TSQLBuilder: the base SELECT, "WHERE " with `condition` (or 1=1) and, for a user bound
// to a book room, the room restriction as the always-condition, and the order. The
// dialect is the shared connection's unless one is given (workers and tools).
QString BookListSql(const QString& condition = {});
QString BookViewSql(const QString& condition = {});
QString CopyListSql(const QString& condition = {});
QString ReaderListSql(const QString& condition = {});
// `withBookRoom` false leaves the room restriction out (the desk shows a reader's loans
// of every room).
QString LoanListSql(const QString& condition = {}, bool withBookRoom = true);
QString PublisherListSql(const QString& condition = {});

QString CopyListSql(const Dialect& dialect, const QString& condition);
QString LoanListSql(const Dialect& dialect, const QString& condition, bool withBookRoom = true);

// Fills `combo` with the captions of the title search fields (the column as item data) and selects `column`'s, the
// first when it is not offered.
void FillFindFields(QComboBox* combo, const QString& column);
// `column` containing `text` (matched literally); a call number or barcode finds the titles
// through their copies. Empty for empty text or no column.
QString FindFieldCondition(const QString& column, const QString& text);
QString FindFieldCondition(const QComboBox* combo, const QString& text);
// The shared connection's database has the substring indexes (see SubstringIndex.h).
bool SubstringIndexesReady();
// `column` of `table` containing `text` (matched literally) on the shared connection,
// narrowed by the column's substring index where there is one.
QString ContainsCondition(const QString& table, const QString& column, const QString& text);

// The name of the most specific of: the whole class number, its part before the last "."
// (or "-" when there is no "."), and its first character. Empty when none is a class.
QString CateNameOfClass(const QString& classNumber);
