// Pictures of the import tool as a librarian sees it: a sheet loaded and mapped, the grid
// after a run with rows in all four states, and a MARC file loaded.
//
//   xvfb-run -s "-screen 0 1366x768x24" import_shots --output <folder>

#include "../support/BenchSupport.h"

#include "admin/AdminCommand.h"
#include "foundation/DataModule.h"
#include "foundation/Messages.h"
#include "import/ImportDialogs.h"
#include "import/ImportSources.h"
#include "import/ImportToolFrm.h"
#include "import/ImportWindows.h"
#include "import/MarcFile.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <xlsxwriter.h>

namespace {

// Messages go to the terminal instead of boxes, so that the pictures show the window itself.
class QuietPresenter final : public MessagePresenter
{
public:
    // confirm always answers yes, so every question the tool asks is accepted; inputText and
    // pickDate decline.
    void show(MessageKind, const QString&, const QString& text) override { QTextStream(stdout) << text << '\n'; }
    bool confirm(const QString&, const QString&, DefaultAnswer) override { return true; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool pickDate(const QString&, QDate&) override { return false; }
};

void writeSheet(const QString& path)
{
    // Header, then rows chosen to differ: two identical rows with the same name and author, one
    // row with an empty author and the price "abc", two rows without a barcode, and two rows
    // sharing barcode T0007.
    const QList<QStringList> rows = {
        {"书名", "著者", "馆藏类型", "ISBN", "出版社", "定价", "条码"},
        {"物权法", "王利明", "中文图书", "9787503612349", "法律出版社", "45.00", "T0001"},
        {"物权法", "王利明", "中文图书", "9787503612349", "法律出版社", "45.00", "T0002"},
        {"民法总论", "", "中文图书", "9787010000001", "人民出版社", "abc", "T0003"},
        {"合同法原理", "崔建远", "中文图书", "9787301000002", "北京大学出版社", "38.00", ""},
        {"合同法原理", "崔建远", "中文图书", "9787301000002", "北京大学出版社", "38.00", ""},
        {"Qt 程序设计", "Lee", "外文图书", "9780000000001", "清华大学出版社", "59.80", "T0006"},
        {"数据库系统概论", "王珊", "中文图书", "9787040000003", "高等教育出版社", "39.60", "T0007"},
        {"数据库系统概论", "王珊", "中文图书", "9787040000003", "高等教育出版社", "39.60", "T0007"},
    };
    lxw_workbook* workbook = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    workbook_close(workbook);
}

QByteArray subfield(char code, const QString& value)
{
    // 0x1F is the ISO 2709 subfield delimiter, followed by the one-letter code and the UTF-8
    // value.
    return QByteArray("\x1F") + code + value.toUtf8();
}

// Builds an ISO 2709 record. Each field ends in 0x1E, and its directory entry is the 3-byte tag, a
// 4-digit length and a 5-digit offset. Example: one 10-byte body gives an 11-byte field, a 12-byte
// entry plus 0x1E, base 24+13=37, and a total of 37+11+1=49, written as "00049".
QByteArray isoRecord(const QList<QPair<QByteArray, QByteArray>>& fields)
{
    QByteArray directory, data;
    for (const auto& [tag, body] : fields) {
        const QByteArray field = body + '\x1E';
        directory += tag + QByteArray::number(field.size()).rightJustified(4, '0') +
            QByteArray::number(data.size()).rightJustified(5, '0');
        data += field;
    }
    directory += '\x1E';
    const int base = 24 + int(directory.size());
    return QByteArray::number(base + data.size() + 1).rightJustified(5, '0') + "nam a22" +
        QByteArray::number(base).rightJustified(5, '0') + "   4500" + directory + data + '\x1D';
}

void writeMarc(const QString& path)
{
    QByteArray bytes;
    const QList<QStringList> books = {
        {"9787503612349", "物权法", "王利明", "法律出版社", "北京", "2005", "D923.2"},
        {"9787301000002", "合同法原理", "崔建远", "北京大学出版社", "北京", "2012", "D923.6"},
        {"9787040000003", "数据库系统概论", "王珊", "高等教育出版社", "北京", "2014", "TP311.13"}};
    for (const QStringList& b : books) {
        // The two characters before the subfields are the field's indicators, such as "10" on 245.
        bytes += isoRecord({{"020", "  " + subfield('a', b[0]) + subfield('c', "CNY45.00")},
                            {"084", "  " + subfield('a', b[6])},
                            {"100", "1 " + subfield('a', b[2])},
                            {"245", "10" + subfield('a', b[1])},
                            {"260", "  " + subfield('a', b[4]) + subfield('b', b[3]) + subfield('c', b[5])}});
        // After the first record only, a record is inserted whose leader claims 77 bytes while
        // only 32 follow.
        if (&b == &books[0])
            bytes += "00077nam a2200037   4500broken\x1E\x1D";
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void shoot(QWidget* window, const QString& path)
{
    // Pending layout and paint events run first, so the grab shows the window's current state.
    QApplication::processEvents();
    window->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A CJK font is set so the Chinese sheet contents draw as text in the pictures.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const QString folder = bench::option(app.arguments(), QStringLiteral("--output"), QStringLiteral("."));
    QTemporaryDir dir;
    const QString connection = QStringLiteral("Provider = SQLite; Data Source = ") +
        dir.filePath(QStringLiteral("Codexa.DB"));
    QString out, err;
    QTextStream o(&out), e(&err);
    runAdmin({QStringLiteral("init-db"), QStringLiteral("--connection"), connection}, o, e);
    TDM1 dm;
    // The global DM1 points at this local data module and is set back to null before dm goes out
    // of scope.
    DM1 = &dm;
    dm.UseConnection(Database::open(connection));
    QuietPresenter presenter;
    SetMessagePresenter(&presenter);

    const QString sheet = dir.filePath(QStringLiteral("书目.xlsx"));
    const QString marc = dir.filePath(QStringLiteral("书目.iso"));
    writeSheet(sheet);
    writeMarc(marc);
    // These choosers take the place of the tool's dialogs. The file chooser returns the MARC file
    // when the source kind is "MARC" and the sheet otherwise; the table chooser reads the first
    // table.
    SetImportFileChooser([&](TImportSource& source) {
        source.FileName = source.Kind() == QLatin1String("MARC") ? marc : sheet;
        return true;
    });
    SetImportTableChooser([](TImportSource& source, TImportData& data) {
        data = source.ReadTable(source.Tables().first());
        return true;
    });
    SetDuplicateConditionChooser([](TImportTarget& target, QWidget*) {
        target.DuplicateCheckFields = {QStringLiteral("BookName"), QStringLiteral("Author")};
        return true;
    });

    {
        // Scoped so the dialog is destroyed before the presenter is unset and DM1 cleared.
        std::unique_ptr<QDialog> dialog = NewImportTool(QString(), QStringLiteral("books"));
        auto* tool = static_cast<TImportToolForm*>(dialog.get());
        tool->resize(1366, 740);
        tool->show();
        tool->OpenSource(QStringLiteral("Excel"));
        const QStringList fields = {"BookName",  "Author",    "BookType",   "ISBNISSN",
                                    "Publisher", "BookPrice", "BookBarCode"};
        // Sheet column i is mapped to fields[i], in the order the sheet was written.
        for (int column = 0; column < fields.size(); ++column)
            tool->MapColumn(column, tool->Target()->FieldIndex(fields[column]));
        shoot(tool, folder + QStringLiteral("/import-mapped.png"));
        // The same grid is pictured twice: after Import(true), then after Import().
        tool->Import(true);
        shoot(tool, folder + QStringLiteral("/import-tried.png"));
        tool->Import();
        shoot(tool, folder + QStringLiteral("/import-after-run.png"));
        tool->OpenSource(QStringLiteral("MARC"));
        shoot(tool, folder + QStringLiteral("/import-marc.png"));
        tool->close();
    }
    // Unset before the local presenter is destroyed at the end of main.
    SetMessagePresenter(nullptr);
    DM1 = nullptr;
    return 0;
}
