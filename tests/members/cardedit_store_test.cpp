// Card issue and edit against the real server: the rows an issue writes, a payment refused or
// cancelled leaving nothing, two desks charging one balance, and a change to a dearer type.
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "members/cards/cardcancel.h"
#include "members/cards/cardissue.h"
#include "members/cards/cardstatus.h"
#include "members/cards/dlgbkcardedit.h"
#include "members/cards/dlgchangecard.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/payment_script.h"
#include "support/race.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <iostream>
#include <latch>
#include <thread>

namespace cardedit_store_test {

namespace {

using testsupport::MsgRecorder;
using testsupport::PaymentScript;


// StoreTypes and several queries below write these ids as plain numbers, so a change here has to
// be made there too.
constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kCheap = 1; // deposit 100, fee 50, 12 months
constexpr int kDear = 2;  // deposit 200, fee 100, 24 months

// The card types are kept twice, in the branch cache that the dialogs read and in the server's
// MemType table whose rows the writes hold. Amounts in SetUp and StoreTypes have to agree.
class CardEditStore : public testsupport::RemoteStoreTest {
protected:
    // The base goes first because StoreTypes already needs the server connection. The user logged
    // in last is teacher 3, the operator number the tests expect in the written rows; role 1 also
    // lists gift types.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .current = kBranch});
        auto branch = std::make_unique<BranchCache>(kBranch);
        AddType(*branch, kCheap, "普通卡", 100, 50, 12);
        AddType(*branch, kDear, "VIP卡", 200, 100, 24);
        testsupport::CacheBranch(std::move(branch));
        StoreTypes();
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                                u.uRoleId = 1;
                            }});
    }
    static void AddType(BranchCache& branch, int id, const char* name, int deposit, int fee, int months)
    {
        auto t = std::make_unique<CardTypeRec>();
        t->mt_uId = id;
        t->mt_strName = QString::fromUtf8(name);
        t->mt_uLibId = kBranch;
        t->mt_uYajin = deposit;
        t->mt_uHuifei = fee;
        t->mt_uYouXiaoQi = months;
        branch.cardTypes[id] = std::move(t);
    }
    // The server holds the types too (again after a StartTest): an issue or a change of type
    // holds its type's row.
    void StartWithTypes()
    {
        // A failed assertion leaves this helper alone and not the test that called it, so the test
        // would run on with no types stored.
        ASSERT_TRUE(db->StartTest().empty());
        StoreTypes();
    }
    void StoreTypes()
    {
        ASSERT_EQ(Exec("insert into MemType(mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYajin, mt_uHuifei,"
                       " mt_uYouXiaoQi) values(1, 1, 1, '普通卡', 100, 50, 12), (2, 1, 1, 'VIP卡', 200, 100, 24)"),
                  0);
    }
    // Gives a reference into the cache. Callers copy it into their issue or edit, which keeps
    // their amounts even if the cached type is replaced later.
    const CardTypeRec& Type(int id) { return *g_appCache->GetCurBranch()->cardTypes.at(id); }

    // The member goes through CardFormToMember as in the dialog, so it gets its initials, its
    // first password and its operator. Its id stays 0, which makes the issue write a new member.
    static CardIssue NewMemberIssue(const CardTypeRec& type, const char* name, const char* phone)
    {
        CardIssue issue;
        issue.member.mem_uCompId = kCompany;
        CardMemberForm form;
        form.name = QString::fromUtf8(name);
        form.phone = QString::fromUtf8(phone);
        form.birth = QDate(2018, 3, 4);
        CardFormToMember(form, issue.member, g_curUser);
        issue.type = type;
        issue.remark = QStringLiteral("新办");
        // Differs from the operator's 3 on purpose: swapped columns in the card row would show.
        issue.saleTeacher = 9;
        return issue;
    }
    // A member already stored, with a balance.
    MemberRec StoredMember(const char* name, const char* balance)
    {
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = kBranch;
        m.mem_strName = QString::fromUtf8(name);
        m.mem_strPhone = QStringLiteral("13900000009");
        // Fills in the id that the next statement needs. EXPECT is used since ASSERT cannot stand
        // in a function that returns a value.
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(Exec(StrFormat("update member set mem_dYuE=%s where mem_uId=%d", balance, m.mem_uId)), 0);
        // The same text goes into the row and the record, so the returned member agrees with the
        // server at this moment. Tests that need an outdated copy change the row afterwards.
        m.mem_dYuE = QString::fromUtf8(balance).toFloat();
        m.ClearPassword();
        return m;
    }
    // Works on its own copy and returns it with the member, card and number that the write filled
    // in, so callers must take the result. The total is deposit plus fee, 100 + 50 = 150 for the
    // cheap type, and the cash passed in has to cover it.
    CardIssue Issue(CardIssue issue, float cash)
    {
        PaymentRec pay;
        pay.pMember = &issue.member;
        pay.fTotal = Money::FromYuan(issue.type.mt_uYajin + issue.type.mt_uHuifei);
        pay.fXianJin = Money::FromRecord(cash);
        const CardStepFailure f = WriteCardIssue(*store, issue, pay, g_curUser);
        EXPECT_FALSE(f.Failed()) << f.text.toStdString();
        return issue;
    }
    // The change of an issued card to the dearer type, its deposit made up by 100.
    CardEdit DearerMakeUp(const CardIssue& issued)
    {
        CardEdit edit;
        edit.card = issued.card;
        edit.member = issued.member;
        edit.changeType = true;
        edit.type = Type(kDear);
        // Takes just the deposit difference, 200 - 100, and leaves the fee at 0, so the payments
        // that go with this edit are 100 and not 150.
        edit.makeUp = {100, 0};
        edit.expiry = QStringLiteral("2030-01-31");
        return edit;
    }
    // Joins the row counts of members, cards, deposits, cash flows and debts with the number of
    // spent vouchers. Equal strings before and after show that an act added no row in any of them.
    std::string Counts()
    {
        return Scalar("select concat_ws('|', (select count(*) from member), (select count(*) from memBkCards),"
                      " (select count(*) from yajin), (select count(*) from liushui), (select count(*) from qiankuan),"
                      " (select count(*) from coupons where co_uCostMemID<>0))");
    }
    // The voucher is stored unspent, so it does not change Counts() until a payment uses it.
    int AddVoucher(const QString& sn, int value)
    {
        CouponRec c;
        c.co_uCompId = kCompany;
        c.co_strSN = sn;
        c.co_uValue = value;
        EXPECT_EQ(CMoneyStore(*store).AddCoupon(c), 0) << store->GetLastErrorText().toStdString();
        return c.co_uId;
    }

    MsgRecorder recorder;
};

