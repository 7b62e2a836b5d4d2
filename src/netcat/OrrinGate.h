#pragma once

#include "netcat/HttpClient.h"
#include "netcat/NetCatSettings.h"
#include "netcat/Resource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TOrrinMarcForm;

// A 200 answer the client cannot read (not the JSON the service sends).
class ServiceFormatError : public AppError
{
public:
    using AppError::AppError;
};

// The Chinese type name of the service's resource type code.
QString ResourceTypeFromCode(int code);
// One resource per element of the service's JSON array, in the service's order. Throws
// ServiceFormatError for a body that is not an array of objects or a type code that is not
// an integer.
TResources ParseResources(const QByteArray& body);

// The client of the online cataloguing service. One instance serves the whole program
// (OrrinGate()); it keeps the service's sign-in between requests.
class TOrrinGate
{
public:
    // Picks one of several resources: their position, or nothing when the librarian
    // closed the list without a choice.
    using Chooser = std::function<std::optional<int>(const TResources&)>;

    explicit TOrrinGate(const QString& serviceBaseUrl);
    ~TOrrinGate();
    TOrrinGate(const TOrrinGate&) = delete;
    TOrrinGate& operator=(const TOrrinGate&) = delete;

    QString ServiceBaseUrl;

    // GET resources?field=<n>&value=<v>. A 401 answer signs in again and repeats the
    // request once. Any other failure throws (the message is the answer's text).
    TResources Resources(TSearchField AField, const QString& AValue);
    // POST download: tells the service which resource the librarian took. Not repeated.
    void Download(const QString& AStandardNumber, const QString& ATitle);
    // The whole interactive search: messages for an empty value and for no result, the
    // one hit taken at once, the list window for several. True when AResource was set.
    bool Search(TSearchField AField, const QString& AValue, TResource& AResource);
    // The resource at `index` of a result taken as the list window takes it: with more
    // than one resource the service is told the choice.
    TResource Take(const TResources& resources, int index);

    // Replaces the result list window (tests, scripts); an empty chooser restores it.
    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    HttpClient& Http() { return m_http; }
    void SetTimeout(int milliseconds) { m_http.SetTimeout(milliseconds); }

private:
    HttpReply SendResources(TSearchField field, const QString& value);
    void SignIn();
    std::optional<int> Choose(const TResources& resources);

    HttpClient m_http;
    Chooser m_chooser;
    std::unique_ptr<TOrrinMarcForm> m_form;
};

inline const QString OrrinUserAgent = QStringLiteral("Lazarus HTTP Client/1.0");

// The program's one client, made on first use from [NetCat] and the command line, freed
// when the application object goes.
TOrrinGate& OrrinGate();
