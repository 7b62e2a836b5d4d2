#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A command line the user got wrong: the command prints the text and its usage and exits 2.
struct UsageError
{
    QString text;
};

// "--name value" pairs, each at most once, among the names the sub-command takes.
QHash<QString, QString> ParseNamedOptions(const QStringList& args, const QStringList& names);
// The trimmed value of `name`; a missing or blank one is a UsageError.
QString RequiredOption(const QHash<QString, QString>& options, const QString& name);