// One payment is split over three means so that each has to reach its own table, and the rows are
// then compared column by column.
TEST_F(CardEditStore, IssueToANewMemberWritesExactlyItsRows)
{
    const int voucher = AddVoucher(QStringLiteral("DJQ-20"), 20);
    CardIssue issue = NewMemberIssue(Type(kCheap), "李雷", "13900000001");
    PaymentRec pay;
    pay.pMember = &issue.member;
    pay.fTotal = Money::FromYuan(150);
    // 80 in cash, 50 owed and 20 by voucher make up the 150 of the cheap type.
    pay.fXianJin = Money::FromYuan(80);
    pay.fQianKuan = Money::FromYuan(50);
    pay.uCouponId = voucher;
    pay.uCouponValue = 20;
    pay.strCouponSN = QStringLiteral("DJQ-20");
    const CardStepFailure f = WriteCardIssue(*store, issue, pay, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();

    const int m = issue.member.mem_uId;
    ASSERT_NE(m, 0);
    // The member number is formed from the new id. No card number was given, so the card takes the
    // member's number as its own.
    const std::string number = FormatMemberNo(m).toStdString();
    EXPECT_EQ(issue.member.mem_strCardId.toStdString(), number);
    EXPECT_EQ(issue.card.strMemCId.toStdString(), number);
    EXPECT_EQ(Counts(), "1|1|1|1|1|1");
    // The comparison of password and phone must give 1: the column does not hold the phone in
    // plain form, although the phone was the password set.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_strCardId, mem_strName, mem_uLibId, mem_uStatu, mem_uAddOper,"
                               " mem_strPwd<>mem_strPhone, mem_dYuE) from member where mem_uId=%d", m)),
              number + "|李雷|1|0|3|1|0.00");
    // The server works out the expiry to compare with, 12 months from its own date, so a different
    // date on the test machine does not matter.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uId, uMemId, strMemCId, uTypeId, strTpName, uStatu, uSaleTeacher,"
                               " uAddOper, strRemark, strExpDate=date_add(curdate(), interval 12 month)) from memBkCards")),
              StrFormat("%d|%d|%s|1|普通卡|0|9|3|新办|1", issue.card.uId, m, number.c_str()));
    EXPECT_EQ(Scalar("select concat_ws('|', yj_uLibId, yj_uMemId, yj_strMemCid, yj_strMemName, yj_uYaJin, yj_uStatu,"
                     " yj_uGetOperId) from yajin"),
              StrFormat("1|%d|%s|李雷|100|0|3", m, number.c_str()));
    // Cash and voucher stand in separate columns, 80.00 and 20.00. The 50 owed is checked in its
    // own table further down.
    EXPECT_EQ(Scalar("select concat_ws('|', ls_uLibId, ls_uMemId, ls_strMemCId, ls_uAction, ls_fXianJin, ls_fYuE,"
                     " ls_fDaiJinQuan, ls_uOperId, ls_strMemo) from liushui"),
              StrFormat("1|%d|%s|0|80.00|0.00|20.00|3|借书卡办理 押金：100  ，会费：50 ", m, number.c_str()));
    // The payment record gets the id of the cash-flow row written for it.
    EXPECT_EQ(pay.uLiuShuiId, std::stoi(Scalar("select ls_uId from liushui")));
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', co_uCostMemID, co_strCostMemName) from coupons where co_uId=%d",
                               voucher)),
              StrFormat("%d|李雷", m));
    // The debt points at the card through uYwId, so it can be traced to the issue it came from and
    // not just to the member.
    EXPECT_EQ(Scalar("select concat_ws('|', uMemId, fQianKuan, uYwType, uYwId, uTeacher, strRemark) from qiankuan"),
              StrFormat("%d|50.00|2|%d|3|李雷 办理书卡欠费", m, issue.card.uId));

    // After the commit: the new member and its card in the cache, the card under its id.
    MemberCardRec* cached = CacheIssuedCard(Session(), issue);
    ASSERT_TRUE(cached);
    // The lookup must give the very object that was returned, which later edits change in place; a
    // second copy would fall out of step.
    EXPECT_EQ(g_appCache->FindCachedCard(issue.card.uId, kBranch), cached);
    MemberRec* member = g_appCache->FindCurBranchMember(m);
    ASSERT_TRUE(member);
    // The password was set for the insert and must not stay in the cached member.
    EXPECT_TRUE(member->Rare().mem_strPwd.isEmpty());
}

