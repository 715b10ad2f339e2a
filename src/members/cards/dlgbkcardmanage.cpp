/*
 * Shows one branch's cached membership cards in a grid and starts the flows that work on them. A
 * row stores just the card's id; the card itself is looked up in the session's cache when it is
 * needed, so a card that has left the cache gives null and not a stale pointer. The handlers do
 * not redraw after a dialog or flow: changes come back through the session's cardsChanged, which
 * rewrites rows and footer counts. A refresh empties the list, reads on a worker and returns
 * through event() as UM_LOAD_DONE, this branch's cards first and the other branches' after them;
 * the last part or a failure ends it.
 */
#include "members/cards/dlgbkcardmanage.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "members/cards/cardimports.h"
#include "members/cards/dlgbkcardedit.h"
#include "members/cards/dlgbkcardxuqi.h"
#include "members/cards/dlgcardcancel.h"
#include "members/cards/dlgcardstatus.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/cachefiles.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QTimer>

namespace dlgbkcardmanage {
// Right numbers that OnAdd and OnModify ask for; the menu entries carry their own in
// CardMenuItem::right.
constexpr int kRightAdd = 30;
constexpr int kRightModify = 31;
} // namespace dlgbkcardmanage

namespace {
constexpr int kAddDelayMs = 200;
// Serves as the caption in RowCard but as the message text in OnCardMenu, where the caption comes
// from the menu item.
const QString kBindingError = QStringLiteral("数据绑定错误");

// The default editor runner. IssuedCard() is not read here, because a new card reaches the list
// through the session's notice.
bool RunCardEditor(MemberCardRec* card, QWidget* parent)
{
    CDlgBKCardEdit dlg(card, parent);
    return dlg.DoModal() == IDOK;
}

} // namespace

CDlgBKCardManage::CDlgBKCardManage(bool addOnShow, QWidget* parent)
    : QWidget(parent), m_addOnShow(addOnShow), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)),
      m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)), m_cardMenu(new QMenu(this)),
      m_grid(new CFilterBarGridCtrl(1, this)), m_runEditor(RunCardEditor)
{
    ApplyWindowBackground(this);
    // Branch 0 stands for no cache; FindBranch is then not called and the list stays empty with a
    // footer of zeros.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;

    auto* btnModify = new QPushButton(QStringLiteral("修改"), this);
    auto* btnMenu = new QPushButton(QStringLiteral("操作"), this);
    auto* btnImport = new QPushButton(QStringLiteral("导入"), this);
    // Buttons are 75 wide with a gap of 8, so they start at x = 8, 91, 174, 257 and 340.
    int x = 8;
    for (QPushButton* b : {m_btnAdd, btnModify, m_btnRefresh, btnMenu, btnImport}) {
        b->setGeometry(x, 8, 75, 26);
        x += 83;
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgBKCardManage::OnAdd);
    connect(btnModify, &QPushButton::clicked, this, &CDlgBKCardManage::OnModify);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgBKCardManage::OnRefresh);
    connect(btnImport, &QPushButton::clicked, this, &CDlgBKCardManage::OnImport);
    for (const CardMenuItem& item : CardMenuItems()) {
        // Captured by value, so the menu action keeps its entry after the loop variable is gone.
        const CardMenuEntry entry = item.entry;
        m_cardMenu->addAction(QString::fromUtf8(item.text), this, [this, entry] { OnCardMenu(entry); });
    }
    btnMenu->setMenu(m_cardMenu);
    // Default flows, which SetCardAction can replace later. An entry left without one does nothing
    // when chosen, since OnCardMenu skips an empty function.
    SetCardAction(CardMenuEntry::Renew, RenewListedCard);
    SetCardAction(CardMenuEntry::Cancel, CancelListedCard);
    SetCardAction(CardMenuEntry::Replace, ReplaceListedCard);
    for (const CardMenuEntry entry : {CardMenuEntry::ReportLoss, CardMenuEntry::Suspend, CardMenuEntry::Enable})
        SetCardAction(entry, [entry](MemberCardRec& card, QWidget*) { return ChangeListedCardStatus(entry, card); });

    m_grid->Create(QRect(8, 42, 400, 300), this, 1);
    // The columns must stand before FillList runs below, because ShowRow addresses cells by column
    // index in the order of CardListColumns().
    for (const QString& name : CardListColumns()) {
        const int column = m_grid->AddColumn(name, 80);
        m_grid->SetColumnAlignment(column, Qt::AlignCenter);
    }
    m_grid->EnableColumnAutoSize(true);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // A double click with no row selected counts as a wish to add a card. Both ways pass the same
    // right checks as the buttons.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (m_grid->GetCurSelRow() >= 0)
            OnModify();
        else
            OnAdd();
    });
    connect(&Session(), &CSession::cardsChanged, this, &CDlgBKCardManage::OnCardsChanged);
    FillList();
}

