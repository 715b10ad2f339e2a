// The card list page offscreen, on a small cache: rows, status texts and colours, counters
// and footer; "修改" and the card menu with their checks; "memAdd".
#include "members/cards/cardlistlogic.h"
#include "members/cards/dlgbkcardmanage.h"
#include "members/memberspages.h"

#include "data/appcache.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "support/app_globals.h"
#include "support/msg_recorder.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace cardlist_page_test {

namespace {

using testsupport::MsgRecorder;

// Drives the card list page through its public handlers, with one user logged in to one company
// and one cached branch. Tests put cards in the cache, build the page on it, then select rows, run
// the modify, add and menu commands or remove cards, and read back the grid, the counters and the
// footer. The dialogs are replaced by callbacks that change the cache and report OK or cancel.
// What the page says to the user is read from the message recorder, which is cleared between steps
// so that a check sees just the latest texts.
constexpr int kCompany = 71;
constexpr int kBranch = 72;

// Derives the varying fields from the id, so that expected cells can be worked out. Card 2 gets
// the number HY00002 (padded to five digits), sex 2 % 2 = 0, shown as "男", and 2 * 3 = 6 uses
// left.
std::unique_ptr<MemberCardRec> Card(int id, int status)
{
    auto c = std::make_unique<MemberCardRec>();
    c->uId = id;
    c->uLibId = kBranch;
    c->uCompId = kCompany;
    c->uMemId = 100 + id;
    c->strMemCId = QStringLiteral("HY%1").arg(id, 5, 10, QLatin1Char('0'));
    c->strMemName = QStringLiteral("张三");
    c->uMemSex = static_cast<std::uint8_t>(id % 2);
    c->strTpName = QStringLiteral("月卡");
    c->uStatu = static_cast<std::uint8_t>(status);
    c->uLeftTimes = id * 3;
    c->strExpDate = QStringLiteral("2030-01-01");
    return c;
}

// Tests start with role 1, which may run the commands with no right granted. Those that check
// rights switch to role 2 through GrantOnly.
class CardListPage : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                            }});
    }
    BranchCache& Branch() { return *g_appCache->branches[kBranch]; }
    // The temporary record dies with this statement. The pointer returned is the cache's own
    // record, the one FindCard gives for that id.
    MemberCardRec* Put(int id, int status) { return Session().PutCard(*Card(id, status)); }
    // A user holding only the rights at the given positions.
    static void GrantOnly(std::initializer_list<int> positions)
    {
        // Sixty zeros wipe what an earlier call granted. The later logins then build on this
        // string, one '1' at a time, so positions count from 0 and must stay below 60.
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uRoleId = 2;
                                u.strRoleValue = QString(60, QLatin1Char('0'));
                            }});
        for (int p : positions)
            testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue[p] = QLatin1Char('1'); }});
    }
    static QString FooterValue(const CDlgBKCardManage& page, const char* label)
    {
        const auto& items = page.Grid()->FooterItems();
        const auto it = items.find(QString::fromUtf8(label));
        // A label that is missing gives a text no counter can equal, so the comparison fails
        // readably instead of reading past the end of the map.
        return it == items.end() ? QStringLiteral("<none>") : it->second.value;
    }

    MsgRecorder msgs;
};

