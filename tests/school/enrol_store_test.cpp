// Enrolment, renewal and the arrears make-up against the real server: the rows each writes,
// the arrears found again by the membership, a payment never charged twice, and a failed step
// leaving nothing.
#include "data/store/schoolstore.h"
#include "enrol_fixture.h"

#include "data/payment.h"
#include "data/store/cardstore.h"
#include "members/cards/cardissue.h"
#include "members/memberservice.h"
#include "school/students/clsmemacts.h"
#include "school/schoolservice.h"
#include "support/payment_script.h"
#include "school/students/dlgclsmemmanage.h"
#include "shell/memberdialogs.h"
#include "support/race.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

#include <iostream>

namespace enroltest {
namespace {

TEST_F(EnrolStore, EnrolmentWithGiftCardReferralAndDebtWritesExactlyItsRows)
{
    MemberRec& student = Student("李雷");
    const MemberRec& referrer = Student("韩梅梅");
    EnrolmentOrder o = Order(student, 10, 2);
    AddReferral(o, referrer, 2);
    AddGiftCard(o);
    // The fees are 800 + 50 + 100 = 950, of which 700 is paid in cash and 250 stays owed.
    PaymentRec pay = Pay(o, 700, 250);
    // The order is changed in place: the new membership id and the written card are read back from
    // it below.
    const EnrolStepFailure f = WriteEnrolment(*store, o, pay, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();

    // The referrer accounts for the second membership and the second history row. There is one
    // payment, one debt, one card and one deposit, all of the student.
    EXPECT_EQ(Counts(), "2|2|1|1|1|1");
    const int s = student.mem_uId;
    const int r = referrer.mem_uId;
    const std::string membership = Scalar(StrFormat("select uId from t_clsmem where uMemId=%d", s));
    EXPECT_EQ(std::to_string(o.enrol.uId), membership);
    // The 12 lessons are 10 bought plus 2 given, and status 1 marks the membership as in arrears
    // because 250 is owed.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uLibId, uClsId, uTotalKeShi, uCostTimes, uStatu) from t_clsmem"
                               " where uMemId=%d", s)),
              "1|10|12|0|1");
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uStatu, strRemark) from t_clsmem where uMemId=%d", r)),
              "2|0| 推介 李雷 报班《英语一班》 赠送2次课");
    const std::string flow = Scalar("select ls_uId from liushui");
    const std::string referralHistory = Scalar(StrFormat("select uId from t_baobanhis where uMemId=%d", r));
    // The referral history is of type 2 and has payment id 0, since no money belongs to it.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uBaoBanType, uZengSongKeci, uFkId) from t_baobanhis"
                               " where uMemId=%d", r)),
              "2|2|0");
    // This row points to both the payment and the referrer's history row, so those two ids must be
    // known before it can be complete.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uBaoBanType, uTotalKeShi, uZengSongKeci, uXueFei, uYaJin,"
                               " uMonthBkCard, uFkId, uTuiJHisId, strRemark) from t_baobanhis where uMemId=%d", s)),
              "0|10|2|800|100|6|" + flow + "|" + referralHistory + "|暑期 由 韩梅梅 推介 赠送2次课");
    // Only the 700 received is booked as cash. The 250 owed appears in qiankuan alone.
    EXPECT_EQ(Scalar("select concat_ws('|', ls_uLibId, ls_uMemId, ls_fXianJin, ls_fYuE, ls_uOperId, ls_strMemo)"
                     " from liushui"),
              StrFormat("1|%d|700.00|0.00|3|报班：英语一班 , 学费：800,书费：50  赠送书卡押金：100", s));
    // The arrears name the membership, which the make-up finds them by.
    EXPECT_EQ(Scalar("select concat_ws('|', uMemId, fQianKuan, uYwType, uYwId, strPayDate, strRemark) from qiankuan"),
              StrFormat("%d|250.00|1|%s||报班 英语一班 欠费", s, membership.c_str()));
    // The server compares the expiry with its own date and returns 1 for a match, so the test
    // needs no fixed calendar date.
    EXPECT_EQ(Scalar("select concat_ws('|', uMemId, uTypeId, uStatu, strMemCId, uAddOper,"
                     " strExpDate=date_add(curdate(), interval 6 month)) from memBkCards"),
              StrFormat("%d|5|0|%s|3|1", s, student.mem_strCardId.toStdString().c_str()));
    EXPECT_EQ(Scalar("select concat_ws('|', yj_uMemId, yj_uYaJin, yj_uStatu, yj_uGetOperId) from yajin"),
              StrFormat("%d|100|0|3", s));
    EXPECT_EQ(o.writtenCard.uMemId, s);
}

