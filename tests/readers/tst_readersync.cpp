/*
 * Exercises the reader synchronisation, the department batch editor, the card store and the admin
 * command line, each against a register and a separate source database that init builds fresh for
 * every test and data row. A test seeds local readers, photos, loans or categories through f,
 * shapes the source's people and groups tables or its two sync views, runs one operation and then
 * checks rows with plain SQL. Refusal and failure cases take a RegisterSnapshot before the call
 * and compare it afterwards, so any write that survives the rollback shows up. Data-driven tests
 * pair a _data method that builds the rows with a body that fetches them by column name.
 */
#include "AdminRun.h"
#include "ReaderSourceFixture.h"
#include "ReadersFixture.h"

#include "foundation/CardStoreCheck.h"
#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "readers/CardStore.h"
#include "readers/ReaderBatchEdit.h"
#include "readers/ReaderSync.h"
#include "readers/Readers.h"
#include "session/Rights.h"

#include <QFile>
#include <QtTest>

namespace {

// Runs the query and collects the first column of every row as text, in the order the query yields
// rows; no rows give an empty list, so callers that compare lists add ORDER BY wherever the row
// order matters.
QStringList column(Database& db, const QString& sql)
{
    QStringList values;
    QSqlQuery query = db.exec(sql);
    while (query.next())
        values << query.value(0).toString();
    return values;
}

} // namespace

