#include "Z3950Records.h"

#include "Z3950Servers.h"

#include <QFile>

namespace {

const QStringList Marc21Lines = {
    QStringLiteral("001 marc21-1"),
    QStringLiteral("020   |a9787503612343"),
    QStringLiteral("100 1 |a王利明"),
    QStringLiteral("245 10|a物权法 /|c王利明著"),
    QStringLiteral("260   |a北京 :|b法律出版社,|c2005"),
};

// Field 100 $a: positions 26-27 name the character set ("50": Unicode).
QStringList UnimarcLines(const QString& charset)
{
    return {
        QStringLiteral("001 unimarc-1"),
        QStringLiteral("010   |a9787503612343|dCNY45.00"),
        QStringLiteral("100   |a20050101d2005    em y0chiy%1      ea").arg(charset),
        QStringLiteral("200 1 |a物权法|f王利明著"),
        QStringLiteral("210   |a北京|c法律出版社|d2005"),
        QStringLiteral("690   |aD923.2|v4"),
        QStringLiteral("701  0|a王利明|4著"),
    };
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure, just like an open error.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

void WriteStandInDatabases(const QString& folder)
{
    Write(folder + QStringLiteral("/marc21.mrc"), IsoRecord(Marc21Lines, 'a'));
    Write(folder + QStringLiteral("/unimarc.mrc"), IsoRecord(UnimarcLines(QStringLiteral("50"))));
    Write(folder + QStringLiteral("/unimarc-gbk.mrc"), IsoRecord(UnimarcLines(QStringLiteral("01")), ' ', true));
    QByteArray broken = IsoRecord({QStringLiteral("001 damaged-2"), QStringLiteral("245 10|a坏记录")}, 'a');
    // Replaces the five-character record length at the start of the middle record's leader with
    // characters that are not all digits. The records around it stay intact.
    broken.replace(0, 5, "ab1x9");
    Write(folder + QStringLiteral("/damaged.mrc"),
          IsoRecord({QStringLiteral("001 damaged-1"), QStringLiteral("245 10|a第一本")}, 'a') + broken +
              IsoRecord({QStringLiteral("001 damaged-3"), QStringLiteral("245 10|a第三本")}, 'a'));
}
