#pragma once

#include "shell/FatherFrm.h"

class QAction;
class QToolButton;

// "出版单位设置": the publishers, their editor and the management tools.
class TPublishersForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TPublishersForm(QWidget* parent = nullptr);

    QAction* PublishersAdd;
    QAction* PublishersEdit;
    QAction* PublishersDel;
    QAction* PublishersTools; // "管理工具"
    QList<QAction*> ToolEntries;

    void AddPublisher();
    void EditPublisher();
    void DeletePublisher();
};

// "出版单位修改": the input code follows the name while typing.
std::unique_ptr<QDialog> NewPublisherEditor(QWidget* parent);

// "借阅规章制度": the bylaws and their editor.
class TBylawForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TBylawForm(QWidget* parent = nullptr);

    QAction* BylawAdd;
    QAction* BylawEdit;
    QAction* BylawDel;

    void AddBylaw();
    void EditBylaw();
    void DeleteBylaw();
};

// "规章制度修改": the content takes Enter as a line break.
std::unique_ptr<QDialog> NewBylawEditor(QWidget* parent);
