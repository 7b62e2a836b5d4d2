// ISBN lookups against a local yaz-ztest over Z39.50 and over SRU, end to end: connection,
// search, records fetched, converted to UTF-8 MARCXML by YAZ, mapped to resources. Each
// lookup opens its own connection, as the catalogue browser and velmora-admin lookup do.
//
//   bench_z3950 [--lookups 200] [--records 20] [--port <a running yaz-ztest>]

#include "Z3950Servers.h"
#include "support/BenchSupport.h"

#include "netcat/Z3950Client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

// ISBN-13s with their check digits; ztest reads the leading digits as its hit count.
QString Isbn(int serial)
{
    // The body is "978750" followed by serial mod 1,000,000 padded to six digits, twelve digits in
    // all. For example, serial 42 gives 978750000042.
    const QString body = QStringLiteral("978750%1").arg(serial % 1000000, 6, 10, QLatin1Char('0'));
    int sum = 0;
    // ISBN-13 check digit: digits at even positions weigh 1 and those at odd positions weigh 3.
    // For 978750000042 the sum is 74, so the check digit is (10 − 4) % 10 = 6. The final % 10
    // turns a sum that already ends in 0 into digit 0 rather than 10.
    for (int i = 0; i < 12; ++i)
        sum += body[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    return body + QString::number((10 - sum % 10) % 10);
}

// Runs the lookups one after another, times each one on its own clock, and prints one line with
// the total rate and the percentiles.
void Run(const char* label, const TZ3950Target& target, int lookups, int records)
{
    QList<double> times;
    qint64 resources = 0;
    int failures = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lookups; ++i) {
        QElapsedTimer one;
        one.start();
        const TZ3950Outcome outcome = RunZ3950Search(target, sfStandardNumber, Isbn(i), nullptr, records);
        times.append(double(one.nsecsElapsed()) / 1e6);
        resources += outcome.Resources.size();
        // A lookup fails if it reports an error or any record errors. Only the first failure is
        // printed, so stderr gets at most one line per target. Its resources are still counted.
        if (!outcome.Error.isEmpty() || !outcome.RecordErrors.isEmpty()) {
            ++failures;
            if (failures == 1)
                std::fprintf(stderr, "%s: %s\n", label, qPrintable(outcome.Error + outcome.RecordErrors.join(u' ')));
        }
    }
    // The total also covers ISBN building and bookkeeping between lookups, so lookups/s can come
    // out slightly below 1000 / mean ms.
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::sort(times.begin(), times.end());
    // Nearest-rank percentile on the sorted times: the index is share × count, capped at the last
    // element. With 200 lookups, the median is times[100] and p95 is times[190].
    const auto at = [&](double share) {
        return times[std::min<qsizetype>(times.size() - 1, qsizetype(share * times.size()))];
    };
    std::printf("%-7s %4d lookups  %6.2f s  %7.1f lookups/s  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  "
                "%5.1f records/lookup  %d failed\n",
                label, lookups, seconds, lookups / seconds, at(0.5), at(0.95), times.last(),
                double(resources) / lookups, failures);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Clamping lookups to at least 1 keeps the percentile indexing and the divisions in Run on a
    // non-empty list.
    const int lookups = std::max(1, bench::option(args, QStringLiteral("--lookups"), QStringLiteral("200")).toInt());
    const int records = std::max(
        0, bench::option(args, QStringLiteral("--records"), QString::number(Z3950MaxRecords)).toInt());
    std::unique_ptr<Z3950ServerProcess> ztest;
    // A missing or non-positive --port starts a yaz-ztest of our own. The unique_ptr keeps that
    // process until main returns.
    int port = bench::option(args, QStringLiteral("--port")).toInt();
    if (port <= 0) {
        ztest = Z3950ServerProcess::StartZtest();
        port = ztest->Port();
    }
    std::printf("yaz-ztest on 127.0.0.1:%d, database Default, up to %d records a lookup\n", port, records);
    // One target per protocol on the same host, port and database: Z39.50 asks for usmarc records
    // and SRU for marcxml.
    for (const auto& [label, protocol, syntax] :
         {std::tuple {"Z39.50", zpZ3950, "usmarc"}, std::tuple {"SRU", zpSru, "marcxml"}}) {
        TZ3950Target target;
        target.Name = QString::fromLatin1(label);
        target.Protocol = protocol;
        target.Host = QStringLiteral("127.0.0.1");
        target.Port = port;
        target.Database = QStringLiteral("Default");
        target.Syntax = QString::fromLatin1(syntax);
        target.TimeoutSeconds = 30;
        Run(label, target, lookups, records);
    }
    std::printf("peak memory %.1f MiB\n", bench::peakMemoryMiB());
    return 0;
}