// The reader synchronisation, the batch editor and the card store over the register, on
// the engine of the run, with the source in a file database of its own.
class ReaderSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReadersFixture> f;
    // Built after f in init and released before it in cleanup.
    std::unique_ptr<ReaderSourceFixture> source;

    // Inserts count readers named 本地0, 本地1 and so on inside one explicit transaction, so the
    // hundred inserts used by several tests commit once; returns their keys in insertion order,
    // which tests index into, such as local[3] or local[7].
    QList<qint64> addLocalReaders(int count)
    {
        QList<qint64> ids;
        f->db().exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < count; ++i)
            ids << f->addReader(QStringLiteral("本地%1").arg(i));
        f->db().exec(QStringLiteral("COMMIT"));
        return ids;
    }
    // The seeded categories, as the source offers them unchanged.
    void offerSeededCates()
    {
        // Each source category takes the register key found by its name, so the synchronisation
        // sees every seeded category under the same key and the same name.
        for (const char* name : {"教师", "学生", "临时读者"})
            source->addCate(f->cateId(QString::fromUtf8(name)), QString::fromUtf8(name));
    }
    // Runs the synchronisation from the source into the register as the current user; the callback
    // is empty by default and otherwise receives the done and total counts.
    TReaderSyncResult sync(const TReaderSyncProgress& progress = {})
    {
        return SynchronizeReaders(f->db(), *source->db, CurrentUser.UserCode, progress);
    }
    // The department is set afterwards on the row with the highest ReaderID, which assumes
    // addReader gives the new reader the largest key.
    void addReaderIn(const QString& name, const QString& dept, const QString& room = {})
    {
        f->addReader(name, room);
        f->db().execBound(QStringLiteral("UPDATE Readers_tab SET DeptName = ? WHERE ReaderID = ?"),
                          {dept, f->scalar(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab"))});
    }

private slots:
    // Fresh fixtures per test keep rows, views and key sequences from carrying over between tests
    // or data rows.
    void init()
    {
        f = std::make_unique<ReadersFixture>();
        source = std::make_unique<ReaderSourceFixture>();
    }
    void cleanup()
    {
        source.reset();
        f.reset();
    }

    // Replaces a hundred local readers with the three the source holds. Key 6 keeps a photo but
    // names a different person in the source, key 7 names the same person and has a loan and a
    // photo, and 501 is new under the new category 90. The source keeps the teacher category,
    // renames the student one, adds 90 and leaves out the temporary one.
    void threeSourceReadersReplaceAHundred()
    {
        const QList<qint64> local = addLocalReaders(100);
        const qint64 someoneElse = local[6];
        const qint64 samePerson = local[7];
        f->addPhoto(someoneElse);
        f->addPhoto(samePerson);
        f->addLoan(samePerson, true);
        const int teacher = f->cateId(QStringLiteral("教师"));
        const int student = f->cateId(QStringLiteral("学生"));
        const int temporary = f->cateId(QStringLiteral("临时读者"));
        source->addCate(teacher, QStringLiteral("教师"));
        source->addCate(student, QStringLiteral("本科生"));
        source->addCate(90, QStringLiteral("研究生"));
        source->addReader(someoneElse, QStringLiteral("张一"), QStringLiteral("R1"), QStringLiteral("C1"), teacher);
        source->addReader(samePerson, QStringLiteral("本地7"), QStringLiteral("R2"), {}, student);
        source->addReader(501, QStringLiteral("张三"), {}, {}, 90, QStringLiteral("研究所"));

        QList<QPair<qint64, qint64>> steps;
        // The lambda records every progress report; only the final one is checked, and it must
        // show done equal to total.
        const TReaderSyncResult result = sync([&](qint64 done, qint64 total) { steps.append({done, total}); });

        QCOMPARE(result.readers, 3);
        QCOMPARE(result.categories, 3);
        QCOMPARE(steps.last(), (QPair<qint64, qint64> {5, 5}));
        QCOMPARE(column(f->db(), QStringLiteral("SELECT ReaderID FROM Readers_tab ORDER BY ReaderID")),
                 (QStringList {QString::number(someoneElse), QString::number(samePerson), QStringLiteral("501")}));
        // The default source view has no Operator column, so every copied row gets the user code
        // followed by the sync suffix; the fixture's current user code is lib1.
        QCOMPARE(column(f->db(), QStringLiteral("SELECT DISTINCT Operator FROM Readers_tab")),
                 QStringList {QStringLiteral("lib1[同步]")});
        // Rows that the source gives no registration date must still get one.
        QCOMPARE(f->count("Readers_tab", "RegDate IS NULL"), 0);
        // The department given for the new reader in the source arrives unchanged.
        QCOMPARE(f->scalar(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderID = 501")).toString(),
                 QStringLiteral("研究所"));
        // A category renamed keeps its key, one the source lacks is gone, a new one comes
        // together with its reader.
        QCOMPARE(column(f->db(), QStringLiteral("SELECT ReaderCateName FROM ReaderCate_tab ORDER BY ReaderCateID")),
                 (QStringList {QStringLiteral("教师"), QStringLiteral("本科生"), QStringLiteral("研究生")}));
        // The temporary category is deleted because the source does not offer it.
        QCOMPARE(f->count("ReaderCate_tab", QStringLiteral("ReaderCateID = %1").arg(temporary)), 0);
        // Readers_view resolves the new reader's category key 90 to the name the source gave it.
        QCOMPARE(f->scalar(QStringLiteral("SELECT ReaderCateName FROM Readers_view WHERE ReaderID = 501")).toString(),
                 QStringLiteral("研究生"));
        // The photo of a key now naming someone else goes; the same person keeps it.
        QCOMPARE(column(f->db(), QStringLiteral("SELECT JoinID FROM Pictures_tab")),
                 QStringList {QString::number(samePerson)});
        // New rows continue after the highest key copied.
        f->db().exec(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCateID, Sex) VALUES ('新', %1, 1)")
                         .arg(teacher));
        // Inserting without a key checks that the reader key sequence was moved past 501, the
        // highest copied key.
        QVERIFY(f->scalar(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab")).toLongLong() > 501);
        f->db().exec(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName) VALUES ('新类别')"));
        // Likewise the category sequence must continue past 90, the highest copied category key.
        QVERIFY(f->scalar(QStringLiteral("SELECT MAX(ReaderCateID) FROM ReaderCate_tab")).toLongLong() > 90);
    }

    // Quotes, backslashes, braces, commas, the word NULL and surrounding spaces must reach the
    // register exactly as the source holds them, with nothing escaped, trimmed or turned into a
    // null.
    void awkwardTextsArriveAsTheyWere()
    {
        offerSeededCates();
        const QStringList names = {QStringLiteral("O'Brien \"Jr\" \\ {a,b}"), QStringLiteral("NULL"),
                                   QStringLiteral("  空格  "), QStringLiteral("\\\"")};
        for (int i = 0; i < names.size(); ++i)
            source->addReader(i + 1, names[i], {}, {}, f->cateId(QStringLiteral("教师")),
                              i == 1 ? QString("") : QString());
        // A memo holding a comma and double quotes, which a naive comma-separated transfer would
        // split or strip.
        source->db->exec(QStringLiteral("UPDATE people SET Memo = 'a,\"b\"' WHERE ReaderID = 2"));
        sync();
        // The register must hold the same four names in key order, including the leading and
        // trailing spaces.
        QCOMPARE(column(f->db(), QStringLiteral("SELECT ReaderName FROM Readers_tab ORDER BY ReaderID")), names);
        QCOMPARE(f->scalar(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderID = 2")).toString(),
                 QString());
        // An empty department must stay an empty string rather than become NULL, while reader 1's
        // null must stay null.
        QVERIFY(!f->scalar(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderID = 2")).isNull());
        QVERIFY(f->scalar(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderID = 1")).isNull());
        QCOMPARE(f->scalar(QStringLiteral("SELECT Memo FROM Readers_tab WHERE ReaderID = 2")).toString(),
                 QStringLiteral("a,\"b\""));
    }

    // Three cases: the default view has no Operator, so the user code plus the suffix is written;
    // a view adding Operator copies the source's value; and a 20-character user code is cut to its
    // first 16 characters before the 4-character suffix, giving 16 + 4 = 20.
    void operatorAndDateFromTheViewWhenItHasThem_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("userCode");
        QTest::addColumn<QString>("operatorWritten");
        QTest::newRow("view without operator")
            << ReaderSourceFixture::DefaultColumns << QStringLiteral("lib1") << QStringLiteral("lib1[同步]");
        QTest::newRow("view with operator") << ReaderSourceFixture::DefaultColumns + QStringLiteral(", Operator")
                                            << QStringLiteral("lib1") << QStringLiteral("人事系统");
        QTest::newRow("user code as long as the column")
            << ReaderSourceFixture::DefaultColumns << QStringLiteral("abcdefghijklmnopqrst")
            << QStringLiteral("abcdefghijklmnop[同步]");
    }
    void operatorAndDateFromTheViewWhenItHasThem()
    {
        QFETCH(QString, columns);
        QFETCH(QString, userCode);
        QFETCH(QString, operatorWritten);
        offerSeededCates();
        source->addReader(1, QStringLiteral("张一"), {}, {}, f->cateId(QStringLiteral("教师")));
        // Every source row gets an operator, but only the view with the Operator column exposes it
        // to the synchronisation.
        source->db->exec(QStringLiteral("UPDATE people SET Operator = '人事系统'"));
        source->setReaderView(columns);
        // Called directly rather than through sync() because the user code varies per data row
        // instead of coming from CurrentUser.
        SynchronizeReaders(f->db(), *source->db, userCode);
        QCOMPARE(f->scalar(QStringLiteral("SELECT Operator FROM Readers_tab")).toString(), operatorWritten);
    }

    // A reader with an open loan is either absent from the source, has its key reused by a
    // different name and code, or reappears as the same reader with a trailing space in the name
    // and a lower-case code; only the last must go through, so the identity check has to ignore
    // the trailing space and the case of the code.
    void readersWithOpenLoansAreNotDropped_data()
    {
        QTest::addColumn<QString>("sourceName"); // empty: the source lacks the reader
        QTest::addColumn<QString>("sourceCode");
        QTest::addColumn<QString>("refusal"); // empty: synchronised
        QTest::newRow("missing from the source")
            << QString() << QString() << QStringLiteral("源数据库中却没有他们：王五（W5）");
        QTest::newRow("key given to someone else")
            << QStringLiteral("赵六") << QStringLiteral("Z6") << QStringLiteral("给了别人：王五（W5） → 赵六（Z6）");
        QTest::newRow("same reader, code in another case")
            << QStringLiteral("王五 ") << QStringLiteral("w5") << QString();
    }
    void readersWithOpenLoansAreNotDropped()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, sourceCode);
        QFETCH(QString, refusal);
        // Three readers without loans come first, so the borrower is not the only local row and
        // the success case can show that the others go.
        addLocalReaders(3);
        const qint64 borrower = f->addReader(QStringLiteral("王五"));
        f->db().execBound(QStringLiteral("UPDATE Readers_tab SET ReaderCode = 'W5' WHERE ReaderID = ?"), {borrower});
        f->addLoan(borrower, false);
        offerSeededCates();
        // A new source reader ensures the source is never empty, even in the case where the
        // borrower is missing from it.
        source->addReader(borrower + 100, QStringLiteral("新人"), {}, {}, f->cateId(QStringLiteral("教师")));
        if (!sourceName.isEmpty())
            source->addReader(borrower, sourceName, sourceCode, {}, f->cateId(QStringLiteral("教师")));
        const QString before = RegisterSnapshot(f->db());

        if (refusal.isEmpty()) {
            sync();
            // Two rows remain on success: the new source reader and the borrower kept under its
            // key; the three readers without loans are dropped.
            QCOMPARE(f->count("Readers_tab"), 2);
            return;
        }
        try {
            sync();
            QFAIL("the synchronisation went through");
        } catch (const AppError& error) {
            // The refusal must name the reader with its code, give the count of refused readers
            // (one here) and carry the note that nothing was changed.
            QVERIFY2(error.message().contains(refusal), qPrintable(error.message()));
            QVERIFY(error.message().contains(QStringLiteral("共 1 位")));
            QVERIFY(error.message().contains(ReaderSyncUnchangedNote));
        }
        // A refused run must leave every table exactly as the snapshot recorded it.
        QCOMPARE(RegisterSnapshot(f->db()), before);
    }

    // Whatever goes wrong, and wherever, the register stays exactly as it was.
    void brokenSourceLeavesTheRegisterAsItWas_data()
    {
        // Statements are split on every semicolon, so none of the damage statements may contain
        // one inside a literal.
        QTest::addColumn<QString>("damage"); // statements on the source, ';'-separated
        QTest::addColumn<QString>("message");
        // json('broken') makes SQLite raise an error only when row 1550 is read, so the failure
        // comes partway through the 600 source readers rather than at the start.
        QTest::newRow("source fails in the middle of the copy")
            << QStringLiteral("DROP VIEW ReaderSync_view;"
                              "CREATE VIEW ReaderSync_view AS SELECT ReaderID, ReaderName, ReaderCode, ReaderCateID, "
                              "CASE WHEN ReaderID = 1550 THEN json('broken') ELSE Memo END AS Memo FROM people")
            << QStringLiteral("读取源数据库失败");
        // Reader 1540 becomes the 541st source reader, since local[3] sorts first and 1540 is the
        // 540th of the block starting at 1001; its 41-character department exceeds the
        // 40-character limit in the message.
        QTest::newRow("value too long half way")
            << QStringLiteral("UPDATE people SET DeptName = '%1' WHERE ReaderID = 1540").arg(QString(41, QChar('x')))
            << QStringLiteral("第 541 位读者的所在部门超过 40 个字符");
        // A view column without a counterpart in the reader table must be refused and named.
        QTest::newRow("column the register lacks")
            << QStringLiteral(
                   "DROP VIEW ReaderSync_view;"
                   "CREATE VIEW ReaderSync_view AS SELECT ReaderID, ReaderName, ReaderCateID, 1 AS Grade FROM people")
            << QStringLiteral("读者信息表没有的列：Grade");
        // Renumbering 1002 to 1001 gives the source two readers with the same key.
        QTest::newRow("key twice") << QStringLiteral("UPDATE people SET ReaderID = 1001 WHERE ReaderID = 1002")
                                   << QStringLiteral("读者序号 1001 重复");
        // Reader 1300 gets s1001, which clashes with the code S1001 that reader 1001 holds,
        // differing only in case.
        QTest::newRow("code twice, in another case")
            << QStringLiteral("UPDATE people SET ReaderCode = 's1001' WHERE ReaderID = 1300")
            << QStringLiteral("读者编码“s1001”重复");
        // Category 77 is not offered by the category view; the message names reader 1200 by its
        // name and code.
        QTest::newRow("category the source lacks")
            << QStringLiteral("UPDATE people SET ReaderCateID = 77 WHERE ReaderID = 1200")
            << QStringLiteral("读者类别不在源数据库的 ReaderCateSync_view 中：读者199（S1200）");
        // A name of blanks only counts as missing; reader 1010 is the 11th, after local[3] and
        // nine readers from 1001.
        QTest::newRow("reader without a name")
            << QStringLiteral("UPDATE people SET ReaderName = '  ' WHERE ReaderID = 1010")
            << QStringLiteral("第 11 位读者没有读者姓名");
        QTest::newRow("category view without names")
            << QStringLiteral("DROP VIEW ReaderCateSync_view;"
                              "CREATE VIEW ReaderCateSync_view AS SELECT ReaderCateID FROM groups")
            << QStringLiteral("缺少 ReaderCateID 或 ReaderCateName 列");
        // Without ReaderID no local key can be kept, so the borrower local[3], named 本地3, is
        // listed together with the count of such readers.
        QTest::newRow("no keys, so the borrower would be lost")
            << QStringLiteral("DROP VIEW ReaderSync_view;"
                              "CREATE VIEW ReaderSync_view AS SELECT ReaderName, ReaderCateID FROM people")
            << QStringLiteral("没有 ReaderID 列，以下尚有未归还借阅记录的读者将无法保留：本地3（共 1 位）");
        // Without the reader view the source cannot be read at all.
        QTest::newRow("no reader view") << QStringLiteral("DROP VIEW ReaderSync_view")
                                        << QStringLiteral("读取源数据库失败");
    }
    void brokenSourceLeavesTheRegisterAsItWas()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        // A hundred local readers, a photo on the first and an open loan on local[3]; the source
        // keeps local[3] under the same name, so that loan alone never refuses the run.
        const QList<qint64> local = addLocalReaders(100);
        f->addPhoto(local.first());
        f->addLoan(local[3], false);
        source->addReader(local[3], QStringLiteral("本地3"), {}, {}, f->cateId(QStringLiteral("学生")));
        offerSeededCates();
        // A category the register does not have yet, so a successful run would also have to insert
        // one.
        source->addCate(40, QStringLiteral("新类别"));
        // The second argument is a count: 600 readers keyed from 1001 to 1600.
        source->addReaders(1001, 600, f->cateId(QStringLiteral("学生")));
        for (const QString& statement : damage.split(QLatin1Char(';')))
            source->db->exec(statement);
        const QString before = RegisterSnapshot(f->db());
        try {
            sync();
            QFAIL("the synchronisation went through");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
            // The unchanged note must end every failure message, whatever the cause.
            QVERIFY(error.message().endsWith(ReaderSyncUnchangedNote));
        }
        QCOMPARE(RegisterSnapshot(f->db()), before);
        // No transaction may be left open on the register after the failure.
        QVERIFY(!f->db().inTransaction());
    }

    // The progress callback throws once more than 1000 readers are done, so the failure arrives
    // after rows have already been written and the rollback must remove them and bring back the
    // hundred local readers.
    void failureAfterPartOfTheCopyRollsItBack()
    {
        addLocalReaders(100);
        offerSeededCates();
        source->addReaders(1001, 1200, f->cateId(QStringLiteral("学生")));
        const QString before = RegisterSnapshot(f->db());
        qint64 reached = 0;
        QVERIFY_THROWS_EXCEPTION(AppError, sync([&](qint64 done, qint64) {
                                     reached = done;
                                     if (done > 1000)
                                         throw AppError(QStringLiteral("网络中断"));
                                 }));
        QVERIFY(reached > 1000); // two batches of rows were written before the failure
        QCOMPARE(RegisterSnapshot(f->db()), before);
    }

    // Without a rights row even Admin is refused; with a row, a user named admin in any case
    // passes whatever the flags, and any other user needs both the open and the operate right.
    void rightsToSynchronise_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("operate");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("no row, even Admin") << false << true << true << QStringLiteral("Admin") << false;
        QTest::newRow("admin in any case") << true << false << false << QStringLiteral("ADMIN") << true;
        QTest::newRow("open and operate") << true << true << true << QStringLiteral("lib1") << true;
        QTest::newRow("open only") << true << true << false << QStringLiteral("lib1") << false;
        QTest::newRow("operate only") << true << false << true << QStringLiteral("lib1") << false;
    }
    void rightsToSynchronise()
    {
        QFETCH(bool, hasRow);
        QFETCH(bool, open);
        QFETCH(bool, operate);
        QFETCH(QString, user);
        QFETCH(bool, allowed);
        std::optional<TFunctionRights> rights;
        if (hasRow)
            rights = TFunctionRights {open, operate, false};
        QCOMPARE(ReaderSyncAllowed(rights, user), allowed);
    }

    // Each combination of the three operations runs over the same selection, and the returned
    // count must stay 12 whichever of them are chosen.
    void batchEditCountsTheSelectedDepartments_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("setCate");
        QTest::newRow("rename") << true << false << false;
        QTest::newRow("clear codes") << false << true << false;
        QTest::newRow("set category") << false << false << true;
        QTest::newRow("all three") << true << true << true;
    }
    void batchEditCountsTheSelectedDepartments()
    {
        QFETCH(bool, rename);
        QFETCH(bool, clear);
        QFETCH(bool, setCate);
        // Five readers in 一班, seven in 二班 and three in 三班; only the first two are selected, so 5 +
        // 7 = 12 readers are counted.
        for (int i = 0; i < 5; ++i)
            addReaderIn(QStringLiteral("甲%1").arg(i), QStringLiteral("一班"));
        for (int i = 0; i < 7; ++i)
            addReaderIn(QStringLiteral("乙%1").arg(i), QStringLiteral("二班"));
        for (int i = 0; i < 3; ++i)
            addReaderIn(QStringLiteral("丙%1").arg(i), QStringLiteral("三班"));
        // Every reader gets a code and a card number, so clearing them has something to remove.
        f->db().exec(QStringLiteral("UPDATE Readers_tab SET ReaderCode = 'R' || ReaderID, CardID = 'C' || ReaderID"));
        const QList<TDeptRow> rows {{true, QStringLiteral("一班"), QStringLiteral("1班")},
                                    {true, QStringLiteral("二班"), QString()},
                                    {false, QStringLiteral("三班"), QStringLiteral("3班")}};
        TBatchEditOperations operations {rename, clear, setCate, f->cateId(QStringLiteral("教师"))};

        QCOMPARE(RunReaderBatchEdit(f->db(), rows, operations, {}), 12);

        // Only 一班 has a new name, so a rename touches its five readers and leaves 二班 as it was.
        QCOMPARE(f->count("Readers_tab", "DeptName = '1班'"), rename ? 5 : 0);
        QCOMPARE(f->count("Readers_tab", "DeptName = '二班'"), 7); // no new name given
        QCOMPARE(f->count("Readers_tab", "DeptName = '三班'"), 3); // not selected
        QCOMPARE(f->count("Readers_tab", "ReaderCode IS NULL AND CardID IS NULL"), clear ? 12 : 0);
        QCOMPARE(f->count("Readers_tab", QStringLiteral("ReaderCateID = %1").arg(f->cateId(QStringLiteral("教师")))),
                 setCate ? 12 : 0);
    }

    // After clearing, the memo is the old memo (empty if there was none) followed by a space and
    // the labelled reader code and card number joined by a backslash; a null code leaves its side
    // empty, as in the second row.
    void clearedCodesGoToTheMemo_data()
    {
        QTest::addColumn<QVariant>("memo");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QVariant>("card");
        QTest::addColumn<QString>("memoAfter");
        QTest::newRow("no memo") << QVariant() << QVariant(QStringLiteral("R1")) << QVariant(QStringLiteral("C1"))
                                 << QStringLiteral(" 原读者编码\\证卡编码：R1\\C1");
        QTest::newRow("no reader code keeps the memo")
            << QVariant(QStringLiteral("旧备注")) << QVariant() << QVariant(QStringLiteral("C2"))
            << QStringLiteral("旧备注 原读者编码\\证卡编码：\\C2");
    }
    void clearedCodesGoToTheMemo()
    {
        QFETCH(QVariant, memo);
        QFETCH(QVariant, code);
        QFETCH(QVariant, card);
        QFETCH(QString, memoAfter);
        addReaderIn(QStringLiteral("甲"), QStringLiteral("一班"));
        f->db().execBound(QStringLiteral("UPDATE Readers_tab SET Memo = ?, ReaderCode = ?, CardID = ?"),
                          {memo, code, card});
        // Selects 一班 with no new name and asks only for the codes to be cleared.
        RunReaderBatchEdit(f->db(), {{true, QStringLiteral("一班"), {}}}, {false, true, false, {}}, {});
        QCOMPARE(f->scalar(QStringLiteral("SELECT Memo FROM Readers_tab")).toString(), memoAfter);
        QCOMPARE(f->count("Readers_tab", "ReaderCode IS NULL AND CardID IS NULL"), 1);
    }

    // 乙's memo already holds 45 characters, so appending its codes would not fit; the run is
    // refused before any change, although a rename was also requested and 甲 has no memo.
    void memoTooShortForTheCodesStopsTheRun()
    {
        addReaderIn(QStringLiteral("甲"), QStringLiteral("一班"));
        addReaderIn(QStringLiteral("乙"), QStringLiteral("一班"));
        f->db().exec(QStringLiteral("UPDATE Readers_tab SET ReaderCode = 'R' || ReaderID"));
        f->db().execBound(QStringLiteral("UPDATE Readers_tab SET Memo = ? WHERE ReaderName = '乙'"),
                          {QString(45, QChar(0x5907))});
        const QString before = RegisterSnapshot(f->db());
        try {
            RunReaderBatchEdit(f->db(), {{true, QStringLiteral("一班"), QStringLiteral("新班")}},
                               {true, true, false, {}}, {});
            QFAIL("the run went through");
        } catch (const AppError& error) {
            // The message names only 乙 with a count of one, since 甲 has no memo and its codes fit.
            QVERIFY2(error.message().contains(QStringLiteral("请先缩短其备注：乙（共 1 位）")),
                     qPrintable(error.message()));
        }
        QCOMPARE(RegisterSnapshot(f->db()), before);
    }

    // A department containing an apostrophe has a dictionary entry in Items_tab under ItemCate 1;
    // renaming it must update both the readers and that entry, and the new name given with spaces
    // around it is stored trimmed.
    void departmentWithAQuoteIsRenamedWithItsDictionaryEntry()
    {
        const QString dept = QStringLiteral("O'Brien 部");
        f->db().execBound(QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (9, ?, 1)"),
                          {dept});
        addReaderIn(QStringLiteral("甲"), dept);
        addReaderIn(QStringLiteral("乙"), dept);
        const qint64 total = RunReaderBatchEdit(f->db(), {{true, dept, QStringLiteral(" 奥布莱恩部 ")}},
                                                {true, false, false, {}}, {});
        QCOMPARE(total, 2);
        QCOMPARE(f->count("Readers_tab", "DeptName = '奥布莱恩部'"), 2);
        QCOMPARE(f->count("Items_tab", "ItemCate = 1 AND ItemName = '奥布莱恩部'"), 1);
        QCOMPARE(f->count("Items_tab", "ItemName = 'O''Brien 部'"), 0);
    }

    void boundUserChangesOnlyTheReadersOfTheRoom()
    {
        addReaderIn(QStringLiteral("甲"), QStringLiteral("一班"), QStringLiteral("一室"));
        addReaderIn(QStringLiteral("乙"), QStringLiteral("一班"), QStringLiteral("二室"));
        // The filter quotes its values and limits the edit to readers whose HomePhone holds the
        // given room.
        const QString filter = BatchEditFilter(QStringLiteral("一班"), QStringLiteral("一室"));
        QCOMPARE(filter, QStringLiteral(" WHERE DeptName = '一班' AND HomePhone = '一室'"));
        // Passing the room as the last argument limits the run, so only 甲 in 一室 gets the teacher
        // category and the count is one.
        const qint64 total = RunReaderBatchEdit(f->db(), {{true, QStringLiteral("一班"), {}}},
                                                {false, false, true, f->cateId(QStringLiteral("教师"))},
                                                QStringLiteral("一室"));
        QCOMPARE(total, 1);
        QCOMPARE(f->scalar(QStringLiteral("SELECT ReaderName FROM Readers_tab WHERE ReaderCateID = %1")
                               .arg(f->cateId(QStringLiteral("教师"))))
                     .toString(),
                 QStringLiteral("甲"));
    }

    void batchEditRefusesAnEmptyChoice()
    {
        // No operation chosen and a category change without a category each give their own
        // refusal, while a rename alone is accepted.
        QCOMPARE(BatchEditRefusal({}), BatchEditNoOperationMessage);
        QCOMPARE(BatchEditRefusal({false, false, true, {}}), BatchEditNoCateMessage);
        QVERIFY(BatchEditRefusal({true, false, false, {}}).isEmpty());
        // Given 甲 and 乙, the rows come back with 乙 first, so they do not keep the given order, and
        // that first row starts unselected.
        const QList<TDeptRow> rows = BatchDeptRows({QStringLiteral("甲"), QStringLiteral("乙")});
        QCOMPARE(rows.first().DeptName, QStringLiteral("乙"));
        QVERIFY(!rows.first().Selected);
    }

    // The store compares card numbers ignoring case while keeping the case as typed. Pasted lines
    // are trimmed and blank ones dropped; c001 counts as already present because C001 came
    // earlier, giving 3 added and 1 present.
    void cardStoreComparesIgnoringCaseAndPasteTrims()
    {
        QVERIFY(!CardStoreExists(f->db()));
        EnableCardStore(f->db());
        EnableCardStore(f->db()); // another workstation was first: nothing happens
        const TCardAddResult added = AddCardsToStore(f->db(), QStringLiteral("  C001 \r\n\n\tc002\nc001\n   \nC003"));
        QCOMPARE(added.added, 3);
        QCOMPARE(added.present, 1);
        QCOMPARE(CardStoreCards(f->db()),
                 (QStringList {QStringLiteral("C001"), QStringLiteral("c002"), QStringLiteral("C003")}));
        // A 21-character number refuses the whole text, so C9 on the line before it is not added
        // either.
        QVERIFY_THROWS_EXCEPTION(AppError, AddCardsToStore(f->db(), QStringLiteral("C9\n%1").arg(QString(21, 'x'))));
        QCOMPARE(CardStoreCards(f->db()).size(), 3); // the whole text was refused
        // Changing C003 to C002 is refused because c002 is already stored under another case;
        // changing it to c003 only alters its own entry.
        QVERIFY_THROWS_EXCEPTION(AppError, ChangeCardInStore(f->db(), QStringLiteral("C003"), QStringLiteral("C002")));
        ChangeCardInStore(f->db(), QStringLiteral("C003"), QStringLiteral("c003"));
        // Removing c001 removes the entry stored as C001.
        RemoveCardsFromStore(f->db(), {QStringLiteral("c001")});
        QCOMPARE(CardStoreCards(f->db()), (QStringList {QStringLiteral("c002"), QStringLiteral("c003")}));

        // A reader's card number matches the store whatever its case.
        DataSet& readers = DM1->ReadersQuery;
        AppendReader(readers);
        SetReaderName(readers, QStringLiteral("张三"));
        readers.fieldByName("ReaderCateID").setValue(f->cateId(QStringLiteral("学生")));
        readers.fieldByName("CardID").setValue(QStringLiteral("C002"));
        // C002 is accepted because the store holds c002.
        SaveReader(readers);
        QCOMPARE(f->count("Readers_tab"), 1);
    }

    // The store switched on one connection holds on another at once, and switching it off
    // lifts the rule at once.
    void storeSwitchedElsewhereHoldsAtOnce()
    {
        // A second connection to the same test database stands in for another workstation.
        std::unique_ptr<Database> otherDesk = f->test->openAnother();
        DataSet& readers = DM1->ReadersQuery;
        const auto save = [&](const QString& card) {
            // Each save starts by discarding whatever the previous attempt left in the dataset,
            // including a refused row.
            readers.discardAndClose();
            AppendReader(readers);
            SetReaderName(readers, QStringLiteral("读者") + card);
            readers.fieldByName("ReaderCateID").setValue(f->cateId(QStringLiteral("学生")));
            readers.fieldByName("CardID").setValue(card);
            SaveReader(readers);
        };
        save(QStringLiteral("A1")); // no store yet: any number
        EnableCardStore(*otherDesk);
        AddCardsToStore(*otherDesk, QStringLiteral("A2"));
        QVERIFY(CardStoreExists(f->db()));
        // A3 is not in the store, so the save aborts silently after showing the invalid-card
        // message.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, save(QStringLiteral("A3")));
        QCOMPARE(f->messages.messages.last().text, InvalidCardMessage);
        save(QStringLiteral("a2"));
        DisableCardStore(*otherDesk);
        // With the store switched off on the other connection, A3 is accepted straight away; the
        // three saved rows are A1, a2 and A3.
        save(QStringLiteral("A3"));
        QCOMPARE(f->count("Readers_tab"), 3);
        readers.discardAndClose();
    }

    // Status 1 marks a command that ran and failed (store not enabled, missing file, unknown user,
    // refused sync) and status 2 a malformed command line (unknown subcommand, missing
    // --connection or --source).
    void adminCommands()
    {
        const QString cs = f->test->connectionString();
        QFile cards(source->folder.filePath(QStringLiteral("cards.txt")));
        QVERIFY(cards.open(QIODevice::WriteOnly));
        // The file starts with a UTF-8 byte order mark; the first and last K1 must match as
        // duplicates, so the mark has to be stripped, giving 2 added and 1 present.
        cards.write("\xEF\xBB\xBFK1\n k2 \n\nK1\n");
        cards.close();

        QCOMPARE(RunAdminCommand({"card-store", "list", "--connection", cs}).status, 1); // not enabled
        QCOMPARE(RunAdminCommand({"card-store", "enable", "--connection", cs}).out, QStringLiteral("卡库已启用。\n"));
        const AdminResult add = RunAdminCommand({"card-store", "add", cards.fileName(), "--connection", cs});
        QCOMPARE(add.status, 0);
        QCOMPARE(add.out, QStringLiteral("已添加 2 个卡号，1 个卡号已在卡库中。\n"));
        QCOMPARE(RunAdminCommand({"card-store", "list", "--connection", cs}).lines(),
                 (QStringList {QStringLiteral("K1"), QStringLiteral("k2")}));
        QCOMPARE(RunAdminCommand({"card-store", "add", "/no/such/file", "--connection", cs}).status, 1);
        QCOMPARE(RunAdminCommand({"card-store", "disable", "--connection", cs}).status, 0);
        QVERIFY(!CardStoreExists(f->db()));
        QCOMPARE(RunAdminCommand({"card-store", "switch", "--connection", cs}).status, 2);
        QCOMPARE(RunAdminCommand({"card-store", "list"}).status, 2);

        // lib1 must exist in Users_tab for the sync command to accept it as the user.
        f->db().exec(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, IsLock) VALUES ('lib1', '馆员', 0)"));
        offerSeededCates();
        source->addReaders(1, 4, f->cateId(QStringLiteral("教师")));
        const QStringList sync = {"sync-readers", "--connection", cs, "--source", source->connectionString, "--user"};
        QCOMPARE(RunAdminCommand(sync + QStringList {"nobody"}).status, 1);
        QCOMPARE(RunAdminCommand({"sync-readers", "--connection", cs, "--user", "lib1"}).status, 2);
        // The user is given as LIB1 yet the operator reads lib1, so the user is matched ignoring
        // case and the stored code is what gets written.
        const AdminResult done = RunAdminCommand(sync + QStringList {"LIB1"});
        QVERIFY2(done.status == 0, qPrintable(done.err));
        QCOMPARE(done.out, QStringLiteral("同步成功！读者 4 位，读者类别 3 个。\n"));
        QCOMPARE(f->scalar(QStringLiteral("SELECT MIN(Operator) FROM Readers_tab")).toString(),
                 QStringLiteral("lib1[同步]"));

        const qint64 borrower = f->scalar(QStringLiteral("SELECT MIN(ReaderID) FROM Readers_tab")).toLongLong();
        f->addLoan(borrower, false);
        // Deleting the borrower from the source makes the next run meet an open loan for a reader
        // the source no longer has.
        source->db->exec(QStringLiteral("DELETE FROM people WHERE ReaderID = %1").arg(borrower));
        const AdminResult refused = RunAdminCommand(sync + QStringList {"lib1"});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("未归还的借阅记录")), qPrintable(refused.err));
        // The refusal goes to the error stream only, and all four readers remain.
        QVERIFY(refused.out.isEmpty());
        QCOMPARE(f->count("Readers_tab"), 4);
    }
};

QTEST_MAIN(ReaderSyncTest)
#include "tst_readersync.moc"
