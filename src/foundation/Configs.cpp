/*
 * Reads and writes Config.ini values through IniFile and turns them into typed values with
 * fallbacks to the caller's defaults. It also derives the connection string of the current
 * database, scrambles and unscrambles stored secrets, and quotes connection string values. One
 * process-wide manager is created on first use in ConfigFolder().
 */
#include "foundation/Configs.h"

#include "foundation/UtilsApp.h"

#include <QFileInfo>

namespace {

// Accepts decimal, hex after "0x" or "$", and one leading minus; for example "-$FF" gives -255.
// Text that does not parse, including a number too large for qint64, gives no value.
std::optional<qint64> parseInteger(const QString& text)
{
    QString value = text.trimmed();
    bool negative = false;
    if (value.startsWith('-')) {
        negative = true;
        value.remove(0, 1);
    }
    bool ok = false;
    qint64 number = 0;
    if (value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = value.mid(2).toLongLong(&ok, 16);
    else if (value.startsWith('$'))
        number = value.mid(1).toLongLong(&ok, 16);
    else
        number = value.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return negative ? -number : number;
}

// Works on code points rather than UTF-16 units, so a character outside the BMP is never split
// into separate surrogates when reversed.
QString reversedCodePoints(const QList<uint>& codePoints, qsizetype from, qsizetype count)
{
    QList<uint> part = codePoints.mid(from, count);
    std::reverse(part.begin(), part.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
}

// Decodes, then keeps the text between `head` and `tail` characters, reversed.
QString unscramble(const QString& text, qsizetype head, qsizetype tail)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const QList<uint> codePoints = QString::fromUtf8(bytes).toUcs4();
    // Text too short to hold the added head and tail yields an empty string.
    if (codePoints.size() < head + tail)
        return {};
    return reversedCodePoints(codePoints, head, codePoints.size() - head - tail);
}

bool hasFolderPart(const QString& name)
{
    return name.contains('/');
}

} // namespace

// m_folder is declared before FFile, so it is already set when the file path is built from it.
// IsOEM is read once here; later edits to the file do not change it.
TConfigManager::TConfigManager(const QString& folder)
    : m_folder(folder.endsWith('/') ? folder : folder + '/')
    , FFile(m_folder + QStringLiteral("Config.ini"))
{
    FIsOEM = ReadBoolean(QStringLiteral("OEM"), QStringLiteral("IsOEM"), false);
}

QString TConfigManager::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    return FFile.readString(Section, Ident, Default);
}

void TConfigManager::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    FFile.writeString(Section, Ident, Value);
}

int TConfigManager::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    const auto text = FFile.value(Section, Ident);
    if (!text)
        return Default;
    const auto number = parseInteger(*text);
    // A number outside the int range falls back to the default; for example "3000000000" returns
    // Default.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return Default;
    return int(*number);
}

void TConfigManager::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    FFile.writeString(Section, Ident, QString::number(Value));
}

double TConfigManager::ReadFloat(const QString& Section, const QString& Name, double Default) const
{
    const auto text = FFile.value(Section, Name);
    // An empty value counts as missing and gives the default.
    if (!text || text->isEmpty())
        return Default;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? value : Default;
}

void TConfigManager::WriteFloat(const QString& Section, const QString& Name, double Value)
{
    // Fifteen significant digits keep a double's value across a write and a later read.
    FFile.writeString(Section, Name, QString::number(Value, 'g', 15));
}

bool TConfigManager::ReadBoolean(const QString& Section, const QString& Ident, bool Default) const
{
    const auto text = FFile.value(Section, Ident);
    if (!text)
        return Default;
    const auto number = parseInteger(*text);
    // Any nonzero number is true: "2" and "0x1" give true, "0" gives false, and "yes" gives the
    // default.
    return number ? *number != 0 : Default;
}