CDlgBKCardManage::~CDlgBKCardManage() = default;

void CDlgBKCardManage::SetCardAction(CardMenuEntry entry, CardMenuAction action)
{
    m_actions[static_cast<std::size_t>(entry)] = std::move(action);
}

// ---- the list ----

void CDlgBKCardManage::ShowRow(int row, const MemberCardRec& card)
{
    // The texts come in column order. The remaining uses go in as a number instead of their text,
    // so the grid holds the value itself in that column.
    const QStringList texts = CardListTexts(card);
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, c == kCardListTimesColumn ? QVariant(card.uLeftTimes) : QVariant(texts[c]));
    m_grid->SetRowTextColor(row, CardStatusColor(card.uStatu));
}

void CDlgBKCardManage::ShowFooter()
{
    for (const CardFooterItem& item : CardListFooter(m_counters))
        m_grid->SetFooterItem(item.label, QString::number(item.value), item.color, Qt::black);
}

void CDlgBKCardManage::FillList()
{
    // Rows and counters are reset together and filled in one pass, so the footer matches the rows.
    // Without a branch both stay empty, and the footer is still redrawn to show zeros.
    m_grid->RemoveAll();
    m_counters = {};
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    if (branch) {
        for (const auto& [id, card] : branch->cards) {
            ShowRow(m_grid->AddRow(static_cast<quintptr>(id)), *card);
            m_counters.Count(card->uStatu);
        }
    }
    ShowFooter();
}

void CDlgBKCardManage::Relist()
{
    // The selection is remembered by card id, since row numbers can change on a refill, and it
    // must be read before FillList removes the rows. An id of 0 means nothing was selected and
    // skips the search; a card no longer listed leaves the selection alone.
    const int row = m_grid->GetCurSelRow();
    const int selected = row >= 0 ? static_cast<int>(m_grid->GetRowData(row)) : 0;
    FillList();
    for (int r = 0; selected != 0 && r < m_grid->GetRowCount(); ++r)
        if (static_cast<int>(m_grid->GetRowData(r)) == selected) {
            m_grid->SelectRow(r);
            break;
        }
}

// Counts from scratch because a rewritten row does not tell which status its card had before, so
// the old count could not be taken back. A row whose card is no longer cached is passed over.
void CDlgBKCardManage::Recount()
{
    m_counters = {};
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    for (int row = 0; branch && row < m_grid->GetRowCount(); ++row)
        if (const MemberCardRec* card = branch->FindCard(static_cast<int>(m_grid->GetRowData(row))))
            m_counters.Count(card->uStatu);
    ShowFooter();
}

MemberCardRec* CDlgBKCardManage::RowCard(int row) const
{
    // The branch is checked here first so that a missing branch and a missing card get different
    // messages; CachedRowCard gives null for both.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    if (!branch) {
        ShowMessageBox(QStringLiteral(" 找不到分馆（校区）"), kBindingError, MB_OK);
        return nullptr;
    }
    MemberCardRec* card = CachedRowCard(row);
    if (!card)
        ShowMessageBox(QStringLiteral("找不到书卡资料"), kBindingError, MB_OK);
    return card;
}

MemberCardRec* CDlgBKCardManage::CachedRowCard(int row) const
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    return branch ? branch->FindCard(static_cast<int>(m_grid->GetRowData(row))) : nullptr;
}

void CDlgBKCardManage::OnCardsChanged(int branchId, const QList<int>& cardIds)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
    // Notices for another branch do not touch the rows. After a switch of branch, the page follows
    // the new one from the next OnRefresh on.
    if (branchId != m_branchId || !branch)
        return;
    if (cardIds.isEmpty()) {
        Relist();
        return;
    }
    for (const int id : cardIds) {
        const MemberCardRec* card = branch->FindCard(id);
        // A linear search by id; -1 means the card has no row yet.
        int row = -1;
        for (int r = 0; r < m_grid->GetRowCount() && row < 0; ++r)
            if (static_cast<int>(m_grid->GetRowData(r)) == id)
                row = r;
        if (!card) {
            // A card that left the cache.
            if (row >= 0) {
                // Relist draws everything from the cache and counts again, so the ids still to
                // come are covered and the loop can end here.
                Relist();
                return;
            }
            // Neither cached nor listed, so there is nothing to draw or remove.
            continue;
        }
        // A new row must carry the card's id as its data, because later notices, Relist and the
        // card lookups find the row by it.
        ShowRow(row >= 0 ? row : m_grid->AddRow(static_cast<quintptr>(id)), *card);
    }
    // Once after the loop, not per card, since each count walks all rows.
    Recount();
}

