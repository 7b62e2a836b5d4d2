#pragma once

#include "admin/AdminCommand.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// velmora-admin run in this process: its exit status and what it wrote to each stream.
struct AdminResult
{
    int status;
    QString out;
    QString err;
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

inline AdminResult RunAdminCommand(const QStringList& args)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const int status = runAdmin(args, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return {status, out, err};
}
