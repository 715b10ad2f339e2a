/*
 * Draws a small frameless cart label that the left mouse button drags about. A left double click
 * only emits the session's cartWindowAsked signal, so opening the cart is left to whoever listens.
 */
#include "library/desk/dlgcar.h"

#include "shell/session.h"

#include <QMouseEvent>
#include <QPainter>

CDlgCar::CDlgCar(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    resize(120, 40);
}

void CDlgCar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 255, 0));
    p.setPen(QColor(255, 0, 0));
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("我的小推车"));
}

void CDlgCar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_dragFrom = e->position().toPoint();
    QWidget::mousePressEvent(e);
}

void CDlgCar::mouseMoveEvent(QMouseEvent* e)
{
    // The grab point stays under the cursor: grabbed at (30, 10), with the cursor now at (500,
    // 300), the window moves to (470, 290).
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - m_dragFrom);
    QWidget::mouseMoveEvent(e);
}

void CDlgCar::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit Session().cartWindowAsked();
    QWidget::mouseDoubleClickEvent(e);
}
