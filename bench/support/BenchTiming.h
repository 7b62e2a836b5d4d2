#pragma once

#include "foundation/Database.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>

namespace bench {

// Milliseconds to run `sql` on `database` and read every row: the plain statement beside
// which the programs' own figures are read.
inline double rawMs(Database& database, const QString& sql)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query = database.exec(sql);
    while (query.next()) { }
    return timer.nsecsElapsed() / 1e6;
}

// Milliseconds from `action` until `signal` of `object`; -1 when it never comes.
template <typename Object, typename Signal, typename Action>
double timed(Object* object, Signal signal, Action action)
{
    QSignalSpy spy(object, signal);
    QElapsedTimer timer;
    timer.start();
    action();
    if (spy.isEmpty() && !spy.wait(600000))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace bench
