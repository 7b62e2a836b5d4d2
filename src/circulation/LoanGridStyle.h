#pragma once

#include <QString>
#include <QVariant>

class TGridView;

// How overdue a loan looks: no mark below 1 day, a warning from 1, a stronger mark from 30.
enum class TExceedLevel { elNone, elWarning, elSerious };
TExceedLevel ExceedLevel(int exceedDays);

// 男 for true, 女 for false, nothing for NULL.
QString SexText(const QVariant& value);

// Loan grids show Sex as 男/女 and the level's icon in ExceedDays; follows the grid's
// columns as its query changes.
void DecorateLoanGrid(TGridView* grid);
