#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;
class Dialect;

enum class ColumnType { Identity, Int, SmallInt, Bool, DateTime, Money, Text, Memo, Blob };

struct ColumnDef
{
    QString name;
    ColumnType type;
    int width = 0; // characters, for Text
    QString label; // caption shown to users; empty means never shown
    QString defaultValue; // SQL literal, empty for none
};

// A column whose values are unique ignoring ASCII case, enforced by the index UX_<Table>_<Column>.
struct UniqueDef
{
    QString column;
    bool emptyAllowed = false; // empty text may repeat (the index leaves it out); NULLs always may
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QList<QStringList> indexes; // searched columns, one index per entry
    QList<UniqueDef> uniques;

    const ColumnDef* column(const QString& name) const;
    QString keyColumn() const; // the identity column, empty when there is none
};

// A unique index of the schema, as found again from its name or from an engine's error.
struct UniqueIndex
{
    QString name; // UX_<Table>_<Column>
    QString table;
    QString column;
    bool emptyAllowed = false;
};

struct ViewDef
{
    QString name;
    QString baseTable; // the table a row of the view posts to
    QString (*sql)(const Dialect&);
    QList<ColumnDef> extraColumns; // computed or joined columns with their labels
};

// The one definition of every table, column, view and index of the library database.
class Schema
{
public:
    static const Schema& instance();

    const QList<TableDef>& tables() const { return m_tables; }
    const QList<ViewDef>& views() const { return m_views; }
    const TableDef* table(const QString& name) const;
    const ViewDef* view(const QString& name) const;

    // The label of a column of a table or view; for a bare field name (no table given)
    // the first table that has it. Empty when the column has no label.
    QString label(const QString& table, const QString& column) const;
    QString label(const QString& column) const;

    // Every unique index, and the one with this name (ignoring case: the server engine
    // reports names in lower case); null when there is none.
    const QList<UniqueIndex>& uniqueIndexes() const { return m_uniqueIndexes; }
    const UniqueIndex* uniqueIndex(const QString& indexName) const;
    // The unique index an engine's error text reports as violated: the server engine names
    // the index, the file engine the table and column ("UNIQUE constraint failed: T.C").
    const UniqueIndex* violatedUniqueIndex(const QString& errorText) const;
    // "您输入的<label>已存在。" for that index, with the column's label; empty when the error
    // is no violation of a unique index of the schema.
    QString uniqueViolationMessage(const QString& errorText) const;

    // DDL for a new database, in execution order.
    QStringList createStatements(const Dialect& dialect) const;

private:
    Schema();
    QList<TableDef> m_tables;
    QList<ViewDef> m_views;
    QList<UniqueIndex> m_uniqueIndexes;
};

// Creates every table, view and index, fills the seed rows and records the schema's
// version, in one transaction.
// Throws when the database already has the tables.
void CreateDatabaseSchema(Database& database);
void SeedDatabase(Database& database);
