/*
 * Tests the reader register's service functions against a ReadersFixture database without any
 * window. The fixture also sets up DM1, an optional bound book room, and message recording with
 * queued answers. Reader tests append, fill and save records through DM1->ReadersQuery, with a
 * photo callback that runs in the save. Other tests build the grouping tree with DictStub, run a
 * deletion through GridService::DeleteRecords, and check rows by counting them in the fixture's
 * tables. Each test creates its own fixture, sometimes bound to a room, and cleanup destroys it.
 */
#include "ReadersFixture.h"

#include "catalogue/Books.h"
#include "foundation/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/ProgressFrm.h"
#include "readers/Readers.h"
#include "shell/GridService.h"

#include <QSqlRecord>
#include <QtTest>

namespace {

// Flattens one level of the tree into its captions, in order, for comparison.
QStringList captions(const QList<TReaderTreeNode>& nodes)
{
    QStringList result;
    for (const TReaderTreeNode& node : nodes)
        result << node.caption;
    return result;
}

// Stands for the dictionary: fixed values per column, recording what was asked.
struct DictStub
{
    // Columns the tree asked for, in the order it asked.
    QStringList asked;
    TDictItemsLoader loader()
    {
        return [this](const QString& column) {
            asked << column;
            // Gives the company list a name with an apostrophe, to show how the tree quotes values
            // in its conditions.
            if (column == QLatin1String("CorpName"))
                return QStringList {QStringLiteral("一中"), QStringLiteral("O'Brien 公司")};
            if (column == QLatin1String("DeptName"))
                return QStringList {QStringLiteral("办公室")};
            // Any other column, such as the book room, gets the two rooms.
            return QStringList {QStringLiteral("一室"), QStringLiteral("二室")};
        };
    }
};

} // namespace

// The reader register: input codes, new-record presets, saving with the photo, the grouping
// tree and the book-room binding, deleting readers and categories, and the card store.
class ReaderServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReadersFixture> f;

    DataSet& readers() { return DM1->ReadersQuery; }
    QStringList listNames(const QString& condition = {})
    {
        QStringList names;
        // Runs the list query directly on the fixture's database, so only the list's own condition
        // and any room binding filter the result.
        QSqlQuery q = f->db().exec(ReaderListSql(condition));
        while (q.next())
            names << q.record().value(QStringLiteral("ReaderName")).toString();
        return names;
    }
    // Sets the two values saveRulesStopTheSave shows are required: a name and a category.
    void fillRequired(const QString& name = QStringLiteral("张三"))
    {
        SetReaderName(readers(), name);
        readers().fieldByName("ReaderCateID").setValue(f->cateId(QStringLiteral("学生")));
    }

