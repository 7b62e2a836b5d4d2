#pragma once

#include "netcat/HttpClient.h"
#include "netcat/Resource.h"

#include "foundation/Configs.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class Database;

// One catalogue source: a short list by standard number or title, then the full record of
// a chosen entry.
class TCatalogSpider
{
public:
    virtual ~TCatalogSpider() = default;
    virtual TResources Search(TSearchField field, const QString& value) = 0;
    // The full record behind a list entry's URL. A source whose list already holds the full
    // records answers with an empty title.
    virtual TResource GetItem(const QString& url) = 0;
};

// A web catalogue of the Aleph kind, read from its HTML pages.
class TAlephSpider : public TCatalogSpider
{
public:
    using Clock = std::function<QDateTime()>;

    TAlephSpider(QString host, QString base, QString titleFindCode, const TProxyInfo& proxy = {});

    TResources Search(TSearchField field, const QString& value) override;
    TResource GetItem(const QString& url) override;

    // The session is kept this long after the last search.
    static constexpr int SessionMinutes = 300;

    const QString& FHost() const { return m_host; }
    const QString& FBase() const { return m_base; }
    const QString& FTitleURLParamName() const { return m_titleFindCode; }
    const QString& FHostSession() const { return m_hostSession; }
    const QDateTime& FSessionDate() const { return m_sessionDate; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    HttpClient& Http() { return m_http; }

    // The search request's address for the current session.
    QString BuildSearchUrl(TSearchField field, const QString& value) const;
    // The find code and the request text a standard-number value is searched with.
    static QPair<QString, QString> StandardNumberFind(const QString& value);

private:
    QString GetPage(const QString& url);
    void EnsureSession();
    QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    QString m_host;
    QString m_base;
    QString m_titleFindCode;
    HttpClient m_http;
    QString m_hostSession;
    QDateTime m_sessionDate;
    Clock m_clock;
};

// The union catalogue.
class TUCSSpider : public TAlephSpider
{
public:
    explicit TUCSSpider(const QString& host, const TProxyInfo& proxy = {})
        : TAlephSpider(host, QStringLiteral("UCS01"), QStringLiteral("WTI"), proxy)
    { }
};

// The main catalogue of the national library.
class TNLCSpider : public TAlephSpider
{
public:
    explicit TNLCSpider(const QString& host, const TProxyInfo& proxy = {})
        : TAlephSpider(host, QStringLiteral("NLC01"), QStringLiteral("WTP"), proxy)
    { }
};

// A source whose search already brings the full records; GetItem only hands the URL back.
class TDBSpider : public TCatalogSpider
{
public:
    TResource GetItem(const QString& url) override;
};

// The local catalogue: the read-only table BookInfo in the database "tempdbs".
class TSQLServerSpider : public TDBSpider
{
public:
    explicit TSQLServerSpider(QString connectionString);
    ~TSQLServerSpider() override;

    // On a connection or query failure shows "连接服务器失败。" and gives an empty list.
    TResources Search(TSearchField field, const QString& value) override;
    // The statement a search runs on the given connection.
    static QString SearchSql(const Database& database, TSearchField field, const QString& value);

private:
    QString m_connectionString;
    std::unique_ptr<Database> m_connection;
};

inline const QString AlephUserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.82 Safari/537.36");
inline const QString LocalCatalogFailedMessage = QStringLiteral("连接服务器失败。");