TEST_F(EnrolStore, RenewalAddsToTheMembershipAndLinksItsPayment)
{
    MemberRec& student = Student("李雷", "100");
    EnrolmentOrder first = Order(student, 10, 0);
    PaymentRec pay = Pay(first, 850);
    ASSERT_FALSE(WriteEnrolment(*store, first, pay, g_curUser).Failed());

    EnrolmentOrder renewal = Order(student, 6, 2, true);
    // The renewal also costs 850, here 770 in cash and 80 from the stored balance of 100, which
    // must leave 20.
    PaymentRec again = Pay(renewal, 770, 0, 80);
    const EnrolStepFailure f = WriteEnrolment(*store, renewal, again, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();

    // A renewal adds a history row and a payment but no second membership.
    EXPECT_EQ(Counts(), "1|2|2|0|0|0");
    EXPECT_EQ(renewal.enrol.uId, first.enrol.uId);
    // The renewal adds 6 bought and 2 given lessons to the 10 already there, which makes 18.
    EXPECT_EQ(Scalar("select concat_ws('|', uTotalKeShi, uStatu) from t_clsmem"), "18|0");
    // The history keeps the renewal's own 6 and 2, not the new sum, with type 1 for a renewal. The
    // last column is 1 when the row carries the id of the payment just made.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uBaoBanType, uTotalKeShi, uZengSongKeci, uFkId=%d) from"
                               " t_baobanhis where uId=%d", again.uLiuShuiId, renewal.enrol.uHisId)),
              "1|6|2|1");
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', ls_fYuE, ls_strMemo) from liushui where ls_uId=%d",
                               again.uLiuShuiId)),
              "80.00|续费：英语一班 , 学费：800,书费：50 ");
    EXPECT_EQ(Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", student.mem_uId)), "20.00");
    // The order's own copy of the student must follow the stored balance, or a later step using it
    // would start from 100.
    EXPECT_FLOAT_EQ(renewal.student.mem_dYuE, 20.0f);
}

TEST_F(EnrolStore, ShortCourseAndRenewalThatOwesAreMarked)
{
    MemberRec& student = Student("李雷");
    EnrolmentOrder first = Order(student, 5, 0);
    PaymentRec pay = Pay(first, 850);
    ASSERT_FALSE(WriteEnrolment(*store, first, pay, g_curUser).Failed());
    // Five lessons give history type 3, where the ten lessons of the first test give type 0.
    EXPECT_EQ(Scalar("select concat_ws('|', uBaoBanType, uTotalKeShi) from t_baobanhis"), "3|5");

    // A renewal that leaves a debt is in arrears, and its arrears name the membership.
    EnrolmentOrder renewal = Order(student, 6, 0, true);
    // 800 paid and 50 owed make up the 850, so the renewal turns a membership that was paid in
    // full into one in arrears.
    PaymentRec owing = Pay(renewal, 800, 50);
    ASSERT_FALSE(WriteEnrolment(*store, renewal, owing, g_curUser).Failed());
    EXPECT_EQ(Scalar("select uStatu from t_clsmem"), "1");
    EXPECT_EQ(Scalar("select uYwId from qiankuan"), std::to_string(first.enrol.uId));
    EXPECT_EQ(renewal.enrol.uStatu, kClsMemArrears);
}

