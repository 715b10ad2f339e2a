// The branches page against the real server: the form's checks, add, change, delete, reload.
#include "admin/libmanage.h"
#include "data/store/orgstore.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "data/records/records_library.h"
#include "data/remotesettings.h"
#include "platform/worker.h"
#include "shell/carts.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "wait.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <optional>

namespace branches_test {

namespace {

using testsupport::MsgRecorder;

// The tests' own company: SetUp clears its rows and ServerCount counts only them, so rows of other
// companies do not matter.
constexpr int kCompany = 61;

// A record that passes the form's check as long as name and phone are not empty; the other texts
// are the same for each branch.
BranchRec Branch(const char* name, const char* phone)
{
    BranchRec b;
    b.lb_strName = QString::fromUtf8(name);
    b.lb_strShortName = QStringLiteral("简");
    b.lb_strLinker = QStringLiteral("张三");
    b.lb_strPhone = QString::fromUtf8(phone);
    b.lb_strAddr = QStringLiteral("东街1号");
    return b;
}

// The check gathers its complaints in one text, a line for each, in the order of the form's
// fields. The address alone yields all four lines, and leaving out only the address yields none,
// so the address is optional.
TEST(BranchForm, CollectsEveryMissingRequiredText)
{
    struct Case {
        BranchRec rec;
        const char* expected;
    };
    BranchRec onlyAddr;
    onlyAddr.lb_strAddr = QStringLiteral("x");
    BranchRec noPhone = Branch("总馆", "");
    BranchRec noAddr = Branch("总馆", "1");
    noAddr.lb_strAddr.clear();
    const Case cases[] = {
        {onlyAddr, "馆名必须填\r\n馆名简称必须填\r\n联系人必须填\r\n联系电话必须填\r\n"},
        {noPhone, "联系电话必须填\r\n"},
        {noAddr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBranchForm(c.rec), QString::fromUtf8(c.expected));
}

// Starts each test with one branch that is both on the server and in the cache, and a page whose
// form is replaced by a function. A test sets next to the texts to be "typed", calls the page's
// action, then compares grid, cache, server and the recorded message boxes.
class BranchesPage : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .companyName = QStringLiteral("阳光书屋"),
                            .user = [](TeacherRec& u) { u.uRoleId = 1; }});
        // Rows left by an earlier run would upset the counts, which expect exactly one branch at
        // the start.
        ASSERT_EQ(Exec(StrFormat("DELETE FROM librarys WHERE lb_uCompId=%d", kCompany)), 0);
        BranchRec first = Branch("总馆", "13800000001");
        first.lb_uCompId = kCompany;
        ASSERT_EQ(COrgStore(*store).AddBranch(first), 0) << store->GetLastErrorText().toStdString();
        // Read after AddBranch, as nothing above gives the record an id; the cached copy made
        // below carries the same one.
        firstId = first.lb_uId;
        auto holder = std::make_unique<BranchCache>(firstId);
        holder->branch = std::make_unique<BranchRec>(first);
        testsupport::CacheBranch(std::move(holder));
        // Built after the cache is filled: the tests find the branch in the grid without asking
        // for a fill.
        page = std::make_unique<CDlgLibManage>();
        // One "确定" with the next texts: stored, or refused and then cancelled.
        page->SetFormRunner([this](BranchRec& rec, QWidget*, const BranchSave& save) {
            ++formRuns;
            // With no texts set this acts as a cancelled form, but the run is already counted; the
            // deletion test relies on that.
            if (!next)
                return false;
            // Works on a copy, so that rec changes only once save has accepted the texts.
            BranchRec edited = rec;
            edited.lb_strName = next->lb_strName;
            edited.lb_strShortName = next->lb_strShortName;
            edited.lb_strLinker = next->lb_strLinker;
            edited.lb_strPhone = next->lb_strPhone;
            edited.lb_strAddr = next->lb_strAddr;
            if (!save(edited))
                return false;
            rec = edited;
            return true;
        });
    }
    void TearDown() override
    {
        // The page goes first; workers still running are then waited for, so that none runs on
        // into the next test.
        page.reset();
        WaitForWorkers();
    }
    int ServerCount() { return std::stoi(Scalar(StrFormat("SELECT count(*) FROM librarys WHERE lb_uCompId=%d", kCompany))); }

    int firstId = 0;
    int formRuns = 0;
    std::optional<BranchRec> next;
    std::unique_ptr<CDlgLibManage> page;
    MsgRecorder recorder;
};

