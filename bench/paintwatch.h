#pragma once
// Notes each paint of a widget (a grid's cells), so that a bench times a keystroke or a fill
// until the rows it leaves are drawn: what the user waits for.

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

} // namespace pairbench
