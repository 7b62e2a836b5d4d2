#pragma once

#include <QList>
#include <QString>

// A column titles can be searched by, and its caption.
struct SearchField
{
    QString name;
    QString caption;
};

// The search fields of the title list and of the kiosk, in the order their boxes offer them.
const QList<SearchField>& TitleSearchFields();
