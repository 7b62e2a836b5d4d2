/*
 * Connects the book editor's widgets to a TBookOnlineLookup. The ISBN and title line edits get
 * trailing find buttons, a lookup button searches by ISBN, a checkable Ctrl+F12 action switches
 * the standard-number source, and a check box governs automatic lookup. Every control may be null
 * and is checked before use. Lookup runs the chosen source, puts m_book into edit mode, applies
 * the result through the connection m_connection returns, then reloads and plays a sound. The
 * check box is loaded from config in the constructor and written back only by SaveAutoLookup.
 */
#include "netcat/BookLookupWiring.h"

#include "foundation/Configs.h"
#include "foundation/DataSet.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSoundEffect>
#include <QStyle>
#include <QUrl>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a file-static function. It
// registers the resource holding qrc:/netcat/record.wav.
static void initNetcatResources()
{
    Q_INIT_RESOURCE(netcat);
}

TBookLookupWiring::TBookLookupWiring(const Controls& controls, DataSet& book, std::function<Database&()> connection,
                                     std::function<void()> reload, TConfigManager& config, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_book(book)
    , m_connection(std::move(connection))
    , m_reload(std::move(reload))
    , m_config(config)
{
    m_sourceAction = new QAction(QStringLiteral("使用在线编目服务检索 ISBN"), this);
    m_sourceAction->setObjectName(QStringLiteral("ActionOrrinGateSearch"));
    m_sourceAction->setCheckable(true);
    // Starting checked matches OrrinGateSearch's initial true. The window-scoped shortcut works
    // only once the action is added to a widget, which happens only when Editor exists.
    m_sourceAction->setChecked(true);
    m_sourceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    m_sourceAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_sourceAction, &QAction::toggled, this, [this](bool on) { m_sources.OrrinGateSearch = on; });
    if (m_controls.Editor)
        m_controls.Editor->addAction(m_sourceAction);

    // The sound effect is created on first use and parented to this object. PlaySound is a public
    // member, so it can be replaced or cleared, and Lookup skips it when empty.
    PlaySound = [this] {
        if (!m_sound) {
            initNetcatResources();
            m_sound = new QSoundEffect(this);
            m_sound->setSource(QUrl(QStringLiteral("qrc:/netcat/record.wav")));
        }
        m_sound->play();
    };

    // Uses the theme's "edit-find" icon, falling back to the editor style's reload icon, or no
    // icon when there is no editor.
    const QIcon icon = QIcon::fromTheme(
        QStringLiteral("edit-find"),
        m_controls.Editor ? m_controls.Editor->style()->standardIcon(QStyle::SP_BrowserReload) : QIcon());
    if (m_controls.Isbn) {
        m_isbnButton = m_controls.Isbn->addAction(icon, QLineEdit::TrailingPosition);
        m_isbnButton->setToolTip(AutoLookupCaption);
        connect(m_isbnButton, &QAction::triggered, this, [this] { Lookup(sfStandardNumber, m_controls.Isbn->text()); });
    }
    if (m_controls.Title) {
        m_titleButton = m_controls.Title->addAction(icon, QLineEdit::TrailingPosition);
        m_titleButton->setToolTip(AutoLookupCaption);
        connect(m_titleButton, &QAction::triggered, this, [this] { Lookup(sfTitle, m_controls.Title->text()); });
    }
    if (m_controls.LookupButton) {
        connect(m_controls.LookupButton, &QAbstractButton::clicked, this,
                [this] { Lookup(sfStandardNumber, m_controls.Isbn ? m_controls.Isbn->text() : QString()); });
    }
    if (m_controls.AutoLookup) {
        m_controls.AutoLookup->setText(AutoLookupCaption);
        m_controls.AutoLookup->setChecked(ReadAutoLookup(m_config));
        connect(m_controls.AutoLookup, &QCheckBox::toggled, this, [this] { ShowSecondButtons(); });
    }
    // Sets the buttons' initial visibility from the check box state just loaded.
    ShowSecondButtons();
}

TBookLookupWiring::~TBookLookupWiring() = default;

void TBookLookupWiring::ShowSecondButtons()
{
    // With no check box the trailing buttons are always shown.
    const bool on = !m_controls.AutoLookup || m_controls.AutoLookup->isChecked();
    if (m_isbnButton)
        m_isbnButton->setVisible(on);
    if (m_titleButton)
        m_titleButton->setVisible(on);
}

bool TBookLookupWiring::Lookup(TSearchField field, const QString& value)
{
    // The ISBN text is selected before searching, even if the search then fails.
    if (field == sfStandardNumber && m_controls.Isbn)
        m_controls.Isbn->selectAll();
    TResource resource;
    // On failure the record is left untouched and no edit is started.
    if (!m_sources.Search(field, value, resource))
        return false;
    // Edit mode is entered only when the record is not already in it, before any field is written.
    if (!m_book.isEditing())
        m_book.edit();
    ApplyLookupResult(m_book, m_connection(), resource);
    if (m_reload)
        m_reload();
    if (PlaySound)
        PlaySound();
    return true;
}

bool TBookLookupWiring::AutoLookup(TSearchField field, const QString& value)
{
    // Only an existing, unchecked box stops the search; with no box every call searches.
    if (m_controls.AutoLookup && !m_controls.AutoLookup->isChecked())
        return false;
    return Lookup(field, value);
}

void TBookLookupWiring::SaveAutoLookup()
{
    if (m_controls.AutoLookup)
        WriteAutoLookup(m_config, m_controls.AutoLookup->isChecked());
}