TEST_F(CardListPage, RowsStatusTextsColoursAndCounters)
{
    struct Case {
        int status;
        const char* text;
        QColor colour;
    };
    // The case at index i becomes card i + 1. Statuses 3 and 9 share one text and colour, and 7
    // stands for a status the page does not know.
    const Case cases[] = {
        {0, "正常(0)", QColor(0, 0, 0)},          {1, "挂失(1)", QColor(0, 0, 255)},
        {2, "停用(2)", QColor(100, 100, 100)},    {3, "注销(9)", QColor(200, 200, 200)},
        {4, "未交押金(4)", QColor(255, 255, 0)},  {5, "超期(5)", QColor(255, 0, 0)},
        {9, "注销(9)", QColor(200, 200, 200)},    {7, "错误", QColor(255, 0, 255)},
    };
    // Put in reverse: the rows come in card id order.
    for (int i = int(std::size(cases)) - 1; i >= 0; --i)
        Put(i + 1, cases[i].status);
    // A second normal card, which sorts last and so falls on row 8, outside the loop over the
    // cases below.
    Put(20, 0);

    CDlgBKCardManage page;
    CFilterBarGridCtrl& grid = *page.Grid();
    ASSERT_EQ(grid.GetRowCount(), int(std::size(cases)) + 1);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].text);
        // The row carries the card id, which is how the commands find their card again after rows
        // have moved.
        EXPECT_EQ(grid.GetRowData(row), quintptr(row + 1));
        EXPECT_EQ(grid.GetItemText(row, 7), QString::fromUtf8(cases[row].text));
        EXPECT_EQ(grid.GetRowTextColor(row), cases[row].colour);
    }
    // One row in full: number, type, "name(initials)", sex, ..., the uses left as a number.
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("HY00002"));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("月卡"));
    EXPECT_EQ(grid.GetItemText(1, 2), QStringLiteral("张三(ZS)"));
    EXPECT_EQ(grid.GetItemText(0, 3), QStringLiteral("女"));
    EXPECT_EQ(grid.GetItemText(1, 3), QStringLiteral("男"));
    EXPECT_EQ(grid.GetItemText(1, 6), QStringLiteral("2030-01-01"));
    EXPECT_EQ(grid.GetItemValue(1, 8).typeId(), QMetaType::Int);
    EXPECT_EQ(grid.GetItemValue(1, 8).toInt(), 6);

    const CardListCounters& n = page.Counters();
    // Eight cases and card 20 make nine. The groups do not overlap: 2 + 1 + 1 + 2 + 1 + 1 + 1 = 9,
    // with card 20 the second normal one and statuses 3 and 9 the two cancelled.
    EXPECT_EQ(n.total, 9);
    EXPECT_EQ(n.normal, 2);
    EXPECT_EQ(n.lost, 1);
    EXPECT_EQ(n.suspended, 1);
    EXPECT_EQ(n.cancelled, 2);
    EXPECT_EQ(n.depositUnpaid, 1);
    EXPECT_EQ(n.expired, 1);
    EXPECT_EQ(n.other, 1);
    EXPECT_EQ(FooterValue(page, "正常:"), QStringLiteral("2"));
    EXPECT_EQ(FooterValue(page, "超期:"), QStringLiteral("1"));
    EXPECT_EQ(FooterValue(page, "暂停:"), QStringLiteral("1"));
    EXPECT_EQ(FooterValue(page, "挂失:"), QStringLiteral("1"));
    EXPECT_EQ(FooterValue(page, "总计:"), QStringLiteral("9"));
    EXPECT_EQ(grid.FooterItems().at(QStringLiteral("正常:")).valueColor, QColor(0, 200, 0));
    EXPECT_EQ(grid.FooterItems().at(QStringLiteral("超期:")).valueColor, QColor(200, 0, 0));
    // Cancelled, deposit unpaid and other cards have no footer entry of their own. They show up in
    // the total alone, here as 4 of the 9.
    EXPECT_EQ(grid.FooterItems().size(), 5u);
}

