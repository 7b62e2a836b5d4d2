#pragma once

#include "foundation/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>

class Database;
class QEventLoop;

// A read-only list over any SELECT that never holds the whole result and never blocks the
// thread it lives on. Pages and the exact count are read by one worker thread per model
// over a connection of its own; the view gets a placeholder for a row whose page is not
// there yet, and dataChanged when it arrives. Only a bounded number of pages is kept.
//
// Every page is ordered by the list's own order and then by the key the caller names,
// which must be unique per row, so that pages fit together on every engine. NULLs come
// first in ascending and last in descending order on every engine.
//
// Every setQuery starts a new generation: queued reads of the old one are dropped, a
// running one is interrupted, and answers that still arrive are ignored.
class PagedQueryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit PagedQueryModel(QObject* parent = nullptr);
    // Stops and joins the worker.
    ~PagedQueryModel() override;

    // The worker opens its own connection to the database of `database` (the shared
    // connection's when none is set).
    void setConnection(Database* database) { m_database = database; }
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }
    int pageSize() const { return m_pageSize; }
    void setMaxCachedPages(int pages) { m_maxPages = qMax(2, pages); }

    // `sql` is a SELECT, optionally with its order on the builder's "ORDER BY " line;
    // `key` a column of its result that is unique per row. Returns at once: the rows
    // follow with pageLoaded (the first page resets the model with its fields), errors
    // with readFailed.
    void setQuery(const QString& sql, const QString& key);
    const QString& query() const { return m_sql; }
    // Captions that replace the schema's for the named columns (ignoring case), for columns
    // a statement computes; they apply when a query's first page arrives.
    void setFieldLabels(const QHash<QString, QString>& labels);
    const QString& key() const { return m_key; }
    // Maps a query (without its order) to a cheaper SELECT of exactly its rows' keys (and
    // the columns of its order, where they can be had), or to an empty text. The count
    // reads that SELECT, and on the file engine so do pages in another order than the key's;
    // both fall back to the query itself when it fails. Applies from the next setQuery.
    using CountRewrite = std::function<QString(const QString& unordered)>;
    void setCountRewrite(CountRewrite rewrite) { m_countRewrite = std::move(rewrite); }
    void clear();
    quint64 generation() const { return m_generation; }

    // The first page has arrived: fields and first rows are known.
    bool isOpen() const { return m_open; }
    bool countKnown() const { return m_count >= 0; }
    qint64 exactCount() const { return m_count; }
    int cachedPageCount() const { return int(m_pages.size()); }
    bool isRowLoaded(qint64 row) const;

    const QList<DataFieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;
    // The value of a loaded cell; NULL, and the page requested, when it is not loaded.
    QVariant value(qint64 row, int column) const;

    // For tools and tests, never for the user interface: runs the event loop until every
    // read asked for so far has been answered (false on time-out).
    bool waitForIdle(int timeoutMs = 30000);
    // The value of a cell, waiting for the count and its page as needed.
    QVariant valueNow(qint64 row, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // Shown for a cell whose page is still being read.
    static const QString Placeholder;

signals:
    // The first page has arrived and the model was reset with its fields and rows.
    void opened();
    // Rows first..last (inclusive) were read.
    void pageLoaded(qint64 first, qint64 last);
    void countReady(qint64 count);
    // The query, a page or the count could not be read (the view keeps placeholders).
    void readFailed(const QString& message);

private:
    friend class PagedQueryWorker;
    struct Plan;
    struct Shared;
    using Page = QList<QVariantList>;

    void requestPage(qint64 index) const;
    void enqueue(int kind, qint64 page) const;
    void startWorker();
    void stopWorker();
    static void stopAllWorkers();
    void recancelLater();
    const Page* cachedPage(qint64 index) const;
    void storePage(qint64 index, Page rows);
    void answered();

    // Called on this model's thread with the worker's answers.
    void openArrived(quint64 generation, const QList<DataFieldDef>& fields, const Page& rows);
    void pageArrived(quint64 generation, qint64 page, const Page& rows);
    void countArrived(quint64 generation, qint64 count);
    void failureArrived(quint64 generation, int kind, qint64 page, const QString& message);

    Database* m_database = nullptr;
    QString m_sql;
    QString m_key;
    CountRewrite m_countRewrite;
    std::shared_ptr<const Plan> m_plan;
    int m_pageSize = 200;
    int m_maxPages = 64;
    quint64 m_generation = 0;
    bool m_open = false;
    qint64 m_count = -1;
    qint64 m_visibleRows = 0;
    bool m_endReached = false;
    QList<DataFieldDef> m_fields;
    QHash<QString, QString> m_labels; // lower-case column name -> caption
    mutable QHash<qint64, Page> m_pages;
    mutable QList<qint64> m_recent; // least recently used first
    mutable QSet<qint64> m_requested;
    // Pages whose read failed are not read again for every painted cell, only after the
    // next setQuery.
    mutable QSet<qint64> m_failedPages;
    mutable int m_pending = 0; // reads of this generation not answered yet
    QEventLoop* m_idleLoop = nullptr;
    std::shared_ptr<Shared> m_shared;
};
