/*
 * Implements the barcode command. The first argument chooses one of two sub-commands: next prints
 * consecutive barcodes starting from a given code, and missing prints the codes in a range that no
 * copy uses. TBarCode parses and steps the codes, ParseBarCodeRange checks the range, and
 * MissingBarCodeFinder looks up which codes the database already holds.
 */
#include "admin/Commands.h"

#include "catalogue/BarCode.h"
#include "foundation/Database.h"
#include "foundation/Errors.h"

const char* const BarcodeUsage =
    "用法: velmora-admin barcode next <条码> [数量]\n"
    "      velmora-admin barcode missing --connection \"<连接字符串>\" <起始条码> <结束条码>\n"
    "  next     从 <条码> 起输出递增条码，每行一个（数量默认 1）\n"
    "  missing  输出范围内没有任何复本使用的条码，每行一个\n";

namespace {

const char* const Usage = BarcodeUsage;

// Every usage error returns status 2 and is followed by the full barcode usage.
int usageError(QTextStream& err, const QString& text)
{
    err << "velmora-admin barcode: " << text << '\n' << Usage;
    return 2;
}

int runNext(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Takes exactly one barcode plus an optional count.
    if (args.isEmpty() || args.size() > 2)
        return usageError(err, QStringLiteral("参数个数不对。"));
    qint64 count = 1;
    if (args.size() == 2) {
        bool ok = false;
        count = args[1].toLongLong(&ok);
        // A count of 0 is accepted and prints nothing.
        if (!ok || count < 0)
            return usageError(err, QStringLiteral("数量必须是非负整数：") + args[1]);
    }
    TBarCode barCode;
    if (!TBarCode::Parse(args[0], barCode)) {
        err << InvalidBarCodeMessage << '\n';
        return 1;
    }
    try {
        // Line i is TBarCode::Inc of the parsed start with offset i, for i from 0 to count−1.
        for (qint64 i = 0; i < count; ++i)
            out << TBarCode::Inc(barCode, i) << '\n';
    } catch (const AppError& error) {
        // Flushes the codes already produced before the error is written to err.
        out.flush();
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}

int runMissing(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString connection;
    QStringList range;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--connection")) {
            // A --connection with no value, or a second --connection, is a usage error.
            if (i + 1 >= args.size() || !connection.isEmpty())
                return usageError(err, QStringLiteral("--connection 需要一个连接字符串。"));
            connection = args[++i];
        } else {
            // Every other argument counts toward the range, wherever it appears, so exactly two
            // are needed.
            range.append(args[i]);
        }
    }
    if (connection.trimmed().isEmpty() || range.size() != 2)
        return usageError(err, QStringLiteral("需要 --connection 以及起始条码和结束条码。"));
    QString refusal;
    const std::optional<BarCodeRange> parsed = ParseBarCodeRange(range[0], range[1], refusal);
    if (!parsed) {
        err << refusal << '\n';
        return 1;
    }
    try {
        auto database = Database::open(connection);
        const MissingBarCodeFinder finder(*database, *parsed);
        // Each index in the range is checked with the finder and printed if missing.
        for (qint64 i = 0; i < parsed->size(); ++i) {
            if (finder.isMissingAt(i))
                out << parsed->at(i) << '\n';
        }
    } catch (const AppError& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

// Dispatches on the first argument; a missing or unknown sub-command exits with status 2.
int runBarcode(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty())
        return usageError(err, QStringLiteral("缺少子命令。"));
    if (args.first() == QLatin1String("next"))
        return runNext(args.mid(1), out, err);
    if (args.first() == QLatin1String("missing"))
        return runMissing(args.mid(1), out, err);
    return usageError(err, QStringLiteral("未知的子命令：") + args.first());
}
