#pragma once

#include "foundation/Configs.h"
#include "foundation/Errors.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

// A connection, name or time-out failure of an HTTP request, or an answer cut short or too
// large to take; the message says which.
class NetworkError : public AppError
{
public:
    using AppError::AppError;
};

struct HttpReply
{
    int Status = 0;
    QByteArray Body;
    // The server announced the body's length and all of it came. Without it (chunked or
    // close-delimited answers) Qt cannot tell a connection closed early from the answer's end:
    // the caller checks that its document is complete.
    bool LengthConfirmed = false;
};

// Blocking HTTP over QNetworkAccessManager: each call runs a local event loop until the
// answer is in or the time-out has passed, so the window stays painted while it waits.
// Cookies the server sets are kept for later requests of the same client.
class HttpClient
{
public:
    // Catalogue records are kilobytes and a result page some hundred: a longer answer is a
    // server gone wrong, and reading it on would take all the program's memory.
    static constexpr qint64 MaxBodyBytes = 4 * 1024 * 1024;

    explicit HttpClient(QString userAgent, int timeoutMs = 30000);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetProxy(const TProxyInfo& proxy);
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Throws NetworkError when no whole answer came (none at all, fewer bytes than announced,
    // a transfer broken off or stalled past the time-out, more than MaxBodyBytes); any status
    // is an answer.
    HttpReply Get(const QUrl& url);
    // An HTML form (application/x-www-form-urlencoded), every value UTF-8 percent-encoded.
    HttpReply PostForm(const QUrl& url, const QList<QPair<QString, QString>>& fields);
    // Drops open connections and the kept cookies.
    void Disconnect();

private:
    HttpReply Run(QNetworkRequest request, const QByteArray* postBody);

    QString m_userAgent;
    int m_timeoutMs;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// application/x-www-form-urlencoded text of the fields: every byte outside the unreserved
// set of UTF-8 text is percent-encoded ("+" and "&" inside values arrive intact).
QByteArray FormEncode(const QList<QPair<QString, QString>>& fields);
// One query value, percent-encoded as UTF-8 (spaces as %20).
QString UrlEncodeValue(const QString& value);
