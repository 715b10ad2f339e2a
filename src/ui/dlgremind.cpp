/*
 * Takes a notice through hold, fade and deletion. The first show starts the hold timer; its
 * timeout, a close request and Esc all lead to StartFade, whose animation hides and deletes the
 * notice when it finishes. m_started, m_fading and m_faded mark the stages passed.
 */
#include "ui/dlgremind.h"

#include "ui/qtdialogs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

CDlgRemind::CDlgRemind(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowDoesNotAcceptFocus),
      m_caption(caption), m_text(text)
{
    ApplyWindowBackground(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(m_caption);

    // SimSun where it is installed, else the system's Chinese face.
    m_font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    m_font.setPointSize(15);
    m_label = new QLabel(m_text, this);
    m_label->setFont(m_font);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(m_label);
    setMinimumSize(240, 80);

    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    connect(m_holdTimer, &QTimer::timeout, this, [this] { close(); });
}

CDlgRemind* CDlgRemind::Show(const QString& caption, const QString& text, QWidget* page)
{
    // Owned by the page while it lives, and deleted by itself after the fade.
    auto* notice = new CDlgRemind(caption, text, page);
    notice->show();
    notice->CenterOver(page);
    return notice;
}

void CDlgRemind::SetDurations(int holdMs, int fadeMs)
{
    // The hold time is read at the first show and the fade time when the fade starts, so a hold
    // time set after Show() has no effect.
    m_holdMs = holdMs;
    m_fadeMs = fadeMs;
}

void CDlgRemind::CenterOver(QWidget* page)
{
    // The size must be settled before width() and height() are used below. A 240x80 notice over an
    // 800x600 page at (100, 100) goes to (379, 359).
    adjustSize();
    QRect area;
    if (page)
        area = QRect(page->mapToGlobal(QPoint(0, 0)), page->size());
    else if (screen())
        area = screen()->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void CDlgRemind::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Showing the notice again does not restart the hold.
    if (!m_started) {
        m_started = true;
        m_holdTimer->start(m_holdMs);
    }
}

void CDlgRemind::closeEvent(QCloseEvent* e)
{
    // The timer's close() arrives here too: before the fade is over, a close is refused and starts
    // the fade instead.
    if (m_faded) {
        QDialog::closeEvent(e);
        return;
    }
    e->ignore();
    StartFade();
}

void CDlgRemind::reject()
{
    StartFade();
}

void CDlgRemind::StartFade()
{
    // A second request during the fade would otherwise start another animation from full opacity.
    if (m_fading)
        return;
    m_fading = true;
    m_holdTimer->stop();
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(m_fadeMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // deleteLater, not delete: the animation emitting this signal is a child of the notice.
        m_faded = true;
        hide();
        deleteLater();
    });
    m_fade->start();
}