// The issue fails in its payment part, after it was also asked to write member data. Everything
// belongs to one transaction, so the changed remark has to disappear together with the card.
TEST_F(CardEditStore, AFailedPostingLeavesNothing)
{
    struct Case {
        const char* name;
        bool spentVoucher;
        float fromBalance;
        const char* text;
    };
    const Case cases[] = {
        {"voucher already spent", true, 0, "代金券不存在或已使用"},
        {"balance too short", false, 150, "会员余额不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one database, so rows add up and each round has its own member and its
        // own count to compare with.
        const MemberRec holder = StoredMember("韩梅梅", "10.00");
        CardIssue issue;
        issue.member = holder;
        issue.writeMember = true;
        issue.memberRead = holder;
        // This change makes a partial write visible: if the member row were kept while the payment
        // failed, the remark would be in it.
        issue.member.mem_strRemark = QStringLiteral("改过");
        issue.type = Type(kCheap);
        PaymentRec pay;
        pay.fTotal = Money::FromYuan(150);
        if (c.spentVoucher) {
            const int voucher = AddVoucher(QStringLiteral("DJQ-X"), 20);
            // Spent beforehand for member 99, so the issue finds a voucher that exists but can no
            // longer be taken.
            ASSERT_EQ(CMoneyStore(*store).SpendCoupon(kCompany, voucher, 99, QStringLiteral("别人"), QStringLiteral("2026-01-01")), 0);
            pay.uCouponId = voucher;
            pay.uCouponValue = 20;
            // 130 in cash and 20 by voucher add up to the 150 due, so the payment itself is
            // complete and the spent voucher is the reason for the refusal.
            pay.fXianJin = Money::FromYuan(130);
        } else {
            // Asks 150 of a balance of 10.00.
            pay.fYuE = Money::FromRecord(c.fromBalance);
        }
        // Counted after the voucher is added and spent, since Counts() includes spent vouchers and
        // would otherwise differ for that reason.
        const std::string withVoucher = Counts();
        const CardStepFailure f = WriteCardIssue(*store, issue, pay, g_curUser);
        EXPECT_TRUE(f.Failed());
        EXPECT_EQ(f.caption, QStringLiteral("错误"));
        EXPECT_EQ(f.text, QString::fromUtf8(c.text));
        EXPECT_EQ(Counts(), withVoucher);
        EXPECT_EQ(Scalar(StrFormat("select concat(mem_dYuE, '|', mem_strRemark) from member where mem_uId=%d",
                                   holder.mem_uId)),
                  "10.00|");
        // The record in memory must also keep its 10.00 yuan, 1000 cents, or the desk would show a
        // charge that was rolled back.
        EXPECT_EQ(ToCents(issue.member.mem_dYuE), 1000);
        // A transaction left open would take in the writes of the next round.
        EXPECT_FALSE(store->InTransaction());
    }
}

TEST_F(CardEditStore, ACancelledPaymentOrANewMemberNotConfirmedWritesNothing)
{
    const std::string before = Counts();
    // The first round declines the issue question, so payment must not be reached. The second
    // agrees and then cancels the payment. Both must leave the same nothing.
    for (int answer : {IDNO, IDYES}) {
        recorder.Clear();
        recorder.Answer(answer);
        int paid = 0;
        CDlgBKCardEdit dlg(nullptr);
        // Takes the place of the payment dialog: returning false means cancelled, and the counter
        // tells whether it was reached. The amount asked is 100 + 50 yuan, 15000 cents.
        const PaymentScript script([&](PaymentRec& pay, QWidget*) {
            ++paid;
            EXPECT_EQ(ToCents(pay.fTotal), 15000);
            return false;
        });
        dlg.show();
        dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findData(kCheap));
        dlg.NameEdit()->setText(QStringLiteral("李雷"));
        dlg.PhoneEdit()->setText(QStringLiteral("13900000001"));
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible());
        // The question comes before any money is taken.
        EXPECT_EQ(recorder.Texts(), QStringList({CardIssueQuestion(50, 100)}));
        EXPECT_EQ(paid, answer == IDYES ? 1 : 0);
        EXPECT_EQ(Counts(), before);
        // Neither the form nor the cache may hold a card that the server does not have.
        EXPECT_FALSE(dlg.IssuedCard());
        EXPECT_TRUE(g_appCache->GetCurBranch()->cards.empty());
    }
}

