/*
 * Runs the import command. It checks the options, builds an import source from a file or a
 * connection string, and opens the target database. It then reads the source into TImportData and
 * turns --map (or the source's preset mapping) into source-column → target-field pairs. The rows,
 * last to first, are handed to TImportRun. One summary line goes to standard output, and each row
 * that did not succeed goes to the error stream, ordered by row number. The exit status is 0 when
 * every row succeeded, 1 on any failed row or error, and 2 on misuse.
 */
#include "admin/Commands.h"

#include "foundation/Database.h"
#include "foundation/Errors.h"
#include "import/ImportSources.h"
#include "import/ImportTool.h"
#include "import/SpreadsheetReaders.h"

#include <QHash>

const char* const ImportUsage =
    "用法: velmora-admin import --connection \"<连接字符串>\" --target books|readers|publishers\n"
    "         (--file <文件> | --source \"<连接字符串>\") [--sheet <工作表> | --table <表名> | --sql <SELECT 语句>]\n"
    "         [--map \"A=BookName,B=Author,…\"] [--duplicate BookName,Author] [--header] [--dry-run]\n"
    "  --connection  导入到的数据库（Provider = SQLite|PostgreSQL; …）\n"
    "  --target      导入的内容：books 书刊信息（含复本），readers 读者信息，publishers 出版单位\n"
    "  --file        源文件：.xlsx、.xls、.csv/.txt（UTF-8 或 GBK，逗号或制表符分隔）、.mdb/.accdb、ISO 2709 MARC（.iso/.mrc）\n"
    "  --source      其它数据源的连接字符串（Provider = SQLite|PostgreSQL|ODBC; …）\n"
    "  --sheet       工作表名称（如 Sheet1 或 Sheet1$），默认第一个工作表\n"
    "  --table       数据表名称（Access 文件默认第一个表）\n"
    "  --sql         用 SQL 语句指定要导入的数据\n"
    "  --map         源列=目标列，逗号分隔；电子表格和文本文件的源列用列字母 A、B…，数据库用列名；\n"
    "                目标列用字段名（BookName、BookBarCode、ReaderCateName…，复本的 RegDate 写作 Copies_tab.RegDate）；\n"
    "                MARC 文件不指定时按书目字段自动对应\n"
    "  --duplicate   重复记录判定条件：以逗号分隔的字段名，这些字段都相同视为重复（书刊重复且有条码时新增复本）\n"
    "  --header      跳过第一行（列标题）\n"
    "  --dry-run     试导入：在一个事务中完成全部导入后回滚，不保存任何数据\n"
    "  标准输出写一行统计（成功：n 重复：n 错误：n），标准错误逐行写出未成功的行（行号、状态、信息，以制表符分隔）。\n"
    "  有任何一行未成功时退出状态 1；参数错误退出状态 2。\n";

