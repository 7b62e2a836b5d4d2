/*
 * Runs an HTTP/1.1 responder for tests. Each socket's incoming bytes accumulate in a per-socket
 * buffer. Serve parses complete requests out of that buffer, asks the handler for a reply and
 * writes the answer back. Requests are recorded for later inspection unless recording is off. The
 * request helpers read query or form values from the raw target and body.
 */
#include "StandInServer.h"

#include <QTcpSocket>

namespace {

// Turns '+' into a space before percent-decoding, so "a+b%2Bc" becomes "a b+c".
QString Decoded(const QByteArray& raw)
{
    QByteArray text = raw;
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Returns the value of the first pair whose decoded key matches. Pairs without '=' are skipped,
// and a missing key gives a null string.
QString ValueIn(const QByteArray& pairs, const QString& key)
{
    for (const QByteArray& pair : pairs.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals >= 0 && Decoded(pair.left(equals)) == key)
            return Decoded(pair.mid(equals + 1));
    }
    return {};
}

} // namespace

QString StandInRequest::QueryValue(const QString& key) const
{
    const qsizetype mark = Target.indexOf('?');
    return mark < 0 ? QString() : ValueIn(Target.mid(mark + 1), key);
}

QString StandInRequest::FormValue(const QString& key) const
{
    return ValueIn(Body, key);
}

QByteArray StandInRequest::RawQueryValue(const QByteArray& key) const
{
    const qsizetype mark = Target.indexOf('?');
    if (mark < 0)
        return {};
    for (const QByteArray& pair : Target.mid(mark + 1).split('&')) {
        // Compares the key against the still-encoded bytes, so a key sent percent-encoded does not
        // match its decoded spelling.
        if (pair.startsWith(key + '='))
            return pair.mid(key.size() + 1);
    }
    return {};
}

StandInServer::StandInServer(Handler handler)
    : m_handler(std::move(handler))
{
    // Port 0 lets the system pick a free port, which Port and Base then report.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

// Members are destroyed in reverse order, so m_buffers is gone before m_server deletes the sockets
// it owns.
StandInServer::~StandInServer()
{
    // The open sockets go with the listening server, after the buffers are gone.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        QObject::disconnect(socket, nullptr, this, nullptr);
}

QString StandInServer::Base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

QList<StandInRequest> StandInServer::RequestsTo(const QString& path) const
{
    QList<StandInRequest> found;
    for (const StandInRequest& request : m_requests) {
        if (request.Path() == path)
            found.append(request);
    }
    return found;
}

void StandInServer::Serve(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Loops so that several requests arriving in one read are all answered. It waits for more data
    // while the blank line or the body is incomplete. For example, headers ending at index 30 with
    // Content-Length 5 need 39 buffered bytes. A missing length counts as 0.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        StandInRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.Method = requestLine.value(0);
        request.Target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.Body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        const StandInReply reply = m_handler ? m_handler(request) : TextReply(404, "no handler");
        if (m_recording)
            m_requests.append(request);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.Status) + " X\r\n";
        answer += "Content-Type: " + reply.ContentType + "\r\n";
        if (reply.Chunked)
            answer += "Transfer-Encoding: chunked\r\n";
        else
            answer += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
        for (const auto& [name, value] : reply.Headers)
            answer += name + ": " + value + "\r\n";
        // A cut-short reply announces the whole body length, or the whole length as its chunk
        // size. It then sends only SentBytes bytes, writes no end chunk and closes the connection.
        const QByteArray body = reply.SentBytes >= 0 ? reply.Body.left(reply.SentBytes) : reply.Body;
        answer += "\r\n";
        if (reply.Chunked && !body.isEmpty())
            answer += QByteArray::number(reply.Body.size(), 16) + "\r\n" + body;
        else
            answer += body;
        if (reply.SentBytes >= 0) {
            socket->write(answer);
            socket->disconnectFromHost();
            return;
        }
        // A complete chunked reply ends with the zero-length chunk, and an empty body sends that
        // chunk alone.
        if (reply.Chunked)
            answer += "\r\n0\r\n\r\n";
        socket->write(answer);
    }
}

StandInReply JsonReply(const QByteArray& json, int status)
{
    StandInReply reply;
    reply.Status = status;
    reply.Body = json;
    reply.ContentType = "application/json; charset=utf-8";
    return reply;
}

StandInReply TextReply(int status, const QByteArray& text)
{
    StandInReply reply;
    reply.Status = status;
    reply.Body = text;
    reply.ContentType = "text/plain; charset=utf-8";
    return reply;
}
