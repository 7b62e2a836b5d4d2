#pragma once

#include <QDialog>

class DataSet;
class QLabel;
class QStatusBar;
class QTableView;
class QTreeWidget;
class TUserRightsModel;

// "用户授权": the function rights of one user, granted row by row in a check grid and
// filtered by the function categories of the tree.
class TUserRightsForm : public QDialog
{
    Q_OBJECT

public:
    TUserRightsForm(int userId, const QString& userCode, const QString& userName, QWidget* parent = nullptr);
    ~TUserRightsForm() override;

    QTreeWidget* CateTree;
    QTableView* Grid;
    QStatusBar* StatusBar;
    QLabel* StatusLabel;

    DataSet& Rights() const { return m_rights; }

protected:
    void done(int result) override;

private:
    void applyCategory(int funCate);

    DataSet& m_rights;
    TUserRightsModel* m_model;
};