TEST_F(EnrolStore, ArrearsArePaidOnceAndASecondTryChargesNothing)
{
    MemberRec& student = Student("李雷");
    EnrolmentOrder o = Order(student, 10, 0);
    // The two parts make 850. Both are halves, which a float holds without rounding, so the
    // comparison in cents below is exact.
    PaymentRec pay = Pay(o, 749.5f, 100.5f);
    ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
    auto rec = CSchoolStore(*store).GetClassMember(kClass, student.mem_uId);
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->uStatu, kClsMemArrears);

    ArrearsDue due;
    // A result of 0 means that arrears were found and due is filled. With nothing left to pay the
    // same call returns 1, as checked further down.
    ASSERT_EQ(FindUnpaidArrears(*store, *rec, due), 0);
    EXPECT_EQ(ToCents(due.amount), 10050);
    // The payer is a copy, so the cached student stays out of whatever the payment changes.
    MemberRec payer = student;
    PaymentRec makeUp;
    makeUp.fTotal = due.amount;
    makeUp.fXianJin = Money::FromCents(10050);
    const EnrolStepFailure f = WriteArrearsPayment(*store, *rec, due, payer, makeUp, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.text.toStdString();
    EXPECT_EQ(rec->uStatu, kClsMemNormal);
    // Paying marks the debt row with a date and the operator instead of deleting it, which is why
    // the table still holds one row afterwards.
    EXPECT_EQ(Scalar("select concat_ws('|', strPayDate<>'', uPayTeacher) from qiankuan"), "1|3");
    EXPECT_EQ(Scalar("select uStatu from t_clsmem"), "0");
    // The memo is the remark of the debt followed by a suffix, so the payment can be read back to
    // its enrolment.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', ls_fXianJin, ls_strMemo) from liushui where ls_uId=%d",
                               makeUp.uLiuShuiId)),
              "100.50|报班 英语一班 欠费欠款补缴");
    EXPECT_EQ(Scalar("select count(*) from qiankuan"), "1");

    // The page of another desk still shows the arrears: nothing is found, and the stale
    // arrears are refused before anything is charged.
    ArrearsDue none;
    EXPECT_EQ(FindUnpaidArrears(*store, *rec, none), 1);
    // The status is put back by hand to play the stale page. Together with the old due it passes
    // for an open debt, so the refusal has to come from what the server holds.
    rec->uStatu = kClsMemArrears;
    PaymentRec twice;
    twice.fTotal = due.amount;
    twice.fXianJin = due.amount;
    const EnrolStepFailure refused = WriteArrearsPayment(*store, *rec, due, payer, twice, g_curUser);
    EXPECT_TRUE(refused.Failed());
    // The two payments are the enrolment and the first make-up; the refused try added none.
    EXPECT_EQ(Scalar("select count(*) from liushui"), "2");
}

