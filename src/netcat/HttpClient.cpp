#include "netcat/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

HttpClient::HttpClient(QString userAgent, int timeoutMs)
    : m_userAgent(std::move(userAgent)), m_timeoutMs(timeoutMs), m_manager(std::make_unique<QNetworkAccessManager>())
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

HttpReply HttpClient::Run(QNetworkRequest request, const QByteArray* postBody)
{
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);

    QNetworkReply* reply = postBody ? m_manager->post(request, *postBody) : m_manager->get(request);
    std::unique_ptr<QNetworkReply> owner(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out covers a stalled answer; this one a server that never accepts.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(m_timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString text = reply->error() == QNetworkReply::OperationCanceledError
                                 ? QStringLiteral("连接超时：%1").arg(request.url().toDisplayString())
                                 : QStringLiteral("无法连接 %1：%2").arg(request.url().host(), reply->errorString());
        throw NetworkError(text);
    }
    return HttpReply{status.toInt(), reply->readAll()};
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