// Column 0 is the name and column 3 the phone; the row's data is the branch id, by which other
// tests find the record.
TEST_F(BranchesPage, ShowsTheCachedBranches)
{
    ASSERT_EQ(page->Grid()->GetRowCount(), 1);
    EXPECT_EQ(page->Grid()->GetItemText(0, 0), "总馆");
    EXPECT_EQ(page->Grid()->GetItemText(0, 3), "13800000001");
    EXPECT_EQ(page->Grid()->GetRowData(0), static_cast<quintptr>(firstId));
}

// The phone is the first branch's but the name differs, so this is a clash and not the same branch
// again. The box names the branch that has the phone, and grid, cache and server each keep their
// one branch.
TEST_F(BranchesPage, AddingWithAnotherBranchsPhoneIsRefused)
{
    next = Branch("分馆", "13800000001");
    page->OnAdd();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "联系电话已被其他分馆/校区使用：总馆");
    EXPECT_EQ(recorder.Shown()[0].caption, "新开分馆/校区失败");
    EXPECT_EQ(page->Grid()->GetRowCount(), 1);
    EXPECT_EQ(g_appCache->branches.size(), 1u);
    EXPECT_EQ(ServerCount(), 1);
}

TEST_F(BranchesPage, AddedBranchGoesToServerGridAndCache)
{
    next = Branch("分馆", "13800000002");
    page->OnAdd();
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join("|").toStdString();
    ASSERT_EQ(page->Grid()->GetRowCount(), 2);
    // The new id is known only from the row's data; it leads to the cached record and to the
    // server's row.
    const int id = static_cast<int>(page->Grid()->GetRowData(1));
    BranchCache* cache = g_appCache->FindBranch(id);
    ASSERT_NE(cache, nullptr);
    // The form runner copies only the five typed texts, so company id and name must come from the
    // page's side.
    EXPECT_EQ(cache->branch->lb_uCompId, kCompany);
    EXPECT_EQ(cache->branch->lb_strCompName, "阳光书屋");
    EXPECT_EQ(Scalar(StrFormat("SELECT lb_strAddr FROM librarys WHERE lb_uId=%d", id)), "东街1号");
}

// Here name and phone both match the first branch, unlike the refused case above, and only the
// contact differs. The add then counts as a change of that branch: the new contact shows in the
// old row and the server still has one.
TEST_F(BranchesPage, ReAddingTheSameBranchUpdatesItsRowInsteadOfAddingOne)
{
    next = Branch("总馆", "13800000001");
    next->lb_strLinker = QStringLiteral("李四");
    page->OnAdd();
    ASSERT_EQ(page->Grid()->GetRowCount(), 1);
    EXPECT_EQ(page->Grid()->GetItemText(0, 2), "李四");
    EXPECT_EQ(ServerCount(), 1);
}

// The grid starts with no current row. Each action then shows its own text and caption, and the
// form is not opened.
TEST_F(BranchesPage, ChangeAndDeleteNeedACurrentRow)
{
    page->OnModify();
    page->OnDelete();
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[0].text, "请先选中要修改的项");
    EXPECT_EQ(recorder.Shown()[0].caption, "警告");
    EXPECT_EQ(recorder.Shown()[1].text, "请选中你要删除的校区");
    EXPECT_EQ(recorder.Shown()[1].caption, "提示");
    EXPECT_EQ(formRuns, 0);
}

// The new texts must arrive in three places: the grid's row, the cached record and the server's
// table.
TEST_F(BranchesPage, ChangeWritesTheFormsTexts)
{
    page->Grid()->SelectRow(0);
    next = Branch("总馆新名", "13800000009");
    page->OnModify();
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join("|").toStdString();
    EXPECT_EQ(page->Grid()->GetItemText(0, 0), "总馆新名");
    EXPECT_EQ(g_appCache->FindBranch(firstId)->branch->lb_strPhone, "13800000009");
    EXPECT_EQ(Scalar(StrFormat("SELECT lb_strName FROM librarys WHERE lb_uId=%d", firstId)), "总馆新名");
}

