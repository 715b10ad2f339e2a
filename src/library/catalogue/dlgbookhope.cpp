/*
 * Lists the purchase wishes of one branch in a grid and moves the selected ones to another status
 * from a right-click menu. The constructor builds columns and menu, fixes the branch and loads
 * once. A right click enables the entries that suit the selection before the menu opens. The page
 * owns the wish records and ties grid rows to them, so a status change can find its row and
 * rewrite one cell.
 */
#include "library/catalogue/dlgbookhope.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "library/catalogue/wishlogic.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCursor>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace {
const char16_t* const kMenuTexts[4] = {u"登记选定", u"采购选定", u"采购失败", u"上架标识"};
} // namespace

CDlgBookHope::CDlgBookHope(QWidget* parent)
    : QWidget(parent), m_grid(new CFilterBarGridCtrl(1, this)), m_menu(std::make_unique<QMenu>())
{
    ApplyWindowBackground(this);
    m_grid->Create(QRect(2, 2, 400, 300), this, 1);
    const std::pair<const char16_t*, int> columns[] = {
        {u"会员卡号", 60}, {u"会员姓名", 40}, {u"图书名称", 100}, {u"出版社", 60}, {u"作者", 40},
        {u"ISBN", 60},     {u"添加日期", 80}, {u"当前状态", 40},  {u"备注", 100},
    };
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);
    // Entry i sets status i + 1: index 0 gives status 1, index 3 gives status 4. StatusAction
    // applies the same shift backwards.
    for (int i = 0; i < 4; ++i) {
        m_actions[i] = m_menu->addAction(QString::fromUtf16(kMenuTexts[i]));
        connect(m_actions[i], &QAction::triggered, this, [this, i] { SetStatus(i + 1); });
    }
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this] {
        UpdateMenu();
        m_menu->popup(QCursor::pos());
    });
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    Load();
}

CDlgBookHope::~CDlgBookHope()
{
    // The wishes are members and die before QWidget deletes the child grid, so the rows must go
    // while their records still exist.
    m_grid->RemoveAll();
}

QAction* CDlgBookHope::StatusAction(int status) const
{
    return status >= 1 && status <= 4 ? m_actions[status - 1] : nullptr;
}

void CDlgBookHope::Load()
{
    // A negative code comes with its own error text, a positive one gets the fixed text. Either
    // way the wishes are dropped and the grid stays empty.
    if (QString error; const int rc = CLibraryService(this).ListPurchaseWishes(m_branchId, m_wishes, error)) {
        m_wishes.clear();
        ShowMessageBox(rc < 0 ? error : QStringLiteral("获取希望书单失败"), kTipCaption, MB_OK);
        return;
    }
    for (const auto& w : m_wishes)
        m_rows.Add(*w, WishTexts(*w));
}

std::vector<int> CDlgBookHope::SelectedRows() const
{
    std::vector<int> rows = m_grid->GetSelectedRows();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDlgBookHope::UpdateMenu()
{
    std::vector<const PurchaseWishRec*> selected;
    for (int r : SelectedRows())
        selected.push_back(m_rows.At(r));
    for (int i = 0; i < 4; ++i)
        m_actions[i]->setEnabled(WishMoveEnabled(selected, i + 1));
}

void CDlgBookHope::SetStatus(int status)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Counted from zero: the eighth column, 当前状态.
    constexpr int kStatusColumn = 7;
    std::vector<PurchaseWishRec*> wishes;
    // Bottom row first: a selection of rows 2, 5 and 9 is handed over as 9, 5, 2. Rows without a
    // record are left out.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (PurchaseWishRec* wish = m_rows.At(*it))
            wishes.push_back(wish);
    // A null error means the wish has its new status, so its cell is rewritten from the record, if
    // the wish still has a row.
    const auto shown = [&](PurchaseWishRec& wish, const QString* error) {
        if (error)
            ShowMessageBox(*error, kTipCaption, MB_OK);
        else if (const int row = m_rows.RowOf(&wish); row >= 0)
            m_grid->SetItemValue(row, kStatusColumn, WishStatusText(wish.uStatu));
    };
    if (QString error; CLibraryService(this).ChangeWishStatuses(wishes, status, Session().User().strName, shown, error) != 0)
        ShowMessageBox(error, kTipCaption, MB_OK);
}

void CDlgBookHope::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_grid->setGeometry(2, 2, qMax(0, width() - 4), qMax(0, height() - 4));
}

std::unique_ptr<QWidget> CreateBookHopePage(QWidget* parent)
{
    return std::make_unique<CDlgBookHope>(parent);
}
