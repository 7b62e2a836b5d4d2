#pragma once

#include "import/ImportTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class Database;
class TXlsxWorkbook;
class TXlsWorkbook;

// Where the grid's rows come from. Opening and reading throw AppError with a message for
// the user; a source never hands over a partial result as if it were whole.
class TImportSource
{
public:
    virtual ~TImportSource();

    QString FileName;
    TImportFileFormat CurrentFileFormat = iffNone;
    // The statement the table dialog starts with: the last one run.
    QString Sql;

    virtual QString Kind() const = 0; // "Excel", "Access", "MARC", "Other"
    virtual QList<TImportFileFormat> FileFormats() const = 0;
    virtual bool IsDBSource() const { return true; }
    virtual bool IsExcel() const { return false; }
    // Opens the chosen file (or connection) so that Tables and the reading functions work.
    virtual void OpenConnection() = 0;
    virtual void CloseConnection() { }
    // Sheets ("Sheet1$") or tables, user tables only.
    virtual QStringList Tables() const = 0;
    virtual TImportData ReadTable(const QString& table) = 0;
    // Runs a SELECT over the source. File sources run it over a copy of their tables in a
    // private in-memory database, whose columns are named F1, F2, ….
    virtual TImportData ReadSql(const QString& sql);
    // "SELECT * FROM <table>" as the table dialog writes it.
    virtual QString TableSql(const QString& table) const;

protected:
    TImportData readSqlOverTables(const QString& sql);
};

class TImportSourceExcel : public TImportSource
{
public:
    TImportSourceExcel();
    ~TImportSourceExcel() override;
    QString Kind() const override { return QStringLiteral("Excel"); }
    QList<TImportFileFormat> FileFormats() const override { return {iffExcel2003, iffExcel2007, iffText}; }
    bool IsExcel() const override { return true; }
    void OpenConnection() override;
    void CloseConnection() override;
    QStringList Tables() const override;
    TImportData ReadTable(const QString& table) override;
    QString TableSql(const QString& table) const override;

private:
    std::unique_ptr<TXlsxWorkbook> m_xlsx;
    std::unique_ptr<TXlsWorkbook> m_xls;
    QString m_textTable;
};

class TImportSourceAccess : public TImportSource
{
public:
    ~TImportSourceAccess() override;
    QString Kind() const override { return QStringLiteral("Access"); }
    QList<TImportFileFormat> FileFormats() const override { return {iffAccess2003, iffAccess2007}; }
    void OpenConnection() override;
    QStringList Tables() const override { return m_tables; }
    TImportData ReadTable(const QString& table) override;

private:
    QStringList m_tables;
};

class TImportSourceMARC : public TImportSource
{
public:
    QString Kind() const override { return QStringLiteral("MARC"); }
    QList<TImportFileFormat> FileFormats() const override { return {iffCNMARC}; }
    bool IsDBSource() const override { return false; }
    void OpenConnection() override;
    QStringList Tables() const override { return {}; }
    TImportData ReadTable(const QString&) override;
};

// Another database by connection string: "Provider = SQLite|PostgreSQL|ODBC; …".
class TImportSourceOther : public TImportSource
{
public:
    TImportSourceOther();
    ~TImportSourceOther() override;
    QString ConnString;
    QString Kind() const override { return QStringLiteral("Other"); }
    QList<TImportFileFormat> FileFormats() const override { return {}; }
    void OpenConnection() override;
    void CloseConnection() override;
    QStringList Tables() const override;
    TImportData ReadTable(const QString& table) override;
    TImportData ReadSql(const QString& sql) override;
    QString TableSql(const QString& table) const override;

private:
    std::unique_ptr<Database> m_database;
};

// A source of the given kind ("Excel", "Access", "MARC", "Other"); null for another name.
std::unique_ptr<TImportSource> NewImportSource(const QString& kind);
// The kind of source that reads a file of this name.
QString ImportSourceKindOf(const QString& fileName);

// Rows are read at most this many; more is refused rather than cut short.
inline constexpr int MaxImportRows = 2000000;
