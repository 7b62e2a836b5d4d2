/*
 * Tests the books, readers and publishers import targets, the batched TImportRun, and the admin
 * "import" command. Each test function works against a freshly created TestDatabase. record()
 * converts name/text pairs into a TImportRecord and registers each field in the target's
 * ImportFields. import() hands rows to TImportRun in reverse order and collects outcomes by
 * 1-based row number through RowFinished. Results are then checked by reading counts and values
 * back with SQL.
 */
#include "AdminRun.h"
#include "ImportFixtures.h"
#include "TestDatabase.h"

#include "admin/AdminCommand.h"
#include "foundation/Database.h"
#include "import/ImportTool.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace ImportFixtures;
using Fields = QList<QPair<QString, QString>>;
// Lets Fields serve as a QTest data column.
Q_DECLARE_METATYPE(Fields)

// The targets' rules and the batched run, on both engines.
class ImportTargetsTest : public QObject
{
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so no test sees another's rows.
    std::unique_ptr<TestDatabase> m_test;
    QTemporaryDir m_dir;

    Database& db() { return m_test->db(); }
    qint64 count(const QString& sql) { return db().scalar(sql).toLongLong(); }

    // FieldIndex maps a field name to its index. A field is added to ImportFields only once, but
    // fields stay registered across calls on the same target.
    static TImportRecord record(TImportTarget& target, const Fields& fields)
    {
        TImportRecord rec;
        for (const auto& [name, text] : fields) {
            const int field = target.FieldIndex(name);
            if (!target.ImportFields.contains(field))
                target.ImportFields.append(field);
            rec.append({text, field});
        }
        return rec;
    }

    // Imports the rows as the tool does, from the last to the first; outcomes by row (1-based).
    QMap<int, TImportRowOutcome> import(TImportTarget& target, const QList<Fields>& rows, TImportRun* custom = nullptr)
    {
        // For four rows runRows holds rows 4, 3, 2, 1, each keeping its original 1-based number.
        QList<TImportRunRow> runRows;
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            runRows.append({int(i + 1), record(target, rows[i])});
        QMap<int, TImportRowOutcome> outcomes;
        TImportRun own(db(), target);
        // A caller-supplied run keeps its batch settings and hooks, but its RowFinished is
        // replaced either way.
        TImportRun& run = custom ? *custom : own;
        // Captures outcomes by reference, so it is valid only during Run.
        run.RowFinished = [&outcomes](const TImportRowOutcome& outcome) { outcomes.insert(outcome.Row, outcome); };
        run.Run(runRows);
        return outcomes;
    }

    static Fields book(const QString& name, const QString& author, const QString& barCode)
    {
        return {{"BookName", name}, {"Author", author}, {"BookType", "图书"}, {"BookBarCode", barCode}};
    }

    using Result = AdminResult;

private slots:
    void init() { m_test = TestDatabase::create(); }
    void cleanup() { m_test.reset(); }

