#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Database;

// How a generator shows its progress: Start with a title and a maximum, Step after each
// batch; Step returning false asks the generator to stop after that batch.
struct TGeneratorProgress
{
    std::function<void(const QString& title, int max)> Start;
    std::function<bool()> Step;
};

// A job deriving one column from others for every record at once. The work is written in
// batches of BatchRows rows, each batch one transaction, so that a stop (or a failure)
// keeps every finished batch; GenCount tells how many records (copies, for the copy
// generator) the finished batches touched.
class TBatchGenerator
{
public:
    explicit TBatchGenerator(Database& database);
    virtual ~TBatchGenerator();

    virtual QString Caption() const = 0;
    virtual QString Description() const = 0;
    // The list the generator changes, refreshed after a run: "Books", "Readers", "Publishers".
    virtual QString RefreshDataSet() const { return QStringLiteral("Books"); }

    // Runs the job; GenCount counts from 0. False when a stop ended it early.
    bool Run();
    // "<Caption>：<GenCount> 条记录进行了此操作。"
    QString ClosingMessage() const;

    bool ReGenAll = true;
    qint64 GenCount = 0;
    int BatchRows = 5000;
    TGeneratorProgress Progress;

protected:
    virtual void Generate() = 0;
    void StartProgress(int max);
    // One batch done; false when the user asked to stop.
    bool StepProgress();
    bool Stopped() const { return m_stopped; }

    Database& m_db;

private:
    bool m_stopped = false;
};

// Input codes (the initials of a name's reading) of every record of one table.
class TInputCodeGenerator : public TBatchGenerator
{
public:
    using TBatchGenerator::TBatchGenerator;

protected:
    virtual void InitFields() = 0;
    void Generate() override;

    QString m_keyField;
    QString m_sourceField;
    QString m_codeField;
    QString m_tableName;
};

class TBookInputCodeGenerator : public TInputCodeGenerator
{
public:
    using TInputCodeGenerator::TInputCodeGenerator;
    QString Caption() const override;
    QString Description() const override;

protected:
    void InitFields() override;
};

class TReaderInputCodeGenerator : public TInputCodeGenerator
{
public:
    using TInputCodeGenerator::TInputCodeGenerator;
    QString Caption() const override;
    QString Description() const override;
    QString RefreshDataSet() const override { return QStringLiteral("Readers"); }

protected:
    void InitFields() override;
};

class TPublisherInputCodeGenerator : public TInputCodeGenerator
{
public:
    using TInputCodeGenerator::TInputCodeGenerator;
    QString Caption() const override;
    QString Description() const override;
    QString RefreshDataSet() const override { return QStringLiteral("Publishers"); }

protected:
    void InitFields() override;
};

// One UPDATE … FROM statement over the titles, run over ranges of keys.
class TSQLGenerator : public TBatchGenerator
{
public:
    using TBatchGenerator::TBatchGenerator;
    // The statement; its WHERE takes "AND Books_tab.BookID BETWEEN …" after it.
    virtual QString GetSQL() const = 0;

protected:
    void Generate() override;
};

class TBookCateNameGenerator : public TSQLGenerator
{
public:
    using TSQLGenerator::TSQLGenerator;
    QString Caption() const override;
    QString Description() const override;
    QString GetSQL() const override;
};

class TBookPublishPlaceGenerator : public TSQLGenerator
{
public:
    using TSQLGenerator::TSQLGenerator;
    QString Caption() const override;
    QString Description() const override;
    QString GetSQL() const override;
};

// Copies from the quantity typed or imported into a title's input code. The barcodes are
// "<key>-<n>", n continuing after the highest such number already present, so that a
// second run never repeats a barcode.
class TCopyGenerator : public TBatchGenerator
{
public:
    using TBatchGenerator::TBatchGenerator;
    QString Caption() const override;
    QString Description() const override;

    // The quantity an input code stands for: its trimmed text as a plain decimal number;
    // 0 for anything else (WQF, -2, 2.5) and for more than MaxCopiesPerTitle.
    static int Quantity(const QString& inputCode);
    static constexpr int MaxCopiesPerTitle = 9999;

protected:
    void Generate() override;

private:
    struct Title
    {
        qint64 BookID;
        int Count;
    };
    // Returns how many copies it added.
    qint64 addCopies(QList<Title> titles);
};

// Call numbers "<class>/<n>": within one class (compared trimmed, ignoring ASCII case) the
// titles with copies are numbered 1, 2, 3… in key order; every copy of a title gets its
// title's number. Titles without a class are skipped. ReGenAll has no effect.
class TBookCodeGenerator : public TBatchGenerator
{
public:
    using TBatchGenerator::TBatchGenerator;
    QString Caption() const override;
    QString Description() const override;

protected:
    void Generate() override;
};

// The generators by the names velmora-admin knows them by.
QStringList BatchGeneratorNames();
std::unique_ptr<TBatchGenerator> MakeBatchGenerator(const QString& name, Database& database);
