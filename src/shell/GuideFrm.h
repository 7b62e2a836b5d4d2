#pragma once

#include <QDialog>

class QLabel;

// "快速指南": a fixed-size window on top of the others that explains the daily work. It does
// not block the main window, which creates it once and shows it again on request.
class TGuideForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGuideForm(bool rebranded, QWidget* parent = nullptr);

    QLabel* Picture;
    QLabel* Logo; // hidden in a rebranded installation

    static const QStringList& GroupTitles();
};
