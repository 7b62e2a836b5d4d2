#pragma once

#include "foundation/Database.h"

#include <QSqlQuery>
#include <QStringList>

// A small library for the desk: three reader categories (limit 3 / 30 days / 2 renewals of
// 15 days; a category whose limit is missing; limit 200), readers, and one title per copy
// state plus a title with `lendable` copies. Barcodes are "B001"…; card numbers "C1"….
struct DeskLibrary
{
    qint64 Teacher = 0; // category with limit 3
    qint64 NoLimit = 0; // category whose LimitBooksCount is NULL
    qint64 Many = 0; // category with limit 200
    qint64 Reader = 0; // C1, limit 3
    qint64 Other = 0; // C2, limit 3
    qint64 Unlimited = 0; // C3, category without a limit value
    qint64 Heavy = 0; // C4, limit 200
    qint64 Homeless = 0; // C5, no category at all
    qint64 Title = 0; // the title of the lendable copies
    qint64 Broken = 0; // copy "X-BROKEN", state 破损
    QList<qint64> Copies; // lendable copies B001…
};

inline qint64 lastKey(Database& db, const QString& table, const QString& key)
{
    return db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toLongLong();
}

inline DeskLibrary makeDeskLibrary(Database& db, int lendable = 6)
{
    DeskLibrary lib;
    auto category = [&](const QString& values) {
        db.exec(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, "
                               "ReLoanDays) VALUES (%1)")
                    .arg(values));
        return lastKey(db, QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"));
    };
    lib.Teacher = category(QStringLiteral("'三本', 3, 30, 2, 15"));
    lib.NoLimit = category(QStringLiteral("'未定', NULL, 30, 2, 15"));
    lib.Many = category(QStringLiteral("'大量', 200, 30, 2, 15"));
    auto reader = [&](const QString& name, const QString& card, const QString& category, bool male) {
        db.exec(QStringLiteral("INSERT INTO Readers_tab (ReaderName, CardID, ReaderCode, ReaderCateID, Sex, IDCard) "
                               "VALUES ('%1', '%2', 'R-%2', %3, %4, '11010119800101%2')")
                    .arg(name, card, category)
                    .arg(male ? 1 : 0));
        return lastKey(db, QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
    };
    lib.Reader = reader(QStringLiteral("李明"), QStringLiteral("C1"), QString::number(lib.Teacher), true);
    lib.Other = reader(QStringLiteral("王芳"), QStringLiteral("C2"), QString::number(lib.Teacher), false);
    lib.Unlimited = reader(QStringLiteral("赵四"), QStringLiteral("C3"), QString::number(lib.NoLimit), true);
    lib.Heavy = reader(QStringLiteral("钱多"), QStringLiteral("C4"), QString::number(lib.Many), false);
    lib.Homeless = reader(QStringLiteral("孙五"), QStringLiteral("C5"), QStringLiteral("NULL"), true);

    db.exec(
        QStringLiteral(
            "INSERT INTO Books_tab (BookName, ISBNISSN, TotalCount, LoanCount) VALUES ('数据库原理', '9787040406641', %1, 0)")
            .arg(lendable + 1));
    lib.Title = lastKey(db, QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    for (int i = 1; i <= lendable; ++i) {
        db.exec(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookPos) "
                               "VALUES (%1, 'B%2', '可借', '一室', 'A-%3')")
                    .arg(lib.Title)
                    .arg(i, 3, 10, QLatin1Char('0'))
                    .arg(i));
        lib.Copies.append(lastKey(db, QStringLiteral("Copies_tab"), QStringLiteral("CopyID")));
    }
    db.exec(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookPos) "
                           "VALUES (%1, 'X-BROKEN', '破损', '二室', 'Z-1')")
                .arg(lib.Title));
    lib.Broken = lastKey(db, QStringLiteral("Copies_tab"), QStringLiteral("CopyID"));
    return lib;
}

// The desk's invariants; empty when they all hold, else one line per broken rule.
inline QStringList deskInvariantViolations(Database& db)
{
    const QStringList checks = {
        // each copy has at most one open loan
        QStringLiteral("SELECT COUNT(*) FROM (SELECT CopyID FROM LoanList_tab WHERE IsReturn = 0 GROUP BY CopyID "
                       "HAVING COUNT(*) > 1) AS Twice"),
        // a copy is 借出 exactly when it has an open loan
        QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE CASE WHEN BookState = '借出' THEN 1 ELSE 0 END <> "
                       "CASE WHEN EXISTS (SELECT 1 FROM LoanList_tab WHERE LoanList_tab.CopyID = Copies_tab.CopyID "
                       "AND IsReturn = 0) THEN 1 ELSE 0 END"),
        // an open loan's copy, title and reader exist
        QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND (NOT EXISTS (SELECT 1 FROM Copies_tab "
                       "WHERE Copies_tab.CopyID = LoanList_tab.CopyID) OR NOT EXISTS (SELECT 1 FROM Books_tab WHERE "
                       "Books_tab.BookID = LoanList_tab.BookID) OR NOT EXISTS (SELECT 1 FROM Readers_tab WHERE "
                       "Readers_tab.ReaderID = LoanList_tab.ReaderID))"),
        // LoanCount is the number of the title's open loans
        QStringLiteral(
            "SELECT COUNT(*) FROM Books_tab WHERE COALESCE(LoanCount, 0) <> (SELECT COUNT(*) FROM LoanList_tab "
            "WHERE LoanList_tab.BookID = Books_tab.BookID AND IsReturn = 0)"),
        // no reader holds more than the category allows
        QStringLiteral(
            "SELECT COUNT(*) FROM Readers_tab WHERE (SELECT COUNT(*) FROM LoanList_tab WHERE "
            "LoanList_tab.ReaderID = Readers_tab.ReaderID AND IsReturn = 0) > COALESCE((SELECT LimitBooksCount "
            "FROM ReaderCate_tab WHERE ReaderCate_tab.ReaderCateID = Readers_tab.ReaderCateID), 0)"),
    };
    QStringList broken;
    for (const QString& check : checks) {
        const qint64 rows = db.scalar(check).toLongLong();
        if (rows != 0)
            broken.append(QStringLiteral("%1 rows break: %2").arg(rows).arg(check));
    }
    return broken;
}

#define VERIFY_DESK_INVARIANTS(db)                                                                                     \
    do {                                                                                                               \
        const QStringList broken_ = deskInvariantViolations(db);                                                       \
        QVERIFY2(broken_.isEmpty(), qPrintable(broken_.join('\n')));                                                   \
    } while (false)