void TConfigManager::WriteBoolean(const QString& Section, const QString& Ident, bool Value)
{
    FFile.writeString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

TProxyInfo TConfigManager::ReadProxyInfo() const
{
    const QString section = QStringLiteral("Proxy");
    TProxyInfo info;
    info.Server = ReadString(section, QStringLiteral("Server"), {});
    info.Port = ReadInteger(section, QStringLiteral("Port"), 0);
    info.UserName = ReadString(section, QStringLiteral("UserName"), {});
    // Only the password is stored scrambled; the other proxy values are plain.
    info.Password = UnscrambleConfigText(ReadString(section, QStringLiteral("Password"), {}));
    return info;
}

void TConfigManager::WriteProxyInfo(const TProxyInfo& ProxyInfo)
{
    const QString section = QStringLiteral("Proxy");
    WriteString(section, QStringLiteral("Server"), ProxyInfo.Server);
    WriteInteger(section, QStringLiteral("Port"), ProxyInfo.Port);
    WriteString(section, QStringLiteral("UserName"), ProxyInfo.UserName);
    WriteString(section, QStringLiteral("Password"), ScrambleConfigText(ProxyInfo.Password));
}

TReaderSyncParams TConfigManager::ReadReaderSyncParams() const
{
    const QString section = QStringLiteral("ReaderSync");
    TReaderSyncParams params;
    // The whole source connection string is stored scrambled, because it can hold a password.
    params.DBSrcConnString = UnscrambleConfigText(ReadString(section, QStringLiteral("DBSrcConnString"), {}));
    params.IsShowOnStartup = ReadBoolean(section, QStringLiteral("IsShowOnStartup"), false);
    return params;
}

void TConfigManager::WriteReaderSyncParams(const TReaderSyncParams& ReaderSyncParams)
{
    const QString section = QStringLiteral("ReaderSync");
    WriteString(section, QStringLiteral("DBSrcConnString"), ScrambleConfigText(ReaderSyncParams.DBSrcConnString));
    WriteBoolean(section, QStringLiteral("IsShowOnStartup"), ReaderSyncParams.IsShowOnStartup);
}

TCurrentDBInfo TConfigManager::ReadCurrentDBInfo()
{
    TCurrentDBInfo info;
    // A missing DBType or 0 means the file database; any other number means the PostgreSQL server.
    info.CurrentDBIsFile = ReadInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0) == 0;
    if (!info.CurrentDBIsFile) {
        const QString section = QStringLiteral("Server");
        const QString user = ReadString(section, QStringLiteral("User"), {});
        const QString password = UnscrambleConfigText(ReadString(section, QStringLiteral("Password"), {}));
        // Port 5432 is used when the file names none.
        const int port = ReadInteger(section, QStringLiteral("Port"), 5432);
        info.CurrentDBType = QStringLiteral("PostgreSQL");
        info.CurrentDBName = ReadString(section, QStringLiteral("DBName"), DefaultServerDatabaseName);
        info.CurrentDBServer = ReadString(section, QStringLiteral("Server"), QStringLiteral("localhost"));
        // An empty user and password leave the login to the operating-system user.
        info.ConnectionString =
            QStringLiteral(
                "Provider = PostgreSQL; Data Source = %1; Port = %2; Initial Catalog = %3; User ID = %4; Password = %5")
                .arg(ConnectionStringValue(info.CurrentDBServer), QString::number(port),
                     ConnectionStringValue(info.CurrentDBName), ConnectionStringValue(user),
                     ConnectionStringValue(password));
        return info;
    }

    const QString section = QStringLiteral("File");
    QString name = ReadString(section, QStringLiteral("FileName"), DefaultDatabaseFileName).trimmed();
    name.replace('\\', '/'); // names written on other systems
    // A bare file name is taken as relative to the configuration folder.
    if (!hasFolderPart(name))
        name = m_folder + name;
    // A file name equal to the legacy name is replaced with the current default name. Its key is
    // deleted, so later reads fall back to the default. This write is why the method is not const.
    if (name.compare(m_folder + LegacyDatabaseFileName, Qt::CaseInsensitive) == 0) {
        name = m_folder + DefaultDatabaseFileName;
        Delete(section, QStringLiteral("FileName"));
    }
    info.CurrentDBType = QStringLiteral("文件数据库");
    info.CurrentDBName = name;
    // The path is quoted when needed, so a path with ';' cannot break the string.
    info.ConnectionString = QStringLiteral("Provider = SQLite; Data Source = %1").arg(ConnectionStringValue(name));
    return info;
}

void TConfigManager::Delete(const QString& ASection, const QString& AIdent)
{
    FFile.deleteKey(ASection, AIdent);
}

// VELMORA_CONFIG_DIR moves the workstation's Config.ini out of the program folder (the tests
// give each run its own, so that they never write into the one the program uses).
QString ConfigFolder()
{
    const QString folder = qEnvironmentVariable("VELMORA_CONFIG_DIR");
    return folder.isEmpty() ? ProgramFolder() : folder;
}

TConfigManager& ConfigManager()
{
    // A function-local static, built on the first call; later changes to VELMORA_CONFIG_DIR do not
    // move it.
    static TConfigManager manager(ConfigFolder());
    return manager;
}

// For example, "ab" becomes "0" + "a" + "ba" + "001" = "0aba001", which is then base64-encoded.
// UnscrambleConfigText decodes it, drops two characters at the head and three at the tail, and
// reverses "ba" back to "ab".
QString ScrambleConfigText(const QString& text)
{
    // Empty text stays empty, so an unset secret is written as an empty value.
    if (text.isEmpty())
        return {};
    const QList<uint> codePoints = text.toUcs4();
    const QString first = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), 1);
    const QString s = QStringLiteral("0") + first + reversedCodePoints(codePoints, 0, codePoints.size()) +
        QStringLiteral("001");
    // Base64 output is pure ASCII, so Latin-1 converts it without loss.
    return QString::fromLatin1(s.toUtf8().toBase64());
}

QString UnscrambleConfigText(const QString& text)
{
    // The two and three dropped here match the "0"+first prefix and the "001" suffix that
    // ScrambleConfigText adds.
    return unscramble(text, 2, 3);
}

QString UnscrambleSourceText(const QString& text)
{
    return unscramble(text, 6, 6);
}

QString ConnectionStringValue(const QString& value)
{
    // A value is quoted when it holds ';' or '"' or has spaces at either end. For example, a;b
    // becomes "a;b" and say "hi" becomes "say ""hi""", with each inner quote doubled.
    const bool needsQuotes = value.contains(';') || value.contains('"') || value != value.trimmed();
    if (!needsQuotes)
        return value;
    QString quoted = value;
    quoted.replace('"', QLatin1String("\"\""));
    return '"' + quoted + '"';
}
