#pragma once

#include "netcat/Z3950Target.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// A port nothing listens on at the moment of the call.
int FreeTcpPort();

// A Z39.50/SRU server process on a free local port, stopped when this goes away. SRU queries
// reach it turned into Bib-1 queries, so yaz-ztest counts hits the same way on both
// protocols (a term that begins with digits gives that many hits; others a random count).
class Z3950ServerProcess
{
public:
    // yaz-ztest, YAZ's test server.
    static std::unique_ptr<Z3950ServerProcess> StartZtest();
    // The tests' own server over the records of `folder`/<database>.mrc.
    static std::unique_ptr<Z3950ServerProcess> StartStandIn(const QString& folder);
    ~Z3950ServerProcess();

    int Port() const { return m_port; }
    TZ3950Target Target(const QString& name, TZ3950Protocol protocol, const QString& database,
                        const QString& syntax) const;

private:
    static std::unique_ptr<Z3950ServerProcess> Start(const QString& program, const QStringList& environment);
    QTemporaryDir m_folder; // the server's configuration
    QProcess m_process;
    int m_port = 0;
};

// Accepts connections and never answers: a target that hangs.
class SilentServer
{
public:
    SilentServer();
    int Port() const { return int(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// An ISO 2709 record from field lines such as "245 10|aTitle|cAuthor" or "001 123", its text
// encoded as UTF-8 or, with `gb18030`, in that character set.
QByteArray IsoRecord(const QStringList& lines, char leaderCoding = ' ', bool gb18030 = false);
