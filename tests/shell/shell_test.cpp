// The seam below the module pages: a page of a module that knows nothing of app/ registers
// itself with one line and reaches every main-window and cache-file service through the shell.
#include "data/appcache.h"
#include "data/records/records_library.h"
#include "local/localcache.h"
#include "msg_recorder.h"
#include "shell/cachefiles.h"
#include "shell/mainservices.h"
#include "shell/session.h"
#include "platform/worker.h"
#include "widget_support/desk_session.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace shell_test {

namespace {

// ---- a page of a new module ----

// What the page saw of the services.
struct ServiceLog {
    // Raw pointers in the order the registry told the page of them. The cards belong to the branch
    // cache that SetUp fills, so the log only compares them.
    std::vector<MemberCardRec*> cartsShown;
    std::vector<PageEvent> events;
};

// Holds the test's log by reference, so what the page was told can still be read after the page
// itself is deleted.
class CDlgNewModulePage : public QWidget {
public:
    explicit CDlgNewModulePage(ServiceLog& log) : log(log) {}
    ServiceLog& log;
};

// The callbacks get a plain QWidget&, so each casts back to the page type. That holds because the
// create callback of this same entry builds nothing else.
void RegisterNewModulePages(ServiceLog& log)
{
    // NeedsRight counts positions from 0: with the rights text "0001" that SetUp gives the user,
    // position 3 holds the "1", so this page may open.
    RegisterPage({.code = 4242, .label = "新页", .right = NeedsRight(3),
                  .create = [&log](const NavRequest&) { return std::make_unique<CDlgNewModulePage>(log); },
                  .cartChanged = [](QWidget& p, MemberCardRec* card) { static_cast<CDlgNewModulePage&>(p).log.cartsShown.push_back(card); },
                  .notify = [](QWidget& p, PageEvent e) { static_cast<CDlgNewModulePage&>(p).log.events.push_back(e); }});
}

// ---- a main window without app/ ----

class FakeMainWindow : public QWidget, public CMainWindowServices {
public:
    // Stores the count at the moment of the call, not just the fact of it, so a test sees both how
    // often the badge was refreshed and with what.
    void UpdateCartBadge() override { badges.push_back(CurrentCartCount()); }
    void ShowCartDetail() override { ++cartWindowShown; }
    // A null filter is recorded as an empty string, which keeps a call without a filter visible in
    // the list.
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter) override { queries.push_back(filter ? filter->strSearch : QString()); }
    void UpdateCompanyLabel() override { ++companyLabels; }
    QWidget* Window() override { return this; }

    // Opens a registered tab page as a child.
    QWidget* Open(int code)
    {
        // The null test comes first, so an unknown code never reaches the rights rule. Passing
        // true lets a refusal show its message, which the test of the missing right expects.
        const PageEntry* entry = FindPage(code);
        if (!entry || !RightRulePasses(entry->right, true))
            return nullptr;
        // A reference into the window table, so assigning to it below records the page. QPointer
        // turns null when the widget is deleted, so a closed page is built again on the next call.
        QPointer<QWidget>& slot = WindowSlot(*entry);
        if (!slot) {
            // Ownership leaves the unique_ptr here and passes to the Qt parent set on the next
            // line; this window then deletes the page with itself.
            slot = entry->create({code, 0, entry->mode}).release();
            slot->setParent(this);
        }
        return slot;
    }

    std::vector<int> badges;
    std::vector<QString> queries;
    int cartWindowShown = 0;
    int companyLabels = 0;
};

// The member id is ten times the card id, so card 1 belongs to member 10, the one member that
// SetUp caches.
std::unique_ptr<MemberCardRec> Card(int branch, int id)
{
    auto c = std::make_unique<MemberCardRec>();
    c->uLibId = branch;
    c->uId = id;
    c->uCompId = 1;
    c->uMemId = id * 10;
    c->strMemName = QStringLiteral("会员%1").arg(id);
    return c;
}

// Fills just the branch and the id; two copies made with the same arguments stand for the same
// book in the cart look-ups.
LibBookRec Copy(int branch, int id)
{
    LibBookRec b;
    b.lbk_uLibId = branch;
    b.lbk_uId = id;
    return b;
}

