// The member, card type and card issue writes that follow a dialog, on the real server: another
// desk's step lands inside this desk's dialog, or both desks go at once. Each write changes only
// what it means to, over what the page read; else nothing is written and the desk is told.
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "members/cards/cardissue.h"
#include "members/cards/cardtypelogic.h"
#include "members/cards/dlgbkcardclsedit.h"
#include "members/members/dlgmembermanage.h"
#include "members/members/memberlistlogic.h"
#include "members/money/rechargelogic.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"
#include "support/race.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <functional>
#include <iostream>

namespace member_acts_race_test {

namespace {

constexpr int kCompany = 1;
constexpr int kBranch = 1;
// A race may come out right by luck in a single try, so each pair is repeated this many times.
constexpr int kRounds = 30;
// These texts are compared in full with what the desk is shown, so a change of wording in the
// program must be made here too.
const char* const kMemberChanged = "会员已被其他操作修改，请刷新后重试";
const char* const kTypeChanged = "书卡类型已被其他操作修改，请刷新后重试";

// Keeps the texts of the boxes shown; the first question runs the other desk's step while it
// stands and is answered Yes.
class QuestionHook {
public:
    QuestionHook()
    {
        // The handler captures `this`, so it may stay installed only while this object lives. The
        // destructor puts the earlier one back.
        previous = SetMsgBoxHandler([this](const QString& text, const QString&, int type) {
            // The low four bits of the type hold the button set; icon and default-button flags lie
            // above them and must be masked off.
            const bool question = (type & 0xF) == MB_YESNO;
            // The step is taken out of `inside` before it runs, so a box raised during the step
            // cannot start it again. The question that triggers it is not recorded, but a later
            // question is, and it is also answered Yes.
            if (question && inside)
                std::exchange(inside, {})();
            else
                told << text;
            return question ? IDYES : IDOK;
        });
    }
    ~QuestionHook() { SetMsgBoxHandler(previous); }
    // Empty once the step has run, so a test can tell afterwards whether the dialog was ever
    // reached.
    std::function<void()> inside;
    QStringList told;

private:
    MsgBoxHandler previous;
};

// This desk writes through `store` and the other desk through `other`, a second connection to the
// same server. The helpers below take the connection as an argument, so either desk can perform a
// step.
class MemberActsRace : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                                u.uRoleId = 1;
                            }});
        other = Connect();
        ASSERT_TRUE(other);
        StoreType();
    }
    // The runner is global, so the one found when the fixture was built goes back, even after a
    // test has installed its own.
    void TearDown() override { SetMemberEditorRunner(previousEditor); }