// Runs the whole path of an edit: the form notices the dearer type, the make-up dialog proposes
// amounts, the payment takes their sum, and the write follows. The cached card changes last.
TEST_F(CardEditStore, EditToADearerTypeCollectsTheDifference)
{
    CardIssue issue = Issue(NewMemberIssue(Type(kCheap), "李雷", "13900000001"), 150);
    MemberCardRec* card = CacheIssuedCard(Session(), issue);
    ASSERT_TRUE(card);
    // Expected to run 24 months from today, the dear type's term, and not to be added to the 12
    // months the card already had.
    const std::string expiry = Scalar("select date_add(curdate(), interval 24 month)");

    CDlgBKCardEdit dlg(card);
    // Runs in place of the modal make-up dialog. It checks the proposed amounts, 200 - 100 and 100
    // - 50, before pressing OK.
    dlg.SetChangeRunner([&](CDlgChangeCard& change) {
        change.show();
        EXPECT_EQ(change.DepositEdit()->value(), 100);
        EXPECT_EQ(change.FeeEdit()->value(), 50);
        EXPECT_EQ(change.ExpiryEdit()->date().toString("yyyy-MM-dd").toStdString(), expiry);
        change.OkButton()->click();
        // The dialog's own result is passed on, so an OK it refused would reach the form as a
        // cancel.
        return change.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    Money asked;
    const PaymentScript script([&](PaymentRec& pay, QWidget*) {
        // Kept outside the script because the payment record belongs to the form. The sum must be
        // 100 + 50, or 15000 cents.
        asked = pay.fTotal;
        pay.fXianJin = pay.fTotal;
        return true;
    });
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改书卡"));
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("李雷"));
    dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findData(kDear));
    EXPECT_EQ(dlg.DepositLabel()->text(), QStringLiteral("200 元"));
    dlg.accept();
    EXPECT_EQ(recorder.Texts(), QStringList());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(ToCents(asked), 15000);

    EXPECT_EQ(Scalar("select concat_ws('|', uTypeId, strTpName, strExpDate) from memBkCards"),
              "2|VIP卡|" + expiry);
    // The make-up is added to the deposit row the issue wrote, 100 + 100.
    EXPECT_EQ(Scalar("select yj_uYaJin from yajin"), "200");
    // The issue wrote a cash-flow row too, so the highest id picks the one of the make-up.
    EXPECT_EQ(Scalar("select concat_ws('|', ls_fXianJin, ls_strMemo) from liushui order by ls_uId desc limit 1"),
              "150.00|会员书卡类型变更，补交押金100 会费50");
    // The cached card follows only now.
    EXPECT_EQ(card->uTypeId, kDear);
    EXPECT_EQ(card->strTpName, QStringLiteral("VIP卡"));
    EXPECT_EQ(card->strExpDate.toStdString(), expiry);
}

// Three edits that must not move the card off its type: a cheaper choice that is still saved, a
// make-up that is cancelled, and a payment that is cancelled.
TEST_F(CardEditStore, ACheaperTypeOrACancelledMakeUpLeavesTheTypeAlone)
{
    CardIssue issue = Issue(NewMemberIssue(Type(kDear), "李雷", "13900000001"), 300);
    MemberCardRec* card = CacheIssuedCard(Session(), issue);
    ASSERT_TRUE(card);
    // Taken after the issue wrote its own flow; the same count at the end proves that none of the
    // three edits took money.
    const std::string flows = Scalar("select count(*) from liushui");
    {
        // Cheaper: no make-up, no payment; only the remark (and member data) are written.
        CDlgBKCardEdit dlg(card);
        dlg.SetChangeRunner([](CDlgChangeCard&) {
            ADD_FAILURE() << "no make-up for a cheaper type";
            return IDCANCEL;
        });
        const PaymentScript script([](PaymentRec&, QWidget*) {
            ADD_FAILURE() << "no payment for a cheaper type";
            return false;
        });
        dlg.show();
        dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findData(kCheap));
        dlg.LockBox()->click(); // unlock the member's data
        dlg.RemarkEdit()->setText(QStringLiteral("换便宜卡"));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The type chosen in the form was the cheap one, yet the row keeps type 2. The remark is
        // saved all the same, so the edit counts as accepted.
        EXPECT_EQ(Scalar("select concat_ws('|', uTypeId, strRemark) from memBkCards"), "2|换便宜卡");
        EXPECT_EQ(card->uTypeId, kDear);
        EXPECT_EQ(card->Rare().strRemark, QStringLiteral("换便宜卡"));
    }
    // Back to a dearer type with the make-up cancelled, then the payment cancelled.
    CardTypeRec cheap = *Session().Cache().GetCurBranch()->cardTypes.at(kCheap);
    // A fee of 500 against the card's 100 leaves 400 to make up. That makes this type the dearer
    // one although its deposit is still lower, 100 against 200.
    cheap.mt_uHuifei = 500;
    Session().PutCardType(cheap);
    // The first round stops at the make-up dialog. The second gets past it and stops at the
    // payment, which the script declines in both.
    for (bool cancelPayment : {false, true}) {
        CDlgBKCardEdit dlg(card);
        dlg.SetChangeRunner([&](CDlgChangeCard&) { return cancelPayment ? IDOK : IDCANCEL; });
        const PaymentScript script([](PaymentRec&, QWidget*) { return false; });
        dlg.show();
        dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findData(kCheap));
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(Scalar("select uTypeId from memBkCards"), "2");
        EXPECT_EQ(card->uTypeId, kDear);
    }
    EXPECT_EQ(Scalar("select count(*) from liushui"), flows);
}

