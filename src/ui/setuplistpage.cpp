/*
 * Puts a row of fixed-size buttons above a grid and fits the grid to the page. The constructor
 * makes the grid, each AddButtons call goes on from the x where the last one stopped, and a resize
 * lays out the grid again while the buttons stay put. Buttons that need a row are gathered in one
 * list, which UpdateRowButtons switches by the grid's current row at the time of the call.
 */
#include "ui/setuplistpage.h"

#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 26;
constexpr int kButtonAdvance = 83;

// A page smaller than its margins gets an empty size, not a negative one: margins 8, 42, 8, 8 on a
// page of 100 by 30 give 84 by 0.
QRect GridRect(const QSize& page, const QMargins& m)
{
    return QRect(m.left(), m.top(), qMax(0, page.width() - m.left() - m.right()),
                 qMax(0, page.height() - m.top() - m.bottom()));
}
} // namespace

QPushButton* LayButtonRow(QWidget* host, const std::vector<SetupListButton>& buttons, int& x, int top,
                          std::vector<QPushButton*>& rowButtons)
{
    QPushButton* first = nullptr;
    for (const SetupListButton& b : buttons) {
        auto* button = new QPushButton(b.text, host);
        if (!first)
            first = button;
        // first is already set here, so a hidden button can be the one returned; it gets neither a
        // place nor a connection.
        if (!b.run) {
            button->hide();
            continue;
        }
        button->setGeometry(x, top, kButtonWidth, kButtonHeight);
        // The step leaves 8 pixels between buttons: from x = 8, three visible ones stand at 8, 91
        // and 174, and x ends at 257.
        x += kButtonAdvance;
        QObject::connect(button, &QPushButton::clicked, host, b.run);
        if (b.needsRow)
            rowButtons.push_back(button);
    }
    return first;
}

void ModifyOrAddOnDoubleClick(CFilterBarGridCtrl* grid, QObject* context, std::function<void()> modify,
                              std::function<void()> add)
{
    QObject::connect(grid, &CFilterBarGridCtrl::gridDoubleClicked, context,
                     [grid, modify = std::move(modify), add = std::move(add)](int, int) {
                         if (grid->GetCurSelRow() >= 0)
                             modify();
                         else
                             add();
                     });
}

CSetupListFrame::CSetupListFrame(const SetupListLayout& layout, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_grid(new CFilterBarGridCtrl(layout.gridTag, this))
{
    ApplyWindowBackground(this);
    m_grid->Create(GridRect(size(), m_layout.grid), this, m_layout.gridId);
    m_grid->EnableColumnAutoSize(true);
    if (m_layout.centredHeader)
        m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    if (m_layout.sortIndicator)
        m_grid->View()->horizontalHeader()->setSortIndicatorShown(true);
}

void CSetupListFrame::AddButtons(const std::vector<SetupListButton>& buttons)
{
    QPushButton* first = LayButtonRow(this, buttons, m_nextX, m_layout.buttonTop, m_rowButtons);
    if (!m_first)
        m_first = first;
    UpdateRowButtons();
}

void CSetupListFrame::UpdateRowButtons()
{
    const bool selected = m_grid->GetCurSelRow() >= 0;
    for (QPushButton* b : m_rowButtons)
        b->setEnabled(selected);
}

void CSetupListFrame::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_grid->setGeometry(GridRect(size(), m_layout.grid));
}
