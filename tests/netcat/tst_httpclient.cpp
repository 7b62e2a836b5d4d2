/*
 * Calls HttpClient::Get against a local server that answers every request in one fixed way. Whole
 * answers must come back with their status and body. Endless, oversized, truncated and stalled
 * answers must instead raise a NetworkError that names the URL. Each case builds its own server,
 * and after any broken answer the same client must still fetch a whole one.
 */
#include "netcat/HttpClient.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

enum class Answer { Whole, NotFound, Endless, Huge, ShortOfLength, Stalled };

// A server that answers every request in one way, the faulty ones included: the client
// must never take a part of an answer for the whole, nor keep an endless one.
class AnsweringServer : public QObject
{
public:
    explicit AnsweringServer(Answer kind)
        : m_answer(kind)
    {
        // Port 0 lets the system choose a free port; url() reads it back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several connections, so the loop takes every
            // pending one.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_request += socket->readAll();
                    // A request is answered once the blank line that ends its header arrives. The
                    // header buffer is shared by all sockets of this server and cleared in
                    // answer().
                    if (m_request.contains("\r\n\r\n"))
                        answer(socket);
                });
                // Each socket is freed once its peer disconnects.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/records").arg(m_server.serverPort())); }
    qint64 bytesSent() const { return m_sent; }

private:
    // Stops the chunked body after 64 MiB. This keeps the test finite even against a client that
    // reads forever, since the zero chunk then ends the body.
    static constexpr qint64 EndlessCap = 64 * 1024 * 1024; // "endless", but a broken client survives the test

    void answer(QTcpSocket* socket)
    {
        m_request.clear();
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
        switch (m_answer) {
        case Answer::Whole:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
            break;
        case Answer::NotFound:
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing");
            break;
        case Answer::Endless:
            socket->write(chunked);
            // Each bytesWritten refills the send buffer, so at most about 1 MiB is queued at a
            // time instead of the whole body.
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { sendChunks(socket); });
            sendChunks(socket);
            break;
        case Answer::Huge:
            // The announced 100,000,000 bytes exceed the cap, so the length alone has to be enough
            // to reject the answer; only 1000 bytes follow.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(1000, 'x'));
            break;
        case Answer::ShortOfLength:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(500, 'x'));
            // Closes after 500 of the 1000 announced bytes, so the client must report the body as
            // incomplete.
            socket->disconnectFromHost();
            break;
        case Answer::Stalled:
            // Keeps the connection open with 100 of 1000 bytes sent, so only the client's own time
            // limit ends the wait.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'x'));
            break;
        }
    }

    void sendChunks(QTcpSocket* socket)
    {
        const QByteArray data(64 * 1024, 'x');
        while (socket->bytesToWrite() < 1024 * 1024 && m_sent < EndlessCap) {
            // The chunk size is hexadecimal: 0x10000 is 65536, the size of data.
            socket->write("10000\r\n" + data + "\r\n");
            m_sent += data.size();
            // The zero-length chunk ends the body; the loop then stops on the m_sent condition.
            if (m_sent >= EndlessCap)
                socket->write("0\r\n\r\n");
        }
    }

    QTcpServer m_server;
    Answer m_answer;
    QByteArray m_request;
    qint64 m_sent = 0;
};

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void wholeAnswersOfAnyStatus()
    {
        HttpClient client(QStringLiteral("test"), 5000);
        AnsweringServer whole(Answer::Whole);
        const HttpReply reply = client.Get(whole.url());
        QCOMPARE(reply.Status, 200);
        QCOMPARE(reply.Body, QByteArray("hello"));
        AnsweringServer notFound(Answer::NotFound);
        const HttpReply missing = client.Get(notFound.url());
        QCOMPARE(missing.Status, 404);
        QCOMPARE(missing.Body, QByteArray("missing"));
    }

    void brokenAnswersAreErrors_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("endless body") << Answer::Endless << QStringLiteral("超过 4 MB");
        QTest::newRow("length beyond the cap") << Answer::Huge << QStringLiteral("超过 4 MB");
        QTest::newRow("fewer bytes than announced") << Answer::ShortOfLength << QStringLiteral("不完整");
        QTest::newRow("stalled") << Answer::Stalled << QStringLiteral("超时");
    }
    void brokenAnswersAreErrors()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, message);
        AnsweringServer server(answer);
        HttpClient client(QStringLiteral("test"), 1500);
        try {
            const HttpReply reply = client.Get(server.url());
            QFAIL(qPrintable(
                QStringLiteral("taken as an answer: HTTP %1, %2 bytes").arg(reply.Status).arg(reply.Body.size())));
        } catch (const NetworkError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
            // The message must also carry the URL in its display form, so a user can tell which
            // address failed.
            QVERIFY2(error.message().contains(server.url().toDisplayString()), qPrintable(error.message()));
        }
        // The endless answer stopped soon after the cap, not at the server's end.
        QVERIFY(server.bytesSent() < 32 * 1024 * 1024);
        // The same client goes on working after a broken answer.
        AnsweringServer whole(Answer::Whole);
        QCOMPARE(client.Get(whole.url()).Body, QByteArray("hello"));
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