namespace {

const char* const Usage = ImportUsage;

// Parsed command line: values maps each valued option to the argument after it, and the parsing
// loop accepts each valued option at most once.
struct Options
{
    QHash<QString, QString> values;
    bool header = false;
    bool dryRun = false;
};

int misuse(QTextStream& err, const QString& message)
{
    // Every misuse prints its message followed by the full usage text and gives exit status 2.
    err << "velmora-admin import: " << message << '\n' << Usage;
    return 2;
}

// The source column a --map entry names: a column name of a database source, else a letter.
int sourceColumn(const TImportData& data, const QString& name)
{
    // Field names are tried first, case-insensitively, so a database column literally named "B"
    // wins over the letter B; only when no name matches is the text read as column letters.
    for (int i = 0; i < data.FieldNames.size(); ++i) {
        if (data.FieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return ColumnIndexOfLetters(name);
}

TImportData readSource(TImportSource& source, const Options& options)
{
    // The connection is opened before Tables, ReadSql or ReadTable is used.
    source.OpenConnection();
    if (options.values.contains("--sql"))
        return source.ReadSql(options.values.value("--sql"));
    // --table is preferred over --sheet; runImport allows at most one of them, so in practice this
    // is whichever was given.
    QString table = options.values.value("--table", options.values.value("--sheet")).trimmed();
    const QStringList tables = source.Tables();
    // An Excel sheet given without its trailing '$' gets one, unless that exact name is already
    // listed: "Sheet1" not in the tables becomes "Sheet1$".
    if (source.IsExcel() && !table.isEmpty() && !table.endsWith(u'$') && !tables.contains(table))
        table += u'$';
    // With no name, the first table is used; a database source without tables is an error, while
    // other sources get an empty name from tables.value(0).
    if (table.isEmpty()) {
        if (tables.isEmpty() && source.IsDBSource())
            throw AppError(QStringLiteral("数据源中没有可导入的表，请用 --table 或 --sql 指定。"));
        table = tables.value(0);
    }
    return source.ReadTable(table);
}

// Tabs and newlines become spaces so that each failed row stays one tab-separated line on the
// error stream.
QString oneLine(QString text)
{
    text.replace(u'\t', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

int runImport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // --help or -h anywhere in the arguments wins over everything else.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << Usage;
        return 0;
    }
    static const QStringList valued = {"--connection", "--target", "--file", "--source",   "--sheet",
                                       "--table",      "--sql",    "--map",  "--duplicate"};
    Options options;
    // A valued option that is repeated, or that comes last without a value, falls through to the
    // "unrecognized argument" misuse.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--header")) {
            options.header = true;
        } else if (args[i] == QLatin1String("--dry-run")) {
            options.dryRun = true;
        } else if (valued.contains(args[i]) && i + 1 < args.size() && !options.values.contains(args[i])) {
            options.values.insert(args[i], args[i + 1]);
            ++i;
        } else {
            return misuse(err, QStringLiteral("无法识别的参数：") + args[i]);
        }
    }
    for (const char* required : {"--connection", "--target"}) {
        if (options.values.value(required).trimmed().isEmpty())
            return misuse(err, QStringLiteral("缺少选项 ") + required);
    }
    // The equality holds when both or neither are present, so exactly one of --file and --source
    // is required.
    if (options.values.contains("--file") == options.values.contains("--source"))
        return misuse(err, QStringLiteral("须指定 --file 或 --source 之一"));
    // At most one of --sheet, --table and --sql; the bools are summed as 0/1.
    if (int(options.values.contains("--sheet")) + int(options.values.contains("--table")) +
            int(options.values.contains("--sql")) >
        1)
        return misuse(err, QStringLiteral("--sheet、--table、--sql 只能指定一个"));

    std::unique_ptr<TImportSource> source;
    if (options.values.contains("--file")) {
        const QString file = options.values.value("--file");
        // The source kind is chosen from the file name; a null source means the type is not
        // supported.
        source = NewImportSource(ImportSourceKindOf(file));
        if (!source)
            return misuse(err, QStringLiteral("无法识别的文件类型：") + file);
        source->FileName = file;
        source->CurrentFileFormat = ImportFileFormatOf(file);
    } else {
        auto other = std::make_unique<TImportSourceOther>();
        other->ConnString = options.values.value("--source");
        source = std::move(other);
    }
    const QString targetKind = options.values.value("--target");

    try {
        // The database and target are created inside the try so that an AppError exits with 1,
        // while an unknown --target is still a misuse (2).
        auto database = Database::open(options.values.value("--connection"));
        std::unique_ptr<TImportTarget> target = NewImportTarget(targetKind, *database);
        if (!target)
            return misuse(err, QStringLiteral("--target 应为 books、readers 或 publishers：") + targetKind);

        const TImportData data = readSource(*source, options);
        // Source column -> target field.
        QList<QPair<int, int>> mapping;
        if (options.values.contains("--map")) {
            for (const QString& entry : options.values.value("--map").split(u',', Qt::SkipEmptyParts)) {
                const qsizetype equals = entry.indexOf(u'=');
                // For "B=Author", "B" becomes a source column and "Author" a target field; an
                // entry without '=', or one starting with '=', gets -1 for both and is rejected.
                const int column = equals > 0 ? sourceColumn(data, entry.left(equals).trimmed()) : -1;
                const int field = equals > 0 ? target->FieldIndex(entry.mid(equals + 1)) : -1;
                if (column < 0 || field < 0)
                    return misuse(err, QStringLiteral("无法识别的列对应：") + entry.trimmed());
                // Each source column and each target field may appear in only one pair.
                for (const auto& [otherColumn, otherField] : mapping) {
                    if (otherColumn == column || otherField == field)
                        return misuse(err, QStringLiteral("列对应重复：") + entry.trimmed());
                }
                mapping.append({column, field});
            }
        } else {
            // Without --map, the source's preset field names (such as the MARC bibliographic
            // fields) are used per column, and empty or unknown names are skipped.
            for (int column = 0; column < data.PresetMapping.size(); ++column) {
                const int field = target->FieldIndex(data.PresetMapping[column]);
                if (!data.PresetMapping[column].isEmpty() && field >= 0)
                    mapping.append({column, field});
            }
        }
        // Pairs are sorted by source column, so ImportFields and each row's Record list the fields
        // in the same column order.
        std::sort(mapping.begin(), mapping.end());
        for (const auto& pair : mapping)
            target->ImportFields.append(pair.second);
        if (options.values.contains("--duplicate")) {
            for (const QString& name : options.values.value("--duplicate").split(u',', Qt::SkipEmptyParts)) {
                const int field = target->FieldIndex(name);
                // Copy fields cannot be duplicate criteria; the field's name is stored as
                // AllFields spells it, not as typed.
                if (field < 0 || target->AllFields[field].IsCopyField)
                    return misuse(err, QStringLiteral("无法作为重复判定条件的字段：") + name.trimmed());
                target->DuplicateCheckFields.append(target->AllFields[field].Name);
            }
        }
        // A non-empty string from Prepare means the target refuses to import, which exits with 1
        // before any row is read.
        const QString refusal = target->Prepare();
        if (!refusal.isEmpty()) {
            err << refusal << '\n';
            return 1;
        }

        // The rows from the last to the first, as the tool imports them; damaged rows fail at once.
        QList<TImportRunRow> rows;
        QList<TImportRowOutcome> failed;
        TImportCounts unread;
        // Row numbers are 1-based (index 4 is row 5), and --header stops the loop before index 0.
        for (qsizetype i = data.Rows.size() - 1; i >= (options.header ? 1 : 0); --i) {
            // value(i) yields an empty message when RowErrors has no entry for this index, so only
            // rows with a recorded error are failed here.
            if (!data.RowErrors.value(i).isEmpty()) {
                failed.append({int(i + 1), irsError, data.RowErrors[i]});
                ++unread.Error;
                continue;
            }
            TImportRunRow row;
            row.Row = int(i + 1);
            for (const auto& [column, field] : mapping)
                row.Record.append({data.Rows[i].value(column).trimmed(), field});
            rows.append(row);
        }
        TImportRun run(*database, *target);
        run.DryRun = options.dryRun;
        // Collects every outcome that is not a success, so duplicates are also listed and also
        // make the exit status 1.
        run.RowFinished = [&failed](const TImportRowOutcome& outcome) {
            if (outcome.State != irsSuccess)
                failed.append(outcome);
        };
        TImportCounts counts = run.Run(rows);
        // Rows that failed to read never reached the run, so their count is added to its totals
        // here.
        counts.Error += unread.Error;
        out << ImportSummaryLine(counts) << '\n';
        // Failures were gathered in reverse and from two places, so they are sorted back into
        // ascending row order.
        std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a.Row < b.Row; });
        for (const TImportRowOutcome& outcome : failed)
            err << outcome.Row << '\t' << ImportRecordStateText(outcome.State) << '\t' << oneLine(outcome.Messages)
                << '\n';
        return failed.isEmpty() ? 0 : 1;
    } catch (const AppError& error) {
        err << "velmora-admin import: " << error.message() << '\n';
        return 1;
    }
}