TEST_F(CardListPage, ModifyChecksTheRowAndRewritesItAfterOk)
{
    Put(1, 0);
    Put(2, 0);
    CDlgBKCardManage page;
    std::vector<MemberCardRec*> edited;
    // Stands in for the edit dialog: it stores a changed copy in the cache, as an editor would,
    // and true means OK.
    page.SetEditorRunner([&edited](MemberCardRec* card, QWidget*) {
        edited.push_back(card);
        if (card) {
            MemberCardRec changed = *card;
            changed.EditRare().strRemark = QStringLiteral("改过");
            changed.uStatu = kCardLost;
            Session().PutCard(changed);
        }
        return true;
    });

    page.OnModify();
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("请先选中你要修改的书卡")});
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(edited.empty());

    msgs.Clear();
    page.Grid()->SelectRow(1);
    page.OnModify();
    EXPECT_TRUE(msgs.Texts().isEmpty());
    ASSERT_EQ(edited.size(), 1u);
    // The same object after the runner's PutCard: storing a card whose id is already cached
    // updates the record in place, so pointers held elsewhere stay good.
    EXPECT_EQ(edited[0], Branch().FindCard(2));
    EXPECT_EQ(page.Grid()->GetItemText(1, 9), QStringLiteral("改过"));
    EXPECT_EQ(page.Grid()->GetItemText(1, 7), QStringLiteral("挂失(1)"));
    EXPECT_EQ(page.Counters().lost, 1);
    EXPECT_EQ(page.Counters().normal, 1);

    // The row's card, then its branch, leave the cache: the binding errors.
    Branch().cards.erase(2);
    // The erase went past the session, so the row is still there and selected, and the command
    // gets as far as looking up the card.
    page.OnModify();
    // Branch() must not be called after this, as its entry is gone and the dereference would hit
    // null.
    g_appCache->branches.clear();
    page.OnModify();
    // The space that opens the second text is part of the message and has to match.
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("找不到书卡资料"), QStringLiteral(" 找不到分馆（校区）")}));
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("数据绑定错误"));
    EXPECT_EQ(edited.size(), 1u);
}

TEST_F(CardListPage, AddRefillsFromTheCacheAfterOk)
{
    Put(1, 0);
    CDlgBKCardManage page;
    // A null card is how the page asks the editor for a new one.
    page.SetEditorRunner([this](MemberCardRec* card, QWidget*) {
        EXPECT_EQ(card, nullptr);
        Put(2, kCardDepositUnpaid);
        return true;
    });
    page.OnAdd();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(1, 7), QStringLiteral("未交押金(4)"));
    EXPECT_EQ(page.Counters().total, 2);
    EXPECT_EQ(page.Counters().depositUnpaid, 1);

    GrantOnly({});
    page.OnAdd();
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("你没有权限进行此操作")});
}

// A card that leaves the cache elsewhere (a cancellation at another page) leaves the list, and
// the selected card stays selected, on its new row.
TEST_F(CardListPage, ACardGoneElsewhereLeavesAndTheSelectionStaysOnItsCard)
{
    Put(1, 0);
    Put(2, 0);
    Put(3, 0);
    CDlgBKCardManage page;
    // Row 2 is card 3. Once card 1 is gone the same card sits on row 1, so keeping the row number
    // instead of the card would select nothing.
    page.Grid()->SelectRow(2);
    // Removal through the session reaches the open page by itself; no refresh is asked for.
    ASSERT_TRUE(Session().RemoveCard(kBranch, 1));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetCurSelRow(), 1);
    EXPECT_EQ(page.Grid()->GetRowData(1), quintptr(3));
    EXPECT_EQ(page.Counters().total, 2);
}

