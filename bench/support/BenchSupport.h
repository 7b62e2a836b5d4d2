#pragma once

// Small helpers the benchmark programs share (header only: the programs stay one file each).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace bench {

// Peak resident memory of this process so far, in MiB; -1 when unknown.
inline double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// The value after `name` on the command line, or `fallback`.
inline QString option(const QStringList& args, const QString& name, const QString& fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

} // namespace bench
