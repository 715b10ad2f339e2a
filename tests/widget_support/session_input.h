#pragma once
// Keys and clicks as a desktop session delivers them: through the application to the focused
// window (keys) or to the window under the mouse (clicks), so that a window a modal window
// blocks takes nothing, as at the desk. Widget tests that send events straight to a widget
// skip that.

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace sessioninput {

// The window the keyboard types into: the focused window, else the active modal one.
inline QWindow* KeyWindow()
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal->windowHandle() : nullptr;
}

inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(KeyWindow(), key, modifiers);
}

// Types as a keyboard or a barcode scanner does: one key event per character, carrying it
// (Chinese included, which QTest::keyClicks cannot type).
inline void Type(const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 128 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, KeyWindow(), key, QString(c), Qt::NoModifier);
    }
}

// A click (or a double click) at a point of a widget, delivered to the widget's window.
inline void Click(QWidget* widget, const QPoint& at, bool twice = false)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window)
        return;
    const QPoint pos = widget->mapTo(top, at);
    if (twice)
        QTest::mouseDClick(window, Qt::LeftButton, {}, pos);
    else
        QTest::mouseClick(window, Qt::LeftButton, {}, pos);
}

// The drop-down arrow of a combo.
inline QPoint ArrowOf(const QComboBox* combo)
{
    return QPoint(combo->width() - 6, combo->height() / 2);
}

} // namespace sessioninput
