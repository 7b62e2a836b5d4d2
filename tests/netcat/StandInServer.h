#pragma once

// A small HTTP/1.1 server on 127.0.0.1 standing in for the cataloguing service and the web
// catalogues. It runs in the caller's thread: the blocking client's event loop serves it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

struct StandInRequest
{
    QByteArray Method;
    QByteArray Target; // path and query exactly as sent
    QHash<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;

    QString Path() const { return QUrl::fromEncoded(Target).path(); }
    // A query or form value, fully decoded as UTF-8.
    QString QueryValue(const QString& key) const;
    QString FormValue(const QString& key) const;
    // The raw (still encoded) value of a query key.
    QByteArray RawQueryValue(const QByteArray& key) const;
};

struct StandInReply
{
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> Headers;
    // From 0 on, only this many bytes of the body go out (its whole length announced) and the
    // connection closes: an answer cut short.
    qsizetype SentBytes = -1;
    bool Chunked = false; // the body as one chunk (and no end chunk when cut short)
};

class StandInServer : public QObject
{
public:
    using Handler = std::function<StandInReply(const StandInRequest&)>;

    explicit StandInServer(Handler handler = {});
    ~StandInServer() override;
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    quint16 Port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>"
    QString Base() const;

    const QList<StandInRequest>& Requests() const { return m_requests; }
    // The requests whose path is `path`.
    QList<StandInRequest> RequestsTo(const QString& path) const;
    void ClearRequests() { m_requests.clear(); }
    // Keep no record of requests (long benchmark runs).
    void SetRecording(bool recording) { m_recording = recording; }

private:
    void Serve(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<StandInRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    bool m_recording = true;
};

StandInReply JsonReply(const QByteArray& json, int status = 200);
StandInReply TextReply(int status, const QByteArray& text);
