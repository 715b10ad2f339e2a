// The payment split, the payment window and the voucher look-up against the real server.
#include "data/store/moneystore.h"
#include "members/money/dlgpay.h"
#include "members/money/paylogic.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_members.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace dlgpay_test {

namespace {

using testsupport::MsgRecorder;

// The company that the fixture logs in under and that the vouchers belong to unless a test names
// another; kCompany + 1 serves as the foreign company.
constexpr int kCompany = 1;

// Builds a voucher in memory only, with no validity and no spender set. The value is in whole
// yuan, not cents: 20 takes 20.00 off the amount due.
std::unique_ptr<CouponRec> Voucher(int id, const char* sn, int value)
{
    auto c = std::make_unique<CouponRec>();
    c->co_uCompId = kCompany;
    c->co_uId = id;
    c->co_strSN = QString::fromUtf8(sn);
    c->co_uValue = value;
    return c;
}

// The values lie on both sides of the 50.00 that the voucher rows pay, so one list serves both the
// voucher that leaves a rest and the one that exceeds the amount.
CouponList TwoVouchers()
{
    CouponList list;
    list.push_back(Voucher(3, "DJQ20", 20));
    list.push_back(Voucher(4, "DJQ80", 80));
    return list;
}

// What a split must come to. The first two fields are in cents, the float parts in yuan. The rows
// fill it by position, so a field added or moved here shifts the values of every row.
struct Expect {
    // Goes below 0 when a voucher is worth more than the amount due: 80 against 50 gives -3000.
    qint64 toCollect;
    qint64 change;
    bool ok;
    // The request the settled split fills (only checked when ok).
    float yuE, xianJin, zfb, qianKuan;
    // 0 stands for no voucher recorded with the payment.
    int couponId;
};

// One row: the amounts the split opens with, the clerk's steps after opening, and the outcome. The
// steps may hold expectations of their own on what the setters return.
struct Case {
    const char* name;
    float total;
    float balance;
    std::function<void(PayLogic&)> act;
    Expect expect;
};

// Each row runs on its own PayLogic, so no row depends on another. A row with an empty step checks
// the split that opening alone produces: 50 due with a balance of 30 gives 30 from the balance and
// 20 in cash.
TEST(PaySplit, ChannelsRoundingChangeDebtAndVouchers)
{
    const Case cases[] = {
        {"balance covers all", 50, 80, [](PayLogic&) {}, {0, 0, true, 50, 0, 0, 0, 0}},
        {"balance and cash", 50, 30, [](PayLogic&) {}, {0, 0, true, 30, 20, 0, 0, 0}},
        {"no balance: nothing ticked", 50, 0, [](PayLogic&) {}, {5000, 0, false, 0, 0, 0, 0, 0}},
        {"no balance: cash ticked", 50, 0, [](PayLogic& p) { p.SetTicked(kPayCash, true); },
         {0, 0, true, 0, 50, 0, 0, 0}},
        {"fraction rounded off", 35.8f, 0, [](PayLogic& p) { p.SetTicked(kPayCash, true); },
         {0, 0, true, 0, 35, 0, 0, 0}},
        {"rounding cleared re-splits", 35.8f, 0,
         [](PayLogic& p) {
             // The order matters: cash is ticked while the 0.80 is still rounded off and stands at
             // 35. Clearing the rounding afterwards must raise it to 35.80 by itself.
             p.SetTicked(kPayCash, true);
             p.SetRounding("");
         },
         {0, 0, true, 0, 35.8f, 0, 0, 0}},
        {"rounding not a number counts 0", 35.8f, 100, [](PayLogic& p) { p.SetRounding("abc"); },
         {0, 0, true, 35.8f, 0, 0, 0, 0}},
        {"cash 100 of 65", 65, 0,
         [](PayLogic& p) {
             // 100 handed over for 65 gives 3500 cents of change, and the cash recorded is what
             // stays in the drawer: 100 - 35 = 65.
             p.SetTicked(kPayCash, true);
             p.SetAmount(kPayCash, Money::FromYuan(100));
         },
         {0, 3500, true, 0, 65, 0, 0, 0}},
        {"alipay 60 of 50 gives change from the drawer", 50, 0,
         [](PayLogic& p) {
             // Change is paid in cash even when the overpayment came through Alipay. The request
             // therefore holds Alipay 60 and cash -10, which still add up to 50.
             p.SetTicked(kPayAlipay, true);
             p.SetAmount(kPayAlipay, Money::FromYuan(60));
         },
         {0, 1000, true, 0, -10, 60, 0, 0}},
        {"float parts add up in cents", 0.3f, 0,
         [](PayLogic& p) {
             // A rounding of 0 keeps the 0.30 due. Alipay takes 10 cents and ticking WeChat takes
             // the other 20. Expect has no WeChat part, so that share is checked only through the
             // outstanding amount being 0.
             p.SetRounding("0");
             p.SetTicked(kPayAlipay, true);
             p.SetAmount(kPayAlipay, Money::FromCents(10));
             p.SetTicked(kPayWeChat, true);
         },
         {0, 0, true, 0, 0, 0.1f, 0, 0}},
        {"split short by a cent", 50, 0,
         [](PayLogic& p) {
             // 5000 - 4999 leaves 1 cent to collect, and that alone must keep OK disabled.
             p.SetTicked(kPayCash, true);
             p.SetAmount(kPayCash, Money::FromCents(4999));
         },
         {1, 0, false, 0, 0, 0, 0, 0}},
        {"debt takes the rest", 50, 0,
         [](PayLogic& p) {
             // Cash is lowered to 20 before debt is ticked, because debt takes what is left at
             // that moment: 50 - 20 = 30. With cash still covering everything there would be
             // nothing left for it.
             p.SetTicked(kPayCash, true);
             p.SetAmount(kPayCash, Money::FromYuan(20));
             p.SetTicked(kPayDebt, true);
         },
         {0, 0, true, 0, 20, 0, 30, 0}},
        {"debt above the rest is capped", 50, 0,
         [](PayLogic& p) {
             p.SetTicked(kPayCash, true);
             p.SetAmount(kPayCash, Money::FromYuan(20));
             p.SetTicked(kPayDebt, true);
             // SetDebt reports false for an amount above the open 30 and true for exactly 30, so
             // the limit itself is allowed.
             EXPECT_FALSE(p.SetDebt(Money::FromYuan(40)));
             EXPECT_TRUE(p.SetDebt(Money::FromYuan(30)));
         },
         {0, 0, true, 0, 20, 0, 30, 0}},
        {"balance part above the balance is capped", 50, 30,
         [](PayLogic& p) {
             // The same contract for the balance: 45 is more than the 30 held and is reported with
             // false, 30 is accepted, and cash makes up the other 20.
             EXPECT_FALSE(p.SetAmount(kPayBalance, Money::FromYuan(45)));
             EXPECT_TRUE(p.SetAmount(kPayBalance, Money::FromYuan(30)));
         },
         {0, 0, true, 30, 20, 0, 0, 0}},
        {"voucher below the amount", 50, 0,
         [](PayLogic& p) {
             // The code is typed with a blank and still finds DJQ20. No row step ticks cash here,
             // yet it takes the rest of 50 - 20 = 30.
             p.SetVouchers(TwoVouchers());
             p.SetVoucherTicked(true);
             p.SetVoucherCode("DJQ 20");
         },
         {0, 0, true, 0, 30, 0, 0, 3}},
        {"voucher below, balance first", 50, 10,
         [](PayLogic& p) {
             // Balance, voucher and cash combine: 10 from the balance and 20 from the voucher
             // leave 20 for cash.
             p.SetVouchers(TwoVouchers());
             p.SetVoucherTicked(true);
             p.SetVoucherCode("DJQ20");
         },
         {0, 0, true, 10, 20, 0, 0, 3}},
        {"voucher above the amount gives no change", 50, 0,
         [](PayLogic& p) {
             // The excess of 80 - 50 shows as -3000 still to collect, not as change, and the split
             // cannot be settled.
             p.SetVouchers(TwoVouchers());
             p.SetVoucherTicked(true);
             p.SetVoucherCode("DJQ80");
         },
         {-3000, 0, false, 0, 0, 0, 0, 0}},
        {"voucher code matches exactly", 50, 0,
         [](PayLogic& p) {
             // Case counts in a voucher code. The lower-case code finds nothing, so cash takes the
             // whole 50 and no voucher id is recorded.
             p.SetVouchers(TwoVouchers());
             p.SetVoucherTicked(true);
             p.SetVoucherCode("djq20");
         },
         {0, 0, true, 0, 50, 0, 0, 0}},
        {"unticked voucher is not recorded", 50, 0,
         [](PayLogic& p) {
             // After the voucher is unticked, cash is unticked and ticked again so that its part
             // is worked out anew without the voucher: 50 and not 30.
             p.SetVouchers(TwoVouchers());
             p.SetVoucherTicked(true);
             p.SetVoucherCode("DJQ20");
             p.SetVoucherTicked(false);
             p.SetTicked(kPayCash, false);
             p.SetTicked(kPayCash, true);
         },
         {0, 0, true, 0, 50, 0, 0, 0}},
        {"nothing due", 0, 0, [](PayLogic&) {}, {0, 0, true, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row amounts are floats in yuan and become cents here. The last argument allows debt,
        // which the debt rows need; ChannelStates passes false and finds the debt box disabled.
        PayLogic logic(Money::FromRecord(c.total), Money::FromRecord(c.balance), true);
        // Opening makes the first split, so it has to come before the row's steps, which change
        // that split.
        logic.Open();
        c.act(logic);
        EXPECT_EQ(logic.ToCollectCents(), c.expect.toCollect);
        EXPECT_EQ(logic.ChangeCents(), c.expect.change);
        EXPECT_EQ(logic.OkEnabled(), c.expect.ok);
        // An unsettled split has no request to compare, and the parts in such rows are just
        // placeholders of 0.
        if (!c.expect.ok)
            continue;
        PaymentRec pay;
        pay.fTotal = Money::FromRecord(c.total);
        // The parts filled in must cover the payable amount after rounding, not the total: for
        // 35.80 with the fraction taken off they add up to 35.00.
        logic.Fill(pay);
        // The parts are compared in cents, since yuan held as floats, such as 35.8, are not exact.
        EXPECT_EQ(ToCents(pay.fYuE), ToCents(c.expect.yuE));
        EXPECT_EQ(ToCents(pay.fXianJin), ToCents(c.expect.xianJin));
        EXPECT_EQ(ToCents(pay.fZfb), ToCents(c.expect.zfb));
        EXPECT_EQ(ToCents(pay.fQianKuan), ToCents(c.expect.qianKuan));
        EXPECT_EQ(pay.uCouponId, c.expect.couponId);
        // What is filled in adds up to the payable amount, change paid back.
        EXPECT_EQ(pay.OutstandingCents(Money::FromCents(logic.PayableCents())), 0);
    }
}

// Which boxes and fields can be used when the member has no balance and may not owe, first with
// nothing ticked and then with cash covering everything.
TEST(PaySplit, ChannelStates)
{
    PayLogic logic(Money::FromYuan(50), Money(), false);
    logic.Open();
    EXPECT_FALSE(logic.BoxEnabled(kPayBalance)); // no balance to take
    EXPECT_TRUE(logic.BoxEnabled(kPayCash));
    EXPECT_FALSE(logic.BoxEnabled(kPayDebt));
    // An amount field opens only once its channel is ticked.
    EXPECT_FALSE(logic.FieldEnabled(kPayCash));
    EXPECT_TRUE(logic.NeedsConfirmation());
    // Ticking cash takes the full 50, which leaves nothing for a further channel or a voucher.
    logic.SetTicked(kPayCash, true);
    EXPECT_TRUE(logic.FieldEnabled(kPayCash));
    // Nothing left to collect: only the ticked channels stay open.
    EXPECT_FALSE(logic.BoxEnabled(kPayAlipay));
    EXPECT_FALSE(logic.VoucherBoxEnabled());
    // A ticked box has to stay enabled, or the clerk could not untick it to choose another
    // channel.
    EXPECT_TRUE(logic.BoxEnabled(kPayCash));
}

TEST(PaySplit, ParseAmount)
{
    // Starts from a value other than 0, so the next check shows that empty text really writes 0
    // and does not just leave the amount alone.
    Money v = Money::FromCents(-100);
    EXPECT_TRUE(ParseAmount("", v));
    EXPECT_EQ(v.Cents(), 0);
    // Blanks around the number are ignored, and 12.5 is read as 1250 cents.
    EXPECT_TRUE(ParseAmount(" 12.5 ", v));
    EXPECT_EQ(v.Cents(), 1250);
    EXPECT_FALSE(ParseAmount("12a", v));
    // A lone point has no digit and is refused, unlike empty text, which counts as 0.
    EXPECT_FALSE(ParseAmount(".", v));
}

// Fixture for tests that use the database: company 1 is logged in, and a payment of 50.00 is ready
// for a member with no balance set.
class PayDialog : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany});
        member.mem_uId = 7;
        member.mem_strCardId = QStringLiteral("HY00000007");
        member.mem_strName = QStringLiteral("李雷");
        // The payment points at the fixture's member, and so does every copy of it. A test can
        // change the balance or the debt permission on member and the next dialog sees it.
        pay.pMember = &member;
        pay.fTotal = Money::FromYuan(50);
    }
    // Stores a voucher and returns the id that AddCoupon put into the record. An empty validity
    // means no time limit. EXPECT is used because an ASSERT cannot return from a function with a
    // result, so a failed insert is reported and the test goes on.
    int AddVoucher(const QString& sn, int value, int company = kCompany, const QString& validity = QString())
    {
        CouponRec c;
        c.co_uCompId = company;
        c.co_strSN = sn;
        c.co_uValue = value;
        c.co_strValDate = validity;
        EXPECT_EQ(CMoneyStore(*store).AddCoupon(c), 0) << store->GetLastErrorText().toStdString();
        return c.co_uId;
    }

    // Takes the messages the dialogs show, so that tests can read them, and supplies the answers
    // to their questions.
    MsgRecorder recorder;
    MemberRec member;
    PaymentRec pay;
};