public:
    // The branch's card type on the server and in the cache (again after a case's StartTest).
    void StoreType()
    {
        CardTypeRec t = NewCardTypeDefaults(kCompany, kBranch);
        t.mt_strName = QStringLiteral("月卡");
        // With no deposit and a fee of 60, every card issue in these tests comes to exactly 60.
        t.mt_uYajin = 0;
        t.mt_uHuifei = 60;
        QString error;
        ASSERT_EQ(SaveNewCardType(*store, t, error), 0) << error.toStdString();
        // Copied after the save, so `type` is the record as the save left it, including the id
        // that later queries use.
        type = t;
        Session().PutCardType(t);
    }

    // A stored member with a balance, cached as the pages have it.
    MemberRec& Member(const char* balance = "0")
    {
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = kBranch;
        m.mem_strName = QStringLiteral("韩梅梅");
        m.mem_strPhone = QStringLiteral("13900000030");
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        // The balance is set straight in the table, without a cash-flow row, so the flow counts in
        // the tests start from zero.
        EXPECT_EQ(Exec(StrFormat("update member set mem_dYuE=%s where mem_uId=%d", balance, m.mem_uId)), 0);
        // Read back so that the cached copy carries the balance just set, which the local record
        // does not have.
        auto stored = CMemberStore(*store).GetMember(kCompany, kBranch, m.mem_uId);
        stored->ClearPassword();
        EXPECT_TRUE(Session().PutMember(*stored));
        // This refers to the cached record itself, which a later write or refresh may change.
        // Tests that need the member as first read take a copy.
        return *g_appCache->FindCachedMember(m.mem_uId);
    }
    std::string MemberRow(int id)
    {
        // An empty remark leaves two bars together, as in "韩梅|13900000031||0.00". If the member is
        // gone, the result reads "<null>".
        return Scalar(StrFormat("select concat_ws('|', mem_strName, mem_strPhone, mem_strRemark, mem_dYuE) from member"
                                " where mem_uId=%d",
                                id));
    }
    // "count|cash|from balance" of the member's cash-flow rows.
    std::string Flows(int id)
    {
        // The sum over no rows is NULL, and concat_ws leaves NULLs out. Without IFNULL a member
        // with no flows would give "0" and not "0|0.00|0.00".
        return Scalar(StrFormat("select concat_ws('|', count(*), IFNULL(sum(ls_fXianJin),0), IFNULL(sum(ls_fYuE),0))"
                                " from liushui where ls_uMemId=%d",
                                id));
    }

    // Another desk's steps, from the member as it read it.
    bool RenameAt(CDBRemote& desk, const MemberRec& read, const char* name)
    {
        // The untouched record goes along with the edited one, so the store can tell which fields
        // this desk changed and what it believed was there before.
        MemberRec edited = read;
        edited.mem_strName = QString::fromUtf8(name);
        return CMemberStore(desk).UpdateMemberChanges(read, edited) == 0;
    }
    bool RechargeAt(CDBRemote& desk, const MemberRec& read, float amount)
    {
        // Posting changes the balance in the record it is given. The copy keeps `read` as the page
        // saw it, ready for the next step or round.
        MemberRec copy = read;
        return PostRecharge(desk, copy, Money::FromRecord(amount), Money()) == 0;
    }
    bool CardAt(CDBRemote& desk, const MemberRec& read)
    {
        MemberCardRec card = MemberCardRec::FromMemberAndType(read, type);
        card.uCompId = kCompany;
        return CCardStore(desk).AddCard(card) == 0;
    }

    // The card issue to a stored member as the card form leaves it after the payment dialog:
    // the type's fee, `fromBalance` of it from the balance and the rest in cash.
    CardStepFailure IssueAt(CDBRemote& desk, const MemberRec& read, const std::function<void(MemberRec&)>& form,
                            float fromBalance)
    {
        CardIssue issue;
        // `memberRead` stays as it was read, while `member` takes the form's changes; the pair
        // shows what the form altered. Without a form both are equal and `writeMember` is not set.
        issue.memberRead = read;
        issue.member = read;
        if (form) {
            form(issue.member);
            issue.writeMember = true;
        }
        issue.type = type;
        PaymentRec pay;
        // The payment points into `issue`, so `issue` must stay alive and in place until the write
        // returns.
        pay.pMember = &issue.member;
        pay.fTotal = Money::FromYuan(type.mt_uHuifei);
        pay.fYuE = Money::FromRecord(fromBalance);
        // The rest of the fee is cash: with a fee of 60, 60 from the balance leaves 0 in cash, and
        // 0 from the balance leaves 60.
        pay.fXianJin = pay.fTotal - pay.fYuE;
        return WriteCardIssue(desk, issue, pay, g_curUser);
    }

    std::unique_ptr<CDBRemote> other;
    CardTypeRec type;
    // Clears the runner while the fixture is being built and keeps the old one for TearDown. A
    // test that opens the editor installs its own.
    MemberEditorRunner previousEditor = SetMemberEditorRunner(nullptr);
};

