// Lookups per second end to end (request, answer, parse, resource) against stand-in servers
// running on a thread of their own: the cataloguing service by ISBN, and a web catalogue
// search followed by the full view of its first entry.
//
//   bench_lookup [--lookups N] [--hits K]

#include "AlephPages.h"
#include "StandInServer.h"
#include "support/BenchSupport.h"

#include "netcat/CatalogSpider.h"
#include "netcat/OrrinGate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <cstdio>

namespace {

QByteArray ServiceAnswer(int hits)
{
    QByteArray json = "[";
    for (int i = 0; i < hits; ++i) {
        // A comma goes before every element except the first, which keeps the array valid JSON.
        if (i)
            json += ',';
        json += R"({"i":"r)" + QByteArray::number(i) +
            R"(","t":10,"1":"物权法","2":"理论与实务","5":"第2卷",)"
            R"("r":[{"a":"王利明","4":["著"]},{"a":"张三","4":["编"]}],)"
            R"("p":{"c":["法律出版社"],"a":["北京"],"d":["2005"],"h":["2006重印"]},)"
            R"("n":{"n":"9787503612343","p":"45.00"},"e":"第2版","s":["法学丛书"],)"
            R"("y":{"a":["380页"],"d":["26cm"],"c":["图"],"e":["光盘1片"]},"l":{"a":["chi"]},)"
            R"("c":{"1":["D923.2"]},"k":["物权法","研究"],"m":"本书论述物权法的基本理论。"})";
    }
    return json + ']';
}

// Runs `make` on a thread of its own and keeps the object there until the end.
template <typename T>
class ServerThread
{
public:
    // `make` receives the object after it has been default-constructed on the new thread. The
    // server is therefore created, configured and served from that thread, and it can answer while
    // the main thread runs its lookup loop.
    template <typename Make>
    explicit ServerThread(Make make)
    {
        // The constructor waits on this semaphore until the thread has written m_base. `ready` is
        // captured by reference from the constructor's stack, and that reference stays valid
        // because the constructor cannot return before release().
        QSemaphore ready;
        m_thread.reset(QThread::create([this, make, &ready] {
            // The object lives in the thread's lambda scope, so it is also destroyed on that
            // thread once the loop below ends.
            T object;
            make(object);
            m_base = object.server.Base();
            ready.release();
            QEventLoop loop;
            // Keeps the object alive and handles its events until quit() from the destructor ends
            // this loop.
            loop.exec();
        }));
        m_thread->start();
        ready.acquire();
    }
    ~ServerThread()
    {
        // quit() ends the thread's event loop, and wait() blocks until the lambda has returned, so
        // the server is destroyed before the ServerThread is.
        m_thread->quit();
        m_thread->wait();
    }
    QString Base() const { return m_base; }

private:
    std::unique_ptr<QThread> m_thread;
    // Written once by the server thread before ready.release() and only read after that.
    QString m_base;
};

// Object type for the plain JSON service: it holds only a server, which main configures through
// the `make` lambda.
struct Service
{
    StandInServer server;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Defaults are 2000 lookups per source and one record in each service answer.
    const int lookups = bench::option(args, QStringLiteral("--lookups"), QStringLiteral("2000")).toInt();
    const int hits = bench::option(args, QStringLiteral("--hits"), QStringLiteral("1")).toInt();

    const QByteArray answer = ServiceAnswer(hits);
    ServerThread<Service> service([&answer](Service& s) {
        s.server.SetRecording(false);
        // Every request gets the same prepared answer, whatever its path. The lambda captures
        // `answer` by value, so it holds its own copy.
        s.server.SetHandler([answer](const StandInRequest&) { return JsonReply(answer); });
    });
    ServerThread<AlephCatalogue> aleph([](AlephCatalogue& c) {
        c.server.SetRecording(false);
        // Ten result entries whose URLs number the set entries with six zero-padded digits, so i =
        // 1 gives 000001. Only 000001 gets a full view.
        for (int i = 1; i <= 10; ++i) {
            c.Results.append(AlephEntry {QStringLiteral("/F/SESSION-1?func=full-set-set&set_entry=%1&format=999")
                                             .arg(i, 6, 10, QLatin1Char('0')),
                                         {{QStringLiteral("题名与责任"), QStringLiteral("物权法 / 王利明著")},
                                          {QStringLiteral("著者"), QStringLiteral("王利明")},
                                          {QStringLiteral("出版项"), QStringLiteral("北京 : 法律出版社, 2005")},
                                          {QStringLiteral("中图分类号"), QStringLiteral("D923.2")}},
                                         false});
        }
        // The key "000001" matches the first result's set entry. Each line is a tag, a tab, then
        // indicators and subfields.
        c.FullViews.insert(QStringLiteral("000001"),
                           {QStringLiteral("001\t012345678"), QStringLiteral("010\t|a7-5036-1234-7|dCNY45.00"),
                            QStringLiteral("101\t0 |achi"), QStringLiteral("200\t1 |a物权法|e理论与实务|f王利明著"),
                            QStringLiteral("210\t|a北京|c法律出版社|d2005"), QStringLiteral("215\t|a380页|d26cm"),
                            QStringLiteral("225\t2 |a法学丛书"), QStringLiteral("330\t|a本书论述物权法的基本理论。"),
                            QStringLiteral("606\t0 |a物权法|x研究"), QStringLiteral("690\t|aD923.2|v5"),
                            QStringLiteral("701\t 0|a王利明|4著")});
    });

    TOrrinGate gate(service.Base());
    QElapsedTimer timer;
    timer.start();
    qsizetype resources = 0;
    for (int i = 0; i < lookups; ++i)
        resources += gate.Resources(sfStandardNumber, QStringLiteral("978-7-5036-1234-3")).size();
    const double serviceSeconds = timer.nsecsElapsed() / 1e9;

    TUCSSpider spider(aleph.Base());
    timer.restart();
    qsizetype titles = 0;
    for (int i = 0; i < lookups; ++i) {
        const TResources list = spider.Search(sfStandardNumber, QStringLiteral("7-5036-1234-7"));
        // A lookup counts when its full view yields a non-empty title. list.first() needs the
        // search to return at least one entry.
        titles += spider.GetItem(list.first().URL).Title.size() > 0;
    }
    const double alephSeconds = timer.nsecsElapsed() / 1e9;

    std::printf("lookups per source: %d (service answer: %d resource(s), %lld bytes)\n", lookups, hits,
                static_cast<long long>(answer.size()));
    // The rate is lookups divided by elapsed seconds, and ms each is its inverse: 2000 lookups in
    // 0.5 s give 4000 lookups/s and 0.250 ms each.
    std::printf("service  (GET resources + parse):            %8.0f lookups/s  %7.3f ms each  (%lld resources)\n",
                lookups / serviceSeconds, serviceSeconds * 1000 / lookups, static_cast<long long>(resources));
    std::printf("web OPAC (search page + full view + MARC):   %8.0f lookups/s  %7.3f ms each  (%lld records)\n",
                lookups / alephSeconds, alephSeconds * 1000 / lookups, static_cast<long long>(titles));
    std::printf("peak memory: %.1f MiB\n", bench::peakMemoryMiB());
    return 0;
}
