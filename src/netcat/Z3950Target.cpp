/*
 * Converts targets to and from the [Z3950.<Name>] sections of the configuration file, supplies
 * default catalogues, finds targets by name and checks a list before it is saved. Reading is
 * lenient: missing or malformed values fall back to defaults. Writing builds one section per
 * target and replaces the configured sections in a single call. Passwords are scrambled when
 * written and unscrambled when read.
 */
#include "netcat/Z3950Target.h"

#include "foundation/Configs.h"
#include "foundation/Errors.h"

#include <QSet>

namespace {

// Case and surrounding blanks are ignored; anything unrecognised, empty included, gives the
// fallback.
bool ParseBoolean(const QString& text, bool fallback)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes"))
        return true;
    if (value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("no"))
        return false;
    return fallback;
}

// Empty or non-numeric text gives the fallback.
int ParseInteger(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

TZ3950Target ReadTarget(const IniFile& file, const QString& section)
{
    const auto read = [&](const char* key) { return file.readString(section, QLatin1String(key), {}); };
    TZ3950Target target;
    // The name is the rest of the section name after the prefix, case kept: "Z3950.LOC" gives
    // "LOC".
    target.Name = section.mid(Z3950SectionPrefix.size());
    // Anything other than "sru" means Z39.50.
    target.Protocol = read("Protocol").trimmed().toLower() == QLatin1String("sru") ? zpSru : zpZ3950;
    target.Host = read("Host").trimmed();
    // A missing port defaults by protocol, 80 for SRU and 210 for Z39.50; a read port is not
    // range-checked here.
    target.Port = ParseInteger(read("Port"), target.Protocol == zpSru ? 80 : 210);
    target.Database = read("Database").trimmed();
    const QString syntax = read("Syntax").trimmed();
    // An empty syntax takes the protocol's usual one.
    target.Syntax = syntax.isEmpty() ? (target.Protocol == zpSru ? QStringLiteral("marcxml") : QStringLiteral("usmarc"))
                                     : syntax;
    target.User = read("User");
    target.Password = UnscrambleConfigText(read("Password"));
    target.Enabled = ParseBoolean(read("Enabled"), true);
    // Clamped into range: 0 becomes 1 and 1000 becomes 300.
    target.TimeoutSeconds = std::clamp(ParseInteger(read("TimeoutSeconds"), 15), 1, Z3950MaxTimeoutSeconds);
    target.Charset = read("Charset").trimmed();
    return target;
}

IniFile::Section SectionOf(const TZ3950Target& target)
{
    IniFile::Section section;
    section.name = Z3950SectionPrefix + target.Name.trimmed();
    section.entries = {
        {QStringLiteral("Protocol"), ProtocolText(target.Protocol)},
        {QStringLiteral("Host"), target.Host.trimmed()},
        {QStringLiteral("Port"), QString::number(target.Port)},
        {QStringLiteral("Database"), target.Database.trimmed()},
        {QStringLiteral("Syntax"), target.Syntax.trimmed()},
        {QStringLiteral("User"), target.User},
        {QStringLiteral("Password"), ScrambleConfigText(target.Password)},
        {QStringLiteral("Enabled"), target.Enabled ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("TimeoutSeconds"), QString::number(target.TimeoutSeconds)},
    };
    // An unset character set writes no key at all.
    if (!target.Charset.trimmed().isEmpty())
        section.entries.append({QStringLiteral("Charset"), target.Charset.trimmed()});
    return section;
}

} // namespace

QString ProtocolText(TZ3950Protocol protocol)
{
    return protocol == zpSru ? QStringLiteral("sru") : QStringLiteral("z3950");
}

QString TargetAddress(const TZ3950Target& target)
{
    const QString address = target.Host + u':' + QString::number(target.Port);
    if (target.Protocol == zpSru)
        return QStringLiteral("http://") + address + u'/' + target.Database;
    return target.Database.isEmpty() ? address : address + u'/' + target.Database;
}

