#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Small source files made at test time, all holding the same table.
namespace ImportFixtures {

// A header row and two data rows.
QList<QStringList> SampleTable();

void WriteXlsx(const QString& path, const QList<QStringList>& rows, const QString& sheet = QStringLiteral("Sheet1"));
void WriteXls(const QString& path, const QList<QStringList>& rows);
void WriteText(const QString& path, const QList<QStringList>& rows, char separator, bool gbk);
void WriteSqlite(const QString& path, const QString& table, const QList<QStringList>& rows);
QByteArray ToGbk(const QString& text);

// One ISO 2709 record: fields as (tag, data) with data fields holding indicators and
// subfields ("\x1F" + code + value); `leader9` 'a' marks Unicode.
QByteArray IsoRecord(const QList<QPair<QByteArray, QByteArray>>& fields, char leader9);
QByteArray Subfield(char code, const QByteArray& value);

} // namespace ImportFixtures
