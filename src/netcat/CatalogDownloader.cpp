#include "netcat/CatalogDownloader.h"

#include "foundation/DataModule.h"

QStringList TCatalogDownloader::ServerNames()
{
    return {QStringLiteral("服务器 A"), QStringLiteral("服务器 B"), QStringLiteral("服务器 D")};
}

TCatalogDownloader::TCatalogDownloader(TNetCatSettings settings, QString localConnectionString, int server)
    : m_settings(std::move(settings))
    , m_localConnectionString(std::move(localConnectionString))
{
    SetServer(server);
}

TCatalogDownloader::~TCatalogDownloader() = default;

void TCatalogDownloader::SetServer(int index)
{
    m_server = index >= 0 && index < ServerCount ? index : 0;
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
        default:
            spider = std::make_unique<TSQLServerSpider>(m_localConnectionString);
            break;
        }
    }
    return *spider;
}

QString LocalCatalogConnectionString()
{
    if (DM1 && !DM1->BookDBServerConnString().isEmpty())
        return DM1->BookDBServerConnString();
    QString text = CurrentDB.ConnectionString;
    const qsizetype at = text.indexOf(DefaultServerDatabaseName);
    if (at >= 0)
        text.replace(at, DefaultServerDatabaseName.size(), QStringLiteral("tempdbs"));
    return text;
}