// Of three vouchers one is spent and one belongs to another company, so a single one may come
// back. None has a validity, so the date passed to the look-up excludes nothing here.
TEST_F(PayDialog, UsableVouchersAreTheCompanysUnspentOnes)
{
    const int kept = AddVoucher("DJQ-A", 20);
    const int spent = AddVoucher("DJQ-B", 30);
    AddVoucher("DJQ-C", 40, kCompany + 1);
    ASSERT_EQ(CMoneyStore(*store).SpendCoupon(kCompany, spent, 7, QStringLiteral("李雷"), QStringLiteral("2026-01-01")), 0);
    CouponList list;
    ASSERT_EQ(LoadUsableVouchers(*store, kCompany, QDate(2026, 1, 1), list), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->co_uId, kept);
    EXPECT_EQ(list[0]->co_strSN, QStringLiteral("DJQ-A"));
}

// The clock is fixed so the result does not depend on the day the test runs. The same vouchers go
// through the look-up, the posting of a payment and the dialog, which must agree on what is valid.
TEST_F(PayDialog, OnlyVouchersValidOnTheClocksDayAreOfferedAndPay)
{
    // The clock's day is 2024-06-01.
    SetClockSource([] { return QDateTime(QDate(2024, 6, 1), QTime(21, 30)); });
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uTeacherId = 3; }});
    member.mem_uCompId = kCompany;
    member.mem_uLibId = 1;
    // The payments below are posted to the database, so the member held in memory gets a row with
    // the same id, company and card.
    ASSERT_EQ(Exec("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName)"
                   " values(7, 1, 1, 'HY00000007', '李雷')"),
              0);
    struct Case {
        const char* sn;
        const char* validity;
        bool usable;
    };
    // Both ends of a validity count: one starting on 2024-06-01 and one ending on it are usable
    // that day. Text that cannot be read as a period makes the voucher unusable, while empty text
    // leaves it unlimited.
    const Case cases[] = {
        {"V-IN", "2024-05-01~2024-06-30", true},
        {"V-FIRST", "2024-06-01~2024-06-30", true},
        {"V-LAST", "2024-05-01~2024-06-01", true},
        {"V-OPEN", "", true}, // issued without a validity: not limited
        {"V-EXPIRED", "2024-05-01~2024-05-31", false},
        {"V-NOTYET", "2024-06-02~2024-12-31", false},
        {"V-BAD", "soon", false},
    };
    std::map<std::string, int> ids;
    for (const Case& c : cases)
        ids[c.sn] = AddVoucher(QString::fromUtf8(c.sn), 10, kCompany, QString::fromUtf8(c.validity));

    CouponList list;
    // The offer is read before any payment is posted, since the loop below spends the usable
    // vouchers.
    ASSERT_EQ(LoadUsableVouchers(*store, kCompany, ClockNow().date(), list), 0) << store->GetLastErrorText().toStdString();
    std::set<std::string> offered;
    for (const auto& v : list)
        offered.insert(v->co_strSN.toStdString());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.sn);
        EXPECT_EQ(offered.count(c.sn), c.usable ? 1u : 0u);
        // At checkout: the payment posting spends it only while it is valid on the clock's day.
        PaymentRec p;
        p.pMember = &member;
        // The total equals the voucher's value, so the voucher alone pays it and no other channel
        // is involved.
        p.fTotal = Money::FromYuan(10);
        p.uCouponId = ids[c.sn];
        p.uCouponValue = 10;
        p.strCouponSN = QString::fromUtf8(c.sn);
        const int rc = RunTransaction(*store, [&] { return PostPayment(*store, p, g_curUser); });
        EXPECT_EQ(rc == 0, c.usable) << store->GetLastErrorText().toStdString();
        // Reads who spent the voucher and when as one string. concat_ws skips nulls but keeps
        // empty strings, so "0||" shows that a refused voucher still has an empty name and date.
        const std::string row = Scalar(StrFormat(
            "select concat_ws('|', co_uCostMemID, co_strCostMemName, co_strCostDate) from coupons where co_uId=%d",
            ids[c.sn]));
        if (c.usable) {
            EXPECT_EQ(row, "7|李雷|2024-06-01");
        } else {
            EXPECT_EQ(store->GetLastErrorText(), QStringLiteral("代金券不在有效期内"));
            EXPECT_EQ(row, "0||");
        }
    }
    // Spent once, it is refused as such.
    EXPECT_NE(CMoneyStore(*store).SpendCoupon(kCompany, ids["V-IN"], 8, QStringLiteral("韩梅梅"), QStringLiteral("2024-06-01")), 0);
    EXPECT_EQ(store->GetLastErrorText(), QStringLiteral("代金券不存在或已使用"));

    // The dialog finds a valid code, and no expired one.
    AddVoucher(QStringLiteral("V-NEW"), 20, kCompany, QStringLiteral("2024-06-01~2024-06-30"));
    // The loop has spent V-IN and the other usable vouchers, so the dialog is tried with a fresh
    // one, added before it is created.
    CDlgPay dlg(&pay);
    dlg.show();
    dlg.VoucherBox()->click();
    QTest::keyClicks(dlg.VoucherCodeEdit(), "V-EXPIRED");
    EXPECT_EQ(dlg.Logic().ChosenVoucher(), nullptr);
    // Without clearing, the next code would be appended to the expired one and match nothing.
    dlg.VoucherCodeEdit()->clear();
    QTest::keyClicks(dlg.VoucherCodeEdit(), "V-NEW");
    ASSERT_NE(dlg.Logic().ChosenVoucher(), nullptr);
    EXPECT_EQ(dlg.Logic().VoucherValue(), 20u);
}

