#pragma once

#include "netcat/CatalogSpider.h"
#include "netcat/NetCatSettings.h"
#include "netcat/Z3950Target.h"

#include <QStringList>

#include <memory>
#include <vector>

// The catalogue servers the browser offers, each with its source made on first use and kept
// while the downloader lives: the built-in servers, then the Z39.50 and SRU targets given.
class TCatalogDownloader
{
public:
    static constexpr int ServerCount = 3; // the built-in servers
    static constexpr int LocalServer = 2;
    static QStringList ServerNames();

    // `localConnectionString` reaches the local catalogue database; target i is server
    // ServerCount + i.
    TCatalogDownloader(TNetCatSettings settings, QString localConnectionString, int server = 0,
                       TZ3950Targets targets = {});
    ~TCatalogDownloader();

    // A value outside the table selects server 0.
    void SetServer(int index);
    int Server() const { return m_server; }
    TCatalogSpider& GetActiveSpider();
    const TZ3950Targets& Targets() const { return m_targets; }

private:
    TNetCatSettings m_settings;
    QString m_localConnectionString;
    TZ3950Targets m_targets;
    int m_server = 0;
    std::vector<std::unique_ptr<TCatalogSpider>> m_spiders;
};

// The local catalogue database beside the shared one: the data module's string, or the
// shared connection's with its database name replaced.
QString LocalCatalogConnectionString();