TEST_F(CardListPage, CardMenuEntriesRightsAndActions)
{
    QStringList texts;
    CDlgBKCardManage page;
    for (QAction* a : page.CardMenu()->actions())
        texts << a->text();
    // The order counts: the test triggers "补卡" further down by its index, 2.
    EXPECT_EQ(texts, QStringList({QStringLiteral("续期"), QStringLiteral("挂失"), QStringLiteral("补卡"),
                                  QStringLiteral("注销"), QStringLiteral("停用"), QStringLiteral("启用")}));

    Put(1, kCardNormal);
    // Built after the card is stored, so it has a row to select. The first page stays without a
    // selection for the check near the end.
    CDlgBKCardManage filled;
    std::vector<CardMenuEntry> ran;
    for (const CardMenuItem& item : CardMenuItems()) {
        const CardMenuEntry entry = item.entry;
        filled.SetCardAction(entry, [&ran, entry](MemberCardRec& card, QWidget*) {
            ran.push_back(entry);
            MemberCardRec changed = card;
            // The card is lost from the first action on, yet every entry still runs below: the
            // menu checks the selection and the right, not the card's status.
            changed.uStatu = kCardLost;
            Session().PutCard(changed);
            return true;
        });
    }
    GrantOnly({});

    // Without a row: the selection comes first, then the right.
    filled.OnCardMenu(CardMenuEntry::Replace);
    filled.OnCardMenu(CardMenuEntry::Suspend);
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("请先选中书卡"), QStringLiteral("请先选中书卡")}));
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("提示"));
    msgs.Clear();

    filled.Grid()->SelectRow(0);
    filled.OnCardMenu(CardMenuEntry::Suspend); // right 35
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("你没有权限进行此操作")});
    EXPECT_TRUE(ran.empty());
    msgs.Clear();

    // "补卡" needs no right; the row follows the changed record.
    filled.CardMenu()->actions()[2]->trigger();
    EXPECT_TRUE(msgs.Texts().isEmpty());
    EXPECT_EQ(ran, std::vector<CardMenuEntry>{CardMenuEntry::Replace});
    EXPECT_EQ(filled.Grid()->GetItemText(0, 7), QStringLiteral("挂失(1)"));
    EXPECT_EQ(filled.Counters().lost, 1);

    // Each right lets its own entry through, and only that one.
    const std::pair<CardMenuEntry, int> rights[] = {{CardMenuEntry::Renew, 34},  {CardMenuEntry::ReportLoss, 37},
                                                    {CardMenuEntry::Cancel, 38}, {CardMenuEntry::Suspend, 35},
                                                    {CardMenuEntry::Enable, 36}};
    for (const auto& [entry, right] : rights) {
        SCOPED_TRACE(right);
        // Replaces the right of the previous round, so exactly one is held while the five entries
        // are tried.
        GrantOnly({right});
        ran.clear();
        msgs.Clear();
        for (const auto& [other, unused] : rights)
            filled.OnCardMenu(other);
        EXPECT_EQ(ran, std::vector<CardMenuEntry>{entry});
        // Five entries less the one let through leaves four refusals.
        EXPECT_EQ(msgs.Texts().size(), 4);
    }

    // An entry without its flow yet does nothing after the checks.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }});
    msgs.Clear();
    page.OnCardMenu(CardMenuEntry::Renew);
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("请先选中书卡")});
    // An empty callback takes the handler off again, and the page has to cope with having none.
    filled.SetCardAction(CardMenuEntry::Renew, {});
    ran.clear();
    filled.OnCardMenu(CardMenuEntry::Renew);
    EXPECT_TRUE(ran.empty());
}

