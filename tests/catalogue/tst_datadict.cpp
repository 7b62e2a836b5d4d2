/*
 * Tests the dictionary services: the category lookup for a column, the pick lists and combos, the
 * book-room filter, renaming a dictionary value across tables, the lazily filled catalogue tree,
 * literal text lookups, and the drop-down picker's geometry and selection. init builds a fresh
 * database and data module for every test, and cleanup tears them down again. CurrentUser is
 * global, so bindTo sets it before each call whose result depends on the clerk's room.
 * SetDropDownChooser swaps the picker's display for a lambda that returns a row number, so the
 * tests can count how often a window opens and choose rows without user input. The lambda may also
 * drive the real form with key clicks.
 */
#include "RecordingPresenter.h"
#include "TestDatabase.h"

#include "catalogue/BooksTree.h"
#include "catalogue/DataDict.h"
#include "catalogue/DropDownFrm.h"
#include "foundation/DataModule.h"
#include "foundation/DataSetModel.h"
#include "foundation/Dialect.h"
#include "foundation/FieldBinder.h"
#include "foundation/PagedQueryModel.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsDB.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

// The dictionary, book-room and catalogue-tree services and the drop-down picker on a
// small library: two rooms with their readers, copies and users, a few titles.
class DataDictTest : public QObject
{
    Q_OBJECT

private:
    // Recreated by init and released by cleanup, so each test starts from the same seeded rows.
    std::unique_ptr<TestDatabase> m_test;
    std::unique_ptr<TDM1> m_dm;
    // Collects the messages presented during a test; the warning texts are read back through
    // textsOf.
    std::unique_ptr<RecordingPresenter> m_messages;

