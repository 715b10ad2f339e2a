#pragma once
// Notes each paint of a widget (a grid's cells), so that a bench times a keystroke or a fill
// until the rows it leaves are drawn: what the user waits for.

#include "pairbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace pairbench {

class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int m_paints = 0;
};

// Turns the event loop until done() holds: a worker's result reaches the window so.
template <typename F>
void WaitFor(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (timer.elapsed() > 60000)
            Die("the page did not get its rows");
    }
}

} // namespace pairbench