// One member holds two cards with a deposit row each, so a make-up looked up by member alone could
// land on the wrong card.
TEST_F(CardEditStore, DepositMakeUpGrowsOnlyThatCardsRow)
{
    CardIssue first = Issue(NewMemberIssue(Type(kCheap), "李雷", "13900000001"), 150);
    // The copy carries the stored member's id, so issuing it again adds a second card to the same
    // member.
    CardIssue second = first;
    second.member = first.member;
    // An own number tells the two deposit rows apart; without it the second card would take the
    // member's number as the first did.
    second.cardNumber = QStringLiteral("K-2");
    second = Issue(second, 150);
    ASSERT_EQ(Scalar("select group_concat(yj_strMemCid, '=', yj_uYaJin order by yj_uId)"
                     " from yajin"),
              first.card.strMemCId.toStdString() + "=100,K-2=100");

    CardEdit edit = DearerMakeUp(second);
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(100);
    pay.fXianJin = Money::FromYuan(100);
    CardStepFailure f = WriteCardEdit(*store, edit, &pay, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.text.toStdString();
    EXPECT_EQ(Scalar("select group_concat(yj_strMemCid, '=', yj_uYaJin order by yj_uId) from yajin"),
              first.card.strMemCId.toStdString() + "=100,K-2=200");

    // A card without a held deposit row gets one of the make-up.
    ASSERT_EQ(Exec("update yajin set yj_uStatu=1 where yj_strMemCid='K-2'"), 0);
    // The page reads the card again, of the cheaper type once more.
    ASSERT_EQ(Exec(StrFormat("update memBkCards set uTypeId=%d where strMemCId='K-2'", kCheap)), 0);
    // Reads the card back from the table, where the statement above has set the cheaper type
    // again.
    std::vector<std::unique_ptr<MemberCardRec>> listed;
    ASSERT_EQ(CCardStore(*store).ListCardsBySql(listed, "select * from memBkCards where strMemCId='K-2'"), 0);
    ASSERT_EQ(listed.size(), 1u);
    // A change is refused when the card no longer matches what the desk read, so the second edit
    // has to start from the fresh row.
    edit.card = *listed.front();
    f = WriteCardEdit(*store, edit, &pay, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.text.toStdString();
    // The closed row stays at 200 with status 1. The make-up of 100 opens a third row with status
    // 0, because money must not be added to a deposit that is already settled.
    EXPECT_EQ(Scalar("select group_concat(yj_strMemCid, '=', yj_uYaJin, '/', yj_uStatu order by yj_uId) from yajin"),
              first.card.strMemCId.toStdString() + "=100/0,K-2=200/1,K-2=100/0");
}

// A make-up goes into the deposit row the cancellation will find, also one that older issues
// kept under the member's number: one row holds the whole deposit, paid back once.
TEST_F(CardEditStore, DepositMakeUpJoinsTheRowTheCancellationPaysBack)
{
    for (const bool underMemberNumber : {false, true}) {
        SCOPED_TRACE(underMemberNumber ? "row under the member's number" : "row under the card's number");
        // Starts from an empty store each time, since the queries below name no card and would
        // pick up the other round's rows.
        StartWithTypes();
        CardIssue issue = NewMemberIssue(Type(kCheap), "李雷", "13900000001");
        issue.cardNumber = QStringLiteral("K-1");
        issue = Issue(issue, 150);
        const std::string memberNo = issue.member.mem_strCardId.toStdString();
        // If the two numbers were equal, both rounds would test the same thing.
        ASSERT_NE(memberNo, "K-1");
        // Moves the deposit row to the member's number, the way older issues kept it; the card
        // itself stays K-1.
        if (underMemberNumber) {
            ASSERT_EQ(Exec("update yajin set yj_strMemCid='" + memberNo + "'"), 0);
        }
        const std::string held = underMemberNumber ? memberNo : "K-1";

        CardEdit edit = DearerMakeUp(issue);
        PaymentRec pay;
        pay.fTotal = Money::FromYuan(100);
        pay.fXianJin = Money::FromYuan(100);
        const CardStepFailure f = WriteCardEdit(*store, edit, &pay, g_curUser);
        ASSERT_FALSE(f.Failed()) << f.text.toStdString();
        // One row with 100 + 100, still under the number it had. A second row would be left unpaid
        // when the cancellation settles the one it finds.
        EXPECT_EQ(Scalar("select group_concat(yj_strMemCid, '=', yj_uYaJin order by yj_uId) from yajin"), held + "=200");

        // The same lookup the cancellation uses, by the card's number, must find the row in both
        // rounds.
        const std::unique_ptr<DepositRec> deposit =
            CMoneyStore(*store).GetCardDeposit(kCompany, kBranch, issue.member.mem_uId, issue.card.strMemCId);
        ASSERT_TRUE(deposit);
        EXPECT_EQ(CardCancelDepositView(deposit.get()).amountText, QStringLiteral("200"));
        EXPECT_EQ(CardCancelDepositView(deposit.get()).refundStart, 200);
        MemberCardRec written;
        const CardStepFailure c =
            WriteCardCancellation(*store, edit.card, deposit.get(), 200, QString(), written);
        ASSERT_FALSE(c.Failed()) << c.text.toStdString();
        // The row shows 200 held, 200 paid back and status 1, so the made-up part was returned
        // with the first part.
        EXPECT_EQ(Scalar("select group_concat(yj_uYaJin, '/', yj_uPayBack, '/', yj_uStatu) from yajin"), "200/200/1");
        // A refund is a cash flow with a minus sign, and there is a single one for the whole 200.
        EXPECT_EQ(Scalar("select group_concat(ls_fXianJin) from liushui where ls_strMemo like '书卡注销%'"), "-200.00");
    }
}

// The card form edits a few of the member's columns: an issue to a stored member and a card
// edit write those the form changed, never the grade, school and family texts the cached
// member lacks, nor what another desk changed meanwhile.
TEST_F(CardEditStore, TheCardFormWritesOnlyTheMemberColumnsItChanged)
{
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "card edit" : "card issue");
        StartWithTypes();
        // This copy is taken before the row is changed below, so from then on it is the outdated
        // record a desk would have in its cache.
        const MemberRec cached = StoredMember("韩梅梅", "0");
        CardIssue first;
        first.member = cached;
        first.type = Type(kCheap);
        // An edit needs a card to work on; the issue round writes its first card later, as the act
        // under test.
        if (editing)
            first = Issue(first, 150);
        // Written past the desk's copy: texts the copy does not hold, and an address changed by
        // someone else meanwhile.
        ASSERT_EQ(Exec(StrFormat("update member set strLevl='三级', strSchool='一中', strFather='韩父', strTelMom='139',"
                                 " strAddr='另一台改的地址' where mem_uId=%d",
                                 cached.mem_uId)),
                  0);
        // The form is filled from the outdated copy and then changes phone and remark, so these
        // two are the columns the write may touch.
        CardMemberForm form = CardFormFromMember(cached);
        form.phone = QStringLiteral("13911112222");
        form.remark = QStringLiteral("新备注");
        MemberRec member = cached;
        CardFormToMember(form, member, g_curUser);
        CardStepFailure f;
        if (editing) {
            CardEdit edit;
            edit.card = first.card;
            edit.member = member;
            edit.writeMember = true;
            // The member as it was read is what the write compares with to find the changed
            // columns. Compared with the row instead, the old address would look like an edit and
            // overwrite the new one.
            edit.memberRead = cached;
            // There is no payment record, as the card keeps its type and nothing is collected.
            f = WriteCardEdit(*store, edit, nullptr, g_curUser);
        } else {
            CardIssue issue;
            issue.member = member;
            issue.writeMember = true;
            issue.memberRead = cached;
            issue.type = Type(kCheap);
            PaymentRec pay;
            pay.pMember = &issue.member;
            pay.fTotal = Money::FromYuan(150);
            pay.fXianJin = Money::FromYuan(150);
            f = WriteCardIssue(*store, issue, pay, g_curUser);
        }
        ASSERT_FALSE(f.Failed()) << f.text.toStdString();
        // Phone and remark come from the form, and the other columns stand as the update above
        // left them.
        EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_strName, mem_strPhone, mem_strRemark, strAddr, strLevl,"
                                   " strSchool, strFather, strTelMom) from member where mem_uId=%d",
                                   cached.mem_uId)),
                  "韩梅梅|13911112222|新备注|另一台改的地址|三级|一中|韩父|139");
    }
}