// Each test starts with a logged-in user, branch 2 with two cards and one member, and a fake main
// window behind g_mainDlg, but with no registered page.
class ShellSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is shared by all tests of the program, so entries left by another test must
        // go before this one registers its own.
        ClearPageRegistry();
        // Role 2 is used because role 1 holds every right, which would make the rights text
        // meaningless here.
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 2; u.strRoleValue = QStringLiteral("0001"); }});
        testsupport::LogIn({.company = 1, .current = 2});
        auto branch = std::make_unique<BranchCache>(2);
        branch->branch = std::make_unique<BranchRec>();
        for (int id : {1, 2}) {
            auto card = Card(2, id);
            // The raw pointer is taken before the move. It stays valid, as the move hands over
            // ownership and leaves the card where it is.
            cards.push_back(card.get());
            branch->cards[id] = std::move(card);
        }
        auto member = std::make_unique<MemberRec>();
        // Matches the uMemId of card 1 (1 * 10).
        member->mem_uId = 10;
        member->mem_uLibId = 2;
        member->mem_uCompId = 1;
        member->mem_strName = QStringLiteral("会员1");
        branch->members[10] = std::move(member);
        testsupport::CacheBranch(std::move(branch));
        main = std::make_unique<FakeMainWindow>();
        g_mainDlg = main.get();
    }
    void TearDown() override
    {
        // Deletes the pages still open as children of the window while their registry entries
        // exist.
        main.reset();
        // Closes the cache file, so that the next test can again start from the state without one.
        g_localStore.reset();
        ClearPageRegistry();
    }

    testsupport::SessionScope session;
    // Not owned: cards[0] is the card with id 1 and cards[1] the one with id 2, both held by the
    // cached branch.
    std::vector<MemberCardRec*> cards;
    std::unique_ptr<FakeMainWindow> main;
};

TEST_F(ShellSeam, APageOfANewModuleReachesEveryMainWindowServiceThroughTheShell)
{
    ServiceLog log;
    RegisterNewModulePages(log);
    auto* page = static_cast<CDlgNewModulePage*>(main->Open(4242));
    ASSERT_NE(page, nullptr);
    // The service finds the page that Open put into the window slot, so both sides must use the
    // same slot for a code.
    EXPECT_EQ(main->OpenWindow(4242), page);
    EXPECT_EQ(main->Open(4242), page); // built once

    // Rights: the user holds position 3, not 2.
    EXPECT_TRUE(g_mainDlg->HasRight(3, false));
    EXPECT_FALSE(g_mainDlg->HasRight(2, false));

    // The carts: the page adds to the current cart and is told of every change.
    MemberCardRec* a = cards[0];
    MemberCardRec* b = cards[1];
    EXPECT_EQ(g_mainDlg->SetCurrentCart(a), 1);
    // The item goes straight into the card's list, past the services, so the badge has to be
    // refreshed by hand on the next line.
    a->cartItems.push_back(CartItem::MakeBorrow(Copy(2, 7)));
    g_mainDlg->UpdateCartBadge();
    // These are separate objects from the copy in the cart, so a match shows that the look-up
    // compares the book and not its address.
    const LibBookRec seven = Copy(2, 7), eight = Copy(2, 8);
    EXPECT_TRUE(g_mainDlg->IsInCartToBorrow(&seven));
    EXPECT_TRUE(g_mainDlg->IsInCartToBorrowOrBuy(&seven));
    EXPECT_FALSE(g_mainDlg->IsInCartToBorrow(&eight));
    BorrowRec loan;
    loan.bkbor_uLsh = 5;
    // The cart holds one borrow item and nothing to return, so no loan can be found in it.
    EXPECT_FALSE(g_mainDlg->IsInCartToReturn(&loan));
    g_mainDlg->SetCurrentCart(b);
    EXPECT_EQ(g_mainDlg->CurrentCard(), b);
    // Card a, with its one item, is parked when b takes its place, and is found at index 0.
    EXPECT_EQ(g_mainDlg->ParkedCards(), std::vector<MemberCardRec*>{a});
    EXPECT_EQ(g_mainDlg->FindParkedCart(a), 0);
    g_mainDlg->NextCart();
    EXPECT_EQ(g_mainDlg->CurrentCard(), a);
    // The list is empty although b was current until now: b has nothing in its cart and is not
    // parked when a comes back.
    EXPECT_TRUE(g_mainDlg->ParkedCards().empty());
    EXPECT_EQ(log.cartsShown, (std::vector<MemberCardRec*>{a, b, a}));
    // The test calls UpdateCartBadge once; the second entry comes from within the services. Both
    // show 1, the single item of a.
    EXPECT_EQ(main->badges, (std::vector<int>{1, 1}));

    // The other services.
    g_mainDlg->RefreshDepositPage();
    g_mainDlg->ClearBorrowPicker();
    // Each service reaches the page as one event, in call order; the page hears of them through
    // its notify callback alone.
    EXPECT_EQ(log.events, (std::vector<PageEvent>{PageEvent::RefreshDeposits, PageEvent::ClearMemberPicker}));
    g_mainDlg->OpenBorrowQuery([] { auto f = std::make_unique<BorrowQueryFilterRec>(); f->strSearch = QStringLiteral("书名"); return f; }());
    g_mainDlg->OpenBorrowQuery(nullptr);
    EXPECT_EQ(main->queries, (std::vector<QString>{QStringLiteral("书名"), QString()}));
    g_mainDlg->ShowCartDetail();
    EXPECT_EQ(main->cartWindowShown, 1);
    g_mainDlg->UpdateCompanyLabel();
    EXPECT_EQ(main->companyLabels, 1);
    EXPECT_EQ(g_mainDlg->Window(), main.get());

    // A closed page is told nothing more and is built anew.
    delete page;
    // Deleting the widget cleared the QPointer in its slot, so the look-up finds no window rather
    // than a dangling one.
    EXPECT_EQ(main->OpenWindow(4242), nullptr);
    g_mainDlg->SetCurrentCart(nullptr);
    // Still the three changes from above: the switch to no card was not passed to the deleted
    // page.
    EXPECT_EQ(log.cartsShown.size(), 3u);
}

