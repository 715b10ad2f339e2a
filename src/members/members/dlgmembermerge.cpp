/*
 * Gathers members from a search into a merge list and has CMemberService fold them into the list's
 * first member. The state is in m_lists, which holds ids; the two grids are just its picture,
 * redrawn by ShowLists after a change. Buttons and double-clicks pass a grid row to m_lists as an
 * index, so the grids must show the ids in the order m_lists holds them. After a merge, OnMerge
 * also brings the local member and card files up to date.
 */
#include "members/members/dlgmembermerge.h"

#include "data/text/textutil.h"
#include "members/memberservice.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "shell/cachefiles.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QColor kKeptColor(0, 255, 0);
const QColor kMergedColor(150, 150, 150);
const QColor kWarnColor(255, 69, 0);

// Both grids share these columns, and their order has to match the texts MergeRowTexts returns.
// The names are plain char literals, hence the conversion through fromUtf8.
void SetUpGrid(CFilterBarGridCtrl* grid, QWidget* parent, int id)
{
    grid->Create(QRect(0, 0, 600, 200), parent, id);
    const std::pair<const char*, int> columns[] = {{"会员卡号", 60}, {"会员姓名", 60}, {"性别", 40},
                                                   {"出生日期", 80}, {"联系电话", 80}, {"注册日期", 60}};
    for (const auto& [name, width] : columns)
        grid->AddColumn(QString::fromUtf8(name), width);
    grid->EnableColumnAutoSize(true);
    grid->View()->verticalHeader()->setFixedWidth(30);
}

QLabel* NoteLabel(const QString& text, int points, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("隶书"));
    font.setPointSize(points);
    label->setFont(font);
    // QColor::name gives the hex form a style sheet understands: kWarnColor (255, 69, 0) becomes
    // "color: #ff4500".
    label->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    label->setWordWrap(true);
    return label;
}

QPushButton* SmallButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setFixedWidth(40);
    return b;
}

} // namespace

// Qt::Window makes this a window of its own even when it has a parent. The layouts take over the
// placing of the grids, so the rectangle given in SetUpGrid is only a starting size.
CDlgMemberMerge::CDlgMemberMerge(QWidget* parent)
    : QWidget(parent, Qt::Window), m_mergeGrid(new CFilterBarGridCtrl(1, this)),
      m_foundGrid(new CFilterBarGridCtrl(2, this)), m_search(new QLineEdit(this)),
      m_btnMerge(new QPushButton(QStringLiteral("合并"), this))
{
    setWindowTitle(QStringLiteral("会员合并"));
    ApplyWindowBackground(this);
    SetUpGrid(m_mergeGrid, this, 1);
    SetUpGrid(m_foundGrid, this, 2);

    auto* head = new QLabel(QStringLiteral("待合并列表（第一行保留，下面所有行都将被合并至第一行）:"), this);
    head->setStyleSheet(QStringLiteral("color: rgb(0,0,205)"));
    auto* btnAdd = SmallButton(QStringLiteral("↓"), QStringLiteral("添加到合并列表"), this);
    auto* btnAddAll = SmallButton(QStringLiteral("⇓"), QStringLiteral("全部加入到合并列表"), this);
    auto* btnRemove = SmallButton(QStringLiteral("↑"), QStringLiteral("移出合并列表"), this);
    auto* btnClear = SmallButton(QStringLiteral("⇑"), QStringLiteral("清空合并列表"), this);
    // The buttons sit between the grids; "添加" moves downwards into the merge list above it.
    auto* moves = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnAddAll, btnRemove, btnClear})
        moves->addWidget(b);
    moves->addStretch();
    moves->addWidget(m_btnMerge);
    auto* searchRow = new QHBoxLayout;
    auto* btnSearch = new QPushButton(QStringLiteral("搜索"), this);
    searchRow->addWidget(new QLabel(QStringLiteral("搜索内容:"), this));
    searchRow->addWidget(m_search);
    searchRow->addWidget(btnSearch);

    auto* notes = new QVBoxLayout;
    notes->addWidget(NoteLabel(QStringLiteral("提示"), 22, kWarnColor, this));
    notes->addWidget(new QLabel(QStringLiteral("多账号会带来很多问题"), this));
    notes->addWidget(NoteLabel(QStringLiteral("一个会员多个账号会带来很多问题\r\n分馆/校区业绩和会员书卡、报班有关系，和会员账号没有任何关系，"
                                              "合并会员资料不会修改其书卡及报班归属——不会影响分馆/校业绩"),
                               15, Qt::white, this));
    notes->addWidget(NoteLabel(QStringLiteral("因此，如果能确定某几个账号是同一个会员，请大胆合并，谢谢！"), 15, kWarnColor, this));
    notes->addStretch();

    auto* lists = new QVBoxLayout;
    lists->addWidget(head);
    lists->addWidget(m_mergeGrid, 1);
    lists->addLayout(moves);
    lists->addLayout(searchRow);
    lists->addWidget(m_foundGrid, 1);
    auto* all = new QHBoxLayout(this);
    all->addLayout(lists, 3);
    all->addLayout(notes, 1);
    resize(900, 560);

    connect(btnSearch, &QPushButton::clicked, this, &CDlgMemberMerge::OnSearch);
    // The search runs on each change of the text; the button repeats it for unchanged text, for
    // example after the cache has changed.
    connect(m_search, &QLineEdit::textChanged, this, &CDlgMemberMerge::OnSearch);
    connect(btnAdd, &QPushButton::clicked, this, &CDlgMemberMerge::OnAdd);
    connect(btnAddAll, &QPushButton::clicked, this, &CDlgMemberMerge::OnAddAll);
    connect(btnRemove, &QPushButton::clicked, this, &CDlgMemberMerge::OnRemove);
    connect(btnClear, &QPushButton::clicked, this, &CDlgMemberMerge::OnClear);
    connect(m_btnMerge, &QPushButton::clicked, this, &CDlgMemberMerge::OnMerge);
    connect(m_foundGrid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) { OnAdd(); });
    connect(m_mergeGrid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) { OnRemove(); });
}

