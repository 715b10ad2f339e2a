// Card renewal: the date rule at month ends, the uses of counted cards, the long-expired
// question under cfg.ini's EXPDAYS, and the renewal command against the real server: what a
// paid renewal writes, and a cancelled or refused payment writing nothing.
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "members/cards/cardcancel.h"
#include "members/cards/cardrenew.h"
#include "members/cards/cardstatus.h"
#include "members/cards/dlgbkcardxuqi.h"
#include "members/memberservice.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "support/commit_faults.h"
#include "support/msg_recorder.h"
#include "support/payment_script.h"
#include "support/race.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>

#include <limits>

namespace cardrenew_store_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 1;
constexpr int kBranch = 1;
// Differs from the logged-in user's id 3 set in SetUp, so a row or record that shows 9 as the
// renewing teacher got it from the card and dialog, not from the session's user.
constexpr int kSaleTeacher = 9;

// Builds type 1 of branch 1. Months, fee and times are all per period. As the tests use the modes,
// 1 is a counted card that gains times on renewal, 0 leaves the uses alone and 3 is a gift card
// that can't be renewed directly.
CardTypeRec Type(int mode, int months, int fee, int times)
{
    CardTypeRec t;
    t.mt_uId = 1;
    t.mt_uLibId = kBranch;
    t.mt_strName = QStringLiteral("月卡");
    t.mt_uShouFeiMode = mode;
    t.mt_uYouXiaoQi = months;
    t.mt_uHuifei = fee;
    t.mt_uTimes = times;
    return t;
}

// A day the target month lacks spills into the next month instead of being cut to the month's last
// day. 2024-01-31 plus one month would be February 31; that February has 29 days, so the result is
// March 2, and in 2023 it is March 3. QDate::addMonths would give the last day of February, so it
// can't stand in for this rule.
TEST(CardRenewalRules, MonthEndsRollOverAsTheCalendarDoes)
{
    struct Case {
        const char* base;
        int months;
        const char* expected;
    };
    // The cases also cover the turn of the year (November plus 2 is January of the next year), a
    // leap day moved to a year without one (2024-02-29 plus 12 gives 2025-03-01) and zero months,
    // which returns the base.
    const Case cases[] = {
        {"2023-11-15", 12, "2024-11-15"}, {"2023-11-15", 2, "2024-01-15"}, {"2023-12-15", 1, "2024-01-15"},
        {"2024-01-31", 1, "2024-03-02"},  {"2023-01-31", 1, "2023-03-03"}, {"2023-12-31", 2, "2024-03-02"},
        {"2023-12-31", 12, "2024-12-31"}, {"2024-02-29", 12, "2025-03-01"}, {"2024-03-31", 1, "2024-05-01"},
        {"2023-08-31", 6, "2024-03-02"},  {"2024-05-20", 0, "2024-05-20"},
    };
    for (const Case& c : cases) {
        const QDate base = QDate::fromString(QString::fromUtf8(c.base), Qt::ISODate);
        EXPECT_EQ(RenewalExpiry(base, c.months).toString(Qt::ISODate).toStdString(), c.expected)
            << c.base << " + " << c.months;
    }
}

// For a counted card the result is left + times * periods, held between 0 and the largest int. So
// 4 + 10 * 3 is 34, -50 + 30 ends at 0 and not -20, while -5 + 10 is simply 5. Mode 0 ignores
// times and keeps its 5.
TEST(CardRenewalRules, CountedCardsGainUsesAndNeverEndNegative)
{
    struct Case {
        int left, mode, times, periods, expected;
    };
    // The two cases built on max need the sum and the product worked out wider than int: max - 1 +
    // 30 and max * 100 both have to stop at max instead of wrapping to a negative number.
    const int max = std::numeric_limits<int>::max();
    const Case cases[] = {
        {4, 1, 10, 3, 34},  {5, 0, 10, 3, 5},          {-50, 1, 10, 3, 0}, {-5, 1, 10, 1, 5},
        {7, 1, -20, 1, 0},  {max - 1, 1, 10, 3, max}, {0, 1, max, 100, max},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenewedUses(c.left, Type(c.mode, 1, 0, c.times), c.periods), c.expected)
            << c.left << " mode " << c.mode << " times " << c.times << " x" << c.periods;
    // The fee is per period whatever the mode: 3 periods of 100 make 300.
    EXPECT_EQ(RenewalFee(Type(0, 1, 100, 0), 3), 300);
}

// The days are counted from 23:00 on the expiry day and only full ones count; the card is long
// expired when their number is greater than the limit, not equal to it.
TEST(CardRenewalRules, LongExpiredCountsWholeDaysAfter23)
{
    const QString expiry = QStringLiteral("2024-05-01");
    // From May 1 23:00 to June 1 10:00 is 30 days and 11 hours, so 30 whole days, which does not
    // exceed 30. Plain calendar days would give 31 and the wrong answer.
    EXPECT_FALSE(RenewalLongExpired(expiry, QDateTime(QDate(2024, 6, 1), QTime(10, 0)), 30));
    // One day later the count is 31: over a limit of 30, but not over the 31 of the next check.
    EXPECT_TRUE(RenewalLongExpired(expiry, QDateTime(QDate(2024, 6, 2), QTime(10, 0)), 30));
    EXPECT_FALSE(RenewalLongExpired(expiry, QDateTime(QDate(2024, 6, 2), QTime(10, 0)), 31));
    // A card that has not expired yet is not long expired, even with a limit of 0.
    EXPECT_FALSE(RenewalLongExpired(expiry, QDateTime(QDate(2024, 4, 1), QTime(10, 0)), 0));
}