    // The duplicate check on BookName ignores case. Traced: row 4 is processed first and stored
    // with author 丁. Rows 3 and 1 match it and add their copies, giving TotalCount 3 and three
    // lendable copies. Row 2 has no barcode, so it adds nothing and is reported as a duplicate.
    void repeatedTitleBecomesOneTitleWithCopies()
    {
        TImportTargetBooks target(db());
        target.DuplicateCheckFields = {"BookName"};
        const auto outcomes = import(target,
                                     {book("QT 指南", "甲", "B1"), book("Qt 指南", "乙", ""),
                                      book("qt 指南", "丙", "B3"), book("Qt 指南", "丁", "B4")});
        QCOMPARE(outcomes.value(1).State, irsSuccess);
        QCOMPARE(outcomes.value(2).State, irsDuplicate);
        QCOMPARE(outcomes.value(2).Messages, QString("记录重复：满足重复记录检查条件。"));
        QCOMPARE(outcomes.value(3).State, irsSuccess);
        QCOMPARE(outcomes.value(4).State, irsSuccess);
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 1);
        // The bottom row is stored; the rows above add their copies to it.
        QCOMPARE(db().scalar("SELECT Author FROM Books_tab").toString(), QString("丁"));
        QCOMPARE(count("SELECT TotalCount FROM Books_tab"), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab c JOIN Books_tab b ON b.BookID = c.BookID "
                       "WHERE c.BookState = '可借'"),
                 3);
    }

    // "b900" clashes with the "B900" stored by the test function, so barcode matching ignores
    // case. Two empty required fields give two messages joined by a newline.
    void bookRowsRefused_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("messages");
        QTest::newRow("existing barcode, other case")
            << book("新书", "某人", "b900") << int(irsDuplicate) << "书刊条码 (自编号)已存在。";
        QTest::newRow("two required fields")
            << book("", "", "B901") << int(irsError) << "书刊名称不能为空。\n著者不能为空。";
        QTest::newRow("price not a number")
            << Fields {{"BookName", "书"}, {"Author", "人"}, {"BookType", "图书"}, {"BookPrice", "abc"}}
            << int(irsError) << "无效的书刊定价：书刊定价必须是数字。";
        QTest::newRow("text too long for its column")
            << book(QString(101, u'长'), "人", "B902") << int(irsError) << "保存记录时出错：";
    }

    void bookRowsRefused()
    {
        QFETCH(Fields, fields);
        QFETCH(int, state);
        QFETCH(QString, messages);
        TImportTargetBooks target(db());
        // The existing book gives the duplicate row something to clash with and accounts for the
        // one title and copy counted below.
        QCOMPARE(import(target, {book("旧书", "某人", "B900")}).value(1).State, irsSuccess);
        const TImportRowOutcome outcome = import(target, {fields}).value(1);
        QCOMPARE(int(outcome.State), state);
        // startsWith so that error detail appended after the fixed prefix does not matter.
        QVERIFY2(outcome.Messages.startsWith(messages), qPrintable(outcome.Messages));
        // A refused row leaves nothing behind, neither title nor copy.
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 1);
    }

    void readerRows_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("messages");
        QTest::newRow("unknown category") << Fields {{"ReaderName", "张三"}, {"ReaderCateName", "校友"}}
                                          << int(irsError) << "无效的读者类别，系统中不存在。";
        // Clashes with the seeded code "R-ABC" in another case; the name 张三 does not match the
        // seeded 王五.
        QTest::newRow("reader code taken, other case")
            << Fields {{"ReaderName", "张三"}, {"ReaderCateName", "学生"}, {"ReaderCode", "r-abc"}} << int(irsDuplicate)
            << "读者编码已存在。";
        QTest::newRow("sex neither 男 nor 女")
            << Fields {{"ReaderName", "张三"}, {"ReaderCateName", "学生"}, {"Sex", "X"}} << int(irsError)
            << "无效的性别：";
        QTest::newRow("woman") << Fields {{"ReaderName", "李四"},
                                          {"ReaderCateName", "学生"},
                                          {"Sex", "女"},
                                          {"CardID", "C9"}}
                               << int(irsSuccess) << "";
    }

    void readerRows()
    {
        QFETCH(Fields, fields);
        QFETCH(int, state);
        QFETCH(QString, messages);
        // The seeded reader gives the code-clash row something to clash with and is the one row
        // counted when the import is refused.
        db().exec("INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, Sex) VALUES ('王五', 'R-ABC', 1, 1)");
        TImportTargetReaders target(db());
        target.DuplicateCheckFields = {"ReaderName"};
        const TImportRowOutcome outcome = import(target, {fields}).value(1);
        QVERIFY2(int(outcome.State) == state, qPrintable(outcome.Messages));
        QVERIFY2(messages.isEmpty() ? outcome.Messages.isEmpty() : outcome.Messages.startsWith(messages),
                 qPrintable(outcome.Messages));
        QCOMPARE(count("SELECT COUNT(*) FROM Readers_tab"), state == irsSuccess ? 2 : 1);
        if (state == irsSuccess) {
            // Traced: the row with Sex 女 is stored as 0.
            QCOMPARE(count("SELECT Sex FROM Readers_tab WHERE CardID = 'C9'"), 0);
            // The category name was resolved to an existing category, which the view shows by
            // name.
            QCOMPARE(db().scalar("SELECT ReaderCateName FROM Readers_view WHERE CardID = 'C9'").toString(),
                     QString("学生"));
        }
    }

    // Prepare reports only the first problem, in this order: no columns, no category column, no
    // categories in the system. It returns an empty string when the import can start.
    void prepareNamesWhatIsMissing()
    {
        TImportTargetReaders readers(db());
        QCOMPARE(readers.Prepare(), QString("请指定要导入的列。"));
        readers.ImportFields = {readers.FieldIndex("ReaderName")};
        QCOMPARE(readers.Prepare(), QString("请指定读者类别列。"));
        readers.ImportFields.append(readers.FieldIndex("ReaderCateName"));
        QCOMPARE(readers.Prepare(), QString());
        db().exec("DELETE FROM ReaderCate_tab");
        QCOMPARE(readers.Prepare(), QString("系统中未设置任何读者类别。"));
    }

    void publisherDuplicates()
    {
        TImportTargetPublishers target(db());
        // The trailing space is ignored when matching. Row 2 runs first and is stored, so row 1 is
        // the duplicate.
        const auto outcomes = import(target, {{{"PublisherName", "法律出版社"}}, {{"PublisherName", "法律出版社 "}}});
        QCOMPARE(outcomes.value(2).State, irsSuccess);
        QCOMPARE(outcomes.value(1).State, irsDuplicate);
        QCOMPARE(outcomes.value(1).Messages, QString("出版单位名称已存在。"));
    }

    // A run that ends early keeps exactly what its batches committed, and reports only that.
    void endingMidRunKeepsCommittedBatches_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("stored");
        QTest::newRow("failure after row 8") << true << 6;
        QTest::newRow("stop before row 5") << false << 4;
    }

    // BatchRows 3 with a 60-second limit means only the row count closes a batch, and AfterRow
    // receives the number of rows done so far. Failure case: two batches (six rows) commit, and
    // the throw after the eighth row loses the open third batch. Stop case: ShouldStop turns true
    // after four rows and the run keeps those four.
    void endingMidRunKeepsCommittedBatches()
    {
        QFETCH(bool, fail);
        QFETCH(int, stored);
        TImportTargetPublishers target(db());
        QList<Fields> rows;
        for (int i = 1; i <= 10; ++i)
            rows.append({{"PublisherName", QStringLiteral("出版社%1").arg(i)}});
        TImportRun run(db(), target);
        run.BatchRows = 3;
        run.BatchMilliseconds = 60000;
        int done = 0;
        run.AfterRow = [&](int n) {
            done = n;
            if (fail && n == 8)
                throw DatabaseError("磁盘已满");
        };
        run.ShouldStop = [&] { return !fail && done == 4; };
        QMap<int, TImportRowOutcome> outcomes;
        try {
            outcomes = import(target, rows, &run);
            QVERIFY(!fail);
        } catch (const DatabaseError&) {
            QVERIFY(fail);
        }
        QCOMPARE(count("SELECT COUNT(*) FROM Publishers_tab"), stored);
        // Neither ending leaves a transaction open.
        QCOMPARE(db().inTransaction(), false);
        if (!fail) {
            QCOMPARE(outcomes.size(), stored);
            for (const TImportRowOutcome& outcome : outcomes)
                QCOMPARE(outcome.State, irsSuccess);
        }
    }

    // With --header, the titles row is skipped. The empty-barcode row reports as a duplicate, the
    // nameless row as an error, and reported row numbers count the titles as row 1.
    void commandImportsASheet()
    {
        QList<QStringList> sheet = {{"书名", "著者", "条码", "类型"},
                                    {"物权法", "王利明", "B1", "图书"},
                                    {"物权法", "王利明", "", "图书"},
                                    {"", "", "B3", "图书"},
                                    {"物权法", "王利明", "B4", "图书"}};
        const QString file = m_dir.filePath("sheet.xlsx");
        WriteXlsx(file, sheet);
        const QStringList args = {"import",      "--connection",    m_test->connectionString(),
                                  "--target",    "books",           "--file",
                                  file,          "--map",           "A=BookName,B=Author,C=BookBarCode,D=BookType",
                                  "--duplicate", "BookName,Author", "--header"};
        // A dry run prints the same counts but stores nothing.
        const Result dry = RunAdminCommand(args + QStringList {"--dry-run"});
        QCOMPARE(dry.out, QString("成功：2 重复：1 错误：1\n"));
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 0);

        const Result result = RunAdminCommand(args);
        // Status 1 when some row was not imported. Each such row is printed to err with its
        // messages joined by a space instead of a newline. Status 2 marks an unknown field in
        // --map.
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString("成功：2 重复：1 错误：1\n"));
        QCOMPARE(result.err,
                 QString("3\t重复\t记录重复：满足重复记录检查条件。\n4\t错误\t书刊名称不能为空。 著者不能为空。\n"));
        QCOMPARE(count("SELECT TotalCount FROM Books_tab"), 2);

        const Result misuse = RunAdminCommand({"import", "--connection", m_test->connectionString(), "--target",
                                               "books", "--file", file, "--map", "A=NoSuchField"});
        QCOMPARE(misuse.status, 2);
        const Result help = RunAdminCommand({"import", "--help"});
        // The help text must mention every listed option.
        for (const char* option : {"--connection", "--target", "--file", "--source", "--sheet", "--table", "--sql",
                                   "--map", "--duplicate", "--header", "--dry-run"})
            QVERIFY2(help.out.contains(option), option);
    }

    // Source column names from the SQLite table are used in --map. Row 2 is the second data row,
    // since there is no titles row.
    void commandReadsAnotherDatabase()
    {
        const QString file = m_dir.filePath("readers.db");
        WriteSqlite(file, "People", {{"Name", "Category", "Code"}, {"张三", "学生", "R1"}, {"李四", "无此类别", "R2"}});
        const Result result = RunAdminCommand({"import", "--connection", m_test->connectionString(), "--target",
                                               "readers", "--source", "Provider = SQLite; Data Source = " + file,
                                               "--table", "People", "--map",
                                               "Name=ReaderName,Category=ReaderCateName,Code=ReaderCode"});
        QCOMPARE(result.out, QString("成功：1 重复：0 错误：1\n"));
        QCOMPARE(result.err, QString("2\t错误\t无效的读者类别，系统中不存在。\n"));
        QCOMPARE(result.status, 1);
        QCOMPARE(db().scalar("SELECT ReaderName FROM Readers_tab WHERE ReaderCode = 'R1'").toString(), QString("张三"));
    }
};

QTEST_GUILESS_MAIN(ImportTargetsTest)
#include "tst_importtargets.moc"
