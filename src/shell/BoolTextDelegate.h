#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class TGridView;

// Shows a boolean column as two texts (男/女, 是/否), with an icon for each when given.
class TBoolTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    TBoolTextDelegate(QString trueText, QString falseText, QObject* parent = nullptr);
    void setIcons(const QIcon& trueIcon, const QIcon& falseIcon);

    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QString m_trueText;
    QString m_falseText;
    QIcon m_trueIcon;
    QIcon m_falseIcon;
};

// The boolean `field` of `grid` shown through `delegate` (owned by the grid), also after
// the list is read again and its columns change.
void ShowBooleanColumn(TGridView* grid, const QString& field, TBoolTextDelegate* delegate);
// The column Sex as 男 / 女, each with its mark.
TBoolTextDelegate* SexDelegate(QObject* parent);