// Whether the balance carries both charges decides the outcome: two of 60 exceed 100, so one must
// be refused, while two of 40 leave 20.
TEST_F(CardEditStore, TwoDesksChargingOneBalanceNeverLoseAnUpdate)
{
    // Two cards of one member, both changed at once and paid from the balance: each charge
    // takes from the row as it stands; one that the balance cannot carry is refused whole.
    MemberRec holder = StoredMember("韩梅梅", "100.00");
    CardIssue a, b;
    a.member = b.member = holder;
    a.type = b.type = Type(kCheap);
    b.cardNumber = QStringLiteral("K-B");
    a = Issue(a, 150);
    b = Issue(b, 150);
    // The second desk needs its own connection, because the two transactions have to meet on the
    // server.
    auto other = Connect();
    ASSERT_TRUE(other);

    constexpr int kRounds = 15;
    int refused = 0, bothPaid = 0, lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The fee to collect is 60 each time. The part says how much comes from the balance and
        // the rest is cash: 0 in the first pass, 20 in the second.
        for (const float part : {60.0f, 40.0f}) {
            ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=100 where mem_uId=%d", holder.mem_uId)), 0);
            // Both cards as the pages read them: of the cheap type, expiring as issued.
            ASSERT_EQ(Exec(StrFormat("update memBkCards set uTypeId=1, strTpName='%s', strExpDate='%s'",
                                     a.card.strTpName.toUtf8().constData(),
                                     a.card.strExpDate.left(10).toUtf8().constData())),
                      0);
            const std::string flowsBefore = Scalar("select count(*) from liushui");
            CardEdit ea, eb;
            // The pairs hold pointers, so the loop fills ea and eb themselves and not copies of
            // them.
            for (auto [edit, issue] : {std::pair{&ea, &a}, std::pair{&eb, &b}}) {
                edit->card = issue->card;
                edit->member = issue->member;
                // Both desks believe the balance is 100, which is outdated for the one that
                // charges second. A write that subtracted from this value would lose the other's
                // charge.
                edit->member.mem_dYuE = 100;
                edit->changeType = true;
                edit->type = Type(kDear);
                // A fee alone, so the race is about the balance and no deposit row is changed.
                edit->makeUp = {0, 60};
                edit->expiry = QStringLiteral("2030-01-31");
            }
            PaymentRec pa, pb;
            pa.fTotal = pb.fTotal = Money::FromYuan(60);
            pa.fYuE = pb.fYuE = Money::FromRecord(part);
            pa.fXianJin = pb.fXianJin = Money::FromYuan(60) - Money::FromRecord(part);
            CardStepFailure fa, fb;
            // Both threads wait here until the other has arrived, so the two writes start as close
            // together as possible.
            std::latch start(2);
            std::thread racer([&] {
                start.arrive_and_wait();
                // The thread keeps to its own connection, edit, payment and result; the main
                // thread reads them after the join.
                fb = WriteCardEdit(*other, eb, &pb, g_curUser);
            });
            start.arrive_and_wait();
            fa = WriteCardEdit(*store, ea, &pa, g_curUser);
            racer.join();

            const std::string balance =
                Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", holder.mem_uId));
            const int flows = std::stoi(Scalar("select count(*) from liushui")) - std::stoi(flowsBefore);
            if (part > 50) {
                // 60 + 60 > 100: exactly one goes through.
                EXPECT_NE(fa.Failed(), fb.Failed());
                const CardStepFailure& loser = fa.Failed() ? fa : fb;
                EXPECT_EQ(loser.text, QStringLiteral("会员余额不足"));
                EXPECT_EQ(loser.caption, QStringLiteral("修改会员书卡类型支付失败"));
                EXPECT_EQ(balance, "40.00");
                EXPECT_EQ(flows, 1);
                // The refused desk must not have changed its card's type either: the type and the
                // charge stand or fall together.
                EXPECT_EQ(Scalar("select count(*) from memBkCards where uTypeId=2"), "1");
                refused += fa.Failed() || fb.Failed();
                lost += balance != "40.00";
            } else {
                EXPECT_FALSE(fa.Failed()) << fa.text.toStdString();
                EXPECT_FALSE(fb.Failed()) << fb.text.toStdString();
                EXPECT_EQ(balance, "20.00");
                EXPECT_EQ(flows, 2);
                // The desk that committed last read the server's balance after both.
                EXPECT_EQ(std::min(ToCents(ea.member.mem_dYuE), ToCents(eb.member.mem_dYuE)), 2000);
                bothPaid += !fa.Failed() && !fb.Failed();
                lost += balance != "20.00";
            }
        }
    }
    // Each round runs once with each part, so both counters have to reach the number of rounds.
    EXPECT_EQ(refused, kRounds);
    EXPECT_EQ(bothPaid, kRounds);
    EXPECT_EQ(lost, 0);
    std::cout << "[ rounds " << kRounds << " x 2, refused " << refused << ", both paid " << bothPaid << ", lost "
              << lost << " ]\n";
}