// Sets up a logged-in desk over a test server. Tests compare two things after a renewal: the row
// read back by SQL and the cached record the desk goes on showing.
class CardRenewal : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // The desk's clock stands before the expiries most tests use, so those cards are still
        // valid, the long-expired question stays away and the base is the expiry itself. It does
        // not move the server's clock, so server dates such as curdate() are still the real day.
        SetClockSource([] { return QDateTime(QDate(2023, 12, 20), QTime(10, 0)); });
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                                u.uRoleId = 1;
                            }});
        auto teacher = std::make_unique<TeacherRec>();
        teacher->uTeacherId = kSaleTeacher;
        teacher->strName = QStringLiteral("销售");
        Session().PutTeacher(*teacher);
    }
    // A stored member with a card of the type, expiring on expiry with uses left, both cached.
    MemberCardRec& StoredCard(const CardTypeRec& type, const char* expiry, int uses)
    {
        // The command finds the card's type through the session; with the type gone it refuses the
        // card as one of unknown type, as RefusalsComeBeforeTheDialog shows.
        Session().PutCardType(type);
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = kBranch;
        m.mem_strName = QStringLiteral("续期会员");
        m.mem_strPhone = QStringLiteral("13900000010");
        // The member goes in before the card because the card record is built from the member, and
        // its uMemId is later used to find the member in the cache and the money rows in liushui.
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        MemberCardRec card = MemberCardRec::FromMemberAndType(m, type);
        card.uCompId = kCompany;
        card.uSaleTeacher = kSaleTeacher;
        EXPECT_EQ(CCardStore(*store).AddCard(card), 0) << store->GetLastErrorText().toStdString();
        // Expiry and uses are set by plain SQL, which lets a test start from values a sale would
        // not give, such as 9999-12-31. The row is found by the id the card has after AddCard, so
        // this can't move above it.
        EXPECT_EQ(Exec(StrFormat("update memBkCards set strExpDate='%s', uLeftTimes=%d where uId=%d", expiry, uses,
                                 card.uId)),
                  0);
        // The record gets the same values as the row. If the two differed, a renewal would see a
        // card changed behind its page and take another path.
        card.strExpDate = QString::fromUtf8(expiry);
        card.uLeftTimes = uses;
        m.ClearPassword();
        Session().PutMember(m);
        // Returns the session's own record, not a copy, so a test that holds the reference sees
        // what a renewal writes back to the cache. Tests that need the card as a page once read it
        // must copy it first.
        return *Session().PutCard(card);
    }
    // The command with the dialog set to `periods` and a payment in cash (or cancelled).
    CardRenewalCommand Command(int periods, bool pays, float fromBalance = 0)
    {
        CardRenewalCommand command;
        // Takes the place of the modal dialog: the hook fills in the periods and accepts by
        // itself. It returns IDOK whatever accept() decided, so a test in which the dialog may
        // refuse has to install its own hook that looks at dlg.result().
        command.runDialog = [periods](CDlgBKCardXuQi& dlg) {
            dlg.PeriodsSpin()->setValue(periods);
            dlg.accept();
            return IDOK;
        };
        // The script is kept in the fixture because it has to be alive when Run asks for the
        // payment, after this function has returned; for the same reason the lambda captures by
        // value. Another Command or emplace replaces it, so only the latest script is in force.
        payment.emplace([pays, fromBalance](PaymentRec& pay, QWidget*) {
            pay.fYuE = Money::FromRecord(fromBalance);
            // Cash covers what the balance does not: a fee of 50 with 50 from the balance leaves 0
            // in cash, and the default of 0 from the balance pays it all in cash.
            pay.fXianJin = pay.fTotal - pay.fYuE;
            return pays;
        });
        return command;
    }
    // A card of type 1 expiring on 2024-01-15, the types it may be changed to stored with it.
    MemberCardRec& CardOfStoredTypes(const CardTypeRec& type)
    {
        MemberCardRec& card = StoredCard(type, "2024-01-15", 0);
        // The rows match the type edits that tests make: type 2 is 年卡 with 12 months and type 3 is
        // 季卡 with 3. Changing one side means changing the other.
        EXPECT_EQ(Exec("insert into MemType(mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYouXiaoQi) values"
                       " (1, 1, 1, '月卡', 1), (2, 1, 1, '年卡', 12), (3, 1, 1, '季卡', 3)"),
                  0);
        return card;
    }
    // Gives expiry|status|uses|renewing teacher|renewal date. IFNULL keeps the last place filled,
    // since concat_ws drops NULLs. Tests compare prefixes by length, for example 14 characters for
    // "2024-01-15|9|0", which relies on ten-character dates and one-digit statuses.
    std::string CardRow(int id)
    {
        return Scalar(StrFormat("select concat_ws('|', strExpDate, uStatu, uLeftTimes, uRenewTeacher,"
                                " IFNULL(strRenewDate,'-')) from memBkCards where uId=%d",
                                id));
    }
    // Counts every money row, not one card's. group_concat over no rows is NULL, so IFNULL turns
    // an empty table into "0|". Tests that store several members count by ls_uMemId instead.
    std::string Payments() { return Scalar("select concat_ws('|', count(*), IFNULL(group_concat(ls_strMemo),'')) from liushui"); }

    // Records the message texts and supplies the answers to questions. The texts pile up until
    // Clear, so a test that compares the whole list more than once must clear it in between.
    MsgRecorder msgs;
    // The payment of the last Command.
    std::optional<testsupport::PaymentScript> payment;
};

