#pragma once

#include "foundation/Configs.h"
#include "readers/cards/CardReaderSettings.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The stand-in maker libraries the tests build (STANDIN_DIR) and the switches of their
// behaviour (environment variables read at every call).
namespace StandIns {

// A copy of a stand-in of this process alone: the ID card library leaves its photo beside
// itself, and tests running side by side must not take each other's.
inline QString privateCopy(const QString& name)
{
    static QTemporaryDir folder;
    const QString copy = folder.filePath(name);
    if (!QFile::exists(copy))
        QFile::copy(QStringLiteral(STANDIN_DIR "/") + name, copy);
    return copy;
}

inline QString termb()
{
    return privateCopy(QStringLiteral("libtermb.so"));
}

inline QString dds()
{
    return privateCopy(QStringLiteral("libDDSReader.so"));
}

// Points the workstation's settings at the stand-ins.
inline void configure(TConfigManager& config, int icType = ictDDS)
{
    config.WriteString(IDCardReaderSection, QStringLiteral("Library"), termb());
    config.WriteString(ICCardReaderSection, QStringLiteral("Library"), dds());
    config.WriteInteger(ICCardReaderSection, QStringLiteral("Type"), icType);
}

inline void reset()
{
    for (const char* name : {"STANDIN_TERMB", "STANDIN_DDS_INIT", "STANDIN_DDS_REQUEST", "STANDIN_DDS_NUMBER",
                             "STANDIN_DDS_HANG", "STANDIN_RELEASE", "STANDIN_LOG"})
        qunsetenv(name);
}

// The calls the stand-ins make, one a line, while it lives.
class CallLog
{
public:
    CallLog()
    {
        m_path = m_dir.filePath(QStringLiteral("calls.log"));
        qputenv("STANDIN_LOG", m_path.toLocal8Bit());
    }
    ~CallLog() { qunsetenv("STANDIN_LOG"); }
    QStringList calls() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void clear() { QFile::remove(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A hanging stand-in returns once this releases it (at the latest when it goes).
class HangRelease
{
public:
    HangRelease()
    {
        m_path = m_dir.filePath(QStringLiteral("release"));
        qputenv("STANDIN_RELEASE", m_path.toLocal8Bit());
    }
    ~HangRelease() { release(); }
    void release()
    {
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace StandIns
