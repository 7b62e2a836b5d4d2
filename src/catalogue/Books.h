#pragma once

#include <QString>

class Dialect;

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
