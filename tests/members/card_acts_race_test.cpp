// The card list's acts with another desk's step inside this desk's dialog, on the real server:
// the page read the card, the other desk renewed or cancelled it, then this desk's act runs as
// the page runs it. It writes only what it means to change, over what the page read, or
// refuses and writes nothing.
#include "cardstatus_fixture.h"

#include "members/cards/cardcancel.h"
#include "members/cards/cardissue.h"
#include "members/cards/cardlistlogic.h"
#include "members/cards/cardrenew.h"
#include "members/cards/cardstatus.h"
#include "shell/businessact.h"

#include "support/race.h"

#include <functional>
#include <iostream>
#include <memory>

namespace cardstatustest {
namespace {

// Plays two desks in one thread: the helpers named Meanwhile complete the other desk's step first,
// then the act under test runs with the record read before it. The page record must therefore be a
// copy that the other step doesn't update.
class CardActsMeanwhile : public CardStatusStore {
public:
    void SetUp() override
    {
        CardStatusStore::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        // The other desk needs its own connection, so that its writes come from a separate
        // database session.
        other = Connect();
        ASSERT_TRUE(other);
    }
    // A renewal of one month at the other desk, from the card as the page read it.
    bool RenewMeanwhile(const MemberCardRec& page)
    {
        CardTypeRec type;
        type.mt_uId = 1;
        type.mt_uLibId = kBranch;
        type.mt_uYouXiaoQi = 1;
        type.mt_uHuifei = 50;
        // Staging changes the record, so it works on a copy; the caller's page keeps the old
        // expiry and status that make it stale.
        MemberCardRec staged = page;
        // One month on from the expiry the page read: 2024-06-30 becomes 2024-07-30, the date the
        // tests look for in the row.
        StageCardRenewal(staged, type, 1, RenewalExpiry(QDate::fromString(page.strExpDate, Qt::ISODate), 1), 0);
        CCardRenewalAct renewal(staged, RenewalBasisOf(page, type, 1), *g_appCache->FindCachedMember(memberId), 50);
        // The amount paid matches the fee of 50 given to the act and to the card type.
        renewal.Payment()->fXianJin = Money::FromYuan(50);
        QString failure;
        // Write returns 0 on success. The failure text is dropped because callers only need to
        // know whether the other desk's step took place.
        return renewal.Write(*other, failure) == 0;
    }
    bool CancelMeanwhile(const MemberCardRec& page)
    {
        // Written straight to the other connection, without the runner that this desk's acts go
        // through.
        CCardCancelAct cancel(page, nullptr, 0, QString());
        QString failure;
        return cancel.Write(*other, failure) == 0;
    }

    // A lost card as the page read it, with its deposit row.
    MemberCardRec LostCard(const char* number)
    {
        MemberCardRec& card = StoredCard(number, "2024-06-30", 100);
        // The status is set both in the row and in the record, so that page and database agree
        // until the other desk steps in. Otherwise a replacement could be refused even with nobody
        // else at work.
        EXPECT_EQ(Exec(StrFormat("update memBkCards set uStatu=%d where uId=%d", kCardLost, card.uId)), 0);
        card.uStatu = kCardLost;
        return card;
    }
    bool ReplaceAt(CDBRemote& desk, const MemberCardRec& page, const char* number, QString* told = nullptr)
    {
        // The act is built from the page as passed in, which may be out of date by now; whether it
        // may still write is decided inside Write.
        CCardReplaceAct act(page, QString::fromUtf8(number));
        QString failure;
        const bool done = act.Write(desk, failure) == 0;
        // The text is handed out on success too, so a caller passing told must look at the result
        // first.
        if (told)
            *told = failure;
        return done;
    }

public:
    // This desk's act as the page runs it, on a connection of its own.
    ActResult Run(CBusinessAct& act)
    {
        // The runner gets a function that opens a connection instead of an open one, so the act
        // uses neither store nor other.
        return CActRunner(nullptr, [this] { return Connect(); }).Run(act);
    }

