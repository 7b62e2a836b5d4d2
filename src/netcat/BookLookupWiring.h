#pragma once

#include "netcat/BookLookup.h"

#include <QObject>

#include <functional>

class Database;
class DataSet;
class QAbstractButton;
class QAction;
class QCheckBox;
class QLineEdit;
class QSoundEffect;
class QWidget;
class TConfigManager;

// The online lookup of a title editor: the "网络检索" button, the automatic-lookup check box
// with the second buttons it shows in the ISBN and title fields, and the source switch
// (Ctrl+F12). The editor keeps its own duplicate check and calls AutoLookup after it.
class TBookLookupWiring : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QWidget* Editor = nullptr; // takes the Ctrl+F12 action
        QLineEdit* Isbn = nullptr;
        QLineEdit* Title = nullptr;
        QAbstractButton* LookupButton = nullptr; // "网络检索"
        QCheckBox* AutoLookup = nullptr; // "自动网络检索录入书刊信息"
    };

    // `reload` shows the filled record in the editor's controls.
    TBookLookupWiring(const Controls& controls, DataSet& book, std::function<Database&()> connection,
                      std::function<void()> reload, TConfigManager& config, QObject* parent = nullptr);
    ~TBookLookupWiring() override;

    // The lookup itself; true when a record was taken into the title.
    bool Lookup(TSearchField field, const QString& value);
    // After the editor's duplicate check found nothing: the lookup, when it is automatic.
    bool AutoLookup(TSearchField field, const QString& value);
    // Writes the check box back to [UI] IsBookDataServer (when the editor closes).
    void SaveAutoLookup();

    TBookOnlineLookup& Sources() { return m_sources; }
    QAction* SourceAction() const { return m_sourceAction; }
    QAction* IsbnButton() const { return m_isbnButton; }
    QAction* TitleButton() const { return m_titleButton; }
    // Played after a record was taken; replaceable (tests count it).
    std::function<void()> PlaySound;

private:
    void ShowSecondButtons();

    Controls m_controls;
    DataSet& m_book;
    std::function<Database&()> m_connection;
    std::function<void()> m_reload;
    TConfigManager& m_config;
    TBookOnlineLookup m_sources;
    QAction* m_sourceAction;
    QAction* m_isbnButton = nullptr;
    QAction* m_titleButton = nullptr;
    QSoundEffect* m_sound = nullptr;
};