    Database& db() { return m_test->db(); }
    // Runs a query and returns the list that QueryList fills for it, so whole result sets can be
    // compared with QCOMPARE.
    QStringList column(const QString& sql)
    {
        QStringList list;
        QueryList(db(), list, sql);
        return list;
    }
    // Replaces the whole global user rather than editing it, so no field from a previous binding
    // survives. An empty room leaves the user unbound, and the pick lists then offer the full
    // dictionary.
    void bindTo(const QString& room)
    {
        CurrentUser = TUserInfo();
        CurrentUser.UserCode = QStringLiteral("clerk");
        CurrentUser.BookRoom = room;
    }

private slots:
    void init()
    {
        m_test = TestDatabase::create();
        m_dm = InstallDataModule(*m_test);
        m_messages = std::make_unique<RecordingPresenter>();
        // Every test starts unbound, whatever the previous test bound.
        bindTo({});
        // Rooms 一楼 and 二楼 (the seeded rooms stay too).
        db().exec(QStringLiteral(
            "INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (0, '二楼', 3), (9, '一楼', 3)"));
        // Readers keep their room in HomePhone, the column that category 3 carries renames into.
        // Three readers sit in 二楼 and one in 一楼, so lists bound to 二楼 draw only on R1 to R3.
        db().exec(QStringLiteral(
            "INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, Sex, CorpName, DeptName, HomePhone) VALUES "
            "('甲', 'R1', 1, 1, '一中', '语文组', '二楼'), ('乙', 'R2', 1, 0, '二中', '数学组', '二楼'), "
            "('丙', 'R3', 1, 1, '一中', '语文组', '二楼'), ('丁', 'R4', 1, 1, '三中', '外语组', '一楼'), "
            "('戊', 'R5', 1, 1, NULL, NULL, NULL)"));
        // Users keep their room in Title; u1 is the single user in 一楼, so the rename test can
        // expect exactly one Title change.
        db().exec(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, Title, Dept, IsLock) VALUES "
                                 "('u1', '一', '一楼', '办公室', 0), ('u2', '二', '二楼', '办公室', 0)"));
        // Book types and class numbers are chosen to sit near one another: 图书 next to 图书资料 and the
        // mixed-case TuShu, I24 next to I247.5 and I2, and one title with no class number at all.
        db().exec(QStringLiteral(
            "INSERT INTO Books_tab (BookID, BookName, Author, BookType, CateCode) VALUES "
            "(1, '小说甲', 'A', '图书', 'I24'), (2, '小说乙', 'A', '图书', 'I247.5'), (3, '诗集', 'A', '期刊', 'I22'), "
            "(4, '资料', 'A', '图书资料', 'I2'), (5, '无类', 'A', '光盘', NULL), (6, '小写', 'A', 'TuShu', 'I24')"));
        // 二楼 holds three copies at positions Z9, Z8 and Z9, so its distinct positions are Z8 and
        // Z9; 一楼 holds one copy at A01.
        db().exec(QStringLiteral(
            "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookPos) VALUES "
            "(1, 'B1', '可借', '一楼', 'A01'), (1, 'B2', '可借', '二楼', 'Z9'), (2, 'B3', '可借', '二楼', 'Z8'), "
            "(3, 'B4', '借出', '二楼', 'Z9'), (4, 'B5', '可借', '综合书库', 'A02')"));
    }
    // Teardown runs in reverse order of setup. The chooser goes first so that no lambda capturing
    // a finished test's locals stays installed.
    void cleanup()
    {
        SetDropDownChooser({});
        m_messages.reset();
        // The global module pointer is cleared before the module it may point at is destroyed.
        DM1 = nullptr;
        m_dm.reset();
        m_test.reset();
        CurrentUser = TUserInfo();
    }

    void categoriesAndTheirTargets()
    {
        // FindDictCate returns the category index for a column and -1 when the column belongs to
        // none, and DictTargets lists every table and column that a rename of that category must
        // update.
        QCOMPARE(DataDictCates().size(), 11);
        const struct
        {
            const char* column;
            int cate;
            const char* title;
            QList<TDictTarget> targets;
        } cases[] = {
            {"CorpName", 0, "工作单位", {{"Readers_tab", "CorpName"}}},
            {"DeptName", 1, "所在部门", {{"Readers_tab", "DeptName"}, {"Users_tab", "Dept"}}},
            {"BookRoom",
             3,
             "所在书室",
             {{"Copies_tab", "BookRoom"}, {"Readers_tab", "HomePhone"}, {"Users_tab", "Title"}}},
            {"EditionTime", 10, "出版版次", {{"Books_tab", "EditionTime"}}},
            {"bookroom", -1, "", {}}, // the column name is matched exactly
            {"BookName", -1, "", {}},
        };
        for (const auto& c : cases) {
            const QString col = QString::fromLatin1(c.column);
            QCOMPARE(FindDictCate(col), c.cate);
            QCOMPARE(DictCateTitle(col), QString::fromUtf8(c.title));
            // For -1 the target list is empty, so the loop over targets below runs zero times for
            // the unmatched columns.
            const QList<TDictTarget> targets = DictTargets(c.cate);
            QCOMPARE(targets.size(), c.targets.size());
            for (int i = 0; i < targets.size(); ++i) {
                QCOMPARE(targets[i].table, c.targets[i].table);
                QCOMPARE(targets[i].column, c.targets[i].column);
            }
        }
    }

    // What the pick lists offer, unbound and bound to a room.
    void dictItemsFollowTheBookRoomBinding()
    {
        // Bound lists come from the distinct values in the bound room's records and have no
        // defined order, so they are sorted before comparing. Unbound lists follow the dictionary
        // order: 二楼, with ItemCode 0, comes first and 一楼, with 9, comes last.
        const struct
        {
            const char* room;
            const char* column;
            QStringList expected; // sorted when the query has no order
            bool sorted;
        } cases[] = {
            {"", "BookRoom", {"二楼", "综合书库", "期刊阅览室", "教师阅览室", "学生阅览室", "一楼"}, false},
            {"", "CorpName", {"本单位", "外单位"}, false},
            {"", "BookName", {}, false},
            {"二楼", "CorpName", {"一中", "二中"}, true},
            {"二楼", "DeptName", {"数学组", "语文组"}, true},
            {"二楼", "BookPos", {"Z8", "Z9"}, true},
            {"一楼", "BookPos", {"A01"}, true},
            {"二楼", "BookType", {"图书", "期刊", "光盘", "报纸", "工具书"}, false},
            // Blanks alone do not bind.
            {"  ", "CorpName", {"本单位", "外单位"}, false},
        };
        for (const auto& c : cases) {
            bindTo(QString::fromUtf8(c.room));
            // The stale entry must be gone afterwards: LoadDictItems replaces the list rather than
            // appending to it, also when it finds nothing, as for BookName.
            QStringList items {QStringLiteral("old")};
            LoadDictItems(QString::fromLatin1(c.column), items);
            if (c.sorted)
                items.sort();
            QCOMPARE(items, c.expected);
        }

        // Combos: the values of the bound column, the record's text kept; only those
        // directly on the page with a category are filled.
        bindTo(QStringLiteral("二楼"));
        // Three combos test three rules. corp is editable and holds typed text that is in no list,
        // name is bound to a column with no category, and nested sits one widget deeper than the
        // page.
        QWidget page;
        auto* corp = new QComboBox(&page);
        corp->setEditable(true);
        corp->setProperty(TFieldBinder::FieldProperty, QStringLiteral("CorpName"));
        corp->setEditText(QStringLiteral("外校"));
        auto* name = new QComboBox(&page);
        name->setProperty(TFieldBinder::FieldProperty, QStringLiteral("ReaderName"));
        name->addItem(QStringLiteral("keep"));
        QWidget inner(&page);
        auto* nested = new QComboBox(&inner);
        nested->setProperty(TFieldBinder::FieldProperty, QStringLiteral("DeptName"));
        FillDictCombos(&page);
        // 一中 and 二中 are the two work units of the readers in 二楼, and the typed 外校 survives the
        // refill.
        QCOMPARE(corp->count(), 2);
        QCOMPARE(corp->currentText(), QStringLiteral("外校"));
        QCOMPARE(name->itemText(0), QStringLiteral("keep"));
        QCOMPARE(nested->count(), 0);
    }

    void bookRoomFilter()
    {
        QComboBox combo;
        FillBookRoomFilter(&combo);
        // Seven entries: the "all rooms" entry first, then the six rooms of the unbound list.
        QCOMPARE(combo.count(), 7);
        QCOMPARE(combo.itemText(0), AllBookRooms);
        QCOMPARE(combo.currentIndex(), 0);
        // With "all rooms" selected the condition is empty, and the prefix and suffix are dropped
        // with it rather than wrapped around nothing.
        QCOMPARE(BookRoomFilterCondition(&combo, "x ", " y"), QString());
        combo.setCurrentIndex(1);
        QCOMPARE(BookRoomFilterCondition(&combo, QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                                         QStringLiteral(")")),
                 QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE BookRoom = '二楼')"));
        // The fourth argument switches to the readers' room column, HomePhone, in place of
        // BookRoom.
        QCOMPARE(BookRoomFilterCondition(&combo, {}, {}, true), QStringLiteral("HomePhone = '二楼'"));

        // A bound user sees the own room only, without "<全部>", and is always restricted.
        bindTo(QStringLiteral("二楼"));
        FillBookRoomFilter(&combo);
        QCOMPARE(combo.count(), 1);
        QCOMPARE(combo.currentText(), QStringLiteral("二楼"));
        QCOMPARE(BookRoomFilterCondition(&combo), QStringLiteral("BookRoom = '二楼'"));
        // Clearing the selection does not lift the restriction for a bound user.
        combo.setCurrentIndex(-1);
        QCOMPARE(BookRoomFilterCondition(&combo), QStringLiteral("BookRoom = '二楼'"));

        // A room with a quote in its name stays one literal.
        bindTo(QStringLiteral("O'Neil 室"));
        FillBookRoomFilter(&combo);
        const QString condition = BookRoomFilterCondition(&combo);
        QCOMPARE(condition, QStringLiteral("BookRoom = 'O''Neil 室'"));
        // Running the condition shows that the doubled quote forms one valid literal; no copy lies
        // in that room, so the count is 0.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE ") + condition).toInt(), 0);
    }

    void renameToTheSameTextRunsNoUpdate()
    {
        // Book 5 becomes TUSHU and book 6 is TuShu, so an update keyed on a case-insensitive match
        // would rewrite both rows.
        db().exec(QStringLiteral("UPDATE Books_tab SET BookType = 'TUSHU' WHERE BookID = 5"));
        bool saved = false;
        // Equality ignores case, so an update would rewrite TUSHU as well.
        QVERIFY(!RenameDictValue(db(), 2, QStringLiteral("TuShu"), QStringLiteral("TuShu"), [&] { saved = true; }));
        // false means no update ran, yet the save callback still ran once.
        QVERIFY(saved);
        QCOMPARE(column(QStringLiteral("SELECT BookType FROM Books_tab WHERE BookID IN (5, 6) ORDER BY BookID")),
                 (QStringList {"TUSHU", "TuShu"}));
    }

    void renameOfABookTypeUpdatesExactlyItsBooks()
    {
        // Category 2 is the book-type dictionary. Only the exact value 图书 (books 1 and 2) changes;
        // 图书资料 and TuShu stay as they are.
        QVERIFY(RenameDictValue(db(), 2, QStringLiteral("图书"), QStringLiteral("专著"), [] {}));
        QCOMPARE(column(QStringLiteral("SELECT BookType FROM Books_tab ORDER BY BookID")),
                 (QStringList {"专著", "专著", "期刊", "图书资料", "光盘", "TuShu"}));
    }

    void renameOfABookRoomCarriesIntoCopiesReadersAndUsers()
    {
        int saves = 0;
        // The save callback runs while the transaction is still open and after the target tables
        // have changed, which the Users_tab count inside it confirms.
        QVERIFY(RenameDictValue(db(), 3, QStringLiteral("一楼"), QStringLiteral("一层"), [&] {
            // The row is saved inside the same transaction, after the updates.
            QVERIFY(db().inTransaction());
            QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Users_tab WHERE Title = '一层'")).toInt(), 1);
            db().exec(QStringLiteral("UPDATE Items_tab SET ItemName = '一层' WHERE ItemName = '一楼'"));
            ++saves;
        }));
        // The callback ran exactly once and the transaction has ended by the time RenameDictValue
        // returns.
        QCOMPARE(saves, 1);
        QVERIFY(!db().inTransaction());
        QCOMPARE(column(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookRoom = '一层'")),
                 QStringList {"B1"});
        QCOMPARE(column(QStringLiteral("SELECT ReaderCode FROM Readers_tab WHERE HomePhone = '一层'")),
                 QStringList {"R4"});
        QCOMPARE(column(QStringLiteral("SELECT UserCode FROM Users_tab WHERE Title = '一层'")), QStringList {"u1"});
        // The three copies in 二楼 are untouched by the rename of 一楼.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '二楼'")).toInt(), 3);
    }

    void failedRenameRollsEverythingBack()
    {
        // Fits a copy's room (40) but not a reader's (20): the second update fails.
        const QString longName = QStringLiteral("第一层东侧综合阅览室与期刊阅览室合并后的新书库");
        // The bounds assert the premise of the test: the name must fit the first target,
        // Copies_tab, and overflow the second, Readers_tab.
        QVERIFY(longName.size() > 20 && longName.size() <= 40);
        bool saved = false;
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 RenameDictValue(db(), 3, QStringLiteral("一楼"), longName, [&] { saved = true; }));
        // The exception leaves the callback unrun, ends the transaction, and restores the copy
        // already renamed.
        QVERIFY(!saved);
        QVERIFY(!db().inTransaction());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一楼'")).toInt(), 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE HomePhone = '一楼'")).toInt(), 1);

        // A failing save of the row undoes the updates as well.
        QVERIFY_THROWS_EXCEPTION(AppError, RenameDictValue(db(), 3, QStringLiteral("一楼"), QStringLiteral("一层"), [] {
                                     throw AppError(QStringLiteral("保存失败"));
                                 }));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一层'")).toInt(), 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Users_tab WHERE Title = '一楼'")).toInt(), 1);
    }

    void treeNodesAndTheirFilters()
    {
        QTreeWidget tree;
        BuildCatalogueTree(&tree);
        // The first top-level item is the root of all categories; its tag is 0 and it gives no
        // filter.
        QCOMPARE(tree.topLevelItemCount(), 2);
        QTreeWidgetItem* root = tree.topLevelItem(0);
        QCOMPARE(root->text(0), AllCatesText);
        QCOMPARE(CateNodeTag(root), 0);
        QCOMPARE(CateNodeFilter(root), QString());
        QVERIFY(root->isExpanded());
        const int topLevel =
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateParentID = 0")).toInt();
        // The root's children are exactly the categories whose parent is 0.
        QCOMPARE(root->childCount(), topLevel);
        // Levels are loaded one ahead of what is expanded.
        QTreeWidgetItem* i = nullptr;
        for (int k = 0; k < root->childCount(); ++k)
            if (root->child(k)->text(0).startsWith(QStringLiteral("I ")))
                i = root->child(k);
        QVERIFY(i);
        QVERIFY(i->childCount() > 0);
        QTreeWidgetItem* i2 = nullptr;
        for (int k = 0; k < i->childCount(); ++k)
            if (CateNodePayload(i->child(k)).toString() == QLatin1String("I2"))
                i2 = i->child(k);
        QVERIFY(i2);
        QCOMPARE(i2->childCount(), 0);
        const int before = i->childCount();
        // LoadCateChildren skips a node that already has children, so calling it twice adds no
        // duplicates.
        LoadCateChildren(i); // has children: left alone
        QCOMPARE(i->childCount(), before);
        LoadCateGrandchildren(i);
        // I24 is found by its BookCateID only after LoadCateGrandchildren has filled the level
        // below I.
        QTreeWidgetItem* i24 = FindCateNode(&tree,
                                            db().scalar(QStringLiteral("SELECT BookCateID FROM BookCate_tab "
                                                                       "WHERE BookCateCode = 'I24'"))
                                                .toLongLong());
        QVERIFY(i24);
        QCOMPARE(i24->text(0), QStringLiteral("I24 小说"));
        QCOMPARE(CateNodeFilter(i24), QStringLiteral("CateCode LIKE 'I24%'"));
        // The filter is a prefix match, so I247.5 is included while I2, a shorter code, and the
        // book with no class number are not.
        QCOMPARE(column(QStringLiteral("SELECT BookName FROM Books_tab WHERE ") + CateNodeFilter(i24) +
                        QStringLiteral(" ORDER BY BookID")),
                 (QStringList {"小说甲", "小说乙", "小写"}));

        // The dictionary branch: values as filters, quotes doubled.
        db().exec(QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (99, 'O''Brien', 2)"));
        QTreeWidget tree2;
        QTreeWidgetItem* branch = AddDictBranch(&tree2, nullptr, QStringLiteral("BookType"));
        QCOMPARE(branch->text(0), QStringLiteral("馆藏类型"));
        QCOMPARE(CateNodeFilter(branch), QString());
        QCOMPARE(branch->childCount(), 6);
        // Dictionary children carry tag -1, and each one filters on equality with its value.
        QCOMPARE(CateNodeTag(branch->child(0)), -1);
        QCOMPARE(CateNodeFilter(branch->child(0)), QStringLiteral("BookType = '图书'"));
        QCOMPARE(CateNodeFilter(branch->child(5)), QStringLiteral("BookType = 'O''Brien'"));
        QCOMPARE(column(QStringLiteral("SELECT BookID FROM Books_tab WHERE ") + CateNodeFilter(branch->child(0)) +
                        QStringLiteral(" ORDER BY BookID")),
                 (QStringList {"1", "2"}));

        // A class number with a wildcard in it matches itself only.
        QTreeWidgetItem odd;
        SetCateNode(&odd, 7, QStringLiteral("I2_"), QStringLiteral("怪"));
        QCOMPARE(column(QStringLiteral("SELECT BookID FROM Books_tab WHERE ") + CateNodeFilter(&odd)), QStringList());
    }

    // The lookups of the title editor take the typed text literally.
    void lookupsMatchTextLiterally()
    {
        // The QQ codes fence off these rows, and the names pair each wildcard with a near miss:
        // 100% with 1000, and a_b with axb.
        db().exec(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) VALUES "
                                 "(0, 'QQ1', '100%纯'), (0, 'QQ2', '1000纯'), (0, 'QQ3', 'a_b'), (0, 'QQ4', 'axb')"));
        db().exec(QStringLiteral("INSERT INTO Publishers_tab (PublisherName, PublisherInputCode) VALUES "
                                 "('O''Reilly 出版社', 'ORLY'), ('人民出版社', 'RMCBS'), ('50%社', 'WS')"));
        const struct
        {
            bool publisher;
            const char* text;
            QStringList expected;
        } cases[] = {
            {false, "0%", {"100%纯"}},
            {false, "a_b", {"a_b"}},
            {false, "纯", {"100%纯", "1000纯"}},
            {true, "O'Reilly", {"O'Reilly 出版社"}},
            {true, "%", {"50%社"}},
            {true, "rmc", {"人民出版社"}},
        };
        for (const auto& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            QStringList found = c.publisher
                ? column(QStringLiteral("SELECT PublisherName FROM (") + PublisherLookupSql(text) +
                         QStringLiteral(") p"))
                : column(QStringLiteral("SELECT BookCateName FROM (") + BookCateLookupSql(text) +
                         QStringLiteral(") c WHERE BookCateCode LIKE 'QQ%'"));
            found.sort();
            QCOMPARE(found, c.expected);
        }
    }

    void dropDownPlacement()
    {
        // The work area is 1000 by 700 pixels, and every expected rectangle is given as x, y,
        // width, height.
        const QRect work(0, 0, 1000, 700);
        const struct
        {
            QRect anchor;
            QSize size;
            QRect expected;
        } cases[] = {
            // under the anchor, 2 pixels to the left
            {{100, 100, 200, 20}, {400, 300}, {98, 121, 400, 300}},
            // moved left to stay inside on the right
            {{800, 100, 150, 20}, {400, 300}, {598, 121, 400, 300}},
            // narrowed to the work area, not left of it
            {{10, 100, 150, 20}, {1200, 300}, {-2, 121, 1000, 300}},
            // no room below and more above: bottom meets the anchor's top
            {{100, 600, 200, 20}, {400, 300}, {98, 300, 400, 300}},
            // no room below, less above: stays below, cut at the bottom
            {{100, 200, 200, 20}, {400, 600}, {98, 221, 400, 479}},
            // above, but too tall: cut at the top
            {{100, 600, 200, 20}, {400, 650}, {98, 0, 400, 600}},
        };
        // Vertical cases traced: an anchor at y 600 leaves 700 - 621 = 79 pixels below and 600
        // above, so a 300-pixel list ends at the anchor's top (y 300), and a 650-pixel list is cut
        // to the 600 pixels above it. An anchor at y 200 has 479 below and only 200 above, so the
        // list stays at 221 with height 479.
        for (const auto& c : cases)
            QCOMPARE(DropDownGeometry(c.anchor, c.size, work), c.expected);
    }

    void pickFromADataSet()
    {
        DataSet& query = m_dm->TempQuery;
        int shown = 0;
        int choice = -1;
        SetDropDownChooser([&](TDropDownForm&) {
            ++shown;
            return choice;
        });
        QLineEdit anchor;

        // One row with take-single: no window, chosen.
        query.setSQL(QStringLiteral("SELECT * FROM BookCate_tab WHERE BookCateCode = 'I24'"));
        // With take-single set and one row, the row is chosen without any window, and the query is
        // left on it.
        QVERIFY(PickFromDropDown(&anchor, query, true));
        QCOMPARE(shown, 0);
        QCOMPARE(query.value(QStringLiteral("BookCateName")).toString(), QStringLiteral("小说"));
        // Without take-single the one row is offered.
        QVERIFY(!PickFromDropDown(&anchor, query, false));
        QCOMPARE(shown, 1);

        // Several rows: the chosen one becomes current; the query runs again each time.
        query.setSQL(BookCateLookupSql(QStringLiteral("I24")) + QStringLiteral(" ORDER BY BookCateCode"));
        db().exec(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) "
                                 "VALUES (0, 'I24ZZ', '新加')"));
        choice = 1;
        QVERIFY(PickFromDropDown(&anchor, query, true));
        QCOMPARE(shown, 2);
        // The chosen row number becomes the query's current record.
        QCOMPARE(query.recNo(), 1);
        choice = -1;
        QVERIFY(!PickFromDropDown(&anchor, query, true));
        QCOMPARE(shown, 3);
    }

    // The real window under key events: Enter chooses a row when there is one, Escape
    // closes without; with no rows (a paged list still reading) Enter does nothing.
    void pickerKeys()
    {
        DataSet& query = m_dm->TempQuery;
        QLineEdit anchor;
        anchor.show();
        const struct
        {
            QList<int> keys;
            int expectedRow;
        } cases[] = {
            {{Qt::Key_Down, Qt::Key_Return}, 1},
            {{Qt::Key_Escape}, -1},
        };
        for (const auto& c : cases) {
            bool closed = false;
            // The real form is shown and driven by key clicks on its grid. closed records whether
            // the keys alone hid it.
            SetDropDownChooser([&](TDropDownForm& form) {
                form.show();
                for (int key : c.keys)
                    QTest::keyClick(form.Grid(), Qt::Key(key));
                closed = !form.isVisible();
                return form.chosenRow();
            });
            query.setSQL(QStringLiteral("SELECT * FROM BookCate_tab WHERE BookCateParentID = 0 ORDER BY BookCateID"));
            QCOMPARE(PickFromDropDown(&anchor, query, false), c.expectedRow >= 0);
            QVERIFY(closed);
            if (c.expectedRow >= 0)
                QCOMPARE(query.recNo(), c.expectedRow);
        }
        SetDropDownChooser({});
        // An empty result gives a form with no rows, the state of a paged list that is still
        // reading.
        ReopenQuery(query, QStringLiteral("SELECT * FROM BookCate_tab WHERE BookCateID < 0"));
        DataSetModel rows(&query);
        TDropDownForm form(&rows, &anchor);
        form.show();
        QTest::keyClick(form.Grid(), Qt::Key_Return);
        // Return does nothing here: the form stays visible and chosenRow stays -1 until Escape
        // closes it.
        QVERIFY(form.isVisible());
        QCOMPARE(form.chosenRow(), -1);
        QTest::keyClick(form.Grid(), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    // Nothing matching opens no picker: a warning says so (in the caller's words, if any).
    void nothingFoundOpensNoPicker()
    {
        DataSet& query = m_dm->TempQuery;
        QLineEdit anchor;
        int shown = 0;
        SetDropDownChooser([&](TDropDownForm&) {
            ++shown;
            return -1;
        });
        // Earlier warnings are cleared so that the three expected below are the only ones.
        m_messages->messages.clear();
        query.setSQL(QStringLiteral("SELECT * FROM BookCate_tab WHERE BookCateID < 0"));
        QVERIFY(!PickFromDropDown(&anchor, query, false));
        QVERIFY(!PickFromDropDown(&anchor, query, true, QStringLiteral("没有这一类。")));
        QVERIFY(!PickRowFromDropDown(&anchor, QStringLiteral("SELECT CopyID FROM Copies_tab WHERE 1 = 0"),
                                     QStringLiteral("CopyID"), false));
        QCOMPARE(shown, 0);
        // Each empty result warns once, in order; only the call that was given its own text uses
        // it instead of NothingFoundText.
        QCOMPARE(m_messages->textsOf(MessageKind::Warning),
                 (QStringList {NothingFoundText, QStringLiteral("没有这一类。"), NothingFoundText}));
    }

    void pickFromAPagedList()
    {
        QLineEdit anchor;
        int shown = 0;
        int choice = -1;
        SetDropDownChooser([&](TDropDownForm& form) {
            ++shown;
            auto* model = qobject_cast<PagedQueryModel*>(form.model());
            if (!model || !model->waitForIdle())
                return -1;
            return choice < model->rowCount() ? choice : -1;
        });
        const QString copies = QStringLiteral("SELECT CopyID, BookBarCode, BookRoom FROM Copies_tab WHERE ");
        // One row with take-single: no window.
        std::optional<QSqlRecord> one = PickRowFromDropDown(&anchor, copies + QStringLiteral("BookBarCode = 'B3'"),
                                                            QStringLiteral("CopyID"), true);
        QVERIFY(one);
        QCOMPARE(shown, 0);
        QCOMPARE(one->value(QStringLiteral("BookRoom")).toString(), QStringLiteral("二楼"));
        // Several: the chosen row's values, in the list's order.
        choice = 2;
        // In descending order the three copies in 二楼 come as B4, B3, B2, so row 2 is B2. The CR LF
        // before ORDER BY is part of the SQL under test.
        std::optional<QSqlRecord> third = PickRowFromDropDown(
            &anchor, copies + QStringLiteral("BookRoom = '二楼'\r\nORDER BY BookBarCode DESC"),
            QStringLiteral("CopyID"), true);
        QVERIFY(third);
        QCOMPARE(shown, 1);
        QCOMPARE(third->value(QStringLiteral("BookBarCode")).toString(), QStringLiteral("B2"));
        // None: no list is shown, a warning says so, and nothing comes back.
        QVERIFY(!PickRowFromDropDown(&anchor, copies + QStringLiteral("1 = 0"), QStringLiteral("CopyID"), true));
        // The count stays at 1: an empty result opened no list.
        QCOMPARE(shown, 1);
        QCOMPARE(m_messages->textsOf(MessageKind::Warning).last(), NothingFoundText);
    }
};

QTEST_MAIN(DataDictTest)
#include "tst_datadict.moc"
