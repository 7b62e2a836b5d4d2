/*
 * Shows the login dialog and runs the login. TLoginForm builds the picture, a user field and the
 * password field, and loads the user codes and the preselected user from TLoginService. When the
 * login button is pressed it hands the typed texts to the service, which does the checks and shows
 * the messages. ShowLogin either logs in straight away when automatic login is allowed or runs the
 * dialog modally. Afterwards it asks the running event loop to exit when nobody is logged in.
 */
#include "session/LoginFrm.h"

#include "foundation/Configs.h"
#include "foundation/Pictures.h"
#include "foundation/UserInfo.h"
#include "foundation/UtilsApp.h"
#include "session/ParManager.h"
#include "session/Rights.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {
// Size of the drawn picture used when no Login.bmp override is found.
const QSize LoginPictureSize(400, 110);
}

TLoginForm::TLoginForm(TConfigManager& config, QWidget* parent)
    : QDialog(parent)
    , m_service(config)
{
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplySystemFont(this);

    Picture = new QLabel(this);
    Picture->setPixmap(loginPicture());
    Picture->setFixedSize(Picture->pixmap().size());

    UserCombo = new QComboBox(this);
    UserCombo->setEditable(true);
    UserCombo->setInsertPolicy(QComboBox::NoInsert);
    UserEdit = new QLineEdit(this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    LoginButton = new QPushButton(QStringLiteral("登录(&L)"), this);
    LoginButton->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(28, 14, 28, 18);
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(6);
    fields->addWidget(new QLabel(QStringLiteral("用户名称"), this), 0, 0, 1, 2);
    // The combo and the plain edit share grid cell (1, 0). Exactly one of them is made visible
    // below, and setUserText keeps both holding the same text.
    fields->addWidget(UserCombo, 1, 0);
    fields->addWidget(UserEdit, 1, 0);
    fields->addWidget(new QLabel(QStringLiteral("用户密码"), this), 2, 0, 1, 2);
    fields->addWidget(PasswordEdit, 3, 0);
    fields->addWidget(LoginButton, 3, 1);
    fields->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Picture);
    layout->addLayout(fields);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_codes = m_service.LoadUserCodes();
    UserCombo->addItems(m_codes);
    const QString initial = m_service.InitialUserCode(m_codes);
    // The index is set from the list and then the edit text too, so the text shows even when the
    // index search gives -1.
    UserCombo->setCurrentIndex(int(m_codes.indexOf(initial)));
    UserCombo->setEditText(initial);
    UserEdit->setText(initial);
    // The choice comes from Par_tab and defaults to showing the list when the value is empty.
    const bool showList = ParManager().IsShowUserListOnLogin();
    UserCombo->setVisible(showList);
    UserEdit->setVisible(!showList);

    connect(UserCombo->lineEdit(), &QLineEdit::returnPressed, PasswordEdit, qOverload<>(&QWidget::setFocus));
    connect(UserEdit, &QLineEdit::returnPressed, PasswordEdit, qOverload<>(&QWidget::setFocus));
    // Enter in the password field clicks the login button, so it goes through LoginAction just
    // like a mouse click.
    connect(PasswordEdit, &QLineEdit::returnPressed, LoginButton, &QPushButton::click);
    connect(LoginButton, &QPushButton::clicked, this, [this] { LoginAction(); });
    PasswordEdit->setFocus();
}

TLoginForm::~TLoginForm()
{
    // Closes the shared query the service used, whether or not the login succeeded.
    TLoginService::Finish();
}

QLineEdit* TLoginForm::userField() const
{
    return userListShown() ? UserCombo->lineEdit() : UserEdit;
}

bool TLoginForm::userListShown() const
{
    // Uses isHidden rather than isVisible. Before the dialog is shown, as in automatic login,
    // isVisible is false for both fields, while isHidden reflects the setVisible choice.
    return !UserCombo->isHidden();
}

QString TLoginForm::userText() const
{
    return userField()->text();
}

void TLoginForm::setUserText(const QString& text)
{
    UserCombo->setEditText(text);
    UserEdit->setText(text);
}

bool TLoginForm::AutomaticLoginPossible() const
{
    return TLoginService::AutomaticLoginAllowed(m_codes, userText(), PasswordEdit->text());
}

TLoginService::Result TLoginForm::LoginAction()
{
    const TLoginService::Result result = m_service.Login(userText(), PasswordEdit->text());
    switch (result) {
    case TLoginService::Result::Success:
        m_loggedIn = true;
        accept();
        break;
    case TLoginService::Result::WrongPassword:
        PasswordEdit->selectAll();
        PasswordEdit->setFocus();
        break;
    // No user name, or an unknown or locked user, sends focus back to whichever user field is
    // shown.
    default:
        userField()->setFocus();
        break;
    }
    return result;
}

QPixmap TLoginForm::loginPicture()
{
    QPixmap picture = PictureOverride(QStringLiteral("Login.bmp"));
    if (!picture.isNull())
        return picture;

    picture = QPixmap(LoginPictureSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, LoginPictureSize.width(), LoginPictureSize.height());
    background.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    background.setColorAt(1, QColor(0x0b, 0x2a, 0x4a));
    painter.fillRect(picture.rect(), background);
    const QList<QColor> spines = {QColor(0xe0, 0x7a, 0x5f), QColor(0xf2, 0xcc, 0x8f), QColor(0x81, 0xb2, 0x9a),
                                  QColor(0x3d, 0x85, 0xc6)};
    // Six bars stand from x 290 on a base line at y 92. Their widths are 12, 17, 15, 13 and so on,
    // and their heights 46, 63, 50, 67 and so on. Each bar is followed by a 3-pixel gap, and the
    // bars cycle through the four colours.
    int x = LoginPictureSize.width() - 110;
    for (int i = 0; i < 6; ++i) {
        const int w = 12 + (i * 5) % 7;
        const int h = 46 + (i * 17) % 30;
        painter.fillRect(QRect(x, LoginPictureSize.height() - 18 - h, w, h), spines[i % spines.size()]);
        x += w + 3;
    }
    QFont title = QApplication::font();
    title.setPixelSize(24);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(24, 18, 280, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("图书馆管理系统"));
    QFont subtitle = QApplication::font();
    subtitle.setPixelSize(14);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xcf, 0xdd, 0xee));
    painter.drawText(QRect(26, 62, 280, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("请输入用户名称和密码"));
    return picture;
}

bool ShowLogin(TConfigManager& config, bool automatic, QWidget* parent)
{
    bool loggedIn = false;
    {
        // The form lives in its own block, so its destructor, and with it the shared query's
        // close, runs before the exit check.
        TLoginForm form(config, parent);
        if (automatic && form.AutomaticLoginPossible())
            form.LoginAction();
        // When the automatic login ran and failed, the dialog is still shown so the user can try
        // by hand.
        if (!form.loggedIn())
            form.exec();
        loggedIn = form.loggedIn();
    }
    // Outside an event loop there is nothing to end, and a pending exit would make every
    // later modal dialog return at once.
    if (CurrentUser.UserCode.isEmpty() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
    return loggedIn;
}

bool ShowLogin(bool automatic, QWidget* parent)
{
    return ShowLogin(ConfigManager(), automatic, parent);
}
