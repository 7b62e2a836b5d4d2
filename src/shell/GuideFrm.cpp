/*
 * Builds the quick-guide dialog from one static list of titled help texts. That list feeds both
 * the dialog's group boxes and GroupTitles, so the two keep the same order. The left column holds
 * two pictures painted in code when the dialog is built (a book over a gradient tile, and a text
 * logo) and a close button. The logo label is hidden when the dialog is built with rebranded set.
 * The dialog is modeless, stays on top of other windows, and gets a fixed size after the system
 * font is applied.
 */
#include "shell/GuideFrm.h"

#include "foundation/UtilsApp.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One help section: the caption of its group box and the label text, whose line breaks come from
// embedded newlines.
struct GuideGroup
{
    QString title;
    QString text;
};

// Built on the first call and kept for the whole process. The constructor places the first four
// entries in a two-by-two block and puts any later entry in row 2 across both columns.
const QList<GuideGroup>& guideGroups()
{
    static const QList<GuideGroup> groups {
        {QStringLiteral("录入书刊信息"),
         QStringLiteral("1. 在“首页”点击“录入”，扫描或输入 ISBN，系统会自动查找书目信息；\n"
                        "2. 核对书名、著者、分类号等内容后保存；\n"
                        "3. 在复本窗口中扫描条码，为每一册书刊登记复本。")},
        {QStringLiteral("录入读者信息"),
         QStringLiteral("1. 先在“读者类别”中设置每类读者的可借册数和借阅天数；\n"
                        "2. 点击“读者管理”新增读者，可读取身份证或 IC 卡；\n"
                        "3. 可为读者拍照并打印借书证。")},
        {QStringLiteral("借出归还续借"),
         QStringLiteral("1. 点击“借出”，先扫描书刊条码，再刷读者证；\n"
                        "2. 点击“归还”，扫描书刊条码即可还书；\n"
                        "3. 点击“续借”，扫描书刊条码后确认续借。")},
        {QStringLiteral("其它功能提示"),
         QStringLiteral("• 双击主窗口右上角的统计信息可以立即刷新；\n"
                        "• 按 F9 可以随时锁定屏幕；\n"
                        "• 在“系统”页中可以备份数据库，建议定期备份。")},
        {QStringLiteral("基本使用流程"),
         QStringLiteral("设置系统参数 → 设置书刊类别和读者类别 → 录入书刊及复本 → 录入读者 → 借出、归还、续借 → "
                        "查询逾期记录和借阅统计 → 定期备份数据库")},
    };
    return groups;
}

// Paints a 150×150 picture: a rounded gradient tile inset by 4 pixels, then two page
// quadrilaterals meeting near x = 75, each ruled with four lines drawn for y = 70, 80, 90 and 100.
QPixmap guidePicture()
{
    QPixmap picture(150, 150);
    // Filled transparent first, so the corners outside the rounded tile show whatever lies behind
    // the label.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 150, 150);
    fill.setColorAt(0, QColor(0x2a, 0x5d, 0x9c));
    fill.setColorAt(1, QColor(0x0b, 0x2a, 0x4a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(4, 4, 142, 142), 16, 16);
    // An open book.
    painter.setBrush(QColor(0xf4, 0xf1, 0xde));
    painter.drawPolygon(QPolygonF({QPointF(25, 50), QPointF(73, 60), QPointF(73, 115), QPointF(25, 105)}));
    painter.drawPolygon(QPolygonF({QPointF(125, 50), QPointF(77, 60), QPointF(77, 115), QPointF(125, 105)}));
    painter.setPen(QPen(QColor(0x9a, 0x8f, 0x6a), 2));
    for (int y = 70; y <= 100; y += 10) {
        painter.drawLine(QPointF(33, y - 8 + (y - 70) * 0.0), QPointF(66, y - 2));
        painter.drawLine(QPointF(84, y - 2), QPointF(117, y - 8));
    }
    return picture;
}

// Text logo in the application font at 20 pixels, bold, centred in a 150×36 transparent picture.
QPixmap logoPicture()
{
    QPixmap picture(150, 36);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = QApplication::font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x1d, 0x4e, 0x89));
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Velmora"));
    return picture;
}

} // namespace

TGuideForm::TGuideForm(bool rebranded, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("快速指南"));
    // Shown without blocking other windows, so the guide can stay open beside the main window
    // while the user works.
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    Picture = new QLabel;
    Picture->setPixmap(guidePicture());
    left->addWidget(Picture);
    Logo = new QLabel;
    Logo->setPixmap(logoPicture());
    Logo->setAlignment(Qt::AlignCenter);
    // The label is created in both cases; rebranded only hides it.
    Logo->setVisible(!rebranded);
    left->addWidget(Logo);
    left->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    left->addWidget(close);
    layout->addLayout(left);

    auto* texts = new QGridLayout;
    const QList<GuideGroup>& groups = guideGroups();
    // Example of the placement below: i = 0 goes to row 0 column 0, i = 1 to row 0 column 1, i = 2
    // to row 1 column 0, i = 3 to row 1 column 1, and i = 4 spans row 2.
    for (int i = 0; i < groups.size(); ++i) {
        auto* box = new QGroupBox(groups[i].title);
        auto* boxLayout = new QVBoxLayout(box);
        auto* label = new QLabel(groups[i].text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        boxLayout->addWidget(label);
        // The first four side by side in pairs, the work flow across the bottom.
        if (i < 4)
            texts->addWidget(box, i / 2, i % 2);
        else
            texts->addWidget(box, 2, 0, 1, 2);
    }
    // Stretch factor 1 gives the texts all the width left over by the picture column.
    layout->addLayout(texts, 1);
    // Called only after every child widget exists, so the labels made in the loop are included in
    // the dialog it is applied to.
    ApplySystemFont(this);
    setFixedSize(760, 460);
}

const QStringList& TGuideForm::GroupTitles()
{
    // Copies the titles from guideGroups once, on the first call, in the same order as the group
    // boxes.
    static const QStringList titles = [] {
        QStringList result;
        for (const GuideGroup& group : guideGroups())
            result.append(group.title);
        return result;
    }();
    return titles;
}
