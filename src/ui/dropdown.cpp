/*
 * Turns a combo's list into a popup, computes where it fits on the screen and tells which mouse
 * presses should close it.
 */
#include "ui/dropdown.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void MakeDropDown(QWidget& list, QWidget& combo)
{
    // setParent hides the widget, so the list has to be shown afterwards.
    list.setParent(&combo, Qt::Popup | Qt::FramelessWindowHint);
}

QRect FitDropDown(const QRect& wanted, const QRect& anchor, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    QRect r = wanted;
    r.setWidth(std::min(r.width(), available.width()));
    // right() is left + width - 1, hence the + 1. Narrowing the width first keeps the upper limit
    // from falling below the lower one.
    r.moveLeft(std::clamp(r.left(), available.left(), available.right() + 1 - r.width()));
    if (r.bottom() > available.bottom()) {
        // Example: available rows 0 to 1039, anchor 980 to 1003, list of 200 from 1004. The gap is
        // 0, 36 rows fit below and 980 above, so the list goes to 780 to 979.
        const int gap = wanted.top() - anchor.bottom() - 1;
        const int roomBelow = available.bottom() - wanted.top() + 1;
        const int roomAbove = anchor.top() - gap - available.top();
        if (roomAbove >= wanted.height()) {
            r.moveBottom(anchor.top() - gap - 1);
        } else if (roomAbove > roomBelow) {
            r.setTop(available.top());
            r.setBottom(anchor.top() - gap - 1);
        } else {
            r.setBottom(available.bottom());
        }
    }
    return r;
}

QRect FitDropDown(const QRect& wanted, const QRect& anchor, const QWidget& combo)
{
    QScreen* screen = combo.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? FitDropDown(wanted, anchor, screen->availableGeometry()) : wanted;
}

bool IsPressOutside(QWidget& list, QEvent* event, const QWidget& combo)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (list.rect().contains(mouse->position().toPoint()))
        return false;
    const QPoint global = mouse->globalPosition().toPoint();
    // Set anew on each outside press, so a press on the combo leaves no effect on a later one
    // elsewhere.
    list.setAttribute(Qt::WA_NoMouseReplay, combo.rect().contains(combo.mapFromGlobal(global)));
    return true;
}