TEST_F(EnrolStore, AFailingStepLeavesNothing)
{
    MemberRec& student = Student("李雷", "1000");
    const MemberRec& referrer = Student("韩梅梅");
    // The trigger makes the server reject the deposit row, so the enrolment breaks at that step
    // with a message the test can recognise.
    ASSERT_EQ(Exec("create trigger yajin_refuse before insert on yajin for each row"
                   " signal sqlstate '45000' set message_text='押金表只读'"),
              0);
    EnrolmentOrder o = Order(student, 10, 2);
    AddReferral(o, referrer, 2);
    AddGiftCard(o);
    // The whole 950 comes from the balance of 1000, so undoing the enrolment must also give the
    // balance back, not just remove rows.
    PaymentRec pay = Pay(o, 0, 0, 950);
    const EnrolStepFailure f = WriteEnrolment(*store, o, pay, g_curUser);
    ASSERT_TRUE(f.Failed());
    // The caption names the step that failed, and the text carries the server's own message.
    EXPECT_EQ(f.caption.toStdString(), "押金记录失败");
    EXPECT_NE(f.text.indexOf(QStringLiteral("押金表只读")), -1) << f.text.toStdString();
    EXPECT_EQ(Counts(), "0|0|0|0|0|0");
    EXPECT_EQ(Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", student.mem_uId)), "1000.00");
    // The order in memory is restored as well: with the old balance and id 0 it does not pretend
    // to be stored.
    EXPECT_FLOAT_EQ(o.student.mem_dYuE, 1000.0f);
    EXPECT_EQ(o.enrol.uId, 0);
}

TEST_F(EnrolStore, StatusCommandsCheckTheRecordAndWriteOnlyTheStatus)
{
    MemberRec& student = Student("李雷");
    EnrolmentOrder o = Order(student, 10, 0);
    PaymentRec pay = Pay(o, 850);
    ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
    auto rec = CSchoolStore(*store).GetClassMember(kClass, student.mem_uId);
    ASSERT_TRUE(rec);
    // An allowed command leaves its target status here for the write that follows. An empty text
    // means allowed, any other text is the reason for refusing.
    int status = -1;
    EXPECT_EQ(StatusCommandRefusal(StatusCommand::kResume, *rec, status), QStringLiteral("暂停状态的会员才能启用"));
    // Finishing needs every lesson used, and here 0 of 10 are.
    EXPECT_EQ(StatusCommandRefusal(StatusCommand::kFinish, *rec, status),
              QStringLiteral("已消课时不等于总课时，不允许结业"));
    ASSERT_TRUE(StatusCommandRefusal(StatusCommand::kPause, *rec, status).isEmpty());
    // The roll call consumed a lesson since the page read the row: it stays consumed.
    ASSERT_EQ(Exec("update t_clsmem set uCostTimes=1"), 0);
    // The record still says 0 lessons used while the row says 1. Writing the whole record back
    // would undo the roll call, so the 1 read below proves that the count was left alone.
    ASSERT_EQ(WriteMemberStatus(*store, *rec, status, g_curUser), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("select concat_ws('|', uStatu, uCostTimes, uEditOper, strEditOper) from t_clsmem"), "2|1|3|王老师");
    EXPECT_EQ(rec->uStatu, kClsMemPaused);
    // The write also moved the record to paused, so a second pause is refused without asking the
    // server.
    EXPECT_EQ(StatusCommandRefusal(StatusCommand::kPause, *rec, status), QStringLiteral("正常状态的会员才能暂停"));
    // Another desk resumed it meanwhile: a stale resume changes nothing and keeps the record.
    ASSERT_EQ(Exec("update t_clsmem set uStatu=0"), 0);
    // The check looks at the record alone, which still says paused, so it lets the resume through.
    // It is the write that notices the row is no longer paused and returns non-zero.
    ASSERT_TRUE(StatusCommandRefusal(StatusCommand::kResume, *rec, status).isEmpty());
    EXPECT_NE(WriteMemberStatus(*store, *rec, status, g_curUser), 0);
    EXPECT_EQ(rec->uStatu, kClsMemPaused);
}

// The page's payment step: a cancel writes nothing, and no transaction is open while the
// payment dialog waits.
TEST_F(EnrolStore, CancelledPaymentWritesNothingAndNoTransactionWaitsForTheDialog)
{
    MemberRec& student = Student("李雷");
    CDlgClsMemManage page;
    int asked = 0;
    std::string openWhileAsking;
    bool settle = false;
    // The runner stands in for the payment dialog: returning false is a cancel, returning true
    // settles. It refers to locals of this test, so the previous runner is put back at the end.
    const PaymentRunner previous = SetPaymentRunner([&](PaymentRec& p, QWidget*) {
        ++asked;
        // Open transactions are counted from inside the runner, the moment at which a real dialog
        // would be waiting for the cashier. A transaction held here would keep its locks for as
        // long as that takes.
        openWhileAsking = IdleOpenTransactions();
        EXPECT_EQ(ToCents(p.fTotal), 85000);
        if (settle)
            p.fXianJin = p.fTotal;
        return settle;
    });
    EnrolmentOrder o = Order(student, 10, 0);
    EXPECT_FALSE(page.CommitOrder(o));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Counts(), "0|0|0|0|0|0");

    settle = true;
    // A new order is used for the settled try, so nothing left over from the cancelled one can
    // help it.
    EnrolmentOrder paid = Order(student, 10, 0);
    EXPECT_TRUE(page.CommitOrder(paid));
    EXPECT_EQ(openWhileAsking, "0");
    EXPECT_EQ(Counts(), "1|1|1|0|0|0");
    // The membership as stored joins the page's list.
    ASSERT_EQ(page.Members().count(paid.enrol.uId), 1u);
    EXPECT_EQ(page.Members().at(paid.enrol.uId)->uTotalKeShi, 10);
    SetPaymentRunner(previous);
}

