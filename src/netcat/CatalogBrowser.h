#pragma once

#include "netcat/CatalogDownloader.h"
#include "netcat/Z3950MultiSearch.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TConfigManager;

// The list's publication text: place, publisher and date as "place: publisher, date", with
// spaces, ":" and "," taken off both ends.
QString BrowserPublicationText(const TResource& resource);
// What a download of a row yields: the downloaded record, keeping the row's class number
// when the record has none; a source whose list holds the full records (no title comes
// back) gives the search result at the row's position.
TResource ResolveDownloadedResource(const TResource& downloaded, const QString& rowUrl, const QString& rowClassNumber,
                                    const TResources& searchResult);

// "书目检索": searches one catalogue server and downloads the chosen record.
class TCatalogBrowserForm : public QDialog
{
    Q_OBJECT
public:
    TCatalogBrowserForm(TConfigManager& config, const TNetCatSettings& settings, QString localConnectionString,
                        QWidget* parent = nullptr);
    ~TCatalogBrowserForm() override;

    // Shows the browser for the field and value and searches at once; true when a record
    // was downloaded into `resource`.
    bool Search(TSearchField field, const QString& value, TResource& resource);

    // Runs the search of the value box on the chosen server (Enter in the box). The Z39.50
    // and SRU targets answer in the background; their rows come as each target answers.
    void RunSearch();
    // Stops the targets still searching; their rows stay out.
    void StopSearch();
    bool IsSearching() const { return m_targetSearch.IsRunning(); }
    // Opens the target settings and offers the saved targets.
    void EditTargets();
    // Downloads the current row and closes with it (下载, double click, Enter in the grid).
    void DownloadCurrent();
    // Writes the server in use back to the configuration (when the program ends).
    void SaveServer();

    const TResource& Result() const { return m_result; }
    const TResources& SearchResult() const { return m_resources; }
    TCatalogDownloader& Downloader() { return *m_downloader; }
    QComboBox* FieldList() const { return m_fieldList; }
    QComboBox* ServerList() const { return m_serverList; }
    QLineEdit* ValueBox() const { return m_value; }
    QTableWidget* Grid() const { return m_grid; }
    QLabel* StatusPanel() const { return m_status; }
    QLabel* ValueLabel() const { return m_valueLabel; }
    QLabel* TargetStates() const { return m_targetStates; }
    QPushButton* StopButton() const { return m_stopButton; }
    QPushButton* TargetsButton() const { return m_targetsButton; }
    // Selects the server list entry of that server index (AllTargets for every target).
    bool SelectServer(int server);

    enum Column { colTitle, colResponsibility, colPublication, colClass, colUrl, colSource };
    // The server list's entry that searches every enabled target at once.
    static constexpr int AllTargets = -1;

signals:
    // A target search has ended for every target (tests wait for it).
    void targetSearchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowStatus(const QString& text);
    void UpdateValueLabel();
    void Fill();
    void AppendRows(qsizetype from, const QString& source);
    void FillServerList(int server);
    int SelectedServer() const;
    void StartTargetSearch(const TZ3950Targets& targets, TSearchField field, const QString& value);
    void TargetAnswered(const QString& name, const TZ3950Outcome& outcome);
    void ShowTargetStates();
    void ResizeColumns();

    TConfigManager& m_config;
    TNetCatSettings m_settings;
    QString m_localConnectionString;
    std::unique_ptr<TCatalogDownloader> m_downloader;
    TZ3950MultiSearch m_targetSearch;
    bool m_targetRows = false; // the rows came from Z39.50/SRU targets
    QStringList m_targetOrder;
    QHash<QString, QString> m_targetState;
    TResources m_resources;
    TResource m_result;
    bool m_searchOnShow = false;

    QLabel* m_fieldLabel;
    QComboBox* m_fieldList;
    QLabel* m_valueLabel;
    QLineEdit* m_value;
    QComboBox* m_serverList;
    QPushButton* m_targetsButton;
    QPushButton* m_stopButton;
    QTableWidget* m_grid;
    QLabel* m_status;
    QLabel* m_targetStates;
};

// The program's browser, made on first use and kept until the program ends.
class TCatalogBrowser
{
public:
    static bool Search(TSearchField field, const QString& value, TResource& resource);
};
