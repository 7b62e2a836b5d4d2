#pragma once

#include "foundation/Schema.h"
#include "import/ImportTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class Database;
class QSqlError;

// A column of the system a source column can be mapped to.
struct TImportField
{
    QString Name; // column name (ReaderCateName for the reader's category)
    QString Label; // as the mapping menu shows it
    ColumnType Type = ColumnType::Text;
    bool IsCopyField = false; // belongs to the copy, not to the title (book target only)
};

// One mapped grid cell: its trimmed text and the index of its field in AllFields.
struct TImportPair
{
    QString Text;
    int Field = -1;
};
using TImportRecord = QList<TImportPair>;

// Where imported rows go: titles with their copies, readers or publishers. Every value is
// bound as a parameter; uniqueness and duplicates compare text ignoring ASCII case, as the
// unique indexes do; a unique index refusing a row another workstation just stored makes the
// row a duplicate rather than an error.
class TImportTarget
{
public:
    explicit TImportTarget(Database& database);
    virtual ~TImportTarget();
    TImportTarget(const TImportTarget&) = delete;
    TImportTarget& operator=(const TImportTarget&) = delete;

    QString Name; // "书刊信息", "读者信息", "出版单位"
    QString TableName; // the table duplicates are counted in
    QList<TImportField> AllFields;
    QStringList RequiredFields;
    QList<int> ImportFields; // mapped fields, left to right
    QStringList DuplicateCheckFields;
    QString LastImportMsgs;
    // Stamped on new rows as the record rules do: the operator and a bound user's book room.
    QString Operator;
    QString BookRoom;

    // Index in AllFields of a field name ("Copies_tab.RegDate" picks the copy's field);
    // -1 when there is none. Names ignore case.
    int FieldIndex(const QString& name) const;
    // The mapped fields a duplicate condition may use: those of the target's own table.
    QList<int> DuplicateCandidateFields() const;
    // Checks before a run; empty when it may start, else the message for the user.
    virtual QString Prepare();
    // Imports one record; LastImportMsgs holds its messages afterwards. Runs inside the
    // caller's transaction as a savepoint: a row that fails leaves nothing behind.
    TImportRecordState ImportRecord(const TImportRecord& rec);

    Database& database() const { return m_database; }

protected:
    // Column values of one new row.
    using Values = QList<QPair<QString, QVariant>>;
    struct UniqueColumn
    {
        QString Field;
        QString Table;
    };

    void addField(const QString& table, const QString& column, bool isCopyField = false);
    void addMessage(const QString& message);
    QString textOf(const TImportRecord& rec, const QString& field) const;
    // Required fields, then unique columns; irsNormal when the row may be written.
    TImportRecordState ValidateRecord(const TImportRecord& rec);
    // Fills `values` from the pairs of the own table's (or the copy's) fields.
    bool fillValues(const TImportRecord& rec, bool copyFields, Values& values);
    // A field the plain assignment cannot handle; false with a message when it fails,
    // `handled` false when the field is left to the plain assignment.
    virtual bool ConvertSpecialField(const TImportField& field, const QString& text, Values& values, bool& handled);
    virtual TImportRecordState importValidated(const TImportRecord& rec) = 0;

    // The duplicate condition over the new row's values, with its bound values.
    QString duplicateWhere(const Values& values, QVariantList& bound) const;
    qint64 insertRow(const QString& table, const QString& keyColumn, const Values& values);
    static void setValue(Values& values, const QString& column, const QVariant& value);
    QDateTime today() const;
    // Runs a statement of the import with bound values, prepared once per target, and gives
    // the first value of its first row (invalid for none); failures throw as Database does
    // (DuplicateValueError for a unique index).
    QVariant execCached(const QString& sql, const QVariantList& values);
    [[noreturn]] static void throwStatementError(const QSqlError& error);

    Database& m_database;
    QList<UniqueColumn> m_uniqueColumns;

private:
    mutable QDateTime m_today;
    QHash<QString, QSqlQuery> m_statements;
};

class TImportTargetBooks : public TImportTarget
{
public:
    explicit TImportTargetBooks(Database& database);
    QString Prepare() override;

protected:
    TImportRecordState importValidated(const TImportRecord& rec) override;

private:
    TImportRecordState addCopy(const TImportRecord& rec, qint64 bookId, bool existingTitle);
};

class TImportTargetReaders : public TImportTarget
{
public:
    explicit TImportTargetReaders(Database& database);
    QString Prepare() override;

protected:
    bool ConvertSpecialField(const TImportField& field, const QString& text, Values& values, bool& handled) override;
    TImportRecordState importValidated(const TImportRecord& rec) override;

private:
    bool m_cardStore = false;
    QHash<QString, qint64> m_categories; // by case-folded name
};

class TImportTargetPublishers : public TImportTarget
{
public:
    explicit TImportTargetPublishers(Database& database);

protected:
    TImportRecordState importValidated(const TImportRecord& rec) override;
};

// "books", "readers" or "publishers"; null for another name.
std::unique_ptr<TImportTarget> NewImportTarget(const QString& kind, Database& database);

struct TImportCounts
{
    int Success = 0;
    int Duplicate = 0;
    int Error = 0;
    bool Stopped = false;

    void Add(TImportRecordState state);
};
// "导入完成，以下为导入结果统计：\n成功：n\n重复：n\n错误：n\n"
QString ImportSummaryText(const TImportCounts& counts);
// "成功：n 重复：n 错误：n"
QString ImportSummaryLine(const TImportCounts& counts);

// One grid row handed to a run: its number (the caller's), its record.
struct TImportRunRow
{
    int Row = 0;
    TImportRecord Record;
};

struct TImportRowOutcome
{
    int Row = 0;
    TImportRecordState State = irsNormal;
    QString Messages;
};

// Imports rows in the order given (the tool passes the grid from the last row up). Each row
// is a savepoint inside a transaction that commits every BatchRows rows or BatchMilliseconds,
// so a big import does not wait for a disk flush per row. Outcomes are reported only once
// their batch has committed: a row is "成功" only when it is stored. A failure that ends the
// run (an exception) rolls back the current batch, whose rows are then not reported at all,
// and propagates. A dry run keeps everything in one transaction and rolls it back.
class TImportRun
{
public:
    TImportRun(Database& database, TImportTarget& target);

    int BatchRows = 500;
    int BatchMilliseconds = 1000;
    bool DryRun = false;
    // Asked before each row; true ends the run after committing what was done.
    std::function<bool()> ShouldStop;
    // After each row (progress); may throw to end the run.
    std::function<void(int done)> AfterRow;
    std::function<void(const TImportRowOutcome&)> RowFinished;

    TImportCounts Run(const QList<TImportRunRow>& rows);

private:
    void publish(QList<TImportRowOutcome>& outcomes, TImportCounts& counts);

    Database& m_database;
    TImportTarget& m_target;
};