private slots:
    // Destroying the fixture between tests; each test builds its own because some need a room
    // binding.
    void cleanup() { f.reset(); }

    void inputCodeFollowsTheNameUnlessTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed"); // empty: left as the name made it
        QTest::addColumn<QString>("stored");
        // A name alone produces its code, and a typed code is stored unchanged.
        QTest::newRow("李明") << QStringLiteral("李明") << QString() << QStringLiteral("LM");
        QTest::newRow("typed by hand") << QStringLiteral("李明") << QStringLiteral("LIMING")
                                       << QStringLiteral("LIMING");
        // Twenty of the same character give twenty letters A, so a name the length of the column
        // yields a code of that length.
        QTest::newRow("as long as the column") << QString(20, QChar(0x963F)) << QString() << QString(20, QChar('A'));
    }
    void inputCodeFollowsTheNameUnlessTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        f = std::make_unique<ReadersFixture>();
        AppendReader(readers());
        fillRequired(name);
        if (!typed.isEmpty())
            readers().fieldByName("ReaderInputCode").setValue(typed);
        const qint64 key = SaveReader(readers());
        QCOMPARE(f->scalar(QStringLiteral("SELECT ReaderInputCode FROM Readers_tab WHERE ReaderID = %1").arg(key))
                     .toString(),
                 stored);
        // Outside an edit the name no longer drives the code.
        SetReaderName(readers(), QStringLiteral("王五"));
        // After the save the record is no longer in edit, so renaming leaves the stored code as it
        // was.
        QCOMPARE(readers().value("ReaderInputCode").toString(), stored);
    }

    void newReaderPresets_data()
    {
        QTest::addColumn<QString>("room");
        QTest::newRow("not bound") << QString();
        QTest::newRow("bound to a room") << QStringLiteral("二室");
    }
    void newReaderPresets()
    {
        QFETCH(QString, room);
        f = std::make_unique<ReadersFixture>(room);
        AppendReader(readers());
        QCOMPARE(readers().value("Sex").toInt(), 1);
        QCOMPARE(readers().value("Operator").toString(), QStringLiteral("lib1"));
        QVERIFY(readers().value("RegDate").toDateTime().isValid());
        // A bound user's room is preset into HomePhone; without a binding it stays empty.
        QCOMPARE(readers().value("HomePhone").toString(), room);
    }

    void savingStoresReaderAndPhotoTogether()
    {
        f = std::make_unique<ReadersFixture>();
        AppendReader(readers());
        fillRequired();
        int attempts = 0;
        // Throws on every call and counts the calls, to show a failed save calls it once and
        // stores nothing.
        const TPhotoStore failingPhoto = [&](qint64) {
            ++attempts;
            throw DatabaseError(QStringLiteral("照片写入失败"));
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SaveReader(readers(), failingPhoto));
        QCOMPARE(attempts, 1);
        QCOMPARE(f->count("Readers_tab"), 0);
        // The failure leaves the record in Insert with its values, so the editor can save again.
        QCOMPARE(readers().state(), DataSetState::Insert); // the editor can save again
        QCOMPARE(readers().value("ReaderName").toString(), QStringLiteral("张三"));

        // The photo goes over the reader's own connection, inside the save's transaction.
        const qint64 key = SaveReader(readers(), [&](qint64 id) {
            readers().connection().execBound(
                QStringLiteral("INSERT INTO Pictures_tab(PictureCate, JoinID, PicContent) VALUES('Reader', ?, ?)"),
                {id, QByteArray("\x89PNG-photo")});
        });
        QCOMPARE(f->count("Readers_tab"), 1);
        QCOMPARE(f->count("Pictures_tab", QStringLiteral("PictureCate = 'Reader' AND JoinID = %1").arg(key)), 1);

        // A failing photo on an existing reader leaves its saved values as they were.
        EditReader(readers(), key);
        readers().fieldByName("ReaderCode").setValue("R-2");
        // On an existing reader, the failed photo also undoes the new code, which stays null in
        // the table. The record remains in Edit.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SaveReader(readers(), failingPhoto));
        QVERIFY(f->scalar(QStringLiteral("SELECT ReaderCode FROM Readers_tab WHERE ReaderID = %1").arg(key)).isNull());
        QCOMPARE(readers().state(), DataSetState::Edit);
        // Saving without a photo callback stores the pending code.
        SaveReader(readers());
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT ReaderCode FROM Readers_tab WHERE ReaderID = %1").arg(key)).toString(),
            QStringLiteral("R-2"));
    }

    void saveRulesStopTheSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withCategory");
        QTest::addColumn<QString>("message");
        QTest::newRow("name missing") << QString() << true << QStringLiteral("读者姓名");
        QTest::newRow("category missing") << QStringLiteral("张三") << false << QStringLiteral("读者类别");
    }
    void saveRulesStopTheSave()
    {
        QFETCH(QString, name);
        QFETCH(bool, withCategory);
        QFETCH(QString, message);
        f = std::make_unique<ReadersFixture>();
        AppendReader(readers());
        SetReaderName(readers(), name);
        if (withCategory)
            readers().fieldByName("ReaderCateID").setValue(f->cateId(QStringLiteral("学生")));
        bool photoStored = false;
        // A failed rule throws SilentAbort before the photo callback runs, keeps the record in
        // edit and shows exactly one message naming the field.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, SaveReader(readers(), [&](qint64) { photoStored = true; }));
        QVERIFY(!photoStored);
        QCOMPARE(f->count("Readers_tab"), 0);
        QVERIFY(readers().isEditing());
        QCOMPARE(f->messages.messages.size(), 1);
        QVERIFY2(f->messages.messages.first().text.contains(message), qPrintable(f->messages.messages.first().text));
    }

    void cardStoreAcceptsOnlyIssuedCards_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        // With the store off, a reader saves without a card. With it on, the card must be present
        // and listed in CardStore.
        QTest::newRow("store off, no card") << false << QString() << true << QString();
        QTest::newRow("store on, issued card") << true << QStringLiteral("C001") << true << QString();
        QTest::newRow("store on, unknown card")
            << true << QStringLiteral("C999") << false << QStringLiteral("无效的证卡编码。");
        QTest::newRow("store on, no card") << true << QString() << false << QStringLiteral("证卡编码");
    }
    void cardStoreAcceptsOnlyIssuedCards()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, cardId);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        f = std::make_unique<ReadersFixture>();
        if (enabled) {
            // The CardStore table exists only in the rows that switch the store on.
            f->db().exec(QStringLiteral("CREATE TABLE CardStore(CardID varchar(20) PRIMARY KEY)"));
            f->db().exec(QStringLiteral("INSERT INTO CardStore(CardID) VALUES('C001')"));
        }
        CardStoreEnabled = enabled;
        AppendReader(readers());
        fillRequired();
        if (!cardId.isEmpty())
            readers().fieldByName("CardID").setValue(cardId);
        if (saved) {
            SaveReader(readers());
        } else {
            QVERIFY_THROWS_EXCEPTION(SilentAbort, SaveReader(readers()));
            QVERIFY(f->messages.messages.last().text.contains(message));
        }
        QCOMPARE(f->count("Readers_tab"), saved ? 1 : 0);
    }

    void treeBranchesAndConditions()
    {
        f = std::make_unique<ReadersFixture>();
        DictStub dict;
        const QList<TReaderTreeNode> tree = ReaderTree(f->db(), dict.loader());
        // One root, All readers, with no condition, so it lists everyone.
        QCOMPARE(captions(tree), QStringList {QStringLiteral("全部读者")});
        const TReaderTreeNode& root = tree.first();
        QVERIFY(root.condition.isEmpty());
        QCOMPARE(captions(root.children),
                 (QStringList {QStringLiteral("读者类别"), QStringLiteral("工作单位"), QStringLiteral("所在部门"),
                               QStringLiteral("所在书室")}));
        // Branch nodes only group, and none adds a condition.
        for (const TReaderTreeNode& branch : root.children)
            QVERIFY(branch.condition.isEmpty());
        const TReaderTreeNode& cates = root.children[0];
        QCOMPARE(captions(cates.children),
                 (QStringList {QStringLiteral("教师"), QStringLiteral("学生"), QStringLiteral("临时读者")}));
        // Category nodes filter by the category's key, not its name.
        QCOMPARE(cates.children[1].condition,
                 QStringLiteral("ReaderCateID = %1").arg(f->cateId(QStringLiteral("学生"))));
        // The apostrophe is doubled inside the quoted value, so the condition remains valid SQL.
        QCOMPARE(root.children[1].children[1].condition, QStringLiteral("CorpName = 'O''Brien 公司'"));
        QCOMPARE(root.children[3].children[0].condition, QStringLiteral("HomePhone = '一室'"));
        // The dictionary is asked for each grouping column once, in branch order.
        QCOMPARE(dict.asked, (QStringList {"CorpName", "DeptName", "BookRoom"}));

        // Every node's condition is one the list accepts.
        f->addReader(QStringLiteral("甲"), QStringLiteral("一室"), QStringLiteral("学生"),
                     QStringLiteral("O'Brien 公司"));
        f->addReader(QStringLiteral("乙"), QStringLiteral("二室"), QStringLiteral("教师"));
        // The category, company and room nodes each select only 甲, who is the only one matching
        // all three.
        for (const TReaderTreeNode* node :
             {&cates.children[1], &root.children[1].children[1], &root.children[3].children[0]})
            QCOMPARE(listNames(node->condition), QStringList {QStringLiteral("甲")});
    }

    void boundUserSeesOnlyTheOwnRoom()
    {
        f = std::make_unique<ReadersFixture>(QStringLiteral("一室"));
        f->addReader(QStringLiteral("甲"), QStringLiteral("一室"));
        f->addReader(QStringLiteral("乙"), QStringLiteral("二室"));
        f->addReader(QStringLiteral("丙"));
        DictStub dict;
        const TReaderTreeNode root = ReaderTree(f->db(), dict.loader()).first();
        // With a bound room the room branch is left out, and the dictionary is not asked for
        // rooms.
        QVERIFY(!captions(root.children).contains(QStringLiteral("所在书室")));
        QVERIFY(!dict.asked.contains(QStringLiteral("BookRoom")));

        // The list holds only the bound room's reader. Readers in other rooms or without a room
        // stay hidden.
        QCOMPARE(listNames(), QStringList {QStringLiteral("甲")});
        // A condition only narrows within the binding: excluding 甲 leaves nothing rather than
        // showing other rooms.
        QCOMPARE(listNames(QStringLiteral("ReaderName <> '甲'")), QStringList());
    }

    void deletingReaders()
    {
        f = std::make_unique<ReadersFixture>();
        const qint64 returned = f->addReader(QStringLiteral("甲"));
        // 甲 has only returned loans, 乙 also an open one, 丙 none; 甲 and 乙 each have a photo.
        f->addLoan(returned, true);
        f->addLoan(returned, true);
        f->addPhoto(returned);
        const qint64 open = f->addReader(QStringLiteral("乙"));
        f->addLoan(open, true);
        f->addLoan(open, false);
        f->addPhoto(open);
        const qint64 plain = f->addReader(QStringLiteral("丙"));

        QVERIFY(!ReaderHasOpenLoan(f->db(), returned));
        QVERIFY(ReaderHasOpenLoan(f->db(), open));

        const QList<qint64> keys {returned, open, plain};
        GridService::DeleteRequest request;
        request.count = int(keys.size());
        request.keyAt = [&](int index) { return keys[index]; };
        // Readers with an open loan are skipped and counted, never deleted.
        request.canDelete = [&](qint64 key) { return !ReaderHasOpenLoan(f->db(), key); };
        request.doDelete = [&](qint64 key) { return DeleteReader(f->db(), key); };
        request.processEvents = [] {};
        const GridService::DeleteOutcome outcome = GridService::DeleteRecords(f->db(), ProgressService(), request);
        QCOMPARE(outcome.deleted, 2);
        QCOMPARE(outcome.skipped, 1);
        QVERIFY(f->messages.textsOf(MessageKind::Info)
                    .contains(QStringLiteral("1 条记录因存在未归还借阅记录而无法删除。")));

        // Only 乙 remains with both loans and the photo, so deleting a reader also removed its
        // loans and photo.
        QCOMPARE(f->count("Readers_tab"), 1);
        QCOMPARE(f->count("Readers_tab", QStringLiteral("ReaderID = %1").arg(open)), 1);
        QCOMPARE(f->count("LoanList_tab"), 2);
        QCOMPARE(f->count("LoanList_tab", QStringLiteral("ReaderID = %1").arg(open)), 2);
        QCOMPARE(f->count("Pictures_tab"), 1);
        QCOMPARE(f->count("Pictures_tab", QStringLiteral("JoinID = %1").arg(open)), 1);
    }

    void failedDeletionKeepsEverything()
    {
        f = std::make_unique<ReadersFixture>();
        const qint64 first = f->addReader(QStringLiteral("甲"));
        f->addLoan(first, true);
        f->addPhoto(first);
        const qint64 second = f->addReader(QStringLiteral("乙"));
        const QList<qint64> keys {first, second};
        GridService::DeleteRequest request;
        request.count = 2;
        request.keyAt = [&](int index) { return keys[index]; };
        request.canDelete = [](qint64) { return true; };
        request.doDelete = [&](qint64 key) {
            DeleteReader(f->db(), key);
            if (key == first) // deleted last: the run fails after the other reader went
                throw DatabaseError(QStringLiteral("连接中断"));
            return true;
        };
        request.processEvents = [] {};
        // The thrown error undoes the whole run, so both readers, the loan and the photo are still
        // there.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, GridService::DeleteRecords(f->db(), ProgressService(), request));
        QCOMPARE(f->count("Readers_tab"), 2);
        QCOMPARE(f->count("LoanList_tab"), 1);
        QCOMPARE(f->count("Pictures_tab"), 1);
    }

    void categoryInUseIsNotDeleted_data()
    {
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("texts");
        // An in-use category only gets the in-use message and is never asked about. A free one
        // asks, and the queued answer decides.
        QTest::newRow("in use") << true << true << false << QStringList {ReaderCateInUseMessage};
        QTest::newRow("free, confirmed") << false << true << true << QStringList {ConfirmDeleteReaderCateMessage};
        QTest::newRow("free, cancelled") << false << false << false << QStringList {ConfirmDeleteReaderCateMessage};
    }
    void categoryInUseIsNotDeleted()
    {
        QFETCH(bool, inUse);
        QFETCH(bool, answer);
        QFETCH(bool, deleted);
        QFETCH(QStringList, texts);
        f = std::make_unique<ReadersFixture>();
        if (inUse)
            f->addReader(QStringLiteral("甲"), {}, QStringLiteral("临时读者"));
        f->addReader(QStringLiteral("乙"), {}, QStringLiteral("学生"));
        // The queued answer is consumed only when a confirmation is shown.
        f->messages.answers.enqueue(answer);
        DataSet& cates = DM1->ReaderCateQuery;
        cates.setSQL(ReaderCateListSql());
        cates.open();
        QVERIFY(cates.locate("ReaderCateName", QStringLiteral("临时读者")));
        QCOMPARE(DeleteReaderCate(cates), deleted);
        QStringList shown;
        for (const auto& m : f->messages.messages)
            shown << m.text;
        QCOMPARE(shown, texts);
        if (!inUse)
            QCOMPARE(f->messages.messages.first().caption, QStringLiteral("询问"));
        QCOMPARE(f->count("ReaderCate_tab", "ReaderCateName = '临时读者'"), deleted ? 0 : 1);
        // The fixture holds three categories, so a deletion leaves two.
        QCOMPARE(f->count("ReaderCate_tab"), deleted ? 2 : 3);
        QCOMPARE(f->count("Readers_tab"), inUse ? 2 : 1);
    }
};

QTEST_MAIN(ReaderServiceTest)
#include "tst_readerservice.moc"