TEST_F(ShellSeam, APageWithoutItsRightIsNotBuilt)
{
    ServiceLog log;
    RegisterNewModulePages(log);
    // Logs the same user in with no right set; position 3 is now "0", so the page's rule fails.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QStringLiteral("0000"); }});
    testsupport::MsgRecorder recorder;
    EXPECT_EQ(main->Open(4242), nullptr);
    // Exactly one message: Open asks the rule once and stops before create.
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("你没有权限进行此操作"));
}

TEST_F(ShellSeam, TheCacheFileServicesWorkOnTheOpenCacheFile)
{
    // Refers into the current cache, so it may be used only until ReplaceCache below puts another
    // one in its place.
    const MemberRec& member = *Session().Cache().FindBranch(2)->members.at(10);
    // No cache file yet: every service says so and nothing breaks.
    EXPECT_EQ(SaveCachedCardsToLocal(), kNoCacheFile);
    EXPECT_EQ(DeleteLocalMember(member), kNoCacheFile);
    EXPECT_EQ(LoadLocalMembers(true), kNoCacheFile);
    EXPECT_EQ(LoadLocalCards(), kNoCacheFile);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    g_localStore = std::make_unique<CDBLocal>(dir.filePath(QStringLiteral("comp1.cach")));
    ASSERT_EQ(g_localStore->Create(), 0);
    ASSERT_EQ(g_localStore->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")), 0);
    // Saving the cards is tested on its own below, so the member row that LoadLocalMembers later
    // reads is written here directly.
    ASSERT_EQ(ReplaceMember(*g_localStore, member), 0);

    EXPECT_EQ(SaveCachedCardsToLocal(), 0);
    auto rows = g_localStore->QueryTable("select count(*) from membkcards");
    ASSERT_TRUE(rows);
    // Rows count from 1 and columns from 0. The 2 stands for the two cards of SetUp.
    EXPECT_EQ(rows->GetRow(1)->GetStringAt(0), QStringLiteral("2"));

    // A fresh cache loads them back.
    Session().ReplaceCache(std::make_unique<AppCache>());
    // The new cache is empty, so the company and the current branch are set again before loading;
    // the look-up of member 10 goes by the current branch.
    testsupport::LogIn({.company = 1, .current = 2});
    EXPECT_EQ(LoadLocalMembers(true), 0);
    EXPECT_EQ(LoadLocalCards(), 0);
    EXPECT_NE(Session().Cache().FindCurBranchMember(10), nullptr);
    EXPECT_NE(Session().Cache().FindCachedCard(2, 2), nullptr);

    // A copy, so that the record passed to the delete does not depend on the cache entry.
    const MemberRec gone = *Session().Cache().FindCurBranchMember(10);
    EXPECT_EQ(DeleteLocalMember(gone), 0);
    rows = g_localStore->QueryTable("select count(*) from member");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetRow(1)->GetStringAt(0), QStringLiteral("0"));
}