TEST_F(CardRenewal, TwoPeriodsWriteTheNewExpiryAndOneCashFlowRow)
{
    MemberCardRec& card = StoredCard(Type(0, 1, 50, 0), "2023-12-31", 0);
    // The suspension is written to the row and to the record alike, so the renewal finds the card
    // as its page read it. The test then shows that renewing a card that was already suspended
    // when read sets it back to normal.
    ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=%d where uId=%d", kCardSuspended, card.uId)), 0);
    card.uStatu = kCardSuspended;
    ASSERT_TRUE(Command(2, true).Run(card, nullptr)) << msgs.Texts().join('|').toStdString();

    // 2023-12-31 plus two months would be February 31, hence 2024-03-02. The renewal date is
    // compared with the server's curdate() because the row carries the server's day, not the
    // 2023-12-20 of the desk's clock.
    EXPECT_EQ(CardRow(card.uId), StrFormat("2024-03-02|0|0|%d|", kSaleTeacher) + Scalar("select curdate()"));
    // One row for the whole renewal: 2 periods of 50 are booked as a single 100.00, tied to the
    // member and to the card's number.
    EXPECT_EQ(Scalar("select concat_ws('|', count(*), ls_fXianJin, ls_strMemo, ls_uMemId, ls_strMemCId) from liushui"),
              StrFormat("1|100.00|书卡续期|%d|", card.uMemId) + card.strMemCId.toStdString());
    EXPECT_EQ(card.strExpDate, QStringLiteral("2024-03-02"));
    EXPECT_EQ(card.uStatu, kCardNormal);
    EXPECT_EQ(card.uRenewTeacher, kSaleTeacher);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

TEST_F(CardRenewal, ACountedCardGainsItsUses)
{
    MemberCardRec& card = StoredCard(Type(1, 12, 80, 10), "2024-06-30", 4);
    ASSERT_TRUE(Command(3, true).Run(card, nullptr)) << msgs.Texts().join('|').toStdString();
    // Three periods of 12 months move the expiry three years on, and 4 + 3 * 10 gives 34 uses; the
    // fee below is 3 * 80.
    EXPECT_EQ(CardRow(card.uId).substr(0, 15), "2027-06-30|0|34");
    EXPECT_EQ(card.uLeftTimes, 34);
    EXPECT_EQ(Scalar("select ls_fXianJin from liushui"), "240.00");
}

TEST_F(CardRenewal, ACancelledOrRefusedPaymentWritesNothing)
{
    MemberCardRec& card = StoredCard(Type(1, 1, 50, 10), "2024-01-31", 4);
    const std::string before = CardRow(card.uId);
    // A real copy: card refers to the cached record, so comparing it with itself after the
    // failures would prove nothing.
    const MemberCardRec cached = card;

    // Cancelling is the user's own choice, so Run returns false without a message; the refused
    // posting below has to report one.
    EXPECT_FALSE(Command(2, false).Run(card, nullptr));
    EXPECT_TRUE(msgs.Texts().isEmpty());

    // A balance that cannot cover its part: the posting is refused and the renewal with it.
    EXPECT_FALSE(Command(1, true, 50).Run(card, nullptr));
    ASSERT_EQ(msgs.Texts().size(), 1);
    EXPECT_TRUE(msgs.Texts().front().startsWith(QStringLiteral("续期失败"))) << msgs.Texts().front().toStdString();

    EXPECT_EQ(CardRow(card.uId), before);
    EXPECT_EQ(Payments(), "0|");
    EXPECT_EQ(card.strExpDate, cached.strExpDate);
    EXPECT_EQ(card.uLeftTimes, cached.uLeftTimes);
    EXPECT_EQ(card.uStatu, cached.uStatu);
    // The new date is staged on the record before the write. It must not stay on the cached card
    // after a failure, or the desk would hold an expiry nobody paid for.
    EXPECT_TRUE(card.Rare().strNewExpDate.isEmpty());
}

TEST_F(CardRenewal, RefusalsComeBeforeTheDialog)
{
    MemberCardRec& gift = StoredCard(Type(3, 1, 0, 0), "2024-06-30", 0);
    MemberCardRec closed = gift;
    closed.uStatu = kCardClosed;
    // The type is made an ordinary counted one for the first run, so that the closed status is the
    // only reason left to refuse. Mode 3 comes back for the second run, and the third has no type
    // at all.
    CardTypeRec type = *Session().Cache().GetCurBranch()->cardTypes.at(1);
    type.mt_uShouFeiMode = 1;
    Session().PutCardType(type);
    CardRenewalCommand command = Command(1, true);
    // Replaces the hook that Command installed: a refusal that came after the dialog would fail
    // the test here, even with the right message.
    command.runDialog = [](CDlgBKCardXuQi&) -> int {
        ADD_FAILURE() << "the dialog must not open";
        return IDCANCEL;
    };
    EXPECT_FALSE(command.Run(closed, nullptr));
    type.mt_uShouFeiMode = 3;
    Session().PutCardType(type);
    EXPECT_FALSE(command.Run(gift, nullptr));
    // Has to come last, since it removes the type that the two runs above need.
    Session().ReplaceCardTypes(kBranch, {});
    EXPECT_FALSE(command.Run(gift, nullptr));
    EXPECT_EQ(msgs.Texts(), QStringList({QStringLiteral("注销用户不能再续费"), QStringLiteral("赠送卡不支持直接续期"),
                                         QStringLiteral("数据绑定错误，未知书卡类型")}));
}

TEST_F(CardRenewal, ALongExpiredCardIsOfferedTodayAsItsBase)
{
    // Replaces the clock from SetUp. An expiry of 2024-05-01 is now 31 whole days past, counted
    // from 23:00, so the question appears under a limit below 31 and not under 31.
    SetClockSource([] { return QDateTime(QDate(2024, 6, 2), QTime(10, 0)); });
    MemberCardRec& card = StoredCard(Type(0, 1, 50, 0), "2024-05-01", 0);
    const QString question = QStringLiteral("过期时间太长，是否从今天开始续期？");
    {
        // The dialog asks in its constructor, so the answer has to be ready before the dialog is
        // built.
        msgs.Answer(IDYES);
        CDlgBKCardXuQi dlg(&card);
        EXPECT_EQ(msgs.Texts(), QStringList{question});
        EXPECT_EQ(dlg.BaseDateLabel()->text(), QStringLiteral("2024-06-02"));
        // The dialog opens with one period: one month from today, 2024-06-02, gives 2024-07-02.
        EXPECT_EQ(dlg.ExpiryPicker()->date(), QDate(2024, 7, 2));
        EXPECT_EQ(dlg.TeacherCombo()->currentData().toInt(), kSaleTeacher);
    }
    msgs.Clear();
    {
        msgs.Answer(IDNO);
        CDlgBKCardXuQi dlg(&card);
        // With No the old expiry stays the base, so one month gives 2024-06-01, a date that is
        // already past on this clock.
        EXPECT_EQ(dlg.ExpiryPicker()->date(), QDate(2024, 6, 1));
    }
    // EXPDAYS of cfg.ini moves the limit.
    msgs.Clear();
    // 31 whole days do not exceed a limit of 31, so the dialog opens without asking and counts
    // from the old expiry: three months from 2024-05-01 are 2024-08-01, for 3 * 50.
    ASSERT_TRUE(CfgWriteWarningExpDays(31));
    CDlgBKCardXuQi dlg(&card);
    EXPECT_TRUE(msgs.Texts().isEmpty());
    dlg.PeriodsSpin()->setValue(3);
    EXPECT_EQ(dlg.AmountSpin()->value(), 150);
    EXPECT_EQ(dlg.ExpiryPicker()->date(), QDate(2024, 8, 1));
}

// ---- another desk inside this desk's renewal ----

// The cancellation as the card list's dialog writes it, on a desk of its own: no deposit held.
bool CancelAtOtherDesk(CDBRemote& desk, const MemberCardRec& card)
{
    CCardCancelAct cancel(card, nullptr, 0, QString());
    QString failure;
    // Write is called directly on the given connection, without dialogs or messages, and 0 means
    // it was written. The failure text is not passed on; callers look only at the result.
    return cancel.Write(desk, failure) == 0;
}

TEST_F(CardRenewal, ACardCancelledWhileTheRenewalDialogIsOpenStaysCancelledAndPaysNothing)
{
    MemberCardRec& card = StoredCard(Type(0, 1, 50, 0), "2024-01-15", 0);
    // Copied before anything changes. The other desk writes from it and this desk renews a copy of
    // it, so both start from the same reading of the card.
    const MemberCardRec page = card;
    auto other = Connect();
    // Must come before the emplace below, because Command installs a payment script of its own
    // that would otherwise replace the one that cancels the card.
    CardRenewalCommand command = Command(1, true);
    // The other desk cancels the card while this desk's payment dialog is open.
    payment.emplace([&](PaymentRec& pay, QWidget*) {
        EXPECT_TRUE(CancelAtOtherDesk(*other, page));
        pay.fXianJin = pay.fTotal;
        return true;
    });
    MemberCardRec shown = page;
    EXPECT_FALSE(command.Run(shown, nullptr));
    // The check under the write is the one that refuses here: the card was still valid when the
    // dialog opened, so the early refusal could not catch it. The reason follows the general
    // failure line.
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("续期失败\r\n注销用户不能再续费")});
    EXPECT_EQ(CardRow(card.uId).substr(0, 14), "2024-01-15|9|0");
    EXPECT_EQ(Payments(), "0|");
}

