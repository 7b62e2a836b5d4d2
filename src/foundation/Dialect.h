#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

struct ColumnDef;

// How literal text is matched by `Dialect::likeCondition`.
enum class LikeMatch { Contains, StartsWith, EndsWith, Exact };

// Every place where the SQL of the two engines differs. The SQL texts of the program are
// otherwise written once; `translate` adapts what the server engine cannot read as is.
class Dialect
{
public:
    virtual ~Dialect() = default;

    virtual bool isFileDatabase() const = 0;
    virtual QString engineName() const = 0;

    // DDL
    virtual QString columnDefinition(const ColumnDef& column) const = 0;
    virtual QStringList prepareDatabase() const { return {}; }

    // Literals and expressions
    // The one quoting function: doubles single quotes and encloses the text in them. Text
    // holding a NUL character is refused (AppError): the engines would cut it short.
    static QString quote(const QString& value);
    // `column LIKE '<pattern>' ESCAPE '!'` matching `text` literally ('%', '_' and the escape
    // character lose their meaning); the same text on both engines.
    static QString likeCondition(const QString& column, const QString& text, LikeMatch match);
    // The same for a pattern whose '%' and '_' are wildcards as given; only the escape
    // character is made literal, so a backslash means itself on both engines.
    static QString likePatternCondition(const QString& column, const QString& pattern);
    // `text` with '%', '_' and the escape character escaped for likePatternCondition.
    static QString escapeLike(const QString& text);
    static inline const QChar LikeEscape = QLatin1Char('!');
    // Any value as an SQL literal: NULL, a number, 1/0 for booleans, quoted text or date.
    QString literal(const QVariant& value) const;
    virtual QString blobLiteral(const QByteArray& bytes) const = 0;
    QString dateLiteral(const QDate& date) const;
    QString dateTimeLiteral(const QDateTime& dateTime) const;
    virtual QString nowExpression() const = 0; // server date and time
    virtual QString todayExpression() const = 0; // server date
    virtual QString dateDiffDays(const QString& from, const QString& to) const = 0;
    virtual QString addDays(const QString& dateExpression, const QString& days) const = 0;
    QString ifNull(const QString& expression, const QString& replacement) const;
    QString limit(const QString& select, int rows) const;
    QString randomFunction() const { return QStringLiteral("RANDOM()"); }
    QString quoteAlias(const QString& alias) const;

    // Statements
    virtual QString emptyTable(const QString& table) const = 0;
    // A column of a search index, so that the lists' order (NULLs first ascending, last
    // descending) can be read from the index.
    virtual QString indexColumn(const QString& column) const { return column; }
    // After rows were inserted with explicit identity values.
    virtual QStringList afterExplicitIdentity(const QString& table, const QString& column) const = 0;

    virtual QString translate(const QString& sql) const { return sql; }

    // Texts written once for both engines where the two original dialects differed.
    // The loan records with ExceedDays: days from the due date to the return, or to today.
    QString loanListSelect() const;
    // Copies joined to their titles; the columns both tables have are also given under
    // the aliases "Copies_tab.BookID", "Copies_tab.RegDate", "Copies_tab.Operator",
    // "Books_tab.RegDate" and "Books_tab.Operator".
    QString copyListSelect() const;
    QString nullToEmpty(const QString& expression) const { return ifNull(expression, QStringLiteral("''")); }
    // UPDATE target SET assignments FROM source WHERE condition (both engines read this form).
    QString updateFrom(const QString& target, const QString& assignments, const QString& source,
                       const QString& condition) const;
    // The next call number of a class: the largest number following "<class>/" among the
    // copies' call numbers, plus 1 (1 when there is none).
    virtual QString nextCallNumberSql(const QString& classCode) const = 0;
    // Statements before rows are inserted with explicit identity values (none is needed:
    // both engines accept them; afterExplicitIdentity moves the counters on).
    QStringList beforeExplicitIdentity(const QString&) const { return {}; }
    // `select` holding its rows against deletes and key changes until the transaction ends
    // (a delete made meanwhile waits for it, a delete before it is seen); the file engine's
    // transaction holds the whole database already.
    QString sharedRowLock(const QString& select) const;
    // Paging of a list: the exact count and one page of any SELECT (ORDER BY included).
    QString countSql(const QString& select) const;
    QString pageSql(const QString& select, qint64 offset, int rows) const;
};

class SqliteDialect final : public Dialect
{
public:
    bool isFileDatabase() const override { return true; }
    QString engineName() const override { return QStringLiteral("SQLite"); }
    QString columnDefinition(const ColumnDef& column) const override;
    QString nowExpression() const override;
    QString todayExpression() const override;
    QString dateDiffDays(const QString& from, const QString& to) const override;
    QString addDays(const QString& dateExpression, const QString& days) const override;
    QString emptyTable(const QString& table) const override;
    QStringList afterExplicitIdentity(const QString& table, const QString& column) const override;
    QString blobLiteral(const QByteArray& bytes) const override;
    QString nextCallNumberSql(const QString& classCode) const override;
};

class PostgresDialect final : public Dialect
{
public:
    bool isFileDatabase() const override { return false; }
    QString engineName() const override { return QStringLiteral("PostgreSQL"); }
    QString columnDefinition(const ColumnDef& column) const override;
    QStringList prepareDatabase() const override;
    // CREATE DATABASE for a library database: UTF-8 with the "C" character classification,
    // which citext needs to fold ASCII case only (the schema refuses other databases).
    static QString createDatabaseSql(const QString& name);
    QString nowExpression() const override;
    QString todayExpression() const override;
    QString dateDiffDays(const QString& from, const QString& to) const override;
    QString addDays(const QString& dateExpression, const QString& days) const override;
    QString emptyTable(const QString& table) const override;
    QString indexColumn(const QString& column) const override { return column + QStringLiteral(" NULLS FIRST"); }
    QStringList afterExplicitIdentity(const QString& table, const QString& column) const override;
    QString blobLiteral(const QByteArray& bytes) const override;
    QString nextCallNumberSql(const QString& classCode) const override;
    // Square-bracketed names ([Memo]) become plain names.
    QString translate(const QString& sql) const override;
};
