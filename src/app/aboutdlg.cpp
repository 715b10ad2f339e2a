/*
 * Builds the About box in its constructor: the program icon on the left, the text lines in the
 * middle and an optional picture on the right, with one OK button below. The widgets are children
 * of the dialog and are freed with it.
 */
#include "app/aboutdlg.h"

#include "app/tesselapp.h"
#include "data/sysconfig.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "ui/qtdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kPictureSize = 120;
} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("关于%1").arg(kAppName));

    auto* icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the style's computer icon fills the place.
    if (appIcon.isNull())
        appIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(appIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    QString today;
    NowText(1, today, 0);
    m_product = new QLabel(QStringLiteral("%1 %2").arg(kAppName, kClientVersion), this);
    QFont bold = m_product->font();
    bold.setBold(true);
    m_product->setFont(bold);
    // The first four characters of the current date text serve as the year after the © sign.
    m_notice = new QLabel(QStringLiteral("版权所有，未经许可不得复制或传播 © ") + today.left(4), this);
    auto* contact = new QLabel(QStringLiteral("技术支持：请联系为您安装本系统的服务商"), this);
    auto* group = new QLabel(QStringLiteral("用户交流：请向服务商索取用户群号"), this);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(m_product);
    texts->addWidget(m_notice);
    texts->addWidget(contact);
    texts->addWidget(group);
    texts->addStretch(1);

    m_picture = new QLabel(this);
    m_picture->setFixedSize(kPictureSize, kPictureSize);
    // The picture is stretched to the 120 by 120 square whatever its own proportions are.
    m_picture->setScaledContents(true);
    QPixmap picture;
    // The suffix names no image format, so Qt recognises the picture by its content. If loading
    // fails, the label stays empty but keeps its fixed size, and the layout does not change.
    if (picture.load(g_appDir + QStringLiteral("wx.dll")))
        m_picture->setPixmap(picture);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon);
    body->addLayout(texts, 1);
    body->addWidget(m_picture, 0, Qt::AlignTop);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->addLayout(body);
    layout->addWidget(buttons);
}