TEST_F(CardRenewal, TwoRenewalsFromOnePageBuyTwoPeriods)
{
    MemberCardRec& card = StoredCard(Type(0, 1, 50, 0), "2024-01-15", 0);
    // The page still shows the card as it read it when its second renewal runs.
    const MemberCardRec page = card;
    // Two separate copies, as Run may update the record it is given. With one shared record the
    // second renewal would start from the renewed date and the test would no longer cover a stale
    // page.
    MemberCardRec first = page, second = page;
    ASSERT_TRUE(Command(1, true).Run(first, nullptr)) << msgs.Texts().join('|').toStdString();
    ASSERT_TRUE(Command(1, true).Run(second, nullptr)) << msgs.Texts().join('|').toStdString();
    // The second renewal also staged 2024-02-15, but the server already held that date, so its
    // month is counted on from there to 2024-03-15. Writing the staged date would have taken two
    // fees for one month.
    EXPECT_EQ(CardRow(card.uId).substr(0, 12), "2024-03-15|0");
    EXPECT_EQ(card.strExpDate, QStringLiteral("2024-03-15")); // the cached card takes the server's
    EXPECT_EQ(Payments(), "2|书卡续期,书卡续期");
}

// The renewal act as the dialog leaves it for a page that read `page`: one period of the type,
// paid in cash.
std::unique_ptr<CCardRenewalAct> RenewalAct(const MemberCardRec& page, const CardTypeRec& type, const MemberRec& payer)
{
    MemberCardRec staged = page;
    const QDate base = QDate::fromString(page.strExpDate, Qt::ISODate);
    StageCardRenewal(staged, type, 1, RenewalExpiry(base, type.mt_uYouXiaoQi), kSaleTeacher);
    // The basis is taken from the untouched page, not from the staged copy, which already has the
    // new uses in it. The act needs the values as read to tell whether another desk came first and
    // how many uses this renewal adds.
    auto act = std::make_unique<CCardRenewalAct>(staged, RenewalBasisOf(page, type, 1), payer,
                                                 RenewalFee(type, 1));
    // No payment dialog runs when a test calls Write itself, so the act has to be paid here, in
    // full and in cash.
    act->Payment()->fXianJin = act->Payment()->fTotal;
    return act;
}