// Follows one payment through the widgets: a voucher of 20 on 50.00, cash for the rest, then the
// confirmation refused once and given once.
TEST_F(PayDialog, VoucherAndCashSettleAfterConfirmation)
{
    const int id = AddVoucher("DJQ-20", 20);
    CDlgPay dlg(&pay);
    dlg.show();
    EXPECT_EQ(dlg.ToCollectLabel()->text(), QStringLiteral("50.00"));
    EXPECT_FALSE(dlg.OkButton()->isEnabled());

    dlg.VoucherBox()->click();
    ASSERT_TRUE(dlg.VoucherCodeEdit()->isEnabled());
    QTest::keyClicks(dlg.VoucherCodeEdit(), "DJQ-20");
    // Finding the voucher ticks cash and fills in the rest, 50 - 20 = 30.00, without a click on
    // the cash box.
    EXPECT_TRUE(dlg.ChannelBox(kPayCash)->isChecked());
    EXPECT_EQ(dlg.ChannelEdit(kPayCash)->text(), QStringLiteral("30.00"));
    ASSERT_TRUE(dlg.OkButton()->isEnabled());

    // Cash 50 handed over: 20 back.
    dlg.ChannelEdit(kPayCash)->clear();
    QTest::keyClicks(dlg.ChannelEdit(kPayCash), "50");
    EXPECT_EQ(dlg.ChangeLabel()->text(), QStringLiteral("20.00"));

    // Answering no must leave the dialog open and the caller's payment as it was, so the clerk can
    // still correct the split.
    recorder.Answer(IDNO);
    dlg.OkButton()->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(pay.uCouponId, 0); // untouched until settled

    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The question appears once for each click on OK; the earlier refusal does not spare the
    // second one.
    EXPECT_EQ(recorder.Texts(), QStringList({QStringLiteral("确认 钱、券都已收妥？"), QStringLiteral("确认 钱、券都已收妥？")}));
    EXPECT_EQ(pay.uCouponId, id);
    EXPECT_EQ(pay.uCouponValue, 20u);
    EXPECT_EQ(pay.strCouponSN, QStringLiteral("DJQ-20"));
    // 50 was handed over and 20 given back, so 30.00 is recorded as cash.
    EXPECT_EQ(ToCents(pay.fXianJin), 3000);
    EXPECT_EQ(ToCents(pay.fYuE), 0);
}