// The page's make-up: the amount owed is asked for without a debt channel, and the row
// shows the student normal again.
TEST_F(EnrolStore, PagePaysArrearsWithoutDebtAndShowsTheRowNormal)
{
    MemberRec& student = Student("李雷");
    EnrolmentOrder o = Order(student, 10, 0);
    PaymentRec pay = Pay(o, 749.5f, 100.5f);
    ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());

    CDlgClsMemManage page;
    page.LoadByClass(kClass);
    // The page loads in the background, so the grid is read only once loading has ended.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    ASSERT_EQ(page.MemberGrid()->GetRowCount(), 1);
    // Column 8 shows the status as text with its number, 欠费(1) before the payment and 正常(0) after
    // it.
    EXPECT_EQ(page.MemberGrid()->GetItemText(0, 8), QStringLiteral("欠费(1)"));
    page.MemberGrid()->SelectRow(0);
    Money asked;
    // Starting at -1 tells a runner that was never called from one that was told 0, no debt
    // allowed.
    int debtOffered = -1;
    const PaymentRunner previous = SetPaymentRunner([&](PaymentRec& p, QWidget*) {
        asked = p.fTotal;
        debtOffered = p.pMember->bAllowDebt;
        p.fXianJin = p.fTotal;
        return true;
    });
    page.OnPayArrears();
    SetPaymentRunner(previous);
    EXPECT_EQ(ToCents(asked), 10050);
    EXPECT_EQ(debtOffered, 0);
    // An empty recorder shows that the payment went through without a message to the user.
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(page.MemberGrid()->GetItemText(0, 8), QStringLiteral("正常(0)"));
    EXPECT_EQ(Scalar("select uStatu from t_clsmem"), "0");
}


// ---- the gift renewal of a card the student holds ----

class GiftRenewal : public EnrolStore {
protected:
    // The student's card, stored expiring on 2027-06-30 with 4 uses, as the enrolment dialog read it.
    MemberCardRec StoredCard(const MemberRec& student)
    {
        // The card is built from the type and stored to get its id, then moved to a fixed expiry
        // and number of uses, so the expected values do not depend on the day of the run.
        MemberCardRec card = MemberCardRec::FromMemberAndType(student, *g_appCache->GetCurBranch()->cardTypes.at(kGiftType));
        card.uCompId = kCompany;
        EXPECT_EQ(CCardStore(*store).AddCard(card), 0) << store->GetLastErrorText().toStdString();
        ResetCard(card);
        return card;
    }
    void ResetCard(MemberCardRec& card)
    {
        // Row and record are set to the same values. A difference between them would look like a
        // change by another desk and get the renewal refused or recounted.
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uStatu=0, strExpDate='2027-06-30', uLeftTimes=4 where uId=%d",
                                 card.uId)),
                  0);
        card.strExpDate = QStringLiteral("2027-06-30");
        card.uLeftTimes = 4;
        card.uStatu = kCardNormal;
    }
    // An enrolment giving the gift type as a renewal of the card read: six months and four uses on.
    static EnrolmentOrder GiftOrder(const MemberRec& student, const MemberCardRec& read)
    {
        EnrolmentOrder o = Order(student, 10, 0);
        o.giftTypeId = kGiftType;
        o.giftType = *g_appCache->GetCurBranch()->cardTypes.at(kGiftType);
        o.hasExistingCard = true;
        o.existingCard = read;
        // The reference day lies before the card's expiry, so the period runs on from the expiry:
        // 2027-06-30 plus 6 months is 2027-12-30. The uses go from 4 to 8.
        o.existingCard.EditRare().strNewExpDate = GiftCardExpiry(read.strExpDate, QDate(2026, 1, 1), 6);
        o.existingCard.uLeftTimes += 4;
        // The basis records what the new values were counted from. With it the write can tell a
        // card that has changed since it was read and apply the renewal to its present values.
        o.giftBasis = {read.strExpDate, read.uLeftTimes, 6, read.uStatu};
        return o;
    }
    // The order is taken by value because the write changes it. Two threads can therefore start
    // from one shared order.
    bool Enrol(CDBRemote& desk, EnrolmentOrder o)
    {
        PaymentRec pay = Pay(o, 850);
        return !WriteEnrolment(desk, o, pay, g_curUser).Failed();
    }
    std::string CardRow(int id)
    {
        return Scalar(StrFormat("select concat_ws('|', uStatu, strExpDate, uLeftTimes) from memBkCards where uId=%d", id));
    }
};