TEST_F(CardRenewal, RacesWithACancellationOrASecondRenewalTakeOneFeePerPeriodAndNeverReviveACard)
{
    const CardTypeRec type = Type(1, 1, 50, 10);
    MemberCardRec& card = StoredCard(type, "2024-01-15", 4);
    const MemberCardRec page = card;
    const MemberRec payer = *g_appCache->FindCachedMember(card.uMemId);
    // Each side of the race needs its own connection, since the two transactions have to be open
    // at the same time.
    auto desks = std::make_pair(Connect(), Connect());
    auto reset = [&] {
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=0, strExpDate='2024-01-15', uLeftTimes=4 where uId=%d",
                                 card.uId)),
                  0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
    };
    // Builds a new act on every run because writing may rebase the staged card. Each act starts
    // from the same page, 2024-01-15 with 4 uses, however far the row has moved.
    auto renew = [&](CDBRemote& desk) {
        return [&desk, &page, &type, &payer] {
            auto act = RenewalAct(page, type, payer);
            QString failure;
            return act->Write(desk, failure) == 0;
        };
    };
    const QDate base(2024, 1, 15);
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        reset();
        // Renewal against cancellation: the card ends cancelled, and a fee was taken only for a
        // renewal that stood before the cancellation.
        const auto [renewed, cancelled] = testsupport::RaceTogether(
            renew(*desks.first), [&] { return CancelAtOtherDesk(*desks.second, page); });
        const std::string fees = Scalar("select count(*) from liushui where ls_strMemo='书卡续期'");
        const std::string row = Scalar(StrFormat("select concat_ws('|', uStatu, strExpDate, uLeftTimes) from memBkCards"
                                                 " where uId=%d",
                                                 card.uId));
        // If the renewal came first the cancelled card keeps what was paid for, one month and 4 +
        // 10 uses; if it came second the card is as it was reset.
        const std::string expected =
            renewed ? "9|2024-02-15|14" : "9|2024-01-15|4";
        // The cancellation has to succeed in either order, so a renewal that got in first must not
        // make it refuse, although its page is stale by then. Rounds are counted, not asserted, so
        // the printed line gives the full tally.
        if (!cancelled || fees != (renewed ? "1" : "0") || row != expected)
            ++wrong;
    }
    std::cout << "[race] renewal against cancellation: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);

    wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        reset();
        // Two renewals from one page: each fee buys its own period and its own uses.
        const auto [a, b] = testsupport::RaceTogether(renew(*desks.first), renew(*desks.second));
        const int done = (a ? 1 : 0) + (b ? 1 : 0);
        const std::string fees = Scalar("select count(*) from liushui where ls_strMemo='书卡续期'");
        const std::string row = Scalar(StrFormat("select concat_ws('|', uStatu, strExpDate, uLeftTimes) from memBkCards"
                                                 " where uId=%d",
                                                 card.uId));
        // The expectation follows the number of renewals that reported success. A period is one
        // month here, so that number serves as the months: two give 2024-03-15 and 24 uses. The
        // check below still demands that both succeed.
        const std::string expected = "0|" + RenewalExpiry(base, done).toString(Qt::ISODate).toStdString() + "|" +
                                     std::to_string(4 + 10 * done);
        if (done != 2 || fees != "2" || row != expected)
            ++wrong;
    }
    std::cout << "[race] two renewals from one page: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// A loss report or a suspension as the card list's status command writes it, on a desk of its own.
bool StatusAtOtherDesk(CDBRemote& desk, const MemberCardRec& card, CardMenuEntry entry)
{
    // The looked-up change is dereferenced unchecked, so entry must be a menu entry that stands
    // for a status change.
    CCardStatusAct change(card, *CardStatusChangeOf(entry), ClockNow());
    QString failure;
    return change.Write(desk, failure) == 0;
}

// Name labels the trace and the printed tally, entry is what the other desk does, and status is
// what the row must show afterwards. The status has to be a single digit for the 14-character
// comparison of CardRow.
struct StatusCase {
    const char* name;
    CardMenuEntry entry;
    int status;
};
const StatusCase kStatusCases[] = {{"loss report", CardMenuEntry::ReportLoss, kCardLost},
                                   {"suspension", CardMenuEntry::Suspend, kCardSuspended}};

TEST_F(CardRenewal, ALossOrSuspensionMadeWhileTheRenewalDialogIsOpenStaysAndPaysNothing)
{
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        msgs.Clear();
        // Every case stores a member and card of its own and earlier ones stay in the database,
        // which is why the money rows are counted by member below.
        MemberCardRec& card = StoredCard(Type(0, 1, 50, 0), "2024-01-15", 0);
        const MemberCardRec page = card;
        auto other = Connect();
        CardRenewalCommand command = Command(1, true);
        payment.emplace([&](PaymentRec& pay, QWidget*) {
            EXPECT_TRUE(StatusAtOtherDesk(*other, page, c.entry));
            pay.fXianJin = pay.fTotal;
            return true;
        });
        MemberCardRec shown = page;
        EXPECT_FALSE(command.Run(shown, nullptr));
        // Not the text for a cancelled card: a lost or suspended card could be renewed if the page
        // had read it so. It is refused because its status changed after the page read it.
        EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("续期失败\r\n书卡已被其他操作修改，请刷新后重试")});
        EXPECT_EQ(CardRow(card.uId).substr(0, 14), StrFormat("2024-01-15|%d|0", c.status));
        EXPECT_EQ(Scalar(StrFormat("select count(*) from liushui where ls_uMemId=%d", card.uMemId)), "0");
    }
}