TEST_F(BranchesPage, DeleteAsksAndOnYesRemovesEverywhere)
{
    page->Grid()->SelectRow(0);
    // The answer is set before the action, because the box is answered inside OnDelete. No leaves
    // everything in place, and the second pass with Yes removes the branch.
    recorder.Answer(IDNO);
    page->OnDelete();
    EXPECT_EQ(recorder.Shown().at(0).text, "是否真的要删除 总馆 ");
    EXPECT_EQ(ServerCount(), 1);
    EXPECT_EQ(page->Grid()->GetRowCount(), 1);

    page->Grid()->SelectRow(0);
    recorder.Answer(IDYES);
    page->OnDelete();
    EXPECT_EQ(ServerCount(), 0);
    EXPECT_TRUE(g_appCache->branches.empty());
    EXPECT_EQ(page->Grid()->GetRowCount(), 0);
    // With no branch left the page leads to the form.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return formRuns == 1; }));
    // One more turn of the event loop, so that a second opening still waiting there would show up
    // in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(formRuns, 1) << "the form is opened once";
}

TEST_F(BranchesPage, RefreshReloadsFromTheServer)
{
    // Inserted straight into the table, past page and cache, so that only a reload can bring it
    // into the grid.
    ASSERT_EQ(Exec(StrFormat("INSERT INTO librarys (lb_uCompId, lb_strName, lb_strPhone) VALUES (%d, '东校区', '139')", kCompany)), 0);
    page->OnRefresh();
    EXPECT_TRUE(page->IsReloading());
    // Two steps are needed: the worker has to end, and then the event loop has to deliver what it
    // brought to the page. Only after that is the reload over.
    WaitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->IsReloading());
    EXPECT_EQ(g_appCache->branches.size(), 2u);
    ASSERT_EQ(page->Grid()->GetRowCount(), 2);
    EXPECT_EQ(page->Grid()->GetItemText(1, 0), "东校区");
}

