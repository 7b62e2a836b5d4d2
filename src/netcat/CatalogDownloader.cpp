/*
 * Holds a table of catalogue sources indexed by server number: the three built-in servers, then
 * one per Z39.50/SRU target. Each source is created by GetActiveSpider on first use and kept while
 * the downloader lives. SetServer only moves the index. Also builds the connection string of the
 * local catalogue.
 */
#include "netcat/CatalogDownloader.h"

#include "netcat/Z3950Spider.h"

#include "foundation/DataModule.h"

QStringList TCatalogDownloader::ServerNames()
{
    return {QStringLiteral("服务器 A"), QStringLiteral("服务器 B"), QStringLiteral("服务器 D")};
}

TCatalogDownloader::TCatalogDownloader(TNetCatSettings settings, QString localConnectionString, int server,
                                       TZ3950Targets targets)
    : m_settings(std::move(settings))
    , m_localConnectionString(std::move(localConnectionString))
    , m_targets(std::move(targets))
    , m_spiders(ServerCount + m_targets.size())
{
    SetServer(server);
}

TCatalogDownloader::~TCatalogDownloader() = default;

void TCatalogDownloader::SetServer(int index)
{
    // Any index outside the table, including AllTargets' -1, selects server 0.
    m_server = index >= 0 && index < int(m_spiders.size()) ? index : 0;
}

TCatalogSpider& TCatalogDownloader::GetActiveSpider()
{
    std::unique_ptr<TCatalogSpider>& spider = m_spiders[m_server];
    if (!spider) {
        switch (m_server) {
        case 0:
            spider = std::make_unique<TUCSSpider>(m_settings.ServerA, m_settings.Proxy);
            break;
        case 1:
            spider = std::make_unique<TNLCSpider>(m_settings.ServerB, m_settings.Proxy);
            break;
        case LocalServer:
            spider = std::make_unique<TSQLServerSpider>(m_localConnectionString);
            break;
        default:
            // Server ServerCount + i uses target i.
            spider = std::make_unique<TZ3950Spider>(m_targets[m_server - ServerCount]);
            break;
        }
    }
    return *spider;
}

QString LocalCatalogConnectionString()
{
    // Prefers the data module's own string. Otherwise only the first occurrence of the default
    // database name in the current connection string is replaced by "tempdbs".
    if (DM1 && !DM1->BookDBServerConnString().isEmpty())
        return DM1->BookDBServerConnString();
    QString text = CurrentDB.ConnectionString;
    const qsizetype at = text.indexOf(DefaultServerDatabaseName);
    if (at >= 0)
        text.replace(at, DefaultServerDatabaseName.size(), QStringLiteral("tempdbs"));
    return text;
}