TEST_F(CardRenewal, RacesWithALossOrASuspensionNeverUndoTheStatus)
{
    const CardTypeRec type = Type(1, 1, 50, 10);
    MemberCardRec& card = StoredCard(type, "2024-01-15", 4);
    const MemberCardRec page = card;
    const MemberRec payer = *g_appCache->FindCachedMember(card.uMemId);
    auto desks = std::make_pair(Connect(), Connect());
    constexpr int kRounds = 30;
    for (const StatusCase& c : kStatusCases) {
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=0, strExpDate='2024-01-15', uLeftTimes=4 where uId=%d",
                                     card.uId)),
                      0);
            ASSERT_EQ(Exec("delete from liushui"), 0);
            const auto [renewed, changed] = testsupport::RaceTogether(
                [&] {
                    auto act = RenewalAct(page, type, payer);
                    QString failure;
                    return act->Write(*desks.first, failure) == 0;
                },
                [&] { return StatusAtOtherDesk(*desks.second, page, c.entry); });
            // The status stands; a fee was taken only for a renewal that came first.
            const std::string expected = renewed ? StrFormat("%d|2024-02-15|14|1", c.status)
                                                 : StrFormat("%d|2024-01-15|4|0", c.status);
            const std::string row = Scalar(StrFormat("select concat_ws('|', uStatu, strExpDate, uLeftTimes,"
                                                     " (select count(*) from liushui)) from memBkCards where uId=%d",
                                                     card.uId));
            // The status change must go through in both orders, so a renewal just before it is no
            // ground to refuse it.
            if (!changed || row != expected)
                ++wrong;
        }
        std::cout << "[race] renewal against " << c.name << ": " << kRounds << " rounds, " << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// A change of the card's type at another desk, as the card editor writes it: a second type of
// 12 months, no make-up.
bool RetypeAtOtherDesk(CDBRemote& desk, const MemberCardRec& card)
{
    CardEdit edit;
    edit.card = card;
    edit.member = *g_appCache->FindCachedMember(card.uMemId);
    edit.changeType = true;
    edit.type = Type(0, 12, 80, 0);
    // Type() always gives id 1, the card's present type, so the id has to be replaced for this to
    // be a change at all.
    edit.type.mt_uId = 2;
    edit.type.mt_strName = QStringLiteral("年卡");
    // Twelve months of the new type counted from the card's 2024-01-15.
    edit.expiry = QStringLiteral("2025-01-15");
    return !WriteCardEdit(desk, edit, nullptr, g_curUser).Failed();
}

// The renewal's fee and months are the type's it read: a type changed meanwhile refuses it.
TEST_F(CardRenewal, ATypeChangedInsideOrRacingTheRenewalRefusesIt)
{
    const CardTypeRec type = Type(0, 1, 50, 0);
    MemberCardRec& card = CardOfStoredTypes(type);
    const MemberCardRec page = card;
    // Holds the query, not its result, so each Scalar(row) reads the state afresh as
    // type|expiry|money rows.
    const std::string row = StrFormat("select concat_ws('|', uTypeId, strExpDate, (select count(*) from liushui))"
                                      " from memBkCards where uId=%d",
                                      card.uId);
    auto other = Connect();
    CardRenewalCommand command = Command(1, true);
    payment.emplace([&](PaymentRec& pay, QWidget*) {
        EXPECT_TRUE(RetypeAtOtherDesk(*other, page));
        pay.fXianJin = pay.fTotal;
        return true;
    });
    MemberCardRec shown = page;
    EXPECT_FALSE(command.Run(shown, nullptr));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("续期失败\r\n书卡已被其他操作修改，请刷新后重试")});
    EXPECT_EQ(Scalar(row), "2|2025-01-15|0");

    const MemberRec payer = *g_appCache->FindCachedMember(card.uMemId);
    auto desks = std::make_pair(Connect(), Connect());
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The type change writes the type's id, its name and the expiry, so all three are put
        // back; a leftover type 2 would make the next renewal refuse before the race has begun.
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uTypeId=1, strTpName='月卡', strExpDate='2024-01-15' where uId=%d",
                                 card.uId)),
                  0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
        const auto [renewed, retyped] = testsupport::RaceTogether(
            [&] {
                auto act = RenewalAct(page, type, payer);
                QString failure;
                return act->Write(*desks.first, failure) == 0;
            },
            [&] { return RetypeAtOtherDesk(*desks.second, page); });
        // One of them, never both: each decided from the card as the other found it.
        const std::string expected = renewed ? "1|2024-02-15|1" : "2|2025-01-15|0";
        // Equal results mean both were written or neither, and both are wrong here. Unlike a
        // cancellation or a loss report, a type change is itself refused once a renewal has moved
        // the card.
        if (renewed == retyped || Scalar(row) != expected)
            ++wrong;
    }
    std::cout << "[race] renewal against a type change: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// Dates computed on and stored: far expiries move on by the months, the last day the column
