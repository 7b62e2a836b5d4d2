#pragma once

#include <QString>
#include <QStringList>

// The parts of a call number: "/" and blanks separate parts, blanks around a "/" make no
// extra part, a part in double quotes may hold blanks and slashes ("" stands for one quote),
// and a trailing "/" ends with one empty part.
QStringList SplitBookCode(const QString& BookCode);

// Part `PartIndex` (counted from 1) of the call number; empty when out of range.
QString GetBookCodePart(const QString& BookCode, int PartIndex);
