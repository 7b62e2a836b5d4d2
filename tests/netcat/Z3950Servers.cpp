/*
 * Starts YAZ Z39.50/SRU server processes for tests. Each one gets a probed free port and a
 * temporary folder holding a generated gfs.xml and the CQL-to-Bib-1 mapping it points to. Start
 * retries with a new port and folder when the process dies before accepting connections, and the
 * destructor kills the process. IsoRecord assembles ISO 2709 records byte by byte.
 */
#include "Z3950Servers.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace {

// CQL indexes to Bib-1 attributes, for the server's translation of SRU queries.
const char* const CqlToBib1 = R"(set.cql = info:srw/cql-context-set/1/cql-v1.2
set.dc = info:srw/cql-context-set/1/dc-v1.1
set.bath = http://zing.z3950.org/cql/bath/2.0/
index.cql.serverChoice = 1=1016
index.dc.title = 1=4
index.dc.creator = 1=1003
index.bath.isbn = 1=7
index.bath.issn = 1=8
relation.eq = 2=3
relation.scr = 2=3
position.any = 3=3 6=1
structure.* = 4=1
truncation.none = 5=100
)";

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int FreeTcpPort()
{
    // Listening on port 0 makes the system assign a port. The probe closes when it goes out of
    // scope, so the port is free only until something else takes it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return int(probe.serverPort());
}

std::unique_ptr<Z3950ServerProcess> Z3950ServerProcess::StartZtest()
{
    return Start(QStringLiteral("yaz-ztest"), {});
}

std::unique_ptr<Z3950ServerProcess> Z3950ServerProcess::StartStandIn(const QString& folder)
{
    return Start(QCoreApplication::applicationDirPath() + QStringLiteral("/z3950_standin"),
                 {QStringLiteral("Z3950_STANDIN_DIR=") + folder});
}

std::unique_ptr<Z3950ServerProcess> Z3950ServerProcess::Start(const QString& program, const QStringList& environment)
{
    // Another process may take the free port between the probe and the start: try again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt gets its own object. A failed attempt's process is therefore killed and its
        // folder removed when the pointer leaves scope at the end of the loop body.
        auto server = std::unique_ptr<Z3950ServerProcess>(new Z3950ServerProcess);
        server->m_port = FreeTcpPort();
        const QString folder = server->m_folder.path();
        WriteFile(folder + QStringLiteral("/pqf.properties"), CqlToBib1);
        WriteFile(folder + QStringLiteral("/gfs.xml"),
                  QStringLiteral("<yazgfs><listen id=\"l\">tcp:127.0.0.1:%1</listen>"
                                 "<server id=\"s\" listenref=\"l\"><cql2rpn>%2/pqf.properties</cql2rpn></server>"
                                 "</yazgfs>")
                      .arg(server->m_port)
                      .arg(folder)
                      .toUtf8());
        // The extra variables are appended to the inherited environment. Stderr reaches the test's
        // output, and stdout is discarded.
        server->m_process.setEnvironment(QProcess::systemEnvironment() + environment);
        server->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->m_process.setStandardOutputFile(QProcess::nullDevice());
        // A test that crashes takes its server along.
        server->m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // -T: one thread per connection, so stopping the process stops every session.
        server->m_process.start(program,
                                {QStringLiteral("-T"), QStringLiteral("-l"), QProcess::nullDevice(),
                                 QStringLiteral("-f"), folder + QStringLiteral("/gfs.xml")});
        // A program that cannot be started at all is fatal at once, with no further attempt.
        if (!server->m_process.waitForStarted(5000))
            qFatal("cannot start %s", qPrintable(program));
        // Polls up to 100 times, each a 100 ms connect try plus a 50 ms pause, so about 15 s at
        // most. A process that exits, such as one that lost its port, ends the wait early.
        for (int wait = 0; wait < 100; ++wait) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(server->m_port));
            if (socket.waitForConnected(100))
                return server;
            if (server->m_process.state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
    }
    qFatal("%s did not start listening", qPrintable(program));
}

Z3950ServerProcess::~Z3950ServerProcess()
{
    // Kills the process without a graceful stop and waits up to 5 s for it to end.
    m_process.kill();
    m_process.waitForFinished(5000);
}

TZ3950Target Z3950ServerProcess::Target(const QString& name, TZ3950Protocol protocol, const QString& database,
                                        const QString& syntax) const
{
    TZ3950Target target;
    target.Name = name;
    target.Protocol = protocol;
    target.Host = QStringLiteral("127.0.0.1");
    target.Port = m_port;
    target.Database = database;
    target.Syntax = syntax;
    target.TimeoutSeconds = 10;
    return target;
}

SilentServer::SilentServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray IsoRecord(const QStringList& lines, char leaderCoding, bool gb18030)
{
    QStringEncoder encoder(gb18030 ? "GB18030" : "UTF-8");
    QByteArray directory;
    QByteArray data;
    // Each field becomes its encoded bytes plus 0x1E. Tag 00x fields are plain text. Other fields
    // are two indicators followed by the subfields after the first '|', each prefixed with 0x1F.
    for (const QString& line : lines) {
        const QString tag = line.left(3);
        QByteArray field;
        if (tag.startsWith(QLatin1String("00"))) {
            field = encoder(line.mid(4));
        } else {
            const qsizetype bar = line.indexOf(u'|');
            field = line.mid(4, 2).leftJustified(2, u' ').toLatin1();
            for (const QString& subfield : line.mid(bar + 1).split(u'|'))
                field += '\x1F' + QByteArray(encoder(subfield));
        }
        field += '\x1E';
        // Field lengths and offsets count encoded bytes, so the same lines give different
        // directories in UTF-8 and in GB 18030.
        directory += tag.toLatin1() + QByteArray::number(field.size()).rightJustified(4, '0') +
            QByteArray::number(data.size()).rightJustified(5, '0');
        data += field;
    }
    directory += '\x1E';
    // Worked example with the single line "001 123": the field is 4 bytes, the directory 12 + 1 =
    // 13, the base 24 + 13 = 37 and the length 37 + 4 + 1 = 42. With coding 'a' the leader is
    // "00042nam a2200037   4500".
    const int base = 24 + int(directory.size());
    const int length = base + int(data.size()) + 1;
    QByteArray leader = QByteArray::number(length).rightJustified(5, '0') + "nam " + leaderCoding + "22" +
        QByteArray::number(base).rightJustified(5, '0') + "   4500";
    return leader + directory + data + '\x1D';
}
