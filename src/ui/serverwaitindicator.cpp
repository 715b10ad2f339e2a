#include "ui/serverwaitindicator.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

QString CServerWaitIndicator::Text()
{
    return QStringLiteral("正在等待服务器…");
}

CServerWaitIndicator::CServerWaitIndicator() : before(SetServerWaitObserver(this)) {}

CServerWaitIndicator::~CServerWaitIndicator()
{
    Done();
    SetServerWaitObserver(before);
}

namespace {
// The window the user looks at: the active one, else the last visible top-level window.
QWidget* NoteHost()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* host = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            host = w;
    return host;
}
} // namespace

void CServerWaitIndicator::Waiting(std::chrono::milliseconds waited)
{
    // A window that this repaint paints and that waits for the server itself is not painted
    // again inside its own paint.
    if (waited < kMoment || !qApp || painting)
        return;
    painting = true;
    Paint(waited);
    painting = false;
}

void CServerWaitIndicator::Paint(std::chrono::milliseconds waited)
{
    if (!note) {
        if (QWidget* host = NoteHost()) {
            note = new QLabel(Text(), host);
            note->setStyleSheet(QStringLiteral("QLabel { background: #fff8dc; border: 1px solid #b0a070;"
                                               " padding: 6px 12px; }"));
            note->adjustSize();
            note->move((host->width() - note->width()) / 2, (host->height() - note->height()) / 3);
            note->show();
            note->raise();
        }
        drawnAt = std::chrono::milliseconds(-1);
    }
    if (drawnAt >= std::chrono::milliseconds(0) && waited - drawnAt < kRepaintEvery)
        return;
    drawnAt = waited;
    // Painted at once, without the event loop: the windows stay drawn, and nothing else runs.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();
}

void CServerWaitIndicator::Done()
{
    if (note) {
        QWidget* host = note->parentWidget();
        delete note.data();
        if (host && host->isVisible())
            host->repaint();
    }
    drawnAt = std::chrono::milliseconds(-1);
}

void InstallServerWaitIndicator()
{
    // Never destroyed: it outlives every window, and the thread's observer with it.
    static CServerWaitIndicator* indicator = new CServerWaitIndicator;
    (void)indicator;
}
