/*
 * Implements the admin tool's print command, which renders a label template to a PDF. runPrint
 * validates the options from parse and checks that the template suits the data source, which is a
 * --where list query, a barcode file or generated numbers. It loads the template before opening
 * the database, then builds the matching TReportRecords and hands them, with the unit name, to
 * TLabelReport. Misuse returns 2 through usageError; refused conditions and failures of the
 * template, file, database or PDF return 1.
 */
#include "admin/Commands.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "printing/LabelReport.h"
#include "printing/PrintingService.h"
#include "session/ParManager.h"

#include <QFileInfo>

const char* const PrintUsage =
    "用法: velmora-admin print --connection \"<连接字符串>\" --template <模板名>\n"
    "        (--where <条件> | --barcodes <文件> | --prefix <前缀> --start <起始> --step <步进> --count <数量>)\n"
    "        --pdf <输出.pdf> [--corp-name <单位名称>]\n"
    "  用 Reports 文件夹中的打印模板（自定义的 .ptfc 优先于 .ptf）将标签输出为 PDF。\n"
    "  --where     复本列表（条码、书标模板）或读者列表（证卡模板）的查询条件，如 \"CopyID <= 30\"\n"
    "  --barcodes  文本文件，每行一个值（自定义数据源的模板）\n"
    "  --prefix/--start/--step/--count  按前缀、起始号、步进和数量生成的值（自定义数据源的模板）\n"
    "  --corp-name 标签上的单位名称，默认取系统参数\n"
    "模板名: BookBarCode BookBarCodeCDS BookLabel BookLabelCard BookLabelCDS ReaderCard ReaderBarCodeCDS\n";

namespace {

const char* const Usage = PrintUsage;

// Prints the problem followed by the full usage text, and returns the misuse status 2 so callers
// can return it directly.
int usageError(QTextStream& err, const QString& text)
{
    err << "velmora-admin print: " << text << '\n' << Usage;
    return 2;
}

// Result of parse; an empty error means values holds every option given.
struct PrintArguments
{
    QHash<QString, QString> values;
    QString error;
};

PrintArguments parse(const QStringList& args)
{
    static const QStringList known = {"--connection", "--template", "--where", "--barcodes", "--prefix",
                                      "--start",      "--step",     "--count", "--pdf",      "--corp-name"};
    PrintArguments result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& name = args[i];
        if (!known.contains(name)) {
            result.error = QStringLiteral("未知参数：%1").arg(name);
            return result;
        }
        if (i + 1 >= args.size()) {
            result.error = QStringLiteral("%1 需要一个值。").arg(name);
            return result;
        }
        if (result.values.contains(name)) {
            result.error = QStringLiteral("%1 只能给出一次。").arg(name);
            return result;
        }
        // ++i consumes the value, so a value that itself starts with "--" is taken as given.
        result.values.insert(name, args[++i]);
    }
    return result;
}

} // namespace

