/*
 * Runs one of four rankings for the current branch and shows it in a grid of its own, as the
 * columns differ from kind to kind. The kind and the period are kept as members; changing either
 * one calls RunQuery, which combines it with the other's last value. Only the grid of the present
 * kind is visible and placed, while the hidden ones wait until their kind is picked.
 */
#include "library/queries/dlgquerybrowrank.h"

#include "library/libraryservice.h"
#include "data/appcache.h"
#include "library/queries/periodmenu.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {
// RankingKind::None is left out on purpose: it has no menu entry and no grid. The values listed
// here also index m_grids, so each must stay below its size of 4.
constexpr RankingKind kKinds[] = {RankingKind::Members, RankingKind::Books, RankingKind::IdleCards,
                                  RankingKind::NeverBorrowed};
} // namespace

CDlgQueryBrowRank::CDlgQueryBrowRank(QWidget* parent)
    : QWidget(parent), m_period(new CPeriodMenuButton(PeriodStyle::Loans, this)),
      m_kindButton(new QPushButton(QStringLiteral("查询内容"), this)), m_kindMenu(new QMenu(this)),
      m_btnExport(new QPushButton(QStringLiteral("导出"), this))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("借阅排行"));
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_period->setGeometry(8, 8, 160, 24);
    m_kindButton->setGeometry(174, 8, 160, 24);
    m_btnExport->setGeometry(340, 8, 75, 24);
    // The kind travels in the action's data, so OnKindClicked does not depend on the menu's order
    // or wording.
    for (RankingKind kind : kKinds)
        m_kindMenu->addAction(RankingMenuText(kind))->setData(static_cast<int>(kind));
    connect(m_period, &CPeriodMenuButton::periodChosen, this, &CDlgQueryBrowRank::OnPeriod);
    connect(m_kindButton, &QPushButton::clicked, this, &CDlgQueryBrowRank::OnKindClicked);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgQueryBrowRank::OnExport);

    for (RankingKind kind : kKinds) {
        auto* grid = new CFilterBarGridCtrl(0, this);
        grid->Create(QRect(8, 40, 400, 300), this, std::max(1, static_cast<int>(kind)));
        for (const RankingColumn& c : RankingColumns(kind))
            grid->AddColumn(c.header, c.width);
        grid->hide();
        m_grids[static_cast<size_t>(kind)] = grid;
    }
}

CDlgQueryBrowRank::~CDlgQueryBrowRank() = default;

CFilterBarGridCtrl* CDlgQueryBrowRank::Grid(RankingKind kind) const
{
    // None has to be caught before the cast, because it owns no slot in the array.
    return kind == RankingKind::None ? nullptr : m_grids[static_cast<size_t>(kind)];
}

void CDlgQueryBrowRank::OnKindClicked()
{
    const QAction* picked = m_kindMenu->exec(m_kindButton->mapToGlobal(m_kindButton->rect().bottomLeft()));
    // exec returns null when the menu is closed without a pick; that becomes None, and RunQuery
    // then hides all four grids.
    OnKind(picked ? static_cast<RankingKind>(picked->data().toInt()) : RankingKind::None);
}

void CDlgQueryBrowRank::OnKind(RankingKind kind)
{
    m_kind = kind;
    m_kindButton->setText(RankingKindCaption(kind));
    RunQuery();
}

void CDlgQueryBrowRank::OnPeriod(const PeriodChoice& choice)
{
    // Stored even while no kind is chosen, so a period picked first applies to the ranking picked
    // afterwards.
    m_from = choice.from;
    m_to = choice.to;
    RunQuery();
}

void CDlgQueryBrowRank::RunQuery()
{
    // Null for None, so grid is tested before each use below.
    CFilterBarGridCtrl* grid = Grid(m_kind);
    if (grid)
        grid->RemoveAll();
    std::vector<RankingRow> rows;
    QString error;
    const int rc = CLibraryService(this).RunRanking(m_kind, m_branchId, m_from, m_to, rows, error);
    if (rc != 0)
        ShowMessageBox(error, QStringLiteral("查询失败"), MB_OK);
    // Done after a failed read too: the page then shows the chosen kind's emptied grid, not the
    // ranking of the previous kind.
    for (RankingKind kind : kKinds)
        Grid(kind)->setVisible(kind == m_kind);
    if (!grid || rc != 0)
        return;
    for (const RankingRow& cells : rows) {
        const int row = grid->AddRow();
        for (size_t c = 0; c < cells.size(); ++c)
            grid->SetItemValue(row, static_cast<int>(c), cells[c]);
    }
    // A grid hidden during earlier resizes has an outdated size, so it is placed again here.
    // QRect::bottom() is the last row inside: y 8 and height 24 give 31, so the grid starts at 31
    // + 1 + 5 = 37.
    PlaceGrid(m_period->geometry().bottom() + 1 + 5);
}

void CDlgQueryBrowRank::OnExport()
{
    CFilterBarGridCtrl* grid = Grid(m_kind);
    if (!grid) {
        ShowMessageBox(QStringLiteral("请先查询借阅项目"), QStringLiteral("没有可导出的内容"), MB_OK);
        return;
    }
    grid->ExportToExcel(RankingExportTitle(m_kind), QStringLiteral("sheet1"));
}

void CDlgQueryBrowRank::PlaceGrid(int top)
{
    if (CFilterBarGridCtrl* grid = Grid(m_kind))
        grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top));
}

void CDlgQueryBrowRank::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only the present kind's grid follows the window; with the button at y 8 and 24 high its top
    // is 31 + 1 + 8 = 40.
    PlaceGrid(m_btnExport->geometry().bottom() + 1 + 8);
}

std::unique_ptr<QWidget> CreateBorrowRankPage()
{
    return std::make_unique<CDlgQueryBrowRank>();
}