    std::unique_ptr<CDBRemote> other;
};

TEST_F(CardActsMeanwhile, EachCardActWritesOnlyWhatItChangesOverWhatThePageRead)
{
    // A fixed time before the 2024-06-30 expiry keeps the cases independent of the day the test
    // runs.
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    const CardStatusChange& loss = *CardStatusChangeOf(CardMenuEntry::ReportLoss);
    struct Case {
        const char* name;
        bool renewed; // the other desk's step: a renewal, else a cancellation
        std::function<ActResult(CardActsMeanwhile&, const MemberCardRec&)> act;
        const char* message; // the refusal, or empty when the act stands
        const char* row;     // status|expiry after both
    };
    // The expiry in each row tells whose value survived. After a renewal it must be 2024-07-30
    // even though this desk's page still says 2024-06-30, so an act that wrote the whole page back
    // would fail the case.
    const Case cases[] = {
        {"report loss after a renewal", true,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardStatusAct act(page, loss, now);
             return t.Run(act);
         },
         "", "1|2024-07-30"},
        {"cancellation after a renewal", true,
         [](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardCancelAct act(page, nullptr, 0, QString());
             return t.Run(act);
         },
         "", "9|2024-07-30"},
        {"remark edit after a renewal", true,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             // The edit carries the complete old card, expiry included, yet only the remark
             // differs from what the page read. The expected row shows that the old expiry isn't
             // written over the renewal.
             CardEdit edit;
             edit.card = page;
             edit.member = *g_appCache->FindCachedMember(memberId);
             edit.remark = QStringLiteral("改备注");
             CCardEditAct act(std::move(edit));
             return t.Run(act);
         },
         "", "0|2024-07-30"},
        {"report loss after a cancellation", false,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             // Unlike a renewal, a cancellation changes the status this act starts from, so here
             // the act is refused and status 9 stays.
             CCardStatusAct act(page, loss, now);
             return t.Run(act);
         },
         "挂失 失败，原因：书卡已被其他操作修改，请刷新后重试", "9|2024-06-30"},
        // Cancelled already: it stays so, and nothing is paid twice.
        {"cancellation after a cancellation", false,
         [](CardActsMeanwhile& t, const MemberCardRec& page) {
             // The second cancellation reports success without doing anything further; the cash
             // flow comparison below shows that no second payment is booked.
             CCardCancelAct act(page, nullptr, 0, QString());
             return t.Run(act);
         },
         "", "9|2024-06-30"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = StrFormat("K-%d", ++n);
        // Each case has a card of its own, K-1, K-2 and so on, so an earlier outcome can't affect
        // a later one. The record is copied before the other desk acts.
        const MemberCardRec page = StoredCard(number.c_str(), "2024-06-30", 0);
        ASSERT_TRUE(c.renewed ? RenewMeanwhile(page) : CancelMeanwhile(page));
        // Taken after the other desk's step, so that the renewal's own payment is already included
        // and any difference comes from this desk's act.
        const std::string flows = CashFlows();
        const ActResult r = c.act(*this, page);
        // An empty message starts with the terminating zero, so this expects success exactly for
        // the cases without a refusal text.
        EXPECT_EQ(r.Ok(), *c.message == 0) << r.message.text.toStdString();
        if (*c.message) {
            EXPECT_EQ(r.message.text.toStdString(), c.message);
        }
        // For the first case this reads K-1|1|2024-07-30: the loss is recorded and the renewed
        // expiry is kept.
        EXPECT_EQ(CardRow(page.uId), number + "|" + c.row);
        EXPECT_EQ(CashFlows(), flows);
    }
}

