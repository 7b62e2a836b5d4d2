/*
 * Parses options strictly as "--name value" pairs and fetches required ones, reporting every
 * misuse as a UsageError.
 */
#include "admin/NamedOptions.h"

QHash<QString, QString> ParseNamedOptions(const QStringList& args, const QStringList& names)
{
    QHash<QString, QString> options;
    // Arguments are read two at a time, so a value is never checked for a leading "--"; an unknown
    // or repeated name is reported before a missing value.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (!names.contains(args[i]) || options.contains(args[i]))
            throw UsageError {QStringLiteral("无法识别的参数：%1").arg(args[i])};
        if (i + 1 >= args.size())
            throw UsageError {QStringLiteral("选项 %1 缺少参数值。").arg(args[i])};
        options.insert(args[i], args[i + 1]);
    }
    return options;
}

QString RequiredOption(const QHash<QString, QString>& options, const QString& name)
{
    const QString value = options.value(name).trimmed();
    if (value.isEmpty())
        throw UsageError {QStringLiteral("缺少选项 %1").arg(name)};
    return value;
}