// A voucher code or any other text that is not a number typed into "抹零" is refused when
// settling, with a message that names the field and where a code goes: it is never settled as
// a rounding of 0.
TEST_F(PayDialog, AmountsThatAreNotNumbersAreRefusedWhenSettling)
{
    const struct {
        const char* what;
        // A function rather than a pointer, because each case creates its own dialog and the field
        // exists only then.
        std::function<QLineEdit*(CDlgPay&)> field;
        const char* typed;
    } cases[] = {
        {"voucher code in the rounding", [](CDlgPay& d) { return d.RoundingEdit(); }, "DJQ001"},
        {"two points in the rounding", [](CDlgPay& d) { return d.RoundingEdit(); }, "1.2.3"},
        {"a unit after the rounding", [](CDlgPay& d) { return d.RoundingEdit(); }, "5yuan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.Clear();
        // The dialog works on a copy, so a case that settled by mistake could not alter the
        // request of the next one.
        PaymentRec request = pay;
        CDlgPay dlg(&request);
        dlg.show();
        // Cash covers the amount, so the text in the rounding field is the only thing left to
        // refuse.
        dlg.ChannelBox(kPayCash)->click();
        QLineEdit* field = c.field(dlg);
        field->clear();
        QTest::keyClicks(field, c.typed);
        // Calls accept directly, so the refusal is checked whatever state the OK button is in.
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("抹零只能输入数字。\r\n代金券请勾选“代金券”后输入编码"
                                                               "（账户余额已够支付时，先取消勾选“账户余额”）。")});
        EXPECT_EQ(ToCents(request.fXianJin), 0);
    }
}