TEST_F(ShellSeam, TheCardTableRewriteOffTheWindowThreadWritesItsCopyAndNeverANewerOneOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No cache file: nothing is started.
    EXPECT_FALSE(StartSavingCachedCardsToLocal(WindowHandle{}, 3));
    g_localStore = std::make_unique<CDBLocal>(dir.filePath(QStringLiteral("comp1.cach")));
    ASSERT_EQ(g_localStore->Create(), 0);
    ASSERT_EQ(g_localStore->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")), 0);
    // Gives the stored card ids in the order they were written, such as "1,2", or "?" when the
    // query fails, which no expected text equals.
    auto stored = [] {
        auto rows = g_localStore->QueryTable("select group_concat(uId, ',') from (select uId from membkcards"
                                             " order by rowid)");
        return rows && rows->nRow == 1 ? rows->GetRow(1)->GetStringAt(0) : QStringLiteral("?");
    };

    // The worker writes the cards as they were when it started, whatever changes after.
    EXPECT_TRUE(StartSavingCachedCardsToLocal(WindowHandle{}, 3));
    Session().RemoveCard(2, 1);
    // The file is read only after the worker has ended; otherwise the check could see the table
    // before the rewrite.
    WaitForWorkers();
    EXPECT_EQ(stored(), QStringLiteral("1,2"));

    // A rewrite on the window thread after it wins, whichever ends first.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Round 0 adds card 6, round 1 card 5, and so on. The worker's copy then holds card 2 and
        // the added one, while the later save holds card 2 alone.
        Session().PutCard(*Card(2, round % 2 ? 5 : 6));
        ASSERT_TRUE(StartSavingCachedCardsToLocal(WindowHandle{}, 3));
        Session().RemoveCard(2, round % 2 ? 5 : 6);
        EXPECT_EQ(SaveCachedCardsToLocal(), 0);
        // A worker that ends after the window thread's save must have had its chance to write, or
        // the check below would miss an overwrite.
        WaitForWorkers();
        EXPECT_EQ(stored(), QStringLiteral("2"));
    }
    // Closes the file before the temporary folder, a local of this test, is removed; TearDown
    // would come too late for that.
    g_localStore.reset();
}

// ---- the registry ----

TEST(PageRegistry, OneEntryPerCodeAndOnlyWithItsBuilder)
{
    ClearPageRegistry();
    int built = 0;
    RegisterPage({.code = 800, .label = "甲"}); // no builder: as if not registered
    EXPECT_EQ(FindPage(800), nullptr);
    RegisterPage({.code = 900, .kind = PageKind::Modal, .create = [](const NavRequest&) { return std::make_unique<QWidget>(); }});
    EXPECT_EQ(FindPage(900), nullptr); // a dialog needs run, not create
    RegisterPage({.code = 800, .label = "甲", .create = [&](const NavRequest&) { ++built; return std::make_unique<QWidget>(); }});
    // The second entry for 800 replaces the first. The builders add 1 and 10, so a total of 10
    // shows that just the later one ran.
    RegisterPage({.code = 800, .label = "乙", .create = [&](const NavRequest&) { built += 10; return std::make_unique<QWidget>(); }});
    ASSERT_NE(FindPage(800), nullptr);
    EXPECT_STREQ(FindPage(800)->label, "乙");
    FindPage(800)->create({});
    EXPECT_EQ(built, 10);
    // Code 802 is not registered itself: WindowCodeOf gives the code named in the entry, and the
    // entry's own code when none is named.
    RegisterPage({.code = 803, .sharesWindowOf = 802, .create = [](const NavRequest&) { return std::make_unique<QWidget>(); }});
    EXPECT_EQ(WindowCodeOf(*FindPage(803)), 802);
    EXPECT_EQ(WindowCodeOf(*FindPage(800)), 800);
    // Codes 800 and 803: the second 800 took the place of the first, and the 900 without run was
    // not kept.
    EXPECT_EQ(RegisteredPages().size(), 2u);
    ClearPageRegistry();
    EXPECT_TRUE(RegisteredPages().empty());
}

TEST(PageRegistry, RightRules)
{
    testsupport::SessionScope session;
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QStringLiteral("0110"); }}); // positions 1 and 2
    // An empty refusal means that no message may be shown; the two failing kinds of rule differ in
    // their text.
    struct Case {
        RightRule rule;
        bool passes;
        QString refusal;
    } cases[] = {
        {{}, true, {}},
        {NeedsRight(1), true, {}},
        {NeedsRight(3), false, QStringLiteral("你没有权限进行此操作")},
        {NeedsRight(9), false, QStringLiteral("你没有权限进行此操作")}, // beyond the rights text
        {NeedsBothRights(1, 2), true, {}},
        {NeedsBothRights(1, 3), false, QStringLiteral("你没有权限进行此操作")},
        {NeedsEitherRight(3, 2), true, {}},
        {NeedsEitherRight(3, 0), false, QStringLiteral("没有权限")},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that a message from an earlier case is not taken for
        // this one's.
        testsupport::MsgRecorder recorder;
        EXPECT_EQ(RightRulePasses(c.rule, true), c.passes) << c.rule.first << "," << c.rule.second;
        EXPECT_EQ(recorder.Shown().empty() ? QString() : recorder.Shown()[0].text, c.refusal);
    }
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }}); // role 1 holds every right
    // Positions 30 and 31 lie far beyond the four-character rights text, so only the role can let
    // this pass.
    EXPECT_TRUE(RightRulePasses(NeedsEitherRight(30, 31), false));
}

} // namespace

}  // namespace shell_test
