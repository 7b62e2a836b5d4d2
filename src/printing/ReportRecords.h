#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

class Database;

// The records a report prints, read record by record as pages are drawn.
class TReportRecords
{
public:
    explicit TReportRecords(QString dataSetName)
        : m_dataSetName(std::move(dataSetName))
    { }
    virtual ~TReportRecords() = default;

    const QString& dataSetName() const { return m_dataSetName; }
    virtual qint64 count() const = 0;
    // Field `field` (any case) of record `record` (from 0); empty for an unknown field.
    virtual QString value(qint64 record, const QString& field) = 0;
    // The "Pictures" row of the record; null when there is none or pictures are off.
    virtual QImage picture(qint64 record) { return {}; }
    // One record with sample values, for the designer.
    virtual QStringList fieldNames() const = 0;

private:
    QString m_dataSetName;
};

// Generated or typed values: one field, a count and a value per record number.
class TGeneratedRecords : public TReportRecords
{
public:
    TGeneratedRecords(QString dataSetName, QString field, qint64 count, std::function<QString(qint64)> value);
    qint64 count() const override { return m_count; }
    QString value(qint64 record, const QString& field) override;
    QStringList fieldNames() const override { return {m_field}; }

private:
    QString m_field;
    qint64 m_count;
    std::function<QString(qint64)> m_value;
};

// Rows of a list window's query, printed in the order of `keys`. Rows are read in blocks
// by key as the pages need them and only a few blocks are kept, so memory stays flat for
// any number of labels. Pictures are looked up by the record's join field with bound values.
class TListRecords : public TReportRecords
{
public:
    // `listSql` builds the list's query for a condition; its first column is `keyColumn`.
    using ListSql = std::function<QString(const QString& condition)>;

    TListRecords(Database& database, QString dataSetName, ListSql listSql, QString keyColumn, QList<qint64> keys);
    // Pictures of category `category` joined by the list field `joinField`.
    void setPictures(const QString& category, const QString& joinField);

    qint64 count() const override { return m_keys.size(); }
    QString value(qint64 record, const QString& field) override;
    QImage picture(qint64 record) override;
    QStringList fieldNames() const override { return m_fieldNames; }

    // The keys (column `keyColumn`) of the list under `condition`, in the list's order.
    static QList<qint64> KeysOf(Database& database, const ListSql& listSql, const QString& keyColumn,
                                const QString& condition);

private:
    using Row = QHash<QString, QVariant>; // lower-case field name → value
    const Row* row(qint64 record);
    void readBlock(qint64 block);

    Database& m_database;
    ListSql m_listSql;
    QString m_keyColumn;
    QList<qint64> m_keys;
    QStringList m_fieldNames;
    std::map<qint64, QHash<qint64, Row>> m_blocks; // block number → rows by key
    QList<qint64> m_blockAge;
    QString m_pictureCate;
    QString m_pictureJoinField;
    qint64 m_pictureRecord = -1;
    QImage m_pictureCache;
};