// A code typed while the balance pays everything lands in "抹零" (the voucher box is off): the
// message says which field and how to reach the voucher's.
TEST_F(PayDialog, ACodeTypedWhileTheBalancePaysAllIsNamed)
{
    // 80 covers the 50 due, so the dialog opens with the balance ticked and nothing left for a
    // voucher.
    member.mem_dYuE = 80;
    PaymentRec request = pay;
    CDlgPay dlg(&request);
    dlg.show();
    ASSERT_TRUE(dlg.ChannelBox(kPayBalance)->isChecked());
    ASSERT_FALSE(dlg.VoucherBox()->isEnabled());
    dlg.RoundingEdit()->setFocus();
    // Selecting the text makes the typed code replace what the field holds instead of adding to
    // it.
    dlg.RoundingEdit()->selectAll();
    QTest::keyClicks(dlg.RoundingEdit(), "DJQ001");
    dlg.OkButton()->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].startsWith(QStringLiteral("抹零只能输入数字。"))) << recorder.Texts()[0].toStdString();
    EXPECT_TRUE(recorder.Texts()[0].contains(QStringLiteral("取消勾选“账户余额”")));

    // The way out: the balance unticked, the voucher box takes the code.
    dlg.RoundingEdit()->clear();
    // Without the balance the 50 is open again, which is what enables the voucher box.
    dlg.ChannelBox(kPayBalance)->click();
    EXPECT_TRUE(dlg.VoucherBox()->isEnabled());
}

