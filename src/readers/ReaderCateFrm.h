#pragma once

#include "shell/FatherFrm.h"

// "读者类别设置": the reader categories and their borrowing rules.
class TReaderCateForm : public TFatherForm
{
    Q_OBJECT

public:
    explicit TReaderCateForm(QWidget* parent = nullptr);
    ~TReaderCateForm() override;

    QAction* ReaderCateAdd;
    QAction* ReaderCateMod;
    QAction* ReaderCateDel;

private:
    void openEditor();
    void updateActions();
};