CDlgMemberMerge::~CDlgMemberMerge() = default;

// Redraws both grids from m_lists. Ids whose members have left the cache are dropped first,
// because fill dereferences the looked-up record without testing it.
void CDlgMemberMerge::ShowLists()
{
    if (Session().HasCache())
        m_lists.DropUncached(Session().Cache());
    auto fill = [](CFilterBarGridCtrl* grid, const std::vector<int>& ids, bool colour) {
        grid->RemoveAll();
        for (const int id : ids) {
            const MemberRec* m = Session().Cache().FindCachedMember(id);
            const int row = grid->AddRow(MergeRowTexts(*m), static_cast<quintptr>(id));
            // Row 0 is the member that is kept, so its colour follows from its position alone; the
            // rows below it are those to be merged away.
            if (colour)
                grid->SetRowTextColor(row, row == 0 ? kKeptColor : kMergedColor);
        }
    };
    // Has to come before fill, which reads the session's cache. Without a cache both grids keep
    // their earlier rows.
    if (!Session().HasCache())
        return;
    fill(m_mergeGrid, m_lists.Merge(), true);
    fill(m_foundGrid, m_lists.Found(), false);
}

void CDlgMemberMerge::OnSearch()
{
    if (Session().HasCache() && m_lists.Search(Session().Cache(), m_search->text()))
        ShowLists();
}

// With nothing selected the row is negative; it is passed on as it is, and the lists are redrawn
// only if AddToMerge reports a change.
void CDlgMemberMerge::OnAdd()
{
    if (m_lists.AddToMerge(m_foundGrid->GetCurSelRow()))
        ShowLists();
}

void CDlgMemberMerge::OnAddAll()
{
    m_lists.AddAllToMerge();
    ShowLists();
}

void CDlgMemberMerge::OnRemove()
{
    if (m_lists.RemoveFromMerge(m_mergeGrid->GetCurSelRow()))
        ShowLists();
}

void CDlgMemberMerge::OnClear()
{
    m_lists.ClearMerge();
    ShowLists();
}

// Members may have left the cache since the lists were drawn, so the lists are pruned before
// counting. The minimum is two: one to keep and at least one to fold in.
void CDlgMemberMerge::OnMerge()
{
    if (Session().HasCache())
        m_lists.DropUncached(Session().Cache());
    if (!Session().HasCache() || m_lists.Merge().size() < 2) {
        ShowMessageBox(QStringLiteral("至少两个以上才能合并"), kTipCaption, MB_OK);
        return;
    }
    // Disabled so that a second click can't start another merge while this one runs; each way out
    // below has to enable it again.
    m_btnMerge->setEnabled(false);
    const std::optional<MergeOutcome> merged = CMemberService(this).MergeMembers(m_lists.Merge());
    // Without an outcome there is nothing to apply locally, and the merge list stays as it was.
    if (!merged) {
        m_btnMerge->setEnabled(true);
        return;
    }
    const MergeOutcome& out = *merged;
    // Applied before out.failed is looked at: a merge that stopped halfway may already have
    // removed some members, and the local file has to follow.
    for (const MemberRec& gone : out.removed)
        DeleteLocalMember(gone);
    // The merged members' cards now name the kept member: the cache file keeps them.
    if (out.merged > 0)
        SaveCachedCardsToLocal();
    m_btnMerge->setEnabled(true);
    // After a partial failure the merge list is kept, and ShowLists drops the members no longer
    // cached, so the remaining ones can be tried again.
    if (out.failed) {
        ShowLists();
        return;
    }
    m_lists.ClearMergeAfterSuccess();
    ShowLists();
    ShowMessageBox(QStringLiteral("合并成功"), kTipCaption, MB_OK);
}

void ShowMemberMerge()
{
    // One window for the command and the member list's button: the main window builds it once
    // for the command (right 108 checked there) and shows it again on later commands.
    emit Session().navCommandAsked(kMemberMergeCommand);
}