// A code that finds no usable voucher (none such, spent) is named when settling; nothing is
// settled until it is mended or the voucher box is unticked.
TEST_F(PayDialog, AVoucherCodeThatFindsNothingIsNamed)
{
    const int spent = AddVoucher("DJQ-S", 20);
    ASSERT_EQ(CMoneyStore(*store).SpendCoupon(kCompany, spent, 8, QStringLiteral("韩梅梅"), QStringLiteral("2026-01-01")), 0)
        << store->GetLastErrorText().toStdString();
    // An unknown code and a spent one give the same message, as the dialog finds neither among the
    // usable vouchers.
    for (const char* code : {"DJQ-NONE", "DJQ-S"}) {
        SCOPED_TRACE(code);
        recorder.Clear();
        PaymentRec request = pay;
        CDlgPay dlg(&request);
        dlg.show();
        dlg.VoucherBox()->click();
        QTest::keyClicks(dlg.VoucherCodeEdit(), code);
        ASSERT_EQ(dlg.Logic().ChosenVoucher(), nullptr);
        ASSERT_TRUE(dlg.OkButton()->isEnabled()); // the cash takes the whole amount
        dlg.OkButton()->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(recorder.Texts(),
                  QStringList{QStringLiteral("代金券“%1”不存在、已使用或不在有效期内。\r\n请核对编码，或取消勾选“代金券”。")
                                  .arg(QString::fromUtf8(code))});
        EXPECT_EQ(request.uCouponId, 0);

        dlg.VoucherBox()->click(); // unticked: cash alone settles
        // With the voucher box unticked the code no longer blocks settling, so the confirmation
        // question comes up and needs its answer.
        recorder.Answer(IDYES);
        dlg.OkButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(ToCents(request.fXianJin), 5000);
    }
}

