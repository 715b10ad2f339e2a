/*
 * Draws a strip of coloured tabs by hand and closes pages on request. CLumTabBar paints the tabs
 * and moves a close button to the current one: PlaceCloseButton runs when the current tab changes,
 * when tabs come or go and when the setting is switched. A click on the button looks up its tab
 * and emits closeClicked, which CLumTabCtrl connects to CloseTab. CLumTabCtrl itself paints what
 * lies behind the bar and takes the colour for it from the bar's TabColor, so both must repaint
 * when the current tab changes.
 */
#include "ui/lumtabctrl.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <array>
#include <vector>

namespace {

const std::array<QColor, 3> kTabColors{QColor(121, 210, 231), QColor(190, 218, 153), QColor(255, 170, 100)};
const QColor kTabText(0x1F, 0x35, 0x50);
constexpr int kCloseButtonSize = 16;

// The small cross on the active tab.
class CTabCloseButton : public QAbstractButton {
public:
    explicit CTabCloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        // A click on the cross leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("关闭"));
        setFixedSize(kCloseButtonSize, kCloseButtonSize);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {kCloseButtonSize, kCloseButtonSize}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The red disc appears only under the mouse or while pressed, and the cross turns white
        // then to stand out against it.
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? QColor(200, 60, 60) : QColor(220, 80, 80));
            p.drawEllipse(r);
        }
        p.setPen(QPen(underMouse() || isDown() ? QColor(Qt::white) : kTabText, 1.6, Qt::SolidLine, Qt::RoundCap));
        // In the 16-pixel button r runs from 0.5 to 15.5, so the cross runs from 5 to 11, a square
        // of 6 pixels.
        const QRectF x = r.adjusted(4.5, 4.5, -4.5, -4.5);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
    void enterEvent(QEnterEvent* e) override
    {
        // The painting depends on underMouse(), so entering and leaving must each ask for a
        // repaint.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

} // namespace

CLumTabBar::CLumTabBar(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    // Tab texts are not shortened; when the tabs outgrow the bar, the scroll buttons reach the
    // rest.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    connect(this, &QTabBar::currentChanged, this, [this] { PlaceCloseButton(); });
}

void CLumTabBar::SetCloseButtonEnabled(bool enabled)
{
    if (m_closeEnabled == enabled)
        return;
    m_closeEnabled = enabled;
    PlaceCloseButton();
    // The setting changes the width that tabSizeHint gives, so the layout has to ask again.
    updateGeometry();
    update();
}

// The colour goes by position, not by page: tab 3 looks like tab 0, and removing a tab shifts the
// colours of those after it.
QColor CLumTabBar::TabColor(int index) const { return kTabColors[static_cast<std::size_t>(index) % kTabColors.size()]; }

QWidget* CLumTabBar::CloseButton(int index) const { return tabButton(index, QTabBar::RightSide); }

QSize CLumTabBar::tabSizeHint(int index) const
{
    // Measured in bold and with room for the cross on every tab, though only the active one shows
    // them, so that tabs keep their width when another becomes active. A text of 50 pixels gives
    // 50 + 28 + 24 = 102, or 78 without close buttons.
    QFont bold = font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(tabText(index));
    return {text + 28 + (m_closeEnabled ? kCloseButtonSize + 8 : 0), 32};
}

void CLumTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    PlaceCloseButton();
}

void CLumTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    PlaceCloseButton();
}

// Brings the buttons in line with the current tab and the setting. It changes only tabs that
// differ from that, so it may be called at any time and more than once.
void CLumTabBar::PlaceCloseButton()
{
    const int current = currentIndex();
    for (int i = 0; i < count(); ++i) {
        QWidget* button = tabButton(i, QTabBar::RightSide);
        const bool wanted = m_closeEnabled && i == current;
        if (wanted && !button) {
            auto* close = new CTabCloseButton(this);
            // The index is looked up at the click, not kept from the creation of the button,
            // because inserting or removing tabs moves it.
            connect(close, &QAbstractButton::clicked, this, [this, close] {
                for (int j = 0; j < count(); ++j)
                    if (tabButton(j, QTabBar::RightSide) == close)
                        emit closeClicked(j);
            });
            setTabButton(i, QTabBar::RightSide, close);
        } else if (!wanted && button) {
            setTabButton(i, QTabBar::RightSide, nullptr);
            // This can run while the button's own clicked signal is still being handled, so the
            // button must not be destroyed at once.
            button->deleteLater();
        }
    }
}

void CLumTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int current = currentIndex();
    // The inactive tabs first, so that the active one overlaps its neighbours.
    std::vector<int> order;
    for (int i = 0; i < count(); ++i)
        if (i != current)
            order.push_back(i);
    if (current >= 0)
        order.push_back(current);
    for (const int i : order) {
        const bool active = i == current;
        // For a tab 32 pixels high at the top of the bar, the active shape runs from 2.5 to 33 and
        // the others from 5.5 to 29. The gap of 3 pixels below the inactive ones lets the band
        // painted by CLumTabCtrl show through.
        const QRectF r = QRectF(tabRect(i)).adjusted(0.5, active ? 2.5 : 5.5, -0.5, active ? 1 : -3);
        const QColor c = TabColor(i);
        // A note-book tab: the left edge leans, the top right corner is rounded.
        QPainterPath shape;
        // The path is left open at the bottom: the brush fills it as if closed, but the pen draws
        // no line there, so the active tab runs into the band.
        shape.moveTo(r.left(), r.bottom());
        shape.lineTo(r.left() + 7, r.top() + 3);
        shape.quadTo(r.left() + 8.5, r.top(), r.left() + 12, r.top());
        shape.lineTo(r.right() - 5, r.top());
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + 5);
        shape.lineTo(r.right(), r.bottom());
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, active ? c.lighter(112) : c.lighter(128));
        g.setColorAt(1, active ? c : c.lighter(108));
        p.setPen(QPen(c.darker(active ? 150 : 125), 1));
        p.setBrush(g);
        p.drawPath(shape);
        QFont f = font();
        f.setBold(active);
        p.setFont(f);
        p.setPen(active ? kTabText : kTabText.lighter(140));
        // The left margin of 14 clears the leaning edge; on the right the text keeps 26 pixels
        // free beside a close button and 8 otherwise.
        const int right = CloseButton(i) ? kCloseButtonSize + 10 : 8;
        p.drawText(r.adjusted(14, 0, -right, 0), Qt::AlignCenter, tabText(i));
    }
}

CLumTabCtrl::CLumTabCtrl(QWidget* parent, bool closeButton) : QTabWidget(parent), m_bar(new CLumTabBar(this))
{
    m_bar->SetCloseButtonEnabled(closeButton);
    // QTabWidget wants its own bar replaced before the first tab is added, hence here.
    setTabBar(m_bar);
    setDocumentMode(true);
    // A little room before the first tab's leaning edge.
    auto* lead = new QWidget(this);
    lead->setFixedSize(6, 1);
    setCornerWidget(lead, Qt::TopLeftCorner);
    connect(m_bar, &CLumTabBar::closeClicked, this, &CLumTabCtrl::CloseTab);
    // The band belongs to this widget, not to the bar, so the bar's repaint does not refresh its
    // colour.
    connect(this, &QTabWidget::currentChanged, this, [this] { update(); });
}

void CLumTabCtrl::paintEvent(QPaintEvent*)
{
    // The strip behind the tabs, and a band in the active tab's colour that joins the tab
    // to its page.
    const int h = m_bar->geometry().bottom() + 1;
    if (h <= 0)
        return;
    QPainter p(this);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xF4, 0xF8, 0xFC));
    g.setColorAt(1, QColor(0xDC, 0xE6, 0xF2));
    p.fillRect(QRect(0, 0, width(), h), g);
    const int current = currentIndex();
    p.fillRect(QRect(0, h - 3, width(), 3), current >= 0 ? m_bar->TabColor(current) : QColor(0xB8, 0xCC, 0xE0));
}

void CLumTabCtrl::CloseTab(int index)
{
    // widget() gives null for an index out of range, and such a call does nothing.
    QPointer<QWidget> page = widget(index);
    if (!page)
        return;
    page->close();
    if (page) {
        removeTab(indexOf(page));
        delete page.data();
    }
}

