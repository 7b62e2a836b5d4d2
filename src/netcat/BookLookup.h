#pragma once

#include "netcat/Resource.h"

#include <QString>

#include <functional>

class DataSet;
class Database;
class TConfigManager;

// What the book editor does with a record found online, apart from its widgets.

// Overwrites the title's catalogue fields from `resource` (an empty value where it has
// none); the ISBN only while the title has none, the price only when above zero. Texts
// longer than their column are cut to it.
void FillBookFromResource(DataSet& book, const TResource& resource);

// The class-name statement for a class number: the number itself, its part before the last
// "." (else before the last "-"; empty when neither occurs) and its first character, the
// longest existing class first.
QString CateNameLookupSql(const QString& classNumber);
// The name of the most specific of those classes; empty when none exists.
QString LookupCateName(Database& database, const QString& classNumber);

// Fills the title, then its class name when the class number is not empty.
void ApplyLookupResult(DataSet& book, Database& database, const TResource& resource);

// The lookup's source: the cataloguing service for standard numbers while the switch is on,
// the catalogue browser otherwise. The sources can be replaced (tests, other front ends).
class TBookOnlineLookup
{
public:
    using Source = std::function<bool(TSearchField, const QString&, TResource&)>;

    TBookOnlineLookup();

    // The editor's switch (Ctrl+F12); on at first.
    bool OrrinGateSearch = true;
    Source GateSearch;
    Source BrowserSearch;

    // True when `resource` was filled by the chosen source.
    bool Search(TSearchField field, const QString& value, TResource& resource);
    bool UsesGate(TSearchField field) const { return OrrinGateSearch && field == sfStandardNumber; }
};

// The editor's automatic-lookup check box, [UI] IsBookDataServer (on when absent).
bool ReadAutoLookup(TConfigManager& config);
void WriteAutoLookup(TConfigManager& config, bool on);

inline const QString AutoLookupCaption = QStringLiteral("自动网络检索录入书刊信息");