// ---- buttons and menu ----

void CDlgBKCardManage::OnAdd()
{
    if (!HasRight(dlgbkcardmanage::kRightAdd, true))
        return;
    // The list follows the session's notices.
    m_runEditor(nullptr, this);
}

void CDlgBKCardManage::OnModify()
{
    if (!HasRight(dlgbkcardmanage::kRightModify, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请先选中你要修改的书卡"), kTipCaption, MB_OK);
        return;
    }
    // RowCard has already told the user when it returns null.
    if (MemberCardRec* card = RowCard(row))
        m_runEditor(card, this);
}

void CDlgBKCardManage::OnCardMenu(CardMenuEntry entry)
{
    const CardMenuItem& item = CardMenuItemOf(entry);
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请先选中书卡"), kTipCaption, MB_OK);
        return;
    }
    // The right is asked after the selection but before the card is looked up. A negative right
    // means the entry needs no check here.
    if (item.right >= 0 && !HasRight(item.right, true))
        return;
    MemberCardRec* card = CachedRowCard(row);
    if (!card) {
        // Entries without a missingCaption end silently when the card is gone.
        if (item.missingCaption)
            ShowMessageBox(kBindingError, QString::fromUtf8(item.missingCaption), MB_OK);
        return;
    }
    // Copied: the flow may replace the page's table while it runs.
    const CardMenuAction action = m_actions[static_cast<std::size_t>(entry)];
    if (action)
        action(*card, this);
}

void CDlgBKCardManage::OnImport()
{
    RunCardImport(this);
}

// ---- refresh ----

void CDlgBKCardManage::OnRefresh()
{
    // One refresh at a time: a second call, from code as well as from the button, is dropped until
    // EndRefresh.
    if (m_refreshing || !Session().HasCache())
        return;
    m_refreshing = true;
    m_btnRefresh->setEnabled(false);
    // The page may have been opened under another branch; from here on, rows, notices and lookups
    // belong to the session's current one.
    m_branchId = Session().Cache().curBranchId;
    m_grid->RemoveAll();
    m_counters = {};
    ShowFooter();
    // The worker gets a window handle and plain numbers by value, so it touches neither the page
    // nor the session's cache from its own thread.
    const WindowHandle owner = m_registration.Handle();
    const int companyId = Session().Cache().companyId;
    const int branchId = m_branchId;
    // The worker reads into records of its own; the cache changes here, on UM_LOAD_DONE.
    StartWorker([owner, companyId, branchId] { RunCardRefresh(owner, companyId, branchId); });
}

void CDlgBKCardManage::TakeRefreshPart(const UmEvent& um)
{
    const CardRefreshPayload* payload = um.PayloadAs<CardRefreshPayload>();
    CardRefreshPart* part = payload ? payload->get() : nullptr;
    // Any unusable part, or a cache gone in the meantime, ends the refresh, so the button does not
    // stay disabled.
    if (!part || part->failed || !Session().HasCache()) {
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), kTipCaption, MB_OK);
        EndRefresh();
        return;
    }
    // The first part leaves the refresh running: the button stays disabled until the second part
    // or a failure arrives.
    if (part->stage == 1) {
        // The rows follow from the session's notice.
        AdoptBranchCards(Session(), m_branchId, std::move(part->cards));
        return;
    }
    AdoptOtherBranchCards(Session(), m_branchId, std::move(part->cards));
    // Saved after both parts are adopted, so the local copy is written from the complete set of
    // cards.
    SaveCachedCardsToLocal();
    EndRefresh();
}

void CDlgBKCardManage::EndRefresh()
{
    m_refreshing = false;
    m_btnRefresh->setEnabled(true);
}

// ---- window ----

bool CDlgBKCardManage::event(QEvent* e)
{
    // Ordinary Qt events go to QWidget. Platform messages end here, and those other than
    // UM_LOAD_DONE are accepted without effect.
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE)
        TakeRefreshPart(um);
    return true;
}

void CDlgBKCardManage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Qt sends a show event whenever the page becomes visible again; the flag keeps the add dialog
    // to the first time.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // With the page as the timer's context, the call is dropped if the page is destroyed within
    // the delay.
    if (m_addOnShow)
        QTimer::singleShot(kAddDelayMs, this, &CDlgBKCardManage::OnAdd);
}

void CDlgBKCardManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect::bottom() is y + height - 1, hence the + 1. Buttons at y 8 and 26 high give bottom 33
    // and top 42, the same top as in the constructor. A page of 600 x 400 then gets a grid of 584
    // x 350; qMax keeps a tiny page from giving negative sizes.
    const int top = m_btnAdd->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateCardListPage(int mode, QWidget* parent)
{
    return std::make_unique<CDlgBKCardManage>(mode == 1, parent);
}