// holds refuses a renewal past it before any money.
TEST_F(CardRenewal, ExpiriesPast2038MoveOnAndPast9999AreRefused)
{
    struct Case {
        const char* expiry;
        const char* written; // nullptr: refused
    };
    // With 12 months a period, 9998-12-31 lands exactly on the last date allowed, and 9999-12-31
    // would need the year 10000.
    const Case cases[] = {{"2099-01-01", "2100-01-01"}, {"9998-12-31", "9999-12-31"}, {"9999-12-31", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        msgs.Clear();
        MemberCardRec& card = StoredCard(Type(0, 12, 50, 0), c.expiry, 0);
        CardRenewalCommand command = Command(1, true);
        bool dialogAccepted = false;
        // Unlike the usual hook, this one reports what accept() decided: the dialog refuses a date
        // out of range by not becoming Accepted, and the command must then stop before the
        // payment. The periods are left at the one the dialog opens with.
        command.runDialog = [&](CDlgBKCardXuQi& dlg) {
            dlg.accept();
            dialogAccepted = dlg.result() == QDialog::Accepted;
            return dialogAccepted ? IDOK : IDCANCEL;
        };
        const bool done = command.Run(card, nullptr);
        EXPECT_EQ(done, c.written != nullptr);
        EXPECT_EQ(CardRow(card.uId).substr(0, 10), c.written ? c.written : c.expiry);
        EXPECT_EQ(Scalar(StrFormat("select count(*) from liushui where ls_uMemId=%d", card.uMemId)), c.written ? "1" : "0");
        if (!c.written) {
            EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("书卡有效期超出范围：12个月")});
        }
    }
    // A restored suspension adds its days past 2038 too.
    EXPECT_EQ(EnabledCardExpiry(QStringLiteral("2099-01-01"), QStringLiteral("2024-01-01 23:00:00"),
                                QDateTime(QDate(2024, 1, 11), QTime(23, 0))),
              QStringLiteral("2099-01-11"));
}

// Two separate rules. If the server's expiry is still the one read, the staged date stands, else
// the months are counted on from the server's expiry. The uses are always the server's plus what
// the renewal adds, staged minus read: 14 + (14 - 4) is 24, and 3 + 10 is 13.
TEST(CardRenewalRules, TheRenewalIsCountedOnFromTheServersCard)
{
    struct Case {
        const char* read;   // the expiry the page showed
        const char* server; // the expiry the server holds under the lock
        const char* staged; // the dialog's date
        int months, readUses, stagedUses, serverUses;
        const char* expiry;
        int uses;
    };
    const Case cases[] = {
        // Nobody came first: the dialog's date (picked by hand, too) and uses.
        {"2024-01-15", "2024-01-15", "2024-02-15", 1, 4, 14, 4, "2024-02-15", 14},
        {"2024-01-15", "2024-01-15", "2024-05-01", 1, 0, 0, 0, "2024-05-01", 0},
        // Another desk renewed meanwhile: this renewal's months from the server's expiry, its uses
        // on top of the server's.
        {"2024-01-15", "2024-02-15", "2024-02-15", 1, 4, 14, 14, "2024-03-15", 24},
        {"2024-01-31", "2024-03-02", "2024-03-02", 12, 0, 0, 0, "2025-03-02", 0},
        // The server's uses went down (a loan counted one): only what the renewal adds is added.
        {"2024-01-15", "2024-01-15", "2024-02-15", 1, 4, 14, 3, "2024-02-15", 13},
    };
    for (const Case& c : cases) {
        MemberCardRec staged, server;
        // The staged record keeps the expiry as read in strExpDate and carries the new one apart
        // in strNewExpDate; the rebase may change only the latter and the uses.
        staged.strExpDate = QString::fromUtf8(c.read);
        staged.EditRare().strNewExpDate = QString::fromUtf8(c.staged);
        staged.uLeftTimes = c.stagedUses;
        server.strExpDate = QString::fromUtf8(c.server);
        server.uLeftTimes = c.serverUses;
        RebaseRenewal(staged, server, {QString::fromUtf8(c.read), c.readUses, c.months});
        EXPECT_EQ(staged.Rare().strNewExpDate.toStdString(), c.expiry) << c.read << " / " << c.server;
        EXPECT_EQ(staged.uLeftTimes, c.uses) << c.read << " / " << c.server;
    }
}

} // namespace

