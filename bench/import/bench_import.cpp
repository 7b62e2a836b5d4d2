// The import of a large title sheet: a generated .xlsx of --rows title rows with barcodes, a
// fifth of them further copies of earlier titles (same name and author), read into the tool's
// grid and imported with 书刊名称 + 著者 as the duplicate condition. Prints the time to read the
// grid, rows per second of the import, the peak memory, and beside them the time the sqlite3
// shell takes to .import the same rows from a CSV file into a bare table.
//
//   bench_import [--rows 100000] [--connection "<connection string of an empty database>"]
//
// Without --connection a fresh SQLite file database is made in a temporary folder.

#include "../support/BenchSupport.h"

#include "admin/AdminCommand.h"
#include "foundation/Database.h"
#include "import/ImportGrid.h"
#include "import/ImportSources.h"
#include "import/ImportTool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <xlsxwriter.h>

namespace {

const QStringList Header = {"书刊名称", "著者", "馆藏类型", "ISBN", "出版单位", "定价", "书刊条码"};

QStringList titleRow(int title, int copy)
{
    return {QStringLiteral("导入测试书名第%1种").arg(title),
            QStringLiteral("作者%1").arg(title % 5000),
            QStringLiteral("中文图书"),
            QStringLiteral("978750%1").arg(title, 7, 10, QLatin1Char('0')),
            QStringLiteral("出版社%1").arg(title % 300),
            QStringLiteral("%1.50").arg(10 + title % 90),
            QStringLiteral("T%1").arg(copy, 8, 10, QLatin1Char('0'))};
}

void writeFiles(const QString& xlsx, const QString& csv, int rows)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(xlsx.toUtf8().constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    QFile text(csv);
    text.open(QIODevice::WriteOnly);
    QRandomGenerator random(42);
    int titles = 0;
    for (int row = 0; row <= rows; ++row) {
        QStringList cells = Header;
        if (row > 0) {
            const bool extraCopy = titles > 0 && random.bounded(5) == 0;
            const int title = extraCopy ? int(random.bounded(titles)) + 1 : ++titles;
            cells = titleRow(title, row);
        }
        for (int column = 0; column < cells.size(); ++column)
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), cells[column].toUtf8().constData(),
                                   nullptr);
        if (row > 0)
            text.write(cells.join(u',').toUtf8() + '\n');
    }
    workbook_close(workbook);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = bench::option(args, QStringLiteral("--rows"), QStringLiteral("100000")).toInt();
    QTemporaryDir dir;
    QString connection = bench::option(args, QStringLiteral("--connection"));
    if (connection.isEmpty())
        connection = QStringLiteral("Provider = SQLite; Data Source = ") + dir.filePath(QStringLiteral("Codexa.DB"));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    if (runAdmin({QStringLiteral("init-db"), QStringLiteral("--connection"), connection}, outStream, errStream) != 0) {
        QTextStream(stderr) << "init-db failed: " << err << '\n';
        return 1;
    }

    const QString xlsx = dir.filePath(QStringLiteral("titles.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("titles.csv"));
    writeFiles(xlsx, csv, rows);
    QTextStream report(stdout);
    report << "rows: " << rows << ", file: " << QFile(xlsx).size() / 1024 << " KiB\n";

    QElapsedTimer timer;
    timer.start();
    TImportSourceExcel source;
    source.FileName = xlsx;
    source.OpenConnection();
    const TImportData data = source.ReadTable(source.Tables().first());
    auto database = Database::open(connection);
    TImportTargetBooks target(*database);
    TImportGridModel grid;
    grid.Load(data, &target);
    report << "read into the grid: " << timer.elapsed() / 1000.0 << " s\n";

    const QStringList fields = {"BookName", "Author", "BookType", "ISBNISSN", "Publisher", "BookPrice", "BookBarCode"};
    for (int column = 0; column < fields.size(); ++column)
        grid.SetMapping(column, target.FieldIndex(fields[column]));
    target.ImportFields = grid.MappedFields();
    target.DuplicateCheckFields = {QStringLiteral("BookName"), QStringLiteral("Author")};
    const QList<TImportRunRow> runRows = grid.RowsToImport();
    TImportRun run(*database, target);
    int success = 0;
    run.RowFinished = [&success](const TImportRowOutcome& outcome) { success += outcome.State == irsSuccess; };
    timer.restart();
    const TImportCounts counts = run.Run(runRows);
    const double seconds = timer.elapsed() / 1000.0;
    report << "import (" << database->dialect().engineName() << "): " << ImportSummaryLine(counts) << ", " << seconds
           << " s, " << qRound(runRows.size() / seconds) << " rows/s\n";
    report << "titles: " << database->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toLongLong()
           << ", copies: " << database->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toLongLong() << '\n';
    report << "peak memory: " << bench::peakMemoryMiB() << " MiB\n";

    QProcess sqlite;
    const QString bare = dir.filePath(QStringLiteral("bare.db"));
    timer.restart();
    sqlite.start(QStringLiteral("sqlite3"),
                 {bare, QStringLiteral("CREATE TABLE t (BookName, Author, BookType, ISBN, Publisher, Price, BarCode);"),
                  QStringLiteral(".import --csv ") + csv + QStringLiteral(" t")});
    sqlite.waitForFinished(600000);
    report << "sqlite3 .import of the same rows as CSV: " << timer.elapsed() / 1000.0 << " s\n";
    return 0;
}