int runPrint(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Help is recognized only as the sole argument; mixed with other arguments it is reported as
    // an unknown option.
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        out << Usage;
        return 0;
    }
    const PrintArguments parsed = parse(args);
    if (!parsed.error.isEmpty())
        return usageError(err, parsed.error);
    const auto& values = parsed.values;
    // Required values must be non-blank after trimming, but the untrimmed values are the ones used
    // later.
    for (const char* required : {"--connection", "--template", "--pdf"}) {
        if (values.value(QLatin1String(required)).trimmed().isEmpty())
            return usageError(err, QStringLiteral("缺少 %1。").arg(QLatin1String(required)));
    }
    const bool byWhere = values.contains("--where");
    const bool byFile = values.contains("--barcodes");
    // Each generation option is counted separately so that a partial set is reported as
    // incomplete, not as a second source: --prefix and --start alone give 2 parts, pass the
    // one-source check and are refused by the next check.
    const int generatedParts = int(values.contains("--prefix")) + int(values.contains("--start")) +
        int(values.contains("--step")) + int(values.contains("--count"));
    const bool generated = generatedParts > 0;
    if (int(byWhere) + int(byFile) + int(generated) != 1)
        return usageError(
            err, QStringLiteral("--where、--barcodes 与 --prefix/--start/--step/--count 必须且只能选用一种。"));
    if (generated && generatedParts != 4)
        return usageError(err, QStringLiteral("生成数据需要 --prefix、--start、--step 和 --count。"));

    const TPrintingTemplate* row = FindPrintingTemplate(values.value("--template"));
    if (!row)
        return usageError(err, QStringLiteral("没有名为 %1 的打印模板。").arg(values.value("--template")));
    // Equality here means a mismatch: --where given for a custom-data template, or a file or
    // generated values given for a list template.
    if (byWhere == row->IsCustomDataSource)
        return usageError(
            err,
            row->IsCustomDataSource
                ? QStringLiteral("模板 %1 打印自定义数据，请用 --barcodes 或 --prefix 等参数。").arg(row->FileName)
                : QStringLiteral("模板 %1 打印列表中的记录，请用 --where。").arg(row->FileName));
    qint64 count = 0;
    if (generated) {
        bool ok = false;
        count = values.value("--count").toLongLong(&ok);
        // toLongLong also fails on blank or non-numeric text, so those cases get the same message
        // as an out-of-range count.
        if (!ok || count < 0 || count > 999999999)
            return usageError(err, QStringLiteral("--count 必须是 0 到 999999999 之间的整数。"));
    }
    if (byWhere) {
        // A non-empty refusal is printed on its own with status 1, not as a usage error.
        const QString refusal = ConditionRefusal(values.value("--where"));
        if (!refusal.isEmpty()) {
            err << refusal << '\n';
            return 1;
        }
    }

    TReportTemplate report;
    QString error;
    const QString templatePath = EffectiveTemplatePath(row->FileName);
    // The template loads before any connection is made, so a bad template fails without touching
    // the database.
    if (!LoadReportTemplate(templatePath, report, &error)) {
        err << error << '\n';
        return 1;
    }
    try {
        auto database = Database::open(values.value("--connection"));
        QString corpName = values.value("--corp-name");
        // Only an absent --corp-name reads the system parameter; --corp-name given with an empty
        // value keeps the empty name.
        if (!values.contains("--corp-name")) {
            Database* connection = database.get();
            // The lambda captures a raw pointer, which is valid because the database owned by the
            // unique_ptr outlives the temporary TParManager.
            corpName = TParManager([connection]() -> Database& { return *connection; }).CorpName();
        }
        std::unique_ptr<TReportRecords> records;
        // Declared outside the branch so that the read-only scope stays open until the labels are
        // written and the try block ends.
        std::unique_ptr<ReadOnlyScope> readOnly;
        if (byWhere) {
            readOnly = std::make_unique<ReadOnlyScope>(*database);
            // The parentheses make the user's condition one grouped expression, so an OR inside it
            // cannot bind to the SQL around it.
            const QString condition = QStringLiteral("(%1)").arg(values.value("--where"));
            const QList<qint64> keys = TListRecords::KeysOf(*database, PrintingListSql(*database, row->Utility),
                                                            UtilityListKey(row->Utility), condition);
            records = ListRecords(*database, row->Utility, keys, true);
        } else if (byFile) {
            QStringList lines;
            if (!ReadTextLines(values.value("--barcodes"), lines, error)) {
                err << error << '\n';
                return 1;
            }
            records = TextRecords(row->Utility, lines);
        } else {
            const TNumberedText text {values.value("--prefix"), QString(), values.value("--start"),
                                      values.value("--step")};
            // Spine-label templates take a second numbered text, passed here empty; every other
            // utility goes through GeneratedBarCodes.
            records = row->Utility == puBookLabel ? GeneratedSpineLabels(text, TNumberedText(), count)
                                                  : GeneratedBarCodes(row->Utility, text, count);
        }
        TLabelReport labels(report, records.get(), CorpNameValue(corpName));
        const QString pdf = values.value("--pdf");
        if (!labels.writePdf(pdf, &error)) {
            err << error << '\n';
            return 1;
        }
        out << QStringLiteral("%1：%2 个标签，%3 页\n")
                   .arg(QFileInfo(pdf).absoluteFilePath())
                   .arg(records->count())
                   .arg(labels.pageCount());
    } catch (const AppError& failure) {
        err << failure.message() << '\n';
        return 1;
    }
    return 0;
}
