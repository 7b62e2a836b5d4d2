/*
 * Reads the [NetCat] addresses, filling and saving a default for each blank key, and normalises
 * their trailing slashes before adding the proxy settings. The service URL ends with exactly one
 * slash and the two OPAC addresses end with none.
 */
#include "netcat/NetCatSettings.h"

#include "foundation/UtilsApp.h"

#include <QUrl>

namespace {

// A blank or whitespace-only value counts as missing: the fallback is returned and also written
// back, so the file holds the defaults after the first read.
QString ReadOrWriteDefault(TConfigManager& config, const QString& key, const QString& fallback)
{
    const QString section = QStringLiteral("NetCat");
    QString value = config.ReadString(section, key, {}).trimmed();
    if (value.isEmpty()) {
        value = fallback;
        config.WriteString(section, key, value);
    }
    return value;
}

} // namespace

QString WithTrailingSlash(const QString& url)
{
    QString text = url.trimmed();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text + u'/';
}

TNetCatSettings ReadNetCatSettings(TConfigManager& config, bool debug)
{
    TNetCatSettings settings;
    settings.ServiceUrl = WithTrailingSlash(
        ReadOrWriteDefault(config, QStringLiteral("ServiceUrl"), DefaultServiceUrl));
    if (debug) {
        // Only host and port are replaced; the scheme and path of the configured URL stay.
        QUrl local(settings.ServiceUrl);
        local.setHost(QStringLiteral("127.0.0.1"));
        local.setPort(8001);
        settings.ServiceUrl = WithTrailingSlash(local.toString());
    }
    // Aleph paths are appended to these as "/F/…", so no slash is kept at their end.
    settings.ServerA =
        WithTrailingSlash(ReadOrWriteDefault(config, QStringLiteral("ServerA"), DefaultServerA)).chopped(1);
    settings.ServerB =
        WithTrailingSlash(ReadOrWriteDefault(config, QStringLiteral("ServerB"), DefaultServerB)).chopped(1);
    settings.Proxy = config.ReadProxyInfo();
    return settings;
}

TNetCatSettings CurrentNetCatSettings()
{
    return ReadNetCatSettings(ConfigManager(), IsDebugMode());
}
