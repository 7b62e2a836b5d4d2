#include "netcat/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

HttpClient::HttpClient(QString userAgent, int timeoutMs)
    : m_userAgent(std::move(userAgent))
    , m_timeoutMs(timeoutMs)
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    // Catalogue hosts are plain HTTP on a private network; the system proxy settings of the
    // desktop do not apply unless the configuration names one.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

HttpClient::~HttpClient() = default;

void HttpClient::SetProxy(const TProxyInfo& proxy)
{
    if (proxy.Server.trimmed().isEmpty()) {
        m_manager->setProxy(QNetworkProxy::NoProxy);
        return;
    }
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Server.trimmed(), quint16(proxy.Port),
                                      proxy.UserName, proxy.Password));
}

HttpReply HttpClient::Get(const QUrl& url)
{
    return Run(QNetworkRequest(url), nullptr);
}

HttpReply HttpClient::PostForm(const QUrl& url, const QList<QPair<QString, QString>>& fields)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = FormEncode(fields);
    return Run(request, &body);
}

void HttpClient::Disconnect()
{
    const QNetworkProxy proxy = m_manager->proxy();
    m_manager = std::make_unique<QNetworkAccessManager>();
    m_manager->setProxy(proxy);
}

namespace {

// Errors of the connection, a proxy or the protocol: with a status in, the body is cut short.
// The rest stand for HTTP statuses, and such an answer is whole.
bool brokeOffTransfer(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return error != QNetworkReply::NoError && (code < 200 || (code >= 300 && code < 400));
}

// The announced length counts the bytes on the wire; a compressed body is longer once Qt has
// unpacked it, and some statuses carry no body whatever the header says.
std::optional<qint64> announcedLength(const QNetworkReply& reply, int status)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isValid() || (!encoding.isEmpty() && encoding != "identity") || status == 204 || status == 304 ||
        status < 200)
        return std::nullopt;
    return length.toLongLong();
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

HttpReply HttpClient::Run(QNetworkRequest request, const QByteArray* postBody)
{
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    const QString address = request.url().toDisplayString();

    QNetworkReply* reply = postBody ? m_manager->post(request, *postBody) : m_manager->get(request);
    std::unique_ptr<QNetworkReply> owner(reply);
    // Qt's network thread otherwise reads on into memory while this thread is busy elsewhere.
    reply->setReadBufferSize(MaxBodyBytes + 1);
    QEventLoop loop; // context of the handlers below: they go before the reply does
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The body is taken as it arrives, so that the cap holds however fast the server sends.
    QByteArray body;
    bool tooLarge = false;
    const auto refuseTooLarge = [&] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxBodyBytes)
            refuseTooLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge)
            return;
        body += reply->read(MaxBodyBytes + 1 - body.size());
        if (body.size() > MaxBodyBytes)
            refuseTooLarge();
    });
    // The transfer time-out covers a stalled answer; this one a server that never accepts
    // or one that trickles on for ever.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(m_timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!tooLarge && reply->isOpen()) {
        body += reply->read(MaxBodyBytes + 1 - body.size());
        tooLarge = body.size() > MaxBodyBytes;
    }

    if (tooLarge)
        throw NetworkError(
            QStringLiteral("服务器的回答超过 %1 MB，已停止接收：%2").arg(megabytes(MaxBodyBytes), address));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError;
    if (!status.isValid()) {
        const QString text = timedOut
            ? QStringLiteral("连接超时：%1").arg(address)
            : QStringLiteral("无法连接 %1：%2").arg(request.url().host(), reply->errorString());
        throw NetworkError(text);
    }
    if (brokeOffTransfer(reply->error())) {
        const QString text = timedOut
            ? QStringLiteral("接收回答超时，回答不完整：%1").arg(address)
            : QStringLiteral("服务器的回答不完整（%1）：%2").arg(reply->errorString(), address);
        throw NetworkError(text);
    }
    const std::optional<qint64> length = announcedLength(*reply, status.toInt());
    if (length && *length != body.size()) {
        throw NetworkError(QStringLiteral("服务器的回答不完整（收到 %1 字节，应为 %2 字节）：%3")
                               .arg(QString::number(body.size()), QString::number(*length), address));
    }
    return HttpReply {status.toInt(), body, length.has_value()};
}

QString UrlEncodeValue(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QByteArray FormEncode(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += key.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return body;
}