namespace {

// A renewal whose commit meets a killed connection or a cut line moves the expiry once and
// books one payment, and the desk is told it succeeded.
TEST_F(CardRenewal, ARenewalWhoseCommitIsLostOrCutIsDoneOnceAndToldDone)
{
    // The stores' traffic has to pass through the proxy for its faults to reach the commit, so the
    // test stops if there is none.
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    // A pointer, because the setup callback stores a new card for each fault and the run callback
    // after it has to see that one. With a member of its own each time, the count by ls_uMemId
    // stays at 1.
    MemberCardRec* card = nullptr;
    testsupport::RunUnderEachCommitFault(
        *proxy, 3, [&](int) { card = &StoredCard(Type(0, 1, 50, 0), "2023-12-31", 0); },
        [&](int) {
            EXPECT_TRUE(Command(1, true).Run(*card, nullptr)) << msgs.Texts().join('|').toStdString();
            // A commit whose answer is lost may have been done. Repeating it blindly would give
            // 2024-03-02 and two money rows; giving up would report a failure for a renewal that
            // stands.
            EXPECT_EQ(card->strExpDate, QStringLiteral("2024-01-31"));
            EXPECT_EQ(CardRow(card->uId).substr(0, 10), "2024-01-31");
            EXPECT_EQ(Scalar(StrFormat("select count(*) from liushui where ls_uMemId=%d", card->uMemId)), "1");
        });
    // Proves that the faults did happen; over an undisturbed line the checks above would pass
    // without testing anything.
    EXPECT_EQ(proxy->Cuts(), 12);
}

// Two acts on one card from the page that read it: whichever comes second finds the card no
// longer as its page read it and is refused, writing nothing and taking no fee.
TEST_F(CardRenewal, OfTwoActsOnOneCardFromOnePageTheSecondIsRefusedAndTakesNoFee)
{
    const CardTypeRec type = Type(0, 1, 50, 0);
    MemberCardRec& card = CardOfStoredTypes(type);
    // Kept apart because the replacement writes a new card number, and reset has to restore the
    // original.
    const QString number = card.strMemCId;
    const MemberRec payer = *g_appCache->FindCachedMember(card.uMemId);
    auto desks = std::make_pair(Connect(), Connect());
    CMemberService service(nullptr, [this] { return Connect(); });
    // An act as its page builds it from the card it read.
    using Build = std::function<std::unique_ptr<CBusinessAct>(const MemberCardRec&)>;
    const Build renew = [&](const MemberCardRec& page) -> std::unique_ptr<CBusinessAct> {
        return RenewalAct(page, type, payer);
    };
    const Build enable = [](const MemberCardRec& page) -> std::unique_ptr<CBusinessAct> {
        return std::make_unique<CCardStatusAct>(page, *CardStatusChangeOf(CardMenuEntry::Enable), ClockNow());
    };
    const Build replace = [](const MemberCardRec& page) -> std::unique_ptr<CBusinessAct> {
        return std::make_unique<CCardReplaceAct>(page, page.strMemCId + QStringLiteral("-B"));
    };
    auto retype = [&](int typeId, const char* name, int months, const char* expiry) -> Build {
        // Captures the arguments by value since the builder is called long after retype has
        // returned; only payer, which lives as long as the test, is taken by reference.
        return [=, &payer](const MemberCardRec& page) -> std::unique_ptr<CBusinessAct> {
            CardEdit edit;
            edit.card = page;
            edit.member = payer;
            edit.changeType = true;
            edit.type = Type(0, months, 80, 0);
            edit.type.mt_uId = typeId;
            edit.type.mt_strName = QString::fromUtf8(name);
            edit.expiry = QString::fromUtf8(expiry);
            return std::make_unique<CCardEditAct>(std::move(edit));
        };
    };
    struct Case {
        const char* name;
        int status; // the card's as both pages read it
        Build a, b;
    };
    // Each status is one from which both acts of the pair succeed alone, as asserted below.
    // Otherwise a refusal would say nothing about which act came second.
    const Case cases[] = {
        {"a renewal and an enable", kCardSuspended, renew, enable},
        {"a renewal and a replacement", kCardLost, renew, replace},
        {"two type changes", kCardNormal, retype(2, "年卡", 12, "2025-01-15"), retype(3, "季卡", 3, "2024-04-15")},
    };
    auto reset = [&](int status) {
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=%d, strMemCId='%s', uTypeId=1, strTpName='月卡',"
                                 " strExpDate='2024-01-15', uLeftTimes=0 where uId=%d",
                                 status, WideToUtf8(number).c_str(), card.uId)),
                  0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
    };
    // Covers the card fields that reset restores, plus the number of money rows and the cash in
    // them, so a fee left behind by a refused act shows up as a difference.
    auto state = [&] {
        return Scalar(StrFormat("select concat_ws('|', strMemCId, uStatu, uTypeId, strExpDate, uLeftTimes,"
                                " (select count(*) from liushui), (select ifnull(sum(ls_fXianJin), 0) from liushui))"
                                " from memBkCards where uId=%d",
                                card.uId));
    };
    auto writeAt = [](CDBRemote& desk, const Build& build, const MemberCardRec& page) {
        QString failure;
        return build(page)->Write(desk, failure) == 0;
    };
    const QString refusal = QStringLiteral("书卡已被其他操作修改，请刷新后重试");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberCardRec page = card;
        // The page is made to agree with the row as reset writes it. A page that differed in
        // status or number would have its first act refused too.
        page.uStatu = static_cast<std::uint8_t>(c.status);
        page.strMemCId = number;
        // What the row and the money look like after each act on its own: [0] for a, [1] for b.
        // The later steps compare with these instead of with written-out values.
        std::string alone[2];
        for (int i = 0; i < 2; ++i) {
            reset(c.status);
            ASSERT_TRUE(writeAt(*store, i == 0 ? c.a : c.b, page));
            alone[i] = state();
        }
        // The other desk's act lands while this desk's payment dialog or form is open.
        for (int i = 0; i < 2; ++i) {
            const Build& first = i == 0 ? c.a : c.b;
            const Build& second = i == 0 ? c.b : c.a;
            SCOPED_TRACE(i == 0 ? "in the order named" : "the other way");
            reset(c.status);
            // Built before the first act is written, so it rests on the card as the page read it
            // and is stale by the time it runs.
            auto act = second(page);
            std::optional<testsupport::PaymentScript> script;
            // An act with a payment is overtaken from inside the payment script, after the service
            // has started it; one without a payment has no such moment, so the first act is
            // written just before the service runs.
            if (act->Payment())
                script.emplace([&](PaymentRec& pay, QWidget*) {
                    EXPECT_TRUE(writeAt(*desks.second, first, page));
                    pay.fXianJin = pay.fTotal;
                    return true;
                });
            else
                ASSERT_TRUE(writeAt(*desks.second, first, page));
            const ActResult r = service.RunQuietly(*act);
            EXPECT_FALSE(r.Ok());
            // Only the ending is compared, because the act may put its own failure line before the
            // reason, as the renewal does.
            EXPECT_TRUE(r.message.text.endsWith(refusal)) << r.message.text.toStdString();
            // The state must be exactly what the first act leaves alone; in this loop alone[i] is
            // that act, a for 0 and b for 1.
            EXPECT_EQ(state(), alone[i]);
        }
        // Released together: one stands, as it would alone.
        constexpr int kRounds = 24;
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            reset(c.status);
            const auto [a, b] = testsupport::RaceTogether([&] { return writeAt(*desks.first, c.a, page); },
                                                          [&] { return writeAt(*desks.second, c.b, page); });
            // Exactly one may succeed, and the state must be the winner's own: alone[0] if a won,
            // else alone[1]. Either order is accepted, as the race decides it.
            if (a == b || state() != alone[a ? 0 : 1])
                ++wrong;
        }
        std::cout << "[race] " << c.name << " of one card: " << kRounds << " rounds, " << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace

}  // namespace cardrenew_store_test