TEST_F(GiftRenewal, WhatAnotherDeskDidInsideTheEnrolmentStays)
{
    struct Case {
        const char* name;
        const char* meanwhile; // the other desk's change of the card, while this desk's payment is open
        bool enrolled;
        const char* card;
    };
    // Changes that leave the card usable are added to. Two renewals go from 2027-06-30 over
    // 2027-12-30 to 2028-06-30 with 4 + 4 + 4 = 12 uses, and a use taken gives 3 + 4 = 7. A
    // changed status refuses the enrolment and leaves the row as the other desk wrote it.
    const Case cases[] = {
        {"renewed by another enrolment", nullptr, true, "0|2028-06-30|12"},
        {"a use taken", "uLeftTimes=uLeftTimes-1", true, "0|2027-12-30|7"},
        {"reported lost", "uStatu=1", false, "1|2027-06-30|4"},
        {"suspended", "uStatu=2", false, "2|2027-06-30|4"},
        {"cancelled", "uStatu=9", false, "9|2027-06-30|4"},
    };
    MemberRec& student = Student("李雷");
    MemberCardRec card = StoredCard(student);
    auto other = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard(card);
        // This order is counted before the other desk acts, so it carries the old expiry and uses
        // into the write.
        const EnrolmentOrder mine = GiftOrder(student, card);
        // A case without an SQL change runs a complete enrolment on the second connection instead.
        if (c.meanwhile)
            ASSERT_EQ(Exec(StrFormat("update memBkCards set %s where uId=%d", c.meanwhile, card.uId)), 0);
        else
            ASSERT_TRUE(Enrol(*other, GiftOrder(student, card)));
        EnrolmentOrder o = mine;
        PaymentRec pay = Pay(o, 850);
        const EnrolStepFailure f = WriteEnrolment(*store, o, pay, g_curUser);
        EXPECT_EQ(!f.Failed(), c.enrolled) << f.text.toStdString();
        if (!c.enrolled) {
            EXPECT_EQ(f.text, QStringLiteral("书卡已被其他操作修改，请刷新后重试"));
        }
        EXPECT_EQ(CardRow(card.uId), c.card);
    }
}

TEST_F(GiftRenewal, TwoEnrolmentsRenewingOneCardAtOnceEachAddTheirPeriod)
{
    MemberRec& student = Student("李雷");
    MemberCardRec card = StoredCard(student);
    // Each thread needs a connection of its own, so that the two enrolments are separate
    // transactions.
    auto desks = std::make_pair(Connect(), Connect());
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        ResetCard(card);
        const EnrolmentOrder order = GiftOrder(student, card);
        const auto [a, b] = testsupport::RaceTogether([&] { return Enrol(*desks.first, order); },
                                                      [&] { return Enrol(*desks.second, order); });
        // Both must succeed and both periods must count. A lost update would show 2027-12-30 with
        // 8 uses.
        if (!a || !b || CardRow(card.uId) != "0|2028-06-30|12")
            ++wrong;
    }
    std::cout << "[race] two gift renewals of one card: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// The enrolment's gift renewal was counted on the type the card had: a type change at another