// The cancellation as the card list writes it on another desk: the card closed and its whole
// held deposit paid back.
bool CancelPayingBack(CDBRemote& desk, const CardIssue& issued)
{
    // The deposit is read before the write, which leaves a gap where another desk's make-up can
    // come in. The race test below counts on that gap.
    const std::unique_ptr<DepositRec> deposit =
        CMoneyStore(desk).GetCardDeposit(kCompany, kBranch, issued.member.mem_uId, issued.card.strMemCId);
    MemberCardRec written;
    // No held deposit gives false before the pointer is used. The refund is what is still held,
    // for example 200 - 0 = 200, and a refused write gives false as well.
    return deposit && !WriteCardCancellation(desk, issued.card, deposit.get(), deposit->yj_uYaJin - deposit->yj_uPayBack,
                                             QString(), written)
                           .Failed();
}

// What the two desks leave: the card's status and type, the deposit rows, and the make-up's
// cash-flow rows.
constexpr const char* kCardAndMoney = ("select concat_ws('|', (select concat(uStatu, '/', uTypeId) from memBkCards),"
                    " (select group_concat(yj_uYaJin, '/', yj_uPayBack order by yj_uId) from yajin),"
                    " (select count(*) from liushui where ls_strMemo like '会员书卡类型变更%'))");

// The payment can stay open for a long time, so the card may be closed after the form read it. The
// write has to check the card again, and money already entered must not be posted.
TEST_F(CardEditStore, ATypeChangeOnACardCancelledInsideItsPaymentTakesNoMakeUp)
{
    CardIssue issue = Issue(NewMemberIssue(Type(kCheap), "李雷", "13900000001"), 150);
    MemberCardRec* card = CacheIssuedCard(Session(), issue);
    ASSERT_TRUE(card);
    auto other = Connect();
    CDlgBKCardEdit dlg(card);
    dlg.SetChangeRunner([&](CDlgChangeCard& change) {
        change.show();
        change.OkButton()->click();
        return change.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    const PaymentScript script([&](PaymentRec& pay, QWidget*) {
        // Another desk cancels the card while this desk is still at the payment, and that
        // cancellation must go through.
        EXPECT_TRUE(CancelPayingBack(*other, issue));
        pay.fXianJin = pay.fTotal;
        return true;
    });
    dlg.show();
    dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findData(kDear));
    dlg.accept();
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts().front().contains(QStringLiteral("书卡已被其他操作修改，请刷新后重试")))
        << recorder.Texts().front().toStdString();
    // The card is closed with status 9 and keeps type 1, its 100 is paid back in full, and there
    // is no make-up flow.
    EXPECT_EQ(Scalar(kCardAndMoney), "9/1|100/100|0");
}

