#pragma once

#include "foundation/SearchFields.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class Database;
class Dialect;
class PagedQueryModel;

// The kiosk searches the fields the title list offers.
using FinderSearchField = SearchField;

// A grid column of the kiosk: the field shown, its caption and its width in characters.
struct FinderColumn
{
    QString field;
    QString caption;
    int width;
};

const QList<FinderSearchField>& FinderSearchFields();
const QList<FinderColumn>& FinderTitleColumns();
const QList<FinderColumn>& FinderCopyColumns();

inline const QString FinderDefaultSearchField = QStringLiteral("BookName");

// "<field> LIKE '%text%' ESCAPE '!'", the text taken as typed ('%' and '_' stay wildcards,
// anything else means itself), narrowed by the field's substring index where there is one,
// wrapped in a sub-select of the copies for the copy columns. Empty for an empty text or
// no field.
QString BuildFinderCondition(const QString& fieldName, const QString& text, const Dialect& dialect);
// The titles statement of a condition (an empty one lists every title).
QString FinderTitlesSql(const QString& condition);
QString FinderCopiesSql(qint64 bookId);
QString FinderStatusText(qint64 titleCount);

// The kiosk's database work: the titles of the last search, read page by page in the
// background, and the copies of the current title. Nothing here waits for the database:
// rows and copies follow as they are read, and read errors arrive as the lists'
// readFailed.
class TFinderService : public QObject
{
    Q_OBJECT

public:
    // Works on `database` (the shared connection when null).
    explicit TFinderService(Database* database = nullptr, QObject* parent = nullptr);
    ~TFinderService() override;

    PagedQueryModel* BooksQuery() const { return m_books; }
    PagedQueryModel* CopiesQuery() const { return m_copies; }

    // Replaces the titles with those matching `text` in `fieldName`; the copies follow the
    // first title once it is read, or are emptied when nothing matches.
    void Search(const QString& fieldName, const QString& text);
    // The copies of the title in `row` (once its row is read); none for a row outside the
    // titles.
    void SelectTitle(qint64 row);

    const QString& lastStatement() const { return m_statement; }
    // The exact number of titles found; -1 while it is being counted.
    qint64 TitleCount() const;
    // The row whose copies are listed; -1 for none or while its row is being read.
    qint64 currentTitle() const { return m_currentTitle; }

signals:
    void titleCountKnown(qint64 count);

private:
    Database& database() const;
    void followWantedTitle();

    Database* m_database;
    PagedQueryModel* m_books;
    PagedQueryModel* m_copies;
    QString m_statement;
    qint64 m_currentTitle = -1;
    qint64 m_wantedTitle = -1; // chosen, its row still being read
};