// Drives the real page: the other desk's step lands after the page has loaded its list but before
// this desk's write.
TEST_F(MemberActsRace, TheMemberPagesWritesAfterTheirDialogsKeepTheOtherDesksWork)
{
    enum class Act { Edit, Delete, Reset };
    struct Case {
        const char* name;
        // The fixture is passed in as an argument, so the shared steps below need no captures.
        std::function<void(MemberActsRace&, const MemberRec&)> meanwhile; // the other desk's step
        Act act;
        std::function<void(MemberRec&)> edit; // the editor's change
        const char* told;                     // after the question, if any
        const char* row;                      // name|phone|remark|balance after both
    };
    const auto rename = [](MemberActsRace& t, const MemberRec& m) { ASSERT_TRUE(t.RenameAt(*t.other, m, "韩梅")); };
    const auto recharge = [](MemberActsRace& t, const MemberRec& m) { ASSERT_TRUE(t.RechargeAt(*t.other, m, 50)); };
    const auto remove = [](MemberActsRace& t, const MemberRec& m) {
        ASSERT_EQ(CMemberStore(*t.other).DeleteMember(kBranch, m.mem_uId), 0);
    };
    const auto phone = [](MemberRec& m) { m.mem_strPhone = QStringLiteral("13900000031"); };
    // Changes to different fields both survive, as with a phone edit over a rename. Two changes to
    // the same field, or work on a deleted member, must be refused with the other desk's result
    // left standing. A delete is also refused if money or a card has arrived since the page read
    // the member.
    const Case cases[] = {
        {"phone edit after a rename", rename, Act::Edit, phone, "", "韩梅|13900000031||0.00"},
        {"rename after a rename", rename, Act::Edit, [](MemberRec& m) { m.mem_strName = QStringLiteral("韩梅梅二"); },
         kMemberChanged, "韩梅|13900000030||0.00"},
        {"remark edit after a recharge", recharge, Act::Edit,
         [](MemberRec& m) { m.mem_strRemark = QStringLiteral("新备注"); }, "", "韩梅梅|13900000030|新备注|50.00"},
        {"edit after a delete", remove, Act::Edit, phone, kMemberChanged, "<null>"},
        {"delete after a recharge", recharge, Act::Delete, nullptr, "该会员还有余额，不允许删除",
         "韩梅梅|13900000030||50.00"},
        {"delete after a card issue", [](MemberActsRace& t, const MemberRec& m) { ASSERT_TRUE(t.CardAt(*t.other, m)); },
         Act::Delete, nullptr, "该会员有借书卡 ，不允许删除", "韩梅梅|13900000030||0.00"},
        {"delete after a delete", remove, Act::Delete, nullptr, kMemberChanged, "<null>"},
        {"password reset after a phone change",
         [](MemberActsRace& t, const MemberRec& m) {
             MemberRec edited = m;
             edited.mem_strPhone = QStringLiteral("13900000039");
             ASSERT_EQ(CMemberStore(*t.other).UpdateMemberChanges(m, edited), 0);
         },
         Act::Reset, nullptr, "密码已经被重置成会员手机号", "韩梅梅|13900000039||0.00"},
        {"password reset after a delete", remove, Act::Reset, nullptr, kMemberChanged, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a fresh database, so the card type has to be stored again. The
        // cached members are emptied as well, or those of earlier cases would linger in the
        // session.
        ASSERT_EQ(db->StartTest(), "");
        StoreType();
        Session().ReplaceMembers(kBranch, {});
        // A copy, not a reference: the page may refresh the cached record, while the other desk
        // must go on working from the old figures.
        const MemberRec read = Member();
        const int id = read.mem_uId;
        QuestionHook boxes;
        CDlgMemberManage page;
        // The page starts loading on its own and finishes later. The row can be selected only
        // after that.
        ASSERT_TRUE(testsupport::WaitUntil([&page] { return !page.IsLoading(); }));
        ASSERT_EQ(page.Grid()->GetRowCount(), 1);
        page.Grid()->SelectRow(0);
        boxes.inside = [&] { c.meanwhile(*this, read); };
        switch (c.act) {
        case Act::Edit:
            // An edit asks no question, so the editor runner itself starts the other desk's step
            // before changing the record. Returning true stands for the user pressing OK.
            SetMemberEditorRunner([&](MemberRec& rec, QWidget*, int&) {
                std::exchange(boxes.inside, {})();
                c.edit(rec);
                return true;
            });
            page.OnModify();
            break;
        case Act::Delete:
            page.OnDelete();
            break;
        case Act::Reset:
            page.OnResetPassword();
            break;
        }
        // Guards against an empty pass: if no question or editor came up, the two desks never
        // overlapped and the checks below would prove nothing.
        EXPECT_FALSE(boxes.inside) << "the other desk's step did not run";
        EXPECT_EQ(boxes.told.join('|').toStdString(), c.told);
        EXPECT_EQ(MemberRow(id), c.row);
        // After an edit the session holds the server's balance, not the figure the page read.
        const std::string row = c.row;
        if (const MemberRec* cached = g_appCache->FindCachedMember(id); c.act == Act::Edit && cached && row != "<null>") {
            // The balance is what follows the last bar: "韩梅梅|13900000030|新备注|50.00" gives "50.00",
            // although the page had read 0.
            EXPECT_EQ(MoneyText(cached->mem_dYuE), row.substr(row.rfind('|') + 1));
        }
        if (c.act == Act::Reset && *c.row != '<') {
            const std::string hash = Scalar(StrFormat("select mem_strPwd from member where mem_uId=%d", id));
            // The new password must match the phone number now on the server, ending in 39, not
            // the one ending in 30 that the page had read.
            EXPECT_TRUE(VerifyPassword(QStringLiteral("13900000039"), hash));
        }
    }
}

// Here the steps are not placed one inside the other but started together, so either desk may win.
// Each case therefore judges the final row by which sides reported success.
TEST_F(MemberActsRace, TwoDesksAtOnceOnOneMemberNeverUndoEachOther)
{
    const MemberRec read = Member();
    const int id = read.mem_uId;
    // The member as the page read it, put back before each round (a round may delete it).
    auto reset = [&] {
        // Restores the member under its old id if the last round deleted it, and does nothing if
        // the row is still there. The update that follows then sets the fields in both situations.
        ASSERT_EQ(Exec(StrFormat("insert ignore into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId)"
                                 " values(%d, %d, %d, '%s')",
                                 id, kCompany, kBranch, read.mem_strCardId.toUtf8().constData())),
                  0);
        ASSERT_EQ(Exec(StrFormat("update member set mem_strName='韩梅梅', mem_strPhone='13900000030', mem_strRemark='',"
                                 " mem_dYuE=0 where mem_uId=%d",
                                 id)),
                  0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
        ASSERT_EQ(Exec("delete from memBkCards"), 0);
    };
    // Builds the step without running it. `change` is copied into the result because the step is
    // called long after this call has ended; the desk and `read` are held by reference and outlive
    // the loop.
    auto edit = [&](CDBRemote& desk, const std::function<void(MemberRec&)>& change) {
        return [&desk, &read, change] {
            MemberRec edited = read;
            change(edited);
            return CMemberStore(desk).UpdateMemberChanges(read, edited) == 0;
        };
    };
    const auto phone = [](MemberRec& m) { m.mem_strPhone = QStringLiteral("13900000031"); };
    const auto nameA = [](MemberRec& m) { m.mem_strName = QStringLiteral("甲"); };
    const auto nameB = [](MemberRec& m) { m.mem_strName = QStringLiteral("乙"); };
    struct Case {
        const char* name;
        std::function<bool()> a, b;
        // The outcome is right for who went through and the row after both.
        std::function<bool(bool, bool, const std::string&)> right;
    };
    // Side a works on `store` and side b on `other`, so the two never share a connection. Edits of
    // different fields, or an edit and a recharge, must both succeed; in the other pairs exactly
    // one side may.
    const Case cases[] = {
        {"a phone edit and a rename", edit(*store, phone), edit(*other, nameB),
         [](bool a, bool b, const std::string& row) { return a && b && row == "乙|13900000031||0.00"; }},
        {"two renames", edit(*store, nameA), edit(*other, nameB),
         [](bool a, bool b, const std::string& row) {
             // Both renames start from the same old name, so the later one must find it changed
             // and fail. The row then carries the name of the side that succeeded.
             return a != b && row == (a ? "甲|13900000030||0.00" : "乙|13900000030||0.00");
         }},
        {"a phone edit and a recharge", edit(*store, phone), [&] { return RechargeAt(*other, read, 50); },
         [](bool a, bool b, const std::string& row) { return a && b && row == "韩梅梅|13900000031||50.00"; }},
        {"a delete and a recharge",
         [&] { return DeleteCheckedMember(*store, *g_appCache, id, kBranch).verdict == MemberDeleteVerdict::Allowed; },
         [&] { return RechargeAt(*other, read, 50); },
         [&](bool a, bool b, const std::string& row) {
             // Never a deleted member with money on it, nor money journalled for one.
             return a != b && row == (a ? "<null>" : "韩梅梅|13900000030||50.00") && Flows(id) == (a ? "0|0.00|0.00" : "1|50.00|0.00");
         }},
        {"a delete and a card issue",
         [&] { return DeleteCheckedMember(*store, *g_appCache, id, kBranch).verdict == MemberDeleteVerdict::Allowed; },
         [&] { return !IssueAt(*other, read, nullptr, 0).Failed(); },
         [&](bool a, bool b, const std::string& row) {
             // A card left behind for a deleted member would show here, since the cards are
             // counted by member id whether or not the member row still exists.
             const std::string cards = Scalar(StrFormat("select count(*) from memBkCards where uMemId=%d", id));
             return a != b && row == (a ? "<null>" : "韩梅梅|13900000030||0.00") && cards == (a ? "0" : "1");
         }},
    };
    for (const Case& c : cases) {
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            reset();
            const auto [a, b] = testsupport::RaceTogether(c.a, c.b);
            // Failures are counted and not asserted at once, so the printed line shows how often a
            // race goes wrong.
            wrong += !c.right(a, b, MemberRow(id));
        }
        std::cout << "[race] " << c.name << ": " << kRounds << " rounds, " << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// No dialog is shown: the other desk's step simply runs between reading the member and writing the
// issue, which is where the payment dialog would stand.
TEST_F(MemberActsRace, ACardIssueAfterItsPaymentDialogWritesOverWhatTheFormRead)
{
    struct Case {
        const char* name;
        const char* balance;
        std::function<void(MemberActsRace&, const MemberRec&)> meanwhile;
        std::function<void(MemberRec&)> form; // null: the member's data is not written
        float fromBalance;
        const char* told; // empty: the issue stands
        const char* row;  // the member's row after both
        const char* flows;
    };
    const auto rename = [](MemberActsRace& t, const MemberRec& m) { ASSERT_TRUE(t.RenameAt(*t.other, m, "韩梅")); };
    // In the balance case 100 + 50 - 60 leaves 90.00, with two flow rows holding 50.00 in cash and
    // 60.00 from the balance. A refused issue must leave nothing at all: no flow row, no card and
    // no change to the member.
    const Case cases[] = {
        {"phone change after a rename", "0", rename, [](MemberRec& m) { m.mem_strPhone = QStringLiteral("13900000031"); },
         0, "", "韩梅|13900000031||0.00", "1|60.00|0.00"},
        {"rename after a rename", "0", rename, [](MemberRec& m) { m.mem_strName = QStringLiteral("韩梅梅二"); }, 0,
         kMemberChanged, "韩梅|13900000030||0.00", "0|0.00|0.00"},
        {"issue after its type was deleted", "0",
         [](MemberActsRace& t, const MemberRec&) {
             QString error;
             ASSERT_EQ(DeleteUnusedCardType(*t.other, t.type, kBranch, error), CardTypeDeleteResult::Deleted);
         },
         nullptr, 0, kTypeChanged, "韩梅梅|13900000030||0.00", "0|0.00|0.00"},
        {"payment from the balance after a recharge", "100",
         [](MemberActsRace& t, const MemberRec& m) { ASSERT_TRUE(t.RechargeAt(*t.other, m, 50)); }, nullptr, 60, "",
         "韩梅梅|13900000030||90.00", "2|50.00|60.00"},
        {"issue after the member was deleted", "0",
         [](MemberActsRace& t, const MemberRec& m) { ASSERT_EQ(CMemberStore(*t.other).DeleteMember(kBranch, m.mem_uId), 0); },
         nullptr, 0, "会员不存在，请刷新或重新启动程序后再试", "<null>", "0|0.00|0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db->StartTest(), "");
        StoreType();
        const MemberRec read = Member(c.balance);
        // Must run after the member was read and before the issue, or there would be no outdated
        // data to write over.
        c.meanwhile(*this, read);
        const CardStepFailure f = IssueAt(*store, read, c.form, c.fromBalance);
        EXPECT_EQ(f.text.toStdString(), c.told);
        EXPECT_EQ(MemberRow(read.mem_uId), c.row);
        EXPECT_EQ(Flows(read.mem_uId), c.flows);
        // A message means the issue was refused, so no card may exist; an empty text means exactly
        // one.
        EXPECT_EQ(Scalar(StrFormat("select count(*) from memBkCards where uMemId=%d", read.mem_uId)), *c.told ? "0" : "1");
    }
}

TEST_F(MemberActsRace, ACardIssueAndADeleteOfItsTypeAtOnceLeaveNoCardOfADeletedType)
{
    // 100 covers the 60 that each issue takes from the balance, so lack of money cannot be why an
    // issue fails.
    const MemberRec read = Member("100");
    struct Case {
        const char* name;
        std::function<bool()> other;
        std::function<bool(bool, bool)> right;
    };
    const Case cases[] = {
        {"the type deleted",
         [&] {
             QString error;
             return DeleteUnusedCardType(*other, type, kBranch, error) == CardTypeDeleteResult::Deleted;
         },
         [&](bool issued, bool deleted) {
             const std::string cards = Scalar("select count(*) from memBkCards");
             const std::string types = Scalar("select count(*) from MemType");
             // Exactly one side may succeed: either the card exists and its type stays, or the
             // type is gone and no card was written. Whole tables can be counted because the test
             // keeps just one type and clears the cards each round.
             return issued != deleted && cards == (issued ? "1" : "0") && types == (deleted ? "0" : "1");
         }},
        {"a recharge",
         [&] { return RechargeAt(*other, read, 50); },
         [&](bool issued, bool recharged) {
             // Both must succeed in either order: 100 - 60 + 50 gives 90.00, with one row for the
             // issue and one for the recharge.
             return issued && recharged && MemberRow(read.mem_uId) == "韩梅梅|13900000030||90.00" &&
                    Flows(read.mem_uId) == "2|50.00|60.00";
         }},
    };
    for (const Case& c : cases) {
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(Exec("delete from memBkCards"), 0);
            ASSERT_EQ(Exec("delete from liushui"), 0);
            ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=100 where mem_uId=%d", read.mem_uId)), 0);
            // Puts the type back under the same id if the last round deleted it. The fee charged
            // comes from `type` in memory, so this row needs no fee of its own.
            ASSERT_EQ(Exec(StrFormat("insert ignore into MemType(mt_uId, mt_uLibId, mt_uCompId, mt_strName)"
                                     " values(%d, %d, %d, '月卡')",
                                     type.mt_uId, kBranch, kCompany)),
                      0);
            // `done` is the other side's success, a deletion or a recharge depending on the case.
            const auto [issued, done] =
                testsupport::RaceTogether([&] { return !IssueAt(*store, read, nullptr, 60).Failed(); }, c.other);
            wrong += !c.right(issued, done);
        }
        std::cout << "[race] a card issue and " << c.name << ": " << kRounds << " rounds, " << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST_F(MemberActsRace, TheCardTypeEditorWritesOnlyWhatItChangedOverWhatItRead)
{
    struct Case {
        const char* name;
        // Run as plain SQL, so it changes the server only and leaves this desk's cached type as it
        // was.
        const char* meanwhile; // the other desk's statement, %d: the type's id
        const char* told;
        const char* row; // name|fee|discount after both
    };
    // The dialog changes name and discount. A new fee from the other desk touches neither, so the
    // result mixes both: 季卡, 80 and 0.5. When the name clashes, the discount is not written either
    // and stays 0. A refusal shows two boxes, joined here by a bar.
    const Case cases[] = {
        {"rename after a fee change", "update MemType set mt_uHuifei=80 where mt_uLibId=1 and mt_uId=%d", "",
         "季卡|80|0.5"},
        {"rename after a rename", "update MemType set mt_strName='年卡' where mt_uLibId=1 and mt_uId=%d",
         "书卡类型已被其他操作修改，请刷新后重试|修改书卡类型失败：", "年卡|60|0"},
        {"rename after a delete", "delete from MemType where mt_uLibId=1 and mt_uId=%d",
         "书卡类型已被其他操作修改，请刷新后重试|修改书卡类型失败：", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Exec(StrFormat("update MemType set mt_strName='月卡', mt_uHuifei=60, mt_fZheKou=0 where mt_uId=%d",
                                 type.mt_uId)),
                  0);
        // The record is overwritten in place, since an earlier case may have changed it, and the
        // dialog is then given this same cached object.
        CardTypeRec* cached = g_appCache->GetCurBranch()->cardTypes.at(type.mt_uId).get();
        *cached = type;
        QuestionHook boxes;
        CDlgBKCardClsEdit dlg(cached);
        dlg.NameEdit()->setText(QStringLiteral("季卡"));
        dlg.DiscountEdit()->setText(QStringLiteral("0.5"));
        // The order matters: the dialog was built on the old values and already holds this desk's
        // input when the other desk's change lands, just before it is accepted.
        ASSERT_EQ(Exec(StrFormat(c.meanwhile, type.mt_uId)), 0);
        dlg.accept();
        // The dialog may close as accepted only if no message was shown; after a refusal it must
        // not report success.
        EXPECT_EQ(dlg.result() == QDialog::Accepted, *c.told == 0);
        EXPECT_EQ(boxes.told.join('|').toStdString(), c.told);
        EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mt_strName, mt_uHuifei, mt_fZheKou) from MemType"
                                   " where mt_uId=%d",
                                   type.mt_uId)),
                  c.row);
        // Puts back a bare row after a deletion, because the update that opens each case needs a
        // row to work on and would otherwise change nothing.
        if (std::string(c.row) == "<null>") {
            ASSERT_EQ(Exec(StrFormat("insert into MemType(mt_uId, mt_uLibId, mt_uCompId) values(%d, 1, 1)", type.mt_uId)),
                      0);
        }
    }
}

} // namespace

}  // namespace member_acts_race_test