// The opposite order to the test above: here the type change comes first and the cancellation
// holds an outdated deposit.
TEST_F(CardEditStore, ACancellationWhoseDepositGrewInsideItsDialogPaysNothingBack)
{
    CardIssue issue = Issue(NewMemberIssue(Type(kCheap), "李雷", "13900000001"), 150);
    // The cancellation dialog shows the deposit held; another desk's type change makes it up meanwhile.
    const std::unique_ptr<DepositRec> shown =
        CMoneyStore(*store).GetCardDeposit(kCompany, kBranch, issue.member.mem_uId, issue.card.strMemCId);
    ASSERT_TRUE(shown);
    auto other = Connect();
    CardEdit edit = DearerMakeUp(issue);
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(100);
    pay.fXianJin = Money::FromYuan(100);
    ASSERT_FALSE(WriteCardEdit(*other, edit, &pay, g_curUser).Failed());
    MemberCardRec written;
    // Hands over the record read before the make-up and a refund of 100, while the row now holds
    // 200. Accepting it would close the card with 100 still held.
    const CardStepFailure f = WriteCardCancellation(*store, issue.card, shown.get(), 100, QString(), written);
    EXPECT_TRUE(f.Failed());
    EXPECT_TRUE(f.text.contains(QStringLiteral("押金已被其他操作修改，请刷新后重试"))) << f.text.toStdString();
    // The card stays open with the dear type, holds 200 with nothing paid back, and has the one
    // flow of the make-up.
    EXPECT_EQ(Scalar(kCardAndMoney), "0/2|200/0|1");
}

// A loss report or a suspension inside the type change's payment: the change takes nothing.
TEST_F(CardEditStore, ATypeChangeOfACardReportedLostOrSuspendedMeanwhileTakesNoMakeUp)
{
    // The expected texts differ in the card's status, 1 for the loss report and 2 for the
    // suspension. Type, deposit and flows stay as issued.
    const std::pair<CardMenuEntry, const char*> cases[] = {{CardMenuEntry::ReportLoss, "1/1|100/0|0"},
                                                           {CardMenuEntry::Suspend, "2/1|100/0|0"}};
    for (const auto& [entry, expected] : cases) {
        SCOPED_TRACE(expected);
        // The summary query reads the card table as a single value, which the server refuses for
        // more than one row, so each case starts with an empty store.
        StartWithTypes();
        CardIssue issue = Issue(NewMemberIssue(Type(kCheap), "李雷", "13900000001"), 150);
        auto other = Connect();
        // The status is changed through the other connection. The card in issue keeps its old
        // status, and the edit below is built from that copy.
        CCardStatusAct change(issue.card, *CardStatusChangeOf(entry), QDateTime::currentDateTime());
        QString failure;
        ASSERT_EQ(change.Write(*other, failure), 0) << failure.toStdString();
        CardEdit edit = DearerMakeUp(issue);
        PaymentRec pay;
        pay.fTotal = Money::FromYuan(100);
        pay.fXianJin = Money::FromYuan(100);
        const CardStepFailure f = WriteCardEdit(*store, edit, &pay, g_curUser);
        EXPECT_EQ(f.text, QStringLiteral("书卡已被其他操作修改，请刷新后重试"));
        EXPECT_EQ(Scalar(kCardAndMoney), expected);
    }
}

// Runs the two orders of the tests above against each other without fixing which desk comes first.
// Each possible pair of results has one valid final state.
TEST_F(CardEditStore, ATypeChangeRacingACancellationNeverHoldsADepositOnAClosedCard)
{
    CardIssue issue = Issue(NewMemberIssue(Type(kCheap), "李雷", "13900000001"), 150);
    auto desks = std::make_pair(Connect(), Connect());
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        // These four statements put back the state just after the issue: an open cheap card, its
        // first deposit row with 100 held, and the issue's own cash flow.
        ASSERT_EQ(Exec("update memBkCards set uStatu=0, uTypeId=1, strTpName='普通卡'"), 0);
        // The inner select is wrapped in a derived table because MySQL does not let a delete read
        // its own table directly in a subquery.
        ASSERT_EQ(Exec("delete from yajin where yj_uId>(select m from (select min(yj_uId) m from yajin) f)"), 0);
        ASSERT_EQ(Exec("update yajin set yj_uYaJin=100, yj_uPayBack=0, yj_uStatu=0"), 0);
        ASSERT_EQ(Exec("delete from liushui where ls_strMemo not like '借书卡办理%'"), 0);
        // Each side has its own connection and just reads the shared issue; the edit and the
        // payment are built inside the function that uses them.
        const auto [changed, cancelled] = testsupport::RaceTogether(
            [&] {
                CardEdit edit = DearerMakeUp(issue);
                PaymentRec pay;
                pay.fTotal = Money::FromYuan(100);
                pay.fXianJin = Money::FromYuan(100);
                return !WriteCardEdit(*desks.first, edit, &pay, g_curUser).Failed();
            },
            [&] { return CancelPayingBack(*desks.second, issue); });
        // The make-up is taken only before the cancellation, which then pays all of it back or,
        // having read the deposit before it, is refused.
        const std::string expected = !changed ? "9/1|100/100|0" : cancelled ? "9/2|200/200|1" : "0/2|200/0|1";
        // Both sides failing is wrong too: one of them has to win. With one refused, the state
        // must be exactly what the other would leave alone, such as 9/1|100/100|0 for the
        // cancellation.
        if ((!changed && !cancelled) || Scalar(kCardAndMoney) != expected)
            ++wrong;
    }
    std::cout << "[race] type change against cancellation: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

} // namespace

}  // namespace cardedit_store_test
