#pragma once

#include <QList>
#include <QString>

class TConfigManager;

enum TZ3950Protocol : int { zpZ3950 = 0, zpSru = 1 };

// One library catalogue searched over Z39.50 or SRU: Config.ini section [Z3950.<Name>].
struct TZ3950Target
{
    QString Name;
    TZ3950Protocol Protocol = zpZ3950;
    QString Host;
    int Port = 210;
    QString Database;
    QString Syntax = QStringLiteral("usmarc"); // record syntax (Z39.50) or schema (SRU): usmarc, unimarc, marcxml…
    QString User;
    QString Password;
    bool Enabled = true;
    int TimeoutSeconds = 15;
    // The records' character set when the records do not say it; empty: decided per record.
    QString Charset;

    friend bool operator==(const TZ3950Target&, const TZ3950Target&) = default;
};
using TZ3950Targets = QList<TZ3950Target>;

inline const QString Z3950SectionPrefix = QStringLiteral("Z3950.");
inline constexpr int Z3950MaxTimeoutSeconds = 300;

QString ProtocolText(TZ3950Protocol protocol);
// "host:port/database" for Z39.50, the base address for SRU.
QString TargetAddress(const TZ3950Target& target);

// The configured targets in the file's order. A file without any gets a few well-known
// public catalogues, written disabled.
TZ3950Targets ReadZ3950Targets(TConfigManager& config);
// Writes the targets in their order in place of the configured ones (one write of the file).
void WriteZ3950Targets(TConfigManager& config, const TZ3950Targets& targets);
TZ3950Targets DefaultZ3950Targets();
TZ3950Targets EnabledTargets(const TZ3950Targets& targets);
// The target of that name (case ignored), or nullptr.
const TZ3950Target* FindTarget(const TZ3950Targets& targets, const QString& name);

// Why the list cannot be saved (empty when it can): a blank, doubled or unusable name, no
// host, a port or time-out out of range.
QString ValidateZ3950Targets(const TZ3950Targets& targets);
