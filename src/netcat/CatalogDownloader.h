#pragma once

#include "netcat/CatalogSpider.h"
#include "netcat/NetCatSettings.h"

#include <QStringList>

#include <array>
#include <memory>

// The catalogue servers the browser offers, each with its source made on first use and kept
// while the downloader lives.
class TCatalogDownloader
{
public:
    static constexpr int ServerCount = 3;
    static constexpr int LocalServer = 2;
    static QStringList ServerNames();

    // `localConnectionString` reaches the local catalogue database.
    TCatalogDownloader(TNetCatSettings settings, QString localConnectionString, int server = 0);
    ~TCatalogDownloader();

    // A value outside the table selects server 0.
    void SetServer(int index);
    int Server() const { return m_server; }
    TCatalogSpider& GetActiveSpider();

private:
    TNetCatSettings m_settings;
    QString m_localConnectionString;
    int m_server = 0;
    std::array<std::unique_ptr<TCatalogSpider>, ServerCount> m_spiders;
};

// The local catalogue database beside the shared one: the data module's string, or the
// shared connection's with its database name replaced.
QString LocalCatalogConnectionString();