// A row whose card left the cache: each entry answers as its own command does, after the right.
TEST_F(CardListPage, CardMenuOnACardNoLongerCached)
{
    Put(1, kCardNormal);
    CDlgBKCardManage page;
    std::vector<CardMenuEntry> ran;
    for (const CardMenuItem& item : CardMenuItems())
        page.SetCardAction(item.entry, [&ran, entry = item.entry](MemberCardRec&, QWidget*) {
            ran.push_back(entry);
            return true;
        });
    page.Grid()->SelectRow(0);
    // Leaves a selected row whose id finds no card. Session().RemoveCard would take the row away
    // too, and the menu would then ask for a selection.
    Branch().cards.erase(1);
    const struct {
        CardMenuEntry entry;
        const char* text;    // null: nothing is said
        const char* caption;
    } cases[] = {
        {CardMenuEntry::Renew, "数据绑定错误", "续期操作失败"},
        {CardMenuEntry::Replace, "数据绑定错误", "补卡失败"},
        {CardMenuEntry::Cancel, nullptr, nullptr},
        {CardMenuEntry::ReportLoss, nullptr, nullptr},
        {CardMenuEntry::Suspend, nullptr, nullptr},
        {CardMenuEntry::Enable, nullptr, nullptr},
    };
    // Two passes for an entry: first with no rights, then with the one it needs, so the refusal
    // and the answer to the missing card are seen apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(CardMenuItemOf(c.entry).text);
        msgs.Clear();
        GrantOnly({});
        page.OnCardMenu(c.entry);
        // A negative right means the entry needs none. "补卡" is such a case and already gives its
        // binding error in the first pass, so there is no refusal to expect.
        if (CardMenuItemOf(c.entry).right >= 0) {
            EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("你没有权限进行此操作")}) << "the right first";
        }
        msgs.Clear();
        const int right = CardMenuItemOf(c.entry).right;
        if (right >= 0)
            GrantOnly({right});
        page.OnCardMenu(c.entry);
        if (c.text) {
            ASSERT_EQ(msgs.Shown().size(), 1u);
            EXPECT_EQ(msgs.Shown()[0].text, QString::fromUtf8(c.text));
            EXPECT_EQ(msgs.Shown()[0].caption, QString::fromUtf8(c.caption));
        } else {
            EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
        }
    }
    // Twelve calls, two for each of six entries, and no handler got a reference to a card that is
    // gone.
    EXPECT_TRUE(ran.empty());
}

TEST_F(CardListPage, RefreshWithoutAServerSaysSoAndKeepsTheCache)
{
    MemberCardRec* held = Put(1, kCardNormal);
    CDlgBKCardManage page;
    page.OnRefresh();
    // The refresh ends some time after OnRefresh returns, so messages and cache are read once the
    // page says it is done.
    ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsRefreshing(); }));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("连接服务器失败（可能是网速太慢）")});
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
    // Compared by address: a failed refresh must neither drop the record nor put a new one in its
    // place.
    EXPECT_EQ(Branch().FindCard(1), held);
    EXPECT_EQ(Branch().cards.size(), 1u);
}

TEST_F(CardListPage, MemAddOpensTheAddDialogAfterTheListShows)
{
    // The registry is shared by the whole process, so it is emptied before and after to keep these
    // pages from other tests.
    ClearPageRegistry();
    RegisterMembersPages();
    Put(1, kCardNormal);
    Put(2, kCardLost);
    const PageEntry* entry = FindPage(806);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(QString::fromUtf8(entry->label), QStringLiteral("会员书卡管理"));

    struct Run {
        int rowsShown = -1;
        bool visible = false;
        // Starts as a non-null marker, so a null seen later was really passed in. It is compared,
        // never dereferenced.
        MemberCardRec* card = reinterpret_cast<MemberCardRec*>(1);
    };
    // Declared before the window, so it outlives the page whose callback writes to it.
    std::vector<Run> runs;
    std::unique_ptr<QWidget> window = entry->create({806, 1, entry->mode}); // "memAdd"
    auto* page = dynamic_cast<CDlgBKCardManage*>(window.get());
    ASSERT_NE(page, nullptr);
    // Set before show(), because showing the page is what leads to the dialog. A runner set later
    // could miss it.
    page->SetEditorRunner([&runs, page](MemberCardRec* card, QWidget*) {
        runs.push_back({page->Grid()->GetShownRowCount(), page->isVisible(), card});
        // False is a cancelled dialog, so nothing is added.
        return false;
    });
    page->resize(800, 500);
    page->show();
    ASSERT_TRUE(testsupport::WaitUntil([&runs] { return !runs.empty(); }));
    ASSERT_EQ(runs.size(), 1u);
    // Both cards are already on screen when the editor is called, so the dialog opens over a
    // filled list.
    EXPECT_EQ(runs[0].rowsShown, 2);
    EXPECT_TRUE(runs[0].visible);
    EXPECT_EQ(runs[0].card, nullptr);
    ClearPageRegistry();
}

} // namespace

}  // namespace cardlist_page_test