TEST_F(BranchesPage, ARefreshWithoutTheServerTellsTheUserOnThePagesThreadAndEnds)
{
    RemoteSettings closed = db->Settings();
    // The worker takes its connection from the saved settings, so saving a port where no server is
    // expected makes the connection fail.
    closed.port = 1;
    ASSERT_TRUE(SaveRemoteSettings(closed));
    page->OnRefresh();
    WaitForWorkers();
    // The working settings go back before the remaining checks, so that one failing there does not
    // leave the wrong port to later tests.
    ASSERT_TRUE(SaveRemoteSettings(db->Settings()));
    // The worker has ended without waiting for the box, which comes on the page's thread.
    EXPECT_TRUE(recorder.Shown().empty());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page->IsReloading(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("连接服务器失败（可能是网速太慢）"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
    // A failed reload must not empty the cache: the branch known before is still there.
    EXPECT_EQ(g_appCache->branches.size(), 1u);
}

// The form runner goes round the real form's limit of 100 characters, so a name of 101 reaches the
// server and is refused there. The cached record and the grid must still show the old name, which
// means neither may be changed before the server has accepted.
TEST_F(BranchesPage, ARefusedChangeLeavesTheCachedBranchAsTheServerHasIt)
{
    page->Grid()->SelectRow(0);
    next = Branch("总馆", "13800000001");
    next->lb_strName = QString(101, QChar(u'馆')); // longer than the column: the server refuses
    page->OnModify();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, "修改分馆/校区失败");
    EXPECT_EQ(g_appCache->FindBranch(firstId)->branch->lb_strName, "总馆");
    EXPECT_EQ(page->Grid()->GetItemText(0, 0), "总馆");
}

TEST_F(BranchesPage, TheFormStaysOpenWithWhatWasTypedUntilTheSaveSucceeds)
{
    CDlgLibAdd form;
    BranchRec start;
    start.lb_uCompId = kCompany;
    form.SetValues(start);
    // Switches the save between failing and succeeding, so that the same open form is tried both
    // ways.
    bool refuse = true;
    std::vector<BranchRec> saves;
    form.SetSave(start, [&](BranchRec& rec) {
        saves.push_back(rec);
        return !refuse;
    });
    // Takes the place of typing: these values carry no company, while start, given to SetSave,
    // does.
    form.SetValues(Branch("分馆", "13800000002"));
    form.show();
    form.accept();
    EXPECT_TRUE(form.isVisible());
    // Read back from the fields after the refused save, to show that they were not cleared.
    BranchRec typed;
    form.GetValues(typed);
    EXPECT_EQ(typed.lb_strName, "分馆");
    refuse = false;
    form.accept();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(saves.size(), 2u);
    // The company was never typed; it comes from the start record, so the save gets a full record
    // and not just the fields.
    EXPECT_EQ(saves[1].lb_uCompId, kCompany);
    EXPECT_EQ(saves[1].lb_strPhone, "13800000002");
    // The fields hold no more than their columns.
    EXPECT_EQ(form.findChildren<QLineEdit*>().at(0)->maxLength(), 100);
}

// The window thread keeps reading the cache while the reload runs, as the pages do; the
// reload must leave every branch that stays with its members, cards and carts.
TEST_F(BranchesPage, RefreshKeepsTheMembersCardsAndCartsOfTheBranchesThatStay)
{
    constexpr int kGoneBranch = 999999; // cached, but no longer on the server
    BranchCache& first = *g_appCache->branches[firstId];
    auto member = std::make_unique<MemberRec>();
    member->mem_uId = 5;
    member->mem_uLibId = firstId;
    // The plain pointers are kept to compare identity later: a reload that put an equal copy in
    // place of the record would still count as a loss.
    const MemberRec* memberRec = member.get();
    first.members[5] = std::move(member);
    auto card = std::make_unique<MemberCardRec>();
    card->uId = 7;
    card->uLibId = firstId;
    MemberCardRec* cardRec = card.get();
    LibBookRec copy;
    copy.lbk_uId = 3;
    copy.lbk_uLibId = firstId;
    card->cartItems.push_back(CartItem::MakeBorrow(copy));
    first.cards[7] = std::move(card);

    CMemberCarts carts;
    // Repeated because reading and reloading overlap differently each time; a single round could
    // miss a bad moment.
    const int rounds = 20;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        // Made anew in each round, since the reload before has removed it from the cache.
        auto gone = std::make_unique<BranchCache>(kGoneBranch);
        auto goneCard = std::make_unique<MemberCardRec>();
        goneCard->uId = 8;
        goneCard->uLibId = kGoneBranch;
        // The cart window's state holds the card by address; the move below hands over ownership
        // but leaves the card where it is.
        carts.SetCurrent(goneCard.get());
        gone->cards[8] = std::move(goneCard);
        testsupport::CacheBranch(std::move(gone));
        carts.SetCurrent(cardRec); // the gone branch's card waits in the queue

        page->OnRefresh();
        int reads = 0;
        // Ends the loop after 10 seconds, so that a reload which never finishes fails at the
        // assertion below instead of hanging the test.
        const QDeadlineTimer deadline(10000);
        while (page->IsReloading() && !deadline.hasExpired()) {
            // What the desks and the cart window read meanwhile.
            reads += g_appCache->FindCachedCard(7, firstId) != nullptr;
            for (const auto& [id, branch] : g_appCache->branches)
                reads += static_cast<int>(branch->cards.size());
            // Lets the reload's posted result reach the page between two reads, as it would in the
            // running program.
            QCoreApplication::processEvents();
        }
        WaitForWorkers();
        QCoreApplication::processEvents();
        ASSERT_FALSE(page->IsReloading()) << "round " << round;
        // The order matters: cardRec is followed to its cart only after the cache has been seen to
        // hold that very card, so a freed card is not read.
        const bool kept = g_appCache->FindCachedMember(5) == memberRec &&
                          g_appCache->FindCachedCard(7, firstId) == cardRec && carts.CurrentCard() == cardRec &&
                          cardRec->cartItems.size() == 1u;
        lost += kept ? 0 : 1;
        EXPECT_TRUE(kept) << "round " << round << " after " << reads << " reads";
        EXPECT_EQ(g_appCache->FindBranch(kGoneBranch), nullptr);
        EXPECT_TRUE(carts.ParkedCards().empty()) << "a freed card is no cart";
        // Only the branch that stays has a row; the gone one must not be left in the grid.
        EXPECT_EQ(page->Grid()->GetRowCount(), 1);
    }
    EXPECT_EQ(lost, 0) << rounds << " rounds";
}

TEST_F(BranchesPage, FormCancelWithoutAnyBranchAsksToQuit)
{
    // Empties the session's branches, which is the state where cancelling the form asks first
    // instead of just closing it.
    Session().AdoptBranches({});
    CDlgLibAdd form;
    form.show();
    // With No to the question the form stays open.
    recorder.Answer(IDNO);
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(recorder.Shown().at(0).caption, "您目前还没有添加分馆/校区");

    // The fields are still empty, so the form's check stops OK with its four lines and the form
    // stays open. The recorder keeps the earlier box, hence index 1 for this one.
    form.accept();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(recorder.Shown().at(1).text, "馆名必须填\r\n馆名简称必须填\r\n联系人必须填\r\n联系电话必须填\r\n");
    EXPECT_EQ(recorder.Shown().at(1).caption, "警告");
}

} // namespace

}  // namespace branches_test