// A suspended or lost card renewed at the other desk (it is normal again) while this desk's
// enable or replacement dialog is open: this desk decided from a status that is gone.
TEST_F(CardActsMeanwhile, AnEnableOrAReplacementAfterARenewalIsRefusedAndTheRenewalStands)
{
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    struct Case {
        const char* name;
        int status;
        std::function<bool(CardActsMeanwhile&, const MemberCardRec&)> act;
    };
    // Both acts start from a status other than normal, and the renewal sets it back to 0. The
    // page's status is then out of date although the card itself is usable.
    const Case cases[] = {
        {"enable after a renewal", kCardSuspended,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardStatusAct act(page, *CardStatusChangeOf(CardMenuEntry::Enable), now);
             return t.Run(act).Ok();
         }},
        {"replacement after a renewal", kCardLost,
         [](CardActsMeanwhile& t, const MemberCardRec& page) { return t.ReplaceAt(*t.other, page, "K-NEW"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = StrFormat("R-%d", ++n);
        MemberCardRec page = StoredCard(number.c_str(), "2024-06-30", 0);
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=%d where uId=%d", c.status, page.uId)), 0);
        // The page must carry the same status as the row before the renewal, so that the renewal
        // alone is what makes it stale.
        page.uStatu = static_cast<std::uint8_t>(c.status);
        ASSERT_TRUE(RenewMeanwhile(page));
        EXPECT_FALSE(c.act(*this, page));
        // Status 0 with the new expiry and the old number shows that neither refused act left a
        // partial write.
        EXPECT_EQ(CardRow(page.uId), number + "|0|2024-07-30");
    }
}

TEST_F(CardActsMeanwhile, AReplacementWritesTheNewNumberOnlyOverTheLostCardThePageRead)
{
    struct Case {
        const char* name;
        std::function<void(CardActsMeanwhile&, const MemberCardRec&)> meanwhile;
        const char* message; // the refusal, or empty when the replacement stands
        const char* row;     // number|status|expiry after both
        const char* deposit; // the number the deposit row carries
    };
    // The first two steps change the card's status or number and so block the replacement. A
    // remark edit touches neither, and the replacement must go through on top of it.
    const Case cases[] = {
        {"after a cancellation",
         [](CardActsMeanwhile& t, const MemberCardRec& page) { ASSERT_TRUE(t.CancelMeanwhile(page)); },
         "书卡已被其他操作修改，请刷新后重试", "L-1|9|2024-06-30", "L-1"},
        {"after a replacement",
         [](CardActsMeanwhile& t, const MemberCardRec& page) { ASSERT_TRUE(t.ReplaceAt(*t.other, page, "L-2-B")); },
         "书卡已被其他操作修改，请刷新后重试", "L-2-B|0|2024-06-30", "L-2-B"},
        {"after a remark edit",
         [](CardActsMeanwhile& t, const MemberCardRec& page) {
             CardEdit edit;
             edit.card = page;
             edit.member = *g_appCache->FindCachedMember(page.uMemId);
             edit.remark = QStringLiteral("改备注");
             CCardEditAct act(std::move(edit));
             QString failure;
             // ASSERT only leaves this lambda, not the test; the failure is recorded and the loop
             // goes on.
             ASSERT_EQ(act.Write(*t.other, failure), 0) << failure.toStdString();
         },
         "", "L-3-A|0|2024-06-30", "L-3-A"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = StrFormat("L-%d", ++n);
        // A lost card comes with a deposit row, which has to follow the card's number; the checks
        // below read both.
        const MemberCardRec page = LostCard(number.c_str());
        c.meanwhile(*this, page);
        CCardReplaceAct act(page, QString::fromStdString(number + "-A"));
        const ActResult r = Run(act);
        EXPECT_EQ(r.Ok(), *c.message == 0) << r.message.text.toStdString();
        // Compared on success as well, where the message must be empty.
        EXPECT_EQ(r.message.text.toStdString(), c.message);
        EXPECT_EQ(CardRow(page.uId), c.row);
        // The pattern takes in the old number and all its successors, and group_concat would list
        // several rows with commas. A single L-3-A therefore shows that the deposit row was
        // renumbered, not joined by a second one. The doubled percent sign is StrFormat's way to a
        // literal one.
        EXPECT_EQ(Scalar(StrFormat("select group_concat(yj_strMemCid) from yajin where yj_uMemId=%d and yj_strMemCid"
                                   " like '%s%%'",
                                   memberId, number.c_str())),
                  c.deposit);
    }
    // Only the third case edits a remark, and its card was replaced afterwards, so 1 means that
    // the replacement kept the edit.
    EXPECT_EQ(Scalar("select count(*) from memBkCards where strRemark='改备注'"), "1");
}

TEST_F(CardActsMeanwhile, TwoReplacementsAtOnceLeaveOneNumberPerCard)
{
    const MemberCardRec first = LostCard("M-1");
    const MemberCardRec second = LostCard("M-2");
    // M-1 is stored first, so the lowest id is taken as its deposit row. The id is needed because
    // the numbers change during the rounds and can't identify the row.
    const std::string firstDeposit = Scalar("select min(yj_uId) from yajin");
    auto reset = [&] {
        // There is no where clause: every card becomes lost, and any card other than the first is
        // named M-2. This holds only while the table contains just these two cards.
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=%d, strMemCId=if(uId=%d, 'M-1', 'M-2')", kCardLost,
                                 first.uId)),
                  0);
        ASSERT_EQ(Exec(StrFormat("update yajin set yj_strMemCid=if(yj_uId=%s, 'M-1', 'M-2') where yj_uMemId=%d",
                                 firstDeposit.c_str(), memberId)),
                  0);
    };
    // The cards are held by reference, so comparing their addresses further down tells whether
    // both desks work on the same card.
    struct Case {
        const char* name;
        const MemberCardRec& a;
        const char* numberA;
        const MemberCardRec& b;
        const char* numberB;
    };
    // One card to two numbers; two cards to one number.
    const Case cases[] = {
        {"one card, two numbers", first, "M-1-A", first, "M-1-B"},
        {"two cards, one number", first, "N-A", second, "N-A"},
    };
    for (const Case& c : cases) {
        int wrong = 0;
        for (int round = 0; round < 30; ++round) {
            // Puts both cards and deposits back to what first and second describe. Without it the
            // winner's card would no longer match its record, and from the second round on the
            // refusals would come from the last round, not from the race.
            reset();
            QString toldA, toldB;
            // The two sides use different connections, store and other, so the database has to
            // settle which replacement stands.
            const auto [a, b] = testsupport::RaceTogether([&] { return ReplaceAt(*store, c.a, c.numberA, &toldA); },
                                                          [&] { return ReplaceAt(*other, c.b, c.numberB, &toldB); });
            // If neither side succeeds, this names b as the winner; the a != b test below catches
            // that round, as it does one where both succeed.
            const std::string winner = a ? c.numberA : c.numberB;
            const MemberCardRec& won = a ? c.a : c.b;
            const QString told = a ? toldB : toldA;
            // The loser's reason depends on what was contested: with one card it has changed since
            // the page read it, with two cards the number N-A is already taken.
            const QString refusal = &c.a == &c.b ? QStringLiteral("书卡已被其他操作修改，请刷新后重试")
                                                 : QStringLiteral("卡号“N-A”已被本馆其他书卡使用，请换一个新卡号");
            // Exactly one stands, its card and deposit carry its number, the other desk is told.
            const bool right = a != b && told == refusal &&
                               Scalar(StrFormat("select strMemCId from memBkCards where uId=%d", won.uId)) == winner &&
                               Scalar(StrFormat("select count(*) from memBkCards where strMemCId='%s'", winner.c_str())) ==
                                   "1" &&
                               Scalar(StrFormat("select count(*) from yajin where yj_strMemCid='%s'", winner.c_str())) ==
                                   "1";
            // Rounds are counted instead of asserted one by one, so the output shows how often a
            // race went astray out of 30, not just that it did once.
            wrong += !right;
        }
        std::cout << "[race] replacements, " << c.name << ": 30 rounds, " << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

} // namespace
} // namespace cardstatustest
