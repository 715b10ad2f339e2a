#pragma once
// The small floating cart window: built hidden at start-up and never shown by the program; it
// can be dragged, and a double click opens the cart window as the top-bar command does.

#include <QPoint>
#include <QWidget>

class CDlgCar : public QWidget {
    Q_OBJECT

public:
    explicit CDlgCar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QPoint m_dragFrom; // where the press grabbed the window, in its own coordinates
};

// Its command code: registered as a hidden window, never posted.
constexpr int kSmallCartCode = 971;
