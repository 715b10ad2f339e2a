// The desks' decisions without a window or a server: which card may borrow, the borrowing
// limit with the holiday raise, the cart checks, the renewal limit, the sale's price.
#include "library/desk/desklogic.h"

#include "app_globals.h"
#include "data/cfgini.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Gives the type id 1, which counts as linked; a test that needs a broken link sets the id to 0
// afterwards.
CardTypeRec Type(int limit, int mode = 0, int holiday = 0, int renewals = 0)
{
    CardTypeRec t;
    t.mt_uId = 1;
    t.mt_uChiShuCount = limit;
    t.mt_uShouFeiMode = mode;
    t.mt_uHoliday = holiday;
    t.mt_uRenewTimes = renewals;
    return t;
}

// The defaults describe a member who may borrow, so a case names only what differs. The expiry
// stays ISO text, like the day it is checked against.
MemberCardRec Card(int status, const char* expiry, int member = 101, int usesLeft = 5)
{
    MemberCardRec c;
    c.uId = 1;
    c.uLibId = 1;
    c.uMemId = member;
    c.uStatu = std::uint8_t(status);
    c.strExpDate = QString::fromUtf8(expiry);
    c.uLeftTimes = usesLeft;
    return c;
}

TEST(DeskPick, ChecksInOrderWithTheirTexts)
{
    const CardTypeRec monthly = Type(5);
    const CardTypeRec counted = Type(5, 1);
    CardTypeRec unlinked = Type(5);
    // Id 0 marks a type that is there but no longer linked; it must be refused just like a null
    // type.
    unlinked.mt_uId = 0;
    // The cases point to the types above, which therefore have to outlive the table.
    struct Case {
        MemberCardRec card;
        const CardTypeRec* type;
        const char* text;
    };
    // Several rows have two faults on purpose, to pin the order of the checks. The lost card that
    // expired in 2020 reports the broken type first, and status 5 with a past date reports the
    // expiry. Having no uses left stops the counted type but not the monthly one.
    const Case cases[] = {
        {Card(0, "2026-03-10"), &monthly, ""},                       // expiring today still borrows
        {Card(0, "2026-03-09"), &monthly, "该账户 超过会员期限 不能借书"},
        {Card(5, "2026-03-09"), &monthly, "该账户 超过会员期限 不能借书"}, // expiry says it before the status
        {Card(1, "2027-01-01"), &monthly, "该账户 已挂失 不能借书"},
        {Card(4, "2027-01-01"), &monthly, "该账户 未缴纳押金 不能借书"},
        {Card(9, "2027-01-01"), &monthly, "该账户 状态出错 不能借书"},
        {Card(0, "2027-01-01"), nullptr, "书卡类型关联错误（有可能书卡类型被强制删除)"},
        {Card(1, "2020-01-01"), &unlinked, "书卡类型关联错误（有可能书卡类型被强制删除)"},
        {Card(0, "2027-01-01", 101, 0), &counted, "该账户 借阅次数已经用完，请续费后再借"},
        {Card(0, "2027-01-01", 101, 0), &monthly, ""},
        {Card(0, "2027-01-01", -1), &monthly, "请选择要借书的会员"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Today is passed in as text, so the result does not depend on a clock.
        EXPECT_EQ(BorrowPickRefusal(c.card, c.type, QStringLiteral("2026-03-10")).text, QString::fromUtf8(c.text));
    }
}

TEST(DeskLimit, HolidayRaiseTable)
{
    struct Case {
        int limit, typeFlag;
        bool use;
        const char *from, *to;
        float bkAdd;
        int mode;
        int expected;
    };
    // Mode 0 multiplies and mode 1 adds: with a limit of 10 and a raise of 0.5, mode 0 gives 10 *
    // 1.5 = 15, and mode 1 gives 10.5, cut to 10. The raise needs the type's flag, the switch and
    // a day inside the window, both ends included.
    const Case cases[] = {
        {3, 1, true, "", "", 0.5f, 0, 4},                      // 4.5 truncated; empty window is today only
        {3, 1, true, "", "", 0.5f, 1, 3},                      // 3.5 truncated
        {10, 1, true, "2026-03-01", "2026-03-10", 0.5f, 0, 15}, // last day included
        {10, 1, true, "2026-03-10", "", 0.5f, 1, 10},           // empty to is from
        {10, 1, true, "2026-03-10", "", 2.0f, 1, 12},
        {10, 1, true, "2026-03-11", "2026-03-20", 0.5f, 0, 10}, // not yet
        {10, 1, true, "2026-03-01", "2026-03-09", 0.5f, 0, 10}, // over
        {10, 0, true, "", "", 0.5f, 0, 10},                     // the type takes no raise
        {10, 1, false, "", "", 0.5f, 0, 10},                    // the raise is off
        {7, 1, true, "", "", 0.1f, 0, 7},                       // 7.7 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.from << ".." << c.to << " +" << c.bkAdd << " mode " << c.mode);
        const HolidayRaise raise{c.use, QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.bkAdd, c.mode};
        EXPECT_EQ(BorrowLimit(Type(c.limit, 0, c.typeFlag), raise, QStringLiteral("2026-03-10")), c.expected);
    }
}

TEST(DeskLimit, ReadsCfgIniAndTheClock)
{
    testsupport::AppGlobals globals;
    // This overload takes today from the clock and the raise from cfg.ini; each write below
    // changes the result of the next call.
    SetClockSource([] { return QDateTime(QDate(2026, 3, 10), QTime(9, 0)); });
    const CardTypeRec type = Type(10, 0, 1);
    EXPECT_EQ(BorrowLimit(type), 10); // [holiday] missing: off
    ASSERT_TRUE(CfgWriteHolidayUse(true));
    EXPECT_EQ(BorrowLimit(type), 15); // defaults: today, +0.5, mode 0
    ASSERT_TRUE(CfgWriteHolidayFrom(QDate(2026, 3, 11)));
    // The window now starts tomorrow, so the raise stops although it is still switched on.
    EXPECT_EQ(BorrowLimit(type), 10);
    ASSERT_TRUE(CfgWriteHolidayFrom(QDate(2026, 3, 1)));
    ASSERT_TRUE(CfgWriteHolidayTo(QDate(2026, 3, 31)));
    ASSERT_TRUE(CfgWriteHolidayMode(1));
    ASSERT_TRUE(CfgWriteHolidayBkAdd(3));
    // Mode 1 with 3 extra: 10 + 3 = 13. Under mode 0 the same value would multiply the limit.
    EXPECT_EQ(BorrowLimit(type), 13);
}

TEST(DeskCart, BorrowEntryChecks)
{
    MemberCardRec card = Card(0, "2027-01-01");
    LibBookRec copy;
    copy.lbk_uId = 9;
    copy.lbk_uLibId = 1;
    // The same copy six times: appending does not check for duplicates, that is left to
    // BorrowEntryRefusal.
    for (int i = 0; i < 6; ++i)
        AppendBorrowEntry(card, copy);
    // 10 allowed, 4 out: 6 remain, and 6 entries of any action fill them.
    EXPECT_EQ(BorrowEntryRefusal(&card, copy, 10 - 4, false).caption, QStringLiteral("数量超限"));
    // The last argument turns the duplicate check on. With false the copy passes although it is in
    // the cart, with true the next line refuses it; a limit of 7 leaves one place free in both.
    EXPECT_FALSE(BorrowEntryRefusal(&card, copy, 7, false).Refused());
    EXPECT_EQ(BorrowEntryRefusal(&card, copy, 7, true).text, QStringLiteral("图书已经加入当前会员的小推车，不能重复添加"));
    for (int status : {2, 3, 4, 5}) {
        copy.lbk_uBkStatu = status;
        EXPECT_EQ(BorrowEntryRefusal(&card, copy, 7, false).text, QStringLiteral("你选择的图书当前全部被借出（售出），请下次再借"));
    }
    copy.lbk_uBkStatu = 1; // held in a cart still counts as on the shelf
    EXPECT_FALSE(BorrowEntryRefusal(&card, copy, 7, false).Refused());
    EXPECT_EQ(BorrowEntryRefusal(nullptr, copy, 7, false).caption, QStringLiteral("必须先选择会员"));
    // Member -1 is the buyer without a card, who can have a cart but may not borrow.
    MemberCardRec buyer = Card(0, "", -1);
    EXPECT_EQ(BorrowEntryRefusal(&buyer, copy, 7, false).text, QStringLiteral("请选择要借书的会员"));
}

TEST(DeskCart, RenewalLimitAndLoansOfOthers)
{
    MemberCardRec card = Card(0, "2027-01-01");
    BorrowRec loan;
    loan.bkbor_uLsh = 5;
    loan.bkbor_uLibId = 1;
    loan.bkbor_uMemId = 101;
    struct Case {
        int renewed, allowed;
        bool refused;
    };
    // A renewal is refused once the count has reached the allowed number: 1 of 1 is refused, 2 of
    // 3 passes. An allowance of 0 refuses the first one already.
    for (const Case& c : {Case{0, 1, false}, Case{1, 1, true}, Case{2, 1, true}, Case{0, 0, true}, Case{2, 3, false},
                          Case{-1, 3, true} /* unsigned: a broken count is no free renewal */}) {
        SCOPED_TRACE(testing::Message() << c.renewed << " of " << c.allowed);
        loan.bkbor_uRenewTime = c.renewed;
        const CardTypeRec type = Type(5, 0, 0, c.allowed);
        EXPECT_EQ(LoanEntryRefusal(&card, loan, CART_RENEW, &type).text,
                  c.refused ? QStringLiteral("续借次数越限") : QString());
        // The renewal limit must not stop a return, so the same loan is tried with both actions.
        EXPECT_FALSE(LoanEntryRefusal(&card, loan, CART_RETURN, &type).Refused());
    }
    const CardTypeRec none = Type(5, 0, 0, 0);
    EXPECT_EQ(RenewAllRefusal(&none).text, QStringLiteral("续借次数越限"));
    // Without a card type there is no allowance to check against, so the renewal is refused.
    EXPECT_TRUE(LoanEntryRefusal(&card, loan, CART_RENEW, nullptr).Refused());
    EXPECT_EQ(LoanEntryRefusal(nullptr, loan, CART_RETURN, &none).text, QStringLiteral("请先选择会员！"));

    // Another member's loan never goes into this cart; one in the cart already not twice.
    loan.bkbor_uMemId = 102;
    EXPECT_TRUE(LoanEntryRefusal(&card, loan, CART_RETURN, &none).Refused());
    loan.bkbor_uMemId = 101;
    // Put in as a renewal and then offered as a return: the loan counts as a duplicate whatever
    // the action.
    AppendLoanEntry(card, loan, CART_RENEW);
    EXPECT_TRUE(CartHoldsLoan(card, loan));
    EXPECT_EQ(LoanEntryRefusal(&card, loan, CART_RETURN, &none).text, QStringLiteral("图书已经加入当前会员的小推车，不能重复添加"));
}

TEST(DeskSale, DiscountAndPrice)
{
    LibBookRec copy;
    copy.bk_dPrice = 50;
    CardTypeRec type = Type(5);
    type.mt_fZheKou = 0.8f;
    // The type's 0.8 applies as long as the copy has no discount of its own: 50 * 0.8 = 40. The
    // copy's 0.5 then takes precedence and gives 25.
    EXPECT_FLOAT_EQ(DiscountedTotal(copy.bk_dPrice, ProposedDiscount(copy, &type)), 40);
    copy.lbk_fZheKou = 0.5f;
    EXPECT_FLOAT_EQ(DiscountedTotal(copy.bk_dPrice, ProposedDiscount(copy, &type)), 25);
    copy.lbk_fZheKou = 0;
    type.mt_fZheKou = 0;
    // A discount of 0 means none is set, not that the book is free, so the full 50 remains; a
    // missing type gives the same.
    EXPECT_FLOAT_EQ(DiscountedTotal(copy.bk_dPrice, ProposedDiscount(copy, &type)), 50);
    EXPECT_FLOAT_EQ(DiscountedTotal(copy.bk_dPrice, ProposedDiscount(copy, nullptr)), 50);

    struct Case {
        const char* text;
        std::optional<qint64> cents;
    };
    // Spaces around the number are accepted. A negative price, text after the number, an infinite
    // or undefined value and a third decimal are not.
    for (const Case& c : {Case{"12.5", 1250}, Case{" 0 ", 0}, Case{"-0.01", {}}, Case{"abc", {}}, Case{"", {}},
                          Case{"1e999", {}}, Case{"nan", {}}, Case{"12元", {}}, Case{"12.345", {}}}) {
        SCOPED_TRACE(c.text);
        // No accepted case results in -7 cents, so a parser that reports success without writing
        // the value would be noticed.
        Money value = Money::FromCents(-7);
        EXPECT_EQ(ParsePrice(QString::fromUtf8(c.text), value) == TypedMoney::Amount, c.cents.has_value());
        if (c.cents) {
            EXPECT_EQ(value.Cents(), *c.cents);
        }
    }
}

} // namespace
