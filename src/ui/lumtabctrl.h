#pragma once
// The tab control of the windows: tabs coloured in turn from three colours, the active tab
// drawn in front, and (where the owner wants it) a close button on the active tab only.

#include <QColor>
#include <QTabBar>
#include <QTabWidget>

class CLumTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit CLumTabBar(QWidget* parent = nullptr);

    // The colour of the tab at that index.
    QColor TabColor(int index) const;
    // The close button of the tab, or null (only the active tab has one, and only when
    // the close button is enabled).
    QWidget* CloseButton(int index) const;
    void SetCloseButtonEnabled(bool enabled);
    bool CloseButtonEnabled() const { return m_closeEnabled; }

signals:
    void closeClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void PlaceCloseButton();

    bool m_closeEnabled = true;
};

class CLumTabCtrl : public QTabWidget {
    Q_OBJECT

public:
    // The close button is on by default; windows whose tabs are fixed turn it off.
    explicit CLumTabCtrl(QWidget* parent = nullptr, bool closeButton = true);

    CLumTabBar* Bar() const { return m_bar; }
    void SetCloseButtonEnabled(bool enabled) { m_bar->SetCloseButtonEnabled(enabled); }
    // Closes the page of the tab (close event), removes the tab and destroys the page. A
    // page that refuses its close event stays.
    void CloseTab(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CLumTabBar* m_bar;
};