// desk and the renewal from one page, whichever comes second is refused and writes nothing.
TEST_F(GiftRenewal, AGiftRenewalAndATypeChangeOfTheCardReadLetOnlyTheFirstStand)
{
    MemberRec& student = Student("李雷");
    MemberCardRec card = StoredCard(student);
    auto desks = std::make_pair(Connect(), Connect());
    ASSERT_EQ(Exec(StrFormat("insert into MemType(mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYouXiaoQi) values"
                             " (%d, %d, %d, '赠送卡', 6), (6, %d, %d, '年卡', 12)",
                             kGiftType, kBranch, kCompany, kBranch, kCompany)),
              0);
    // The change is built from the card as it was read, which lets the write compare it with the
    // row. Its expiry is fixed, so the outcome is the same in each round.
    auto retypeAct = [&](const MemberCardRec& read) {
        CardEdit edit;
        edit.card = read;
        edit.member = student;
        edit.changeType = true;
        edit.type.mt_uId = 6;
        edit.type.mt_uLibId = kBranch;
        edit.type.mt_strName = QStringLiteral("年卡");
        edit.type.mt_uYouXiaoQi = 12;
        edit.expiry = QStringLiteral("2028-01-01");
        return std::make_unique<CCardEditAct>(std::move(edit));
    };
    // This writes directly on the given connection, without the service, so a test can place it
    // inside another desk's payment or on a racing thread.
    auto retype = [&](CDBRemote& desk, const MemberCardRec& read) {
        QString failure;
        return retypeAct(read)->Write(desk, failure) == 0;
    };
    // The card gets back its type as well as its expiry and uses, and the enrolment tables are
    // emptied. Without that, rows of an earlier step would enter the next comparison.
    auto reset = [&] {
        ResetCard(card);
        ASSERT_EQ(Exec(StrFormat("update memBkCards set uTypeId=%d, strTpName='赠送卡' where uId=%d", kGiftType, card.uId)),
                  0);
        for (const char* table : {"t_clsmem", "t_baobanhis", "liushui", "qiankuan"})
            ASSERT_EQ(Exec(std::string("delete from ") + table), 0) << table;
    };
    // One string holds the card, the row counts and the cash taken, so comparing it finds a
    // partial write in any of them.
    auto state = [&] {
        return Scalar(StrFormat("select concat_ws('|', uTypeId, uStatu, strExpDate, uLeftTimes) from memBkCards where"
                                " uId=%d",
                                card.uId)) +
               "|" + Counts() + "|" + Scalar("select ifnull(sum(ls_fXianJin), 0) from liushui");
    };
    reset();
    ASSERT_TRUE(Enrol(*store, GiftOrder(student, card)));
    // Each action is first run alone to record its outcome. The conflicts below are compared with
    // these two strings, so a loser that left a trace would show.
    const std::string enrolledAlone = state();
    reset();
    ASSERT_TRUE(retype(*store, card));
    const std::string retypedAlone = state();
    const QString refusal = QStringLiteral("书卡已被其他操作修改，请刷新后重试");

    // The type changed while this desk's enrolment payment is open: no lessons, no fee.
    reset();
    EnrolmentOrder order = GiftOrder(student, card);
    CEnrolmentAct enrolment(order);
    // The type change happens inside the payment callback, after the order was counted and before
    // it is written. The callback then settles, so the failure comes from the write and not from a
    // cancel.
    testsupport::PaymentScript script([&](PaymentRec& pay, QWidget*) {
        EXPECT_TRUE(retype(*desks.second, card));
        pay.fXianJin = pay.fTotal;
        return true;
    });
    recorder.Clear();
    EXPECT_FALSE(CSchoolService(nullptr, [this] { return Connect(); }).RunStudentAct(enrolment, QStringLiteral("提示")));
    EXPECT_EQ(recorder.Texts(), QStringList{refusal});
    // The same state as after the type change alone means that no membership, history row or fee
    // came from the enrolment.
    EXPECT_EQ(state(), retypedAlone);

    // The enrolment renewed the card while this desk's card form was open.
    reset();
    ASSERT_TRUE(Enrol(*desks.second, GiftOrder(student, card)));
    // The card here still has the values from before the enrolment, like a form opened earlier.
    // Enrol worked on copies and did not refresh it.
    auto edit = retypeAct(card);
    const ActResult r = CMemberService(nullptr, [this] { return Connect(); }).RunQuietly(*edit);
    EXPECT_FALSE(r.Ok());
    // The quiet run returns its message instead of showing it. The refusal is compared at the end
    // because other text may stand before it.
    EXPECT_TRUE(r.message.text.endsWith(refusal)) << r.message.text.toStdString();
    EXPECT_EQ(state(), enrolledAlone);

    // Released together: one stands, as it would alone.
    constexpr int kRounds = 24;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        reset();
        const EnrolmentOrder mine = GiftOrder(student, card);
        const auto [enrolled, retyped] = testsupport::RaceTogether([&] { return Enrol(*desks.first, mine); },
                                                                   [&] { return retype(*desks.second, card); });
        // Equal results mean that both went through or both were refused, and either is wrong.
        // With one winner, the state must match what that action leaves when run alone.
        if (enrolled == retyped || state() != (enrolled ? enrolledAlone : retypedAlone))
            ++wrong;
    }
    std::cout << "[race] gift renewal against a type change: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace enroltest