TZ3950Targets DefaultZ3950Targets()
{
    const auto make = [](const char* name, TZ3950Protocol protocol, const char* host, int port, const char* database,
                         const char* syntax) {
        TZ3950Target target;
        target.Name = QString::fromUtf8(name);
        target.Protocol = protocol;
        target.Host = QLatin1String(host);
        target.Port = port;
        target.Database = QLatin1String(database);
        target.Syntax = QLatin1String(syntax);
        // Every default target is written disabled.
        target.Enabled = false;
        return target;
    };
    return {
        make("美国国会图书馆", zpZ3950, "z3950.loc.gov", 7090, "Voyager", "usmarc"),
        make("美国国会图书馆 SRU", zpSru, "lx2.loc.gov", 210, "LCDB", "marcxml"),
        make("Index Data 测试目标", zpZ3950, "z3950.indexdata.com", 210, "marc", "usmarc"),
    };
}

TZ3950Targets ReadZ3950Targets(TConfigManager& config)
{
    const IniFile file(config.fileName());
    TZ3950Targets targets;
    for (const QString& section : file.sections()) {
        // The prefix is compared without case; a section that is only the prefix has no name and
        // is skipped.
        if (section.startsWith(Z3950SectionPrefix, Qt::CaseInsensitive) && section.size() > Z3950SectionPrefix.size())
            targets.append(ReadTarget(file, section));
    }
    // An empty list is replaced by the defaults and written back at once, so reading may write the
    // file and may throw AppError.
    if (targets.isEmpty()) {
        targets = DefaultZ3950Targets();
        WriteZ3950Targets(config, targets);
    }
    return targets;
}

void WriteZ3950Targets(TConfigManager& config, const TZ3950Targets& targets)
{
    QList<IniFile::Section> sections;
    for (const TZ3950Target& target : targets)
        sections.append(SectionOf(target));
    IniFile file(config.fileName());
    // A failed write becomes an AppError naming the file.
    if (!file.replaceSections(Z3950SectionPrefix, sections))
        throw AppError(QStringLiteral("无法写入配置文件“%1”。").arg(config.fileName()));
}

TZ3950Targets EnabledTargets(const TZ3950Targets& targets)
{
    TZ3950Targets enabled;
    for (const TZ3950Target& target : targets) {
        if (target.Enabled)
            enabled.append(target);
    }
    return enabled;
}

const TZ3950Target* FindTarget(const TZ3950Targets& targets, const QString& name)
{
    for (const TZ3950Target& target : targets) {
        // The searched name is trimmed but stored names are not; the first match wins.
        if (target.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &target;
    }
    return nullptr;
}

QString ValidateZ3950Targets(const TZ3950Targets& targets)
{
    QSet<QString> names;
    for (const TZ3950Target& target : targets) {
        const QString name = target.Name.trimmed();
        // Checks stop at the first problem, in list order.
        if (name.isEmpty())
            return QStringLiteral("检索目标的名称不能为空。");
        // The name becomes a section header of Config.ini.
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c == u'[' || c == u']' || c.unicode() < 32; }))
            return QStringLiteral("检索目标的名称“%1”不能含有方括号或控制字符。").arg(name);
        // Names are compared trimmed and lower-cased, so "LOC" and " loc " clash.
        if (names.contains(name.toLower()))
            return QStringLiteral("检索目标的名称“%1”重复了。").arg(name);
        names.insert(name.toLower());
        if (target.Host.trimmed().isEmpty())
            return QStringLiteral("请填写检索目标“%1”的主机地址。").arg(name);
        if (target.Port < 1 || target.Port > 65535)
            return QStringLiteral("检索目标“%1”的端口须在 1 到 65535 之间。").arg(name);
        if (target.TimeoutSeconds < 1 || target.TimeoutSeconds > Z3950MaxTimeoutSeconds)
            return QStringLiteral("检索目标“%1”的超时须在 1 到 %2 秒之间。").arg(name).arg(Z3950MaxTimeoutSeconds);
    }
    return {};
}
