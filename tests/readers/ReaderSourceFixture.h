#pragma once

#include "foundation/Database.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <memory>

// Another system's register of people in a file database of its own, offering the two
// views the synchronisation reads: ReaderSync_view over `people`, ReaderCateSync_view over
// `groups`. The reader view can be redefined to offer other columns.
struct ReaderSourceFixture
{
    ReaderSourceFixture()
    {
        connectionString = QStringLiteral("Provider = SQLite; Data Source = %1/source.db").arg(folder.path());
        db = Database::open(connectionString, Database::OpenMode::CreateIfMissing);
        db->exec(QStringLiteral("CREATE TABLE people (ReaderID INTEGER, ReaderName TEXT, ReaderCode TEXT, "
                                "CardID TEXT, ReaderCateID INTEGER, DeptName TEXT, Memo TEXT, Operator TEXT)"));
        db->exec(QStringLiteral("CREATE TABLE groups (ReaderCateID INTEGER, ReaderCateName TEXT)"));
        db->exec(QStringLiteral("CREATE VIEW ReaderCateSync_view AS SELECT ReaderCateID, ReaderCateName FROM groups"));
        setReaderView(DefaultColumns);
    }

    void setReaderView(const QString& columns)
    {
        db->exec(QStringLiteral("DROP VIEW IF EXISTS ReaderSync_view"));
        db->exec(QStringLiteral("CREATE VIEW ReaderSync_view AS SELECT %1 FROM people").arg(columns));
    }
    void addCate(qint64 id, const QString& name)
    {
        db->execBound(QStringLiteral("INSERT INTO groups VALUES (?, ?)"), {id, name});
    }
    void addReader(qint64 id, const QString& name, const QString& code, const QString& card, qint64 cate,
                   const QString& dept = {})
    {
        db->execBound(QStringLiteral("INSERT INTO people (ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, "
                                     "DeptName) VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, name, code.isNull() ? QVariant() : code, card.isNull() ? QVariant() : card, cate,
                       dept.isNull() ? QVariant() : dept});
    }
    // Many readers at once, keys from `firstId`, all in category `cate`.
    void addReaders(qint64 firstId, int count, qint64 cate)
    {
        db->exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < count; ++i)
            addReader(firstId + i, QStringLiteral("读者%1").arg(i), QStringLiteral("S%1").arg(firstId + i), {}, cate);
        db->exec(QStringLiteral("COMMIT"));
    }

    inline static const QString DefaultColumns = QStringLiteral(
        "ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, DeptName, Memo");

    QTemporaryDir folder;
    QString connectionString;
    std::unique_ptr<Database> db;
};

// Every row of the register and the categories (and reader photos), as text, to show that
// a refused or failed synchronisation changed nothing.
inline QString RegisterSnapshot(Database& database)
{
    QString text;
    for (const char* sql :
         {"SELECT * FROM Readers_tab ORDER BY ReaderID", "SELECT * FROM ReaderCate_tab ORDER BY ReaderCateID",
          "SELECT PictureID, JoinID FROM Pictures_tab ORDER BY PictureID"}) {
        QSqlQuery query = database.exec(QString::fromLatin1(sql));
        while (query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                text += query.value(i).toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
        text += QStringLiteral("--\n");
    }
    return text;
}
