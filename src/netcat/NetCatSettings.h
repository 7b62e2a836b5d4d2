#pragma once

#include "foundation/Configs.h"

#include <QString>

// Where the catalogue sources live: Config.ini section [NetCat], written with the defaults
// the first time it is read, and the [Proxy] section for the web catalogues.
struct TNetCatSettings
{
    QString ServiceUrl; // base URL of the cataloguing service, ending in "/"
    QString ServerA; // base address of the union-catalogue OPAC
    QString ServerB; // base address of the main OPAC
    TProxyInfo Proxy;
};

inline const QString DefaultServiceUrl = QStringLiteral("http://netcat.velmora.local:8001/");
inline const QString DefaultServerA = QStringLiteral("http://opac-a.velmora.local");
inline const QString DefaultServerB = QStringLiteral("http://opac-b.velmora.local");

// With `debug` (the program started with "-debug") the service is the one on this machine,
// port 8001, under the same path.
TNetCatSettings ReadNetCatSettings(TConfigManager& config, bool debug);
// The process-wide settings from ConfigManager() and the command line.
TNetCatSettings CurrentNetCatSettings();

// `url` with exactly one "/" at its end.
QString WithTrailingSlash(const QString& url);