// Near 1.2 million a float moves in steps of 0.125, so 1234567.89 would be held as 1234567.875 and
// lose its cents. Such an amount must be refused instead of being recorded changed.
TEST_F(PayDialog, AmountsNotHeldToTheCentAreRefusedWhenSettling)
{
    PaymentRec request = pay;
    CDlgPay dlg(&request);
    dlg.show();
    dlg.ChannelBox(kPayCash)->click();
    dlg.ChannelEdit(kPayCash)->clear();
    QTest::keyClicks(dlg.ChannelEdit(kPayCash), "1234567.89");
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("现金的金额1234567.89超出可记录的范围，不能精确到分")});
    EXPECT_EQ(ToCents(request.fXianJin), 0);
}

// A cash amount typed with more decimals than cents, or below 0, is refused by name whatever its
// digits; one to the cent (zeros beyond it add nothing) settles as typed.
TEST_F(PayDialog, TypedCashIsReadToTheCentOrRefusedSayingWhy)
{
    // The amounts with three decimals include ones that rounding would push either way, such as
    // 50.994 and 50.995; all are refused alike. 50.010 is the same as 50.01 and leaves 1 cent of
    // change.
    const struct {
        const char* typed;
        const char* told; // empty: it settles
        qint64 change; // of the 50.00 due, in cents
    } cases[] = {
        {"50.005", "现金的金额50.005超过两位小数，金额只能精确到分", 0},
        {"50.015", "现金的金额50.015超过两位小数，金额只能精确到分", 0},
        {"50.025", "现金的金额50.025超过两位小数，金额只能精确到分", 0},
        {"50.035", "现金的金额50.035超过两位小数，金额只能精确到分", 0},
        {"50.125", "现金的金额50.125超过两位小数，金额只能精确到分", 0},
        {"50.994", "现金的金额50.994超过两位小数，金额只能精确到分", 0},
        {"50.995", "现金的金额50.995超过两位小数，金额只能精确到分", 0},
        {"-5", "现金的金额-5是负数，不能为负", 0},
        {"-50", "现金的金额-50是负数，不能为负", 0},
        {"50.010", "", 1},
        {"50.02", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        recorder.Clear();
        PaymentRec request = pay;
        CDlgPay dlg(&request);
        dlg.show();
        dlg.ChannelBox(kPayCash)->click();
        // Ticking cash has filled in the amount due, so the field is emptied before typing.
        dlg.ChannelEdit(kPayCash)->clear();
        QTest::keyClicks(dlg.ChannelEdit(kPayCash), c.typed);
        dlg.accept();
        if (*c.told) {
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            // Joining all messages makes an unexpected second one fail the comparison too.
            EXPECT_EQ(recorder.Texts().join('|').toStdString(), c.told);
            EXPECT_EQ(ToCents(request.fXianJin), 0);
        } else {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << recorder.Texts().join('|').toStdString();
            EXPECT_EQ(dlg.Logic().ChangeCents(), c.change);
            // The cash recorded excludes the change: 50.02 handed over less 0.02 is 5000 cents.
            EXPECT_EQ(ToCents(request.fXianJin), 5000);
        }
    }
}

// Goes through the limits on debt and balance, then a member who may not owe, then a payment
// without a member. The member changes between the blocks, and each block opens a new dialog to
// pick that up.
TEST_F(PayDialog, RefusalsAndHiddenDebt)
{
    {
        CDlgPay dlg(&pay);
        dlg.show();
        dlg.ChannelBox(kPayCash)->click();
        dlg.ChannelEdit(kPayCash)->clear();
        QTest::keyClicks(dlg.ChannelEdit(kPayCash), "20");
        dlg.ChannelBox(kPayDebt)->click();
        dlg.ChannelEdit(kPayDebt)->clear();
        // The keys arrive one at a time: 4 is within the open 30, 40 is not. The warning follows
        // and the field is set back to 30.00, which leaves the split complete and OK enabled.
        QTest::keyClicks(dlg.ChannelEdit(kPayDebt), "40");
        ASSERT_FALSE(recorder.Shown().empty());
        EXPECT_EQ(recorder.Shown().back().text, QStringLiteral("欠款大于待付金额"));
        EXPECT_EQ(recorder.Shown().back().caption, QStringLiteral("警告"));
        EXPECT_EQ(dlg.ChannelEdit(kPayDebt)->text(), QStringLiteral("30.00"));
        EXPECT_TRUE(dlg.OkButton()->isEnabled());
    }
    recorder.Clear();
    member.mem_dYuE = 10;
    {
        CDlgPay dlg(&pay);
        dlg.show();
        dlg.ChannelEdit(kPayBalance)->clear();
        // In the same way 2 fits the balance of 10 and 25 does not, so the field returns to 10.00.
        QTest::keyClicks(dlg.ChannelEdit(kPayBalance), "25");
        ASSERT_FALSE(recorder.Shown().empty());
        EXPECT_EQ(recorder.Shown().back().text, QStringLiteral("账户余额不足"));
        EXPECT_EQ(dlg.ChannelEdit(kPayBalance)->text(), QStringLiteral("10.00"));
    }
    recorder.Clear();
    member.bAllowDebt = 0;
    {
        CDlgPay dlg(&pay);
        // The dialog has to be shown first: a child of a window that is not shown counts as not
        // visible anyway, and the checks would prove nothing.
        dlg.show();
        EXPECT_FALSE(dlg.ChannelBox(kPayDebt)->isVisible());
        EXPECT_FALSE(dlg.ChannelEdit(kPayDebt)->isVisible());
    }
    // A payment with no member set must be turned down by exec itself with a single error message;
    // if the dialog opened, exec would wait for input and the test would hang.
    PaymentRec empty;
    CDlgPay noMember(&empty);
    EXPECT_EQ(noMember.exec(), QDialog::Rejected);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("账号绑定错误"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
}

} // namespace

}  // namespace dlgpay_test
