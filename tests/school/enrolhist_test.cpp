// Withdrawal, lesson and class transfers, the hour correction and the enrolment history
// against the real server: the rows each writes, lessons never made up, refunds never above
// what was paid, and a journal that keeps every payment beside its reversal.
#include "data/store/schoolstore.h"
#include "moves_fixture.h"

#include "data/payment.h"
#include "platform/workbook.h"
#include "school/students/clsmemmoves.h"
#include "school/students/dlgclsmemchangecls.h"
#include "school/students/dlgclsmemtuiban.h"
#include "school/students/dlgkeshijiaozheng.h"
#include "school/students/dlgclsmemmanage.h"
#include "school/students/enrolhistory.h"
#include "school/students/enrolimport.h"
#include "shell/memberdialogs.h"
#include "support/wait.h"
#include "ui/excelreader.h"
#include "ui/filterbargrid.h"
#include "widget_support/text_fits.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <map>
#include <thread>

namespace enroltest {
namespace {

// ---- withdrawal ----

TEST(WithdrawalRefund, IsProposedFromTheLessonsNotTakenAndNeverAbovePaid)
{
    // The expected refund is paid * (lessons - taken) / lessons with the fraction dropped: 1200 *
    // 17 / 24 = 850, and 1000 * 2 / 3 = 666.67 becomes 666. The last rows are the edges: no
    // lessons at all gives 0 instead of a division by zero, more taken than bought gives 0, and a
    // negative count taken is held at the full 1000.
    const struct {
        int paid, lessons, taken, refund;
    } cases[] = {{1200, 24, 7, 850}, {1200, 24, 0, 1200}, {1200, 24, 24, 0}, {1000, 3, 1, 666},
                 {1000, 0, 0, 0},    {1000, 3, 5, 0},     {1000, 3, -2, 1000}, {0, 10, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ProposeRefund(c.paid, c.lessons, c.taken), c.refund) << c.paid << "/" << c.lessons << "/" << c.taken;
}

// Nothing taken gives back exactly what was paid, for every lesson count: the value is
// computed in cents, multiplied first. The class transfer values the lessons the same way.
TEST(WithdrawalRefund, NothingTakenGivesBackExactlyWhatWasPaid)
{
    // The lesson counts are mostly ones that do not divide the amounts evenly. A price per lesson
    // rounded first would lose money here: 1000 / 19 is 52.63 in cents, and 19 times that is
    // 999.97, which cuts to 999.
    for (const int paid : {1, 7, 999, 1000, 2000, 1999, 12345, 3000000})
        for (const int lessons : {1, 3, 7, 19, 23, 24, 29, 37, 41, 49, 100, 300}) {
            EXPECT_EQ(ProposeRefund(paid, lessons, 0), paid) << paid << "/" << lessons;
            // With no new fees the transfer amount is just the value of the untouched lessons,
            // negative because it is owed to the student. With new fees equal to what was paid,
            // the two cancel to 0.
            EXPECT_EQ(ProposeTransferAmount(paid, lessons, 0, 0, 0), -paid) << paid << "/" << lessons;
            EXPECT_EQ(ProposeTransferAmount(paid, lessons, 0, paid, 0), 0) << paid << "/" << lessons;
        }
    // Uneven divisions with lessons taken: 1000 * 18 / 19 = 947.37 gives 947, and the single
    // lesson left of 2000 / 19 = 105.26 gives 105. The fraction is dropped, not rounded.
    const struct {
        int paid, lessons, taken, refund;
    } cases[] = {{1000, 19, 1, 947}, {2000, 19, 18, 105}, {1000, 19, 19, 0}, {100, 3, 2, 33}};
    for (const auto& c : cases)
        EXPECT_EQ(ProposeRefund(c.paid, c.lessons, c.taken), c.refund) << c.paid << "/" << c.lessons << "/" << c.taken;
}

// A roll call since the dialog counted: the refund is lowered to what the lessons left are worth.
// The class transfer dialog fits a 1024x768 screen and its enrolment grid has room for rows.
TEST_F(MovesStore, ClassTransferDialogShowsItsEnrolmentRowsAt1024By768)
{
    MemberRec& student = Student("李雷");
    const ClassMemberRec rec = Enrolled(student, 800, 10, 2);
    CDlgClsMemChangeCls dlg(rec);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The size and the visible rows are measured only once the dialog reports its data loaded.
    // Events are pumped inside the condition so that the load can complete while the test waits.
    ASSERT_TRUE(testsupport::WaitUntil([&dlg] {
        QCoreApplication::processEvents();
        return dlg.Loaded();
    }));
    EXPECT_LE(dlg.frameGeometry().height(), 768);
    EXPECT_LE(dlg.frameGeometry().width(), 1024);
    // One row must really be visible in the viewport. A dialog squeezed to fit the screen could
    // pass the two size checks and still leave the grid no room, so the viewport height is printed
    // on failure.
    EXPECT_GE(testsupport::RowsShown(*dlg.HistoryGrid()), 1) << dlg.HistoryGrid()->View()->viewport()->height();
}

TEST_F(MovesStore, WithdrawalAfterARollCallRefundsOnlyTheLessonsLeft)
{
    MemberRec& student = Student("李雷");
    ClassMemberRec rec = Enrolled(student, 1000, 10, 2);
    // Two of ten lessons taken leaves 1000 * 8 / 10 = 800, the figure a dialog would have offered.
    const int proposed = ProposeRefund(1000, rec.uTotalKeShi, rec.uCostTimes);
    ASSERT_EQ(proposed, 800);
    // Only the server row goes to 3 consumed; rec still says 2. The write has to notice the
    // difference itself, because the caller's record cannot show it.
    ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=uCostTimes+1 where uId=%d", rec.uId)), 0);
    // The write takes the member record to update its balance in place, so a copy is passed and
    // the fixture's student stays as it was.
    MemberRec copy = student;
    const EnrolStepFailure f = WriteWithdrawal(*store, rec, copy, proposed, 1000, RefundMode::kCash, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.text.toStdString();
    // rec comes back with the refund really paid, 1000 * 7 / 10 = 700, not with the 800 asked. The
    // caller compares the two to decide whether the user must be told.
    EXPECT_EQ(rec.uTuiFei, 700);
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uStatu, uTuiFei) from t_clsmem where uId=%d", rec.uId)), "6|700");
    // Money handed out is a negative cash amount in the journal, and the journal must carry the
    // lowered figure as the membership does.
    EXPECT_EQ(Scalar("select group_concat(ls_fXianJin) from liushui where ls_strMemo like '退班%'"), "-700.00");
    EXPECT_EQ(LoweredRefundNote(proposed, rec.uTuiFei), QStringLiteral("退班前又消耗了课时，实际退费700"));
    // An empty note means the refund went out as asked, so no message is due.
    EXPECT_TRUE(LoweredRefundNote(700, 700).isEmpty());
}

// The refund asked is lowered only by lessons consumed since the dialog counted, by what they
// are worth; one typed above the proposal stays as typed when nothing was consumed.
TEST_F(MovesStore, WithdrawalLowersTheRefundOnlyByLessonsConsumedSinceTheCount)
{
    // Each lesson is worth 100 here. Asking 1000 with one lesson consumed since pays 900, although
    // the proposal was 800: the deduction applies to the amount asked, not down to a freshly
    // computed proposal. Asking 50 with one consumed would give -50 and is held at 0.
    const struct {
        int asked, since, paid;
    } cases[] = {{800, 0, 800}, {1000, 0, 1000}, {950, 0, 950}, {1000, 1, 900},
                 {800, 1, 700}, {800, 2, 600},   {50, 1, 0},    {0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "asked " << c.asked << ", " << c.since << " since");
        // Every case starts from a clean database, so the class has to be put on the server again
        // before a student can be enrolled in it.
        ASSERT_TRUE(db->StartTest().empty());
        ClassOnServer(kClass, "英语一班");
        MemberRec& student = Student("李雷");
        ClassMemberRec rec = Enrolled(student, 1000, 10, 2);
        ASSERT_EQ(ProposeRefund(1000, rec.uTotalKeShi, rec.uCostTimes), 800);
        // Adding 0 leaves the row as counted, so the first three cases take the same path as the
        // others and show that nothing is lowered without a new lesson.
        ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=uCostTimes+%d where uId=%d", c.since, rec.uId)), 0);
        MemberRec copy = student;
        const EnrolStepFailure f = WriteWithdrawal(*store, rec, copy, c.asked, 1000, RefundMode::kCash, g_curUser);
        ASSERT_FALSE(f.Failed()) << f.text.toStdString();
        EXPECT_EQ(rec.uTuiFei, c.paid);
        EXPECT_EQ(Scalar(StrFormat("select uTuiFei from t_clsmem where uId=%d", rec.uId)), std::to_string(c.paid));
        // The note must be present exactly when the amount paid differs from the amount asked,
        // including when the refund has dropped to 0.
        EXPECT_EQ(LoweredRefundNote(c.asked, rec.uTuiFei).isEmpty(), c.paid == c.asked);
    }
}

// A refund of nothing is on record: the one refund row, of 0, in either mode; the balance stays.
TEST_F(MovesStore, AWithdrawalRefundingNothingWritesItsRefundRow)
{
    // The database is set up anew for each mode, since the query below reads every withdrawal row
    // and would otherwise also pick up the one from the cash round.
    for (const RefundMode mode : {RefundMode::kCash, RefundMode::kToBalance}) {
        SCOPED_TRACE(mode == RefundMode::kCash ? "cash" : "into the balance");
        ASSERT_TRUE(db->StartTest().empty());
        ClassOnServer(kClass, "英语一班");
        MemberRec& student = Student("李雷", "10");
        // All ten lessons are consumed, so nothing is left to refund.
        ClassMemberRec rec = Enrolled(student, 1000, 10, 10);
        MemberRec copy = student;
        const EnrolStepFailure f = WriteWithdrawal(*store, rec, copy, 0, 1000, mode, g_curUser);
        ASSERT_FALSE(f.Failed()) << f.text.toStdString();
        // group_concat would join several rows with commas, so this exact text also proves there
        // is a single row. In balance mode that means no second top-up row when the amount is 0.
        EXPECT_EQ(Scalar("select group_concat(concat_ws(' ', ls_fXianJin, ls_strMemo)) from liushui where ls_strMemo"
                         " like '退班%'"),
                  "0.00 退班退款");
        EXPECT_EQ(Balance(student), "10.00");
    }
}

// Follows one withdrawal through the membership, the member's balance and the journal, with a
// refused attempt before it and a repeated attempt after it. 17 of 24 lessons are left, worth 1200
// * 17 / 24 = 850.
TEST_F(MovesStore, WithdrawalIntoTheBalanceWritesExactlyItsRows)
{
    MemberRec& student = Student("李雷", "10");
    ClassMemberRec rec = Enrolled(student, 1200, 24, 7);
    // Counts() gives the row counts as one text, so an unchanged text after a refusal shows that
    // no row was added or removed in the tables it covers.
    const std::string before = Counts();
    MemberRec copy = student;

    // More than was paid is refused before anything is written.
    EXPECT_TRUE(WriteWithdrawal(*store, rec, copy, 1201, 1200, RefundMode::kToBalance, g_curUser).Failed());
    EXPECT_EQ(Counts(), before);

    const EnrolStepFailure f = WriteWithdrawal(*store, rec, copy, 850, 1200, RefundMode::kToBalance, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();
    // Status 6 and the refund are set while total and consumed lessons keep their 24 and 7: the
    // row still tells what was bought and attended.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uStatu, uTuiFei, uTotalKeShi, uCostTimes, strRemark) from t_clsmem"
                               " where uId=%d", rec.uId)),
              "6|850|24|7|暑期已退班");
    // 10 held before plus the refund of 850. The caller's member record is brought to the same
    // figure, so it need not be read again.
    EXPECT_EQ(Balance(student), "860.00");
    EXPECT_FLOAT_EQ(copy.mem_dYuE, 860.0f);
    EXPECT_EQ(rec.uStatu, kClsMemWithdrawn);
    // The enrolment's payment, the refund paid out and the same amount into the balance.
    EXPECT_EQ(Scalar("select group_concat(concat_ws(' ', ls_fXianJin, ls_fYuE, ls_strMemo) order by ls_uId separator"
                     " '|') from liushui where ls_strMemo like '退班%'"),
              "-850.00 0.00 退班退款|850.00 0.00 退班退款充值");
    EXPECT_EQ(Count("select count(*) from liushui"), 3);

    // A withdrawn membership is not withdrawn again, also from a page that still shows it normal.
    ClassMemberRec stale = rec;
    // Setting the status back only in the local copy means a check on the record passed in would
    // let this through. The refusal has to come from the status the server holds.
    stale.uStatu = kClsMemNormal;
    const EnrolStepFailure again = WriteWithdrawal(*store, stale, copy, 100, 1200, RefundMode::kCash, g_curUser);
    EXPECT_TRUE(again.Failed());
    EXPECT_EQ(again.text, QStringLiteral("非正常状态学员不能退班"));
    EXPECT_EQ(Count("select count(*) from liushui"), 3);
}

TEST_F(MovesStore, WithdrawalInCashWritesOneRowAndLeavesTheBalance)
{
    MemberRec& student = Student("李雷", "10");
    ClassMemberRec rec = Enrolled(student, 1000, 3, 1);
    MemberRec copy = student;
    // Two of three lessons are left: 1000 * 2 / 3 = 666.67, refunded as 666. Unlike the balance
    // mode there is no second, positive row.
    ASSERT_FALSE(WriteWithdrawal(*store, rec, copy, 666, 1000, RefundMode::kCash, g_curUser).Failed());
    EXPECT_EQ(Balance(student), "10.00");
    EXPECT_EQ(Scalar("select group_concat(ls_fXianJin) from liushui where ls_strMemo like '退班%'"), "-666.00");
}

// Two desks withdraw the same student at once: one refund only, many rounds.
TEST_F(MovesStore, TwoDesksWithdrawingTheSameStudentRefundOnce)
{
    // Each round puts the membership back to normal, lets two threads withdraw it over separate
    // connections, and then counts both the successes reported and the refund rows stored. It is
    // repeated because a lost race shows up only now and then.
    MemberRec& student = Student("李雷");
    const ClassMemberRec rec = Enrolled(student, 1200, 24, 0);
    constexpr int kRounds = 20;
    int doubled = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Undoes the previous round: without status 0 both desks would be refused, and without the
        // delete the earlier refund row would be counted again.
        ASSERT_EQ(Exec(StrFormat("update t_clsmem set uStatu=0 where uId=%d", rec.uId)), 0);
        ASSERT_EQ(Exec("delete from liushui where ls_strMemo like '退班%'"), 0);
        std::atomic<int> ready{0};
        std::atomic<int> succeeded{0};
        auto desk = [&] {
            // Each thread opens its own store, as two desks would, so the two writes meet at the
            // server and not in one shared connection.
            auto own = OpenRemoteStore();
            ASSERT_TRUE(own);
            // The write changes both records, so each thread works on copies of its own. Sharing
            // them would be a data race, and one desk could see the status set by the other.
            ClassMemberRec mine = rec;
            MemberRec payer = student;
            ++ready;
            // Spins until both threads have opened their connections. Without this the time taken
            // to connect would keep the writes apart and the race would seldom happen.
            while (ready.load() < 2) {
            }
            if (!WriteWithdrawal(*own, mine, payer, 500, 1200, RefundMode::kCash, g_curUser).Failed())
                ++succeeded;
        };
        std::thread a(desk), b(desk);
        a.join();
        b.join();
        // Success count and stored rows are checked separately, so a desk told "done" without a
        // row, or a row without a success, counts as a bad round. So does a round in which neither
        // desk succeeds.
        if (succeeded.load() != 1 || Count("select count(*) from liushui where ls_strMemo like '退班%'") != 1)
            ++doubled;
    }
    EXPECT_EQ(doubled, 0) << "of " << kRounds << " rounds";
}

// ---- lesson transfer ----

TEST_F(MovesStore, LessonTransferMovesWhatOneSideLosesToTheOther)
{
    MemberRec& giver = Student("李雷");
    MemberRec& receiver = Student("韩梅梅");
    // Ten lessons with seven consumed leaves three to give away, the limit that the refusals below
    // are built around.
    ClassMemberRec rec = Enrolled(giver, 800, 10, 7);
    LessonTransferForm form;
    form.receiverId = receiver.mem_uId;
    form.receiverName = receiver.mem_strName;
    form.classId = kOtherClass;
    form.className = QStringLiteral("数学二班");
    form.amount = 240;
    form.memo = QStringLiteral("转赠");

    // Refusals: more out than left, lessons made up on the way, out given lessons beyond left.
    const struct {
        // Given lessons count with the ordinary ones on both sides: 2 + 1 in is more than 2 out,
        // and 2 + 2 out is more than the 3 left. The last two rows show that neither side may be
        // 0.
        int out, outGift, in, inGift;
        const char* text;
    } refused[] = {{4, 0, 4, 0, "转出课次不能大于剩余课次"},
                   {3, 0, 4, 0, "转入课次不能大于转出课次"},
                   {2, 0, 2, 1, "转入课次不能大于转出课次"},
                   {2, 2, 2, 0, "转出课次不能大于剩余课次"},
                   {0, 0, 2, 0, "转出课次必须大于0"},
                   {3, 0, 0, 0, "转入课次必须大于0"}};
    for (const auto& c : refused) {
        form.outLessons = c.out;
        form.outGift = c.outGift;
        form.inLessons = c.in;
        form.inGift = c.inGift;
        EXPECT_EQ(LessonTransferRefusal(rec, form).text, QString::fromUtf8(c.text)) << c.out << "/" << c.in;
    }
    // Names the giver and the class the lessons come from as the receiving side. The lesson counts
    // are a valid 1 and 1, so that only the identical target can be the reason for the refusal.
    LessonTransferForm self = form;
    self.receiverId = giver.mem_uId;
    self.classId = kClass;
    self.outLessons = self.inLessons = 1;
    self.outGift = self.inGift = 0;
    EXPECT_EQ(LessonTransferRefusal(rec, self).text, QStringLiteral("转入和转出学员班课完全一样"));

    form.outLessons = 3;
    form.outGift = 0;
    form.inLessons = 3;
    form.inGift = 0;
    ASSERT_FALSE(LessonTransferRefusal(rec, form).Refused());
    // The sum over all memberships is the invariant of a transfer: lessons change owner, but none
    // appear or vanish.
    const int totalBefore = Count("select sum(uTotalKeShi) from t_clsmem");
    ClassMemberRec out, in;
    // Building fills the two sides from the form without touching the store; writing then stores
    // both in one call and leaves the id of each history row in out and in, which the queries
    // below depend on.
    BuildLessonTransfer(rec, form, *g_appCache->FindCachedClass(kOtherClass), g_curUser, out, in);
    const EnrolStepFailure f = WriteLessonTransfer(*store, out, in);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();

    EXPECT_EQ(Count("select sum(uTotalKeShi) from t_clsmem"), totalBefore);
    // The total falls from 10 to 7, equal to the consumed count, so nothing is left to attend.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uCostTimes, uStatu) from t_clsmem where uId=%d",
                               rec.uId)),
              "7|7|0"); // only the lessons move: the giver stays a member of the class
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uClsId, uTotalKeShi, uStatu) from t_clsmem where uMemId=%d",
                               receiver.mem_uId)),
              "11|3|0");
    // The giving side is a history row of type 5 with negative lessons and amount, so summing the
    // history still gives what the giver holds.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uBaoBanType, uTotalKeShi, uXueFei, strRemark) from t_baobanhis"
                               " where uId=%d", out.uHisId)),
              "5|-3|-240|转出3课次赠给 韩梅梅 的 《数学二班》课");
    // The receiving side is type 4 and points to the giver's row through uTuiJHisId. That link
    // ties the two halves together when one of them is undone.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uBaoBanType, uTotalKeShi, uTuiJHisId=%d, strRemark) from"
                               " t_baobanhis where uId=%d", out.uHisId, in.uHisId)),
              "4|3|1|转赠 由 李雷 的 《英语一班》班课转入");
    // No money moves.
    EXPECT_EQ(Count("select count(*) from liushui"), 1);

    // Deleting the transfer-in row undoes both sides.
    auto inRow = CSchoolStore(*store).GetEnrolment(in.uHisId);
    ASSERT_TRUE(inRow);
    ASSERT_FALSE(UndoHistoryRow(*store, *inRow, g_curUser).Failed()) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uStatu) from t_clsmem where uId=%d", rec.uId)),
              "10|0");
    EXPECT_EQ(Count(StrFormat("select count(*) from t_clsmem where uMemId=%d", receiver.mem_uId)), 0);
}

TEST_F(MovesStore, LessonTransferChecksTheLessonsLeftAsTheServerHoldsThem)
{
    MemberRec& giver = Student("李雷");
    MemberRec& receiver = Student("韩梅梅");
    ClassMemberRec rec = Enrolled(giver, 800, 10, 7);
    // The roll call consumed two more since the page loaded the giver.
    ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=9 where uId=%d", rec.uId)), 0);
    // Built from the old record, which shows 3 lessons left, so the gift of 3 looks valid. The
    // server has 9 of 10 consumed and only 1 left, and the write must go by that.
    ClassMemberRec out, in;
    BuildGift(rec, receiver, kOtherClass, 3, out, in);
    const std::string before = Counts();
    const EnrolStepFailure f = WriteLessonTransfer(*store, out, in);
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.text, QStringLiteral("转出课次不能大于剩余课次"));
    EXPECT_EQ(Counts(), before);
}

// ---- class transfer ----

TEST(ClassTransferAmount, IsTheNewFeesLessTheValueOfTheLessonsLeft)
{
    // The last two arguments are the new fees and are added together: 1000 + 100, less 1200 * 16 /
    // 24 = 800 for the lessons left, asks for 300 more.
    EXPECT_EQ(ProposeTransferAmount(1200, 24, 8, 1000, 100), 300);
    // With 22 of 24 lessons left the old class is worth 1100. New fees of 1100 cancel it exactly,
    // and new fees of 800 leave 300 to give back.
    EXPECT_EQ(ProposeTransferAmount(1200, 24, 2, 1000, 100), 0);
    EXPECT_EQ(ProposeTransferAmount(1200, 24, 2, 800, 0), -300);
    // The value is cut to 666 before it is subtracted, so the amount to give back matches the
    // refund proposed for a withdrawal. An old class without lessons is worth 0, and the new fees
    // are due in full.
    EXPECT_EQ(ProposeTransferAmount(1000, 3, 1, 0, 0), -666);
    EXPECT_EQ(ProposeTransferAmount(1000, 0, 0, 500, 0), 500);
}

TEST_F(MovesStore, ClassTransferWithAPaymentClosesTheOldClassAndEnrolsInTheNew)
{
    MemberRec& student = Student("李雷");
    ClassTransferOrder order;
    order.old = Enrolled(student, 1200, 24, 8);
    order.student = student;
    const ClassRec& cls = *g_appCache->FindCachedClass(kOtherClass);
    order.enrol = BuildTransferEnrolment(order.old, cls, 1000, 100, 24, QStringLiteral("调班"), kBranch, g_curUser);
    // 1100 of new fees less 800 for the 16 lessons left is 300; the payment below must cover that
    // amount.
    order.amount = ProposeTransferAmount(1200, 24, 8, 1000, 100);
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(300);
    pay.fXianJin = Money::FromYuan(300);
    const EnrolStepFailure f = WriteClassTransfer(*store, order, &pay, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();

    // The old total is cut to the 8 lessons consumed and the status becomes 4, finished. The 16
    // lessons left are now paid for in the new class and must not stay usable here.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uCostTimes, uStatu) from t_clsmem where uId=%d",
                               order.old.uId)),
              "8|8|4");
    EXPECT_EQ(order.old.uStatu, kClsMemFinished);
    // Takes the newest history row of the old class. Its id is not known beforehand, so the
    // comparison starts at the first bar and the id part is kept for the link check at the end.
    const std::string out = Scalar(StrFormat("select concat_ws('|', uId, uBaoBanType, uTotalKeShi) from t_baobanhis"
                                             " where uClsId=%d order by uId desc limit 1", kClass));
    EXPECT_EQ(out.substr(out.find('|')), "|5|-16");
    // The memo typed for the transfer is kept, with the class the student came from added after
    // it.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uStatu, strRemark) from t_clsmem where uClsId=%d",
                               kOtherClass)),
              "24|0|调班 由 【英语一班】转入");
    // The write puts the id of the new journal row into pay, which is how the row is found here.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', ls_fXianJin, ls_strMemo) from liushui where ls_uId=%d",
                               pay.uLiuShuiId)),
              "300.00|由【英语一班】转班至【数学二班】 , 补交学费：300 ");
    // The new enrolment names its payment and the transfer-out row it undoes with.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uFkId=%d, uTuiJHisId=%s) from t_baobanhis where uId=%d",
                               pay.uLiuShuiId, out.substr(0, out.find('|')).c_str(), order.enrol.uHisId)),
              "1|1");
}

TEST_F(MovesStore, ClassTransferWithANegativeDifferenceRefundsIt)
{
    for (const RefundMode mode : {RefundMode::kToBalance, RefundMode::kCash}) {
        SCOPED_TRACE(mode == RefundMode::kCash ? "cash" : "balance");
        // Both modes use the same tables, so the rows of the first round are removed. The classes
        // are not deleted and serve both rounds.
        ASSERT_EQ(Exec("delete from t_clsmem"), 0);
        ASSERT_EQ(Exec("delete from t_baobanhis"), 0);
        ASSERT_EQ(Exec("delete from liushui"), 0);
        ASSERT_EQ(Exec("delete from member"), 0);
        MemberRec& student = Student(mode == RefundMode::kCash ? "韩梅梅" : "李雷", "5");
        ClassTransferOrder order;
        order.old = Enrolled(student, 1200, 24, 2);
        order.student = student;
        const ClassRec& cls = *g_appCache->FindCachedClass(kOtherClass);
        order.enrol = BuildTransferEnrolment(order.old, cls, 800, 0, 16, QString(), kBranch, g_curUser);
        // New fees of 800 against 22 lessons left worth 1200 * 22 / 24 = 1100 gives -300: the
        // school owes the student.
        order.amount = ProposeTransferAmount(1200, 24, 2, 800, 0);
        order.refundMode = mode;
        ASSERT_EQ(order.amount, -300);
        // More than the lessons left are worth is refused, nothing written.
        order.paidTuition = 300;
        const std::string before = Counts();
        EXPECT_TRUE(WriteClassTransfer(*store, order, nullptr, g_curUser).Failed());
        EXPECT_EQ(Counts(), before);
        order.paidTuition = 1200;
        // No payment record is passed, since with a negative amount there is nothing to collect.
        // The refund mode in the order decides where the money goes.
        const EnrolStepFailure f = WriteClassTransfer(*store, order, nullptr, g_curUser);
        ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();
        // No payment of a negative amount: the refund is paid out, and into the balance when asked.
        EXPECT_EQ(Count("select count(*) from liushui where ls_fXianJin<0 and ls_strMemo not like '由【%'"), 0);
        // Works like a withdrawal: always paid out once, and in balance mode taken in again as a
        // second row. Only then does the balance rise, from 5 to 305.
        const std::string refunds = Scalar("select group_concat(ls_fXianJin order by ls_uId) from liushui where"
                                           " ls_strMemo like '由【英语一班】转班至【数学二班】%'");
        EXPECT_EQ(refunds, mode == RefundMode::kCash ? "-300.00" : "-300.00,300.00");
        EXPECT_EQ(Balance(student), mode == RefundMode::kCash ? "5.00" : "305.00");
        EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uStatu) from t_clsmem where uClsId=%d",
                                   kOtherClass)),
                  "16|0");
    }
}

// ---- hour correction ----

TEST(HourCorrectionForm, RefusesWhatFallsBelowTheConsumedOrGivenLessons)
{
    // The form starts from 20 lessons in total, 12 consumed and 2 given. Taking 9 off would leave
    // 11, under the 12 consumed, so it is refused and the added value goes back to 0. Taking 8 off
    // leaves exactly 12 and is allowed.
    HourCorrection c(20, 12, 2);
    EXPECT_EQ(c.SetAdded(-9), QStringLiteral("校正后课时小于已消耗课时"));
    EXPECT_EQ(c.Added(), 0);
    EXPECT_TRUE(c.SetAdded(-8).isEmpty());
    EXPECT_EQ(c.CorrectedTotal(), 12);
    // The given lessons have a floor of their own: 2 - 3 is below 0, while 2 - 2 = 0 is still
    // accepted.
    EXPECT_EQ(c.SetGivenAdded(-3), QStringLiteral("校正后 赠送课时不能小于0"));
    EXPECT_EQ(c.GivenAdded(), 0);
    EXPECT_TRUE(c.SetGivenAdded(-2).isEmpty());
    // The given lessons removed would take the total below the consumed: OK refuses.
    EXPECT_EQ(c.OkRefusal(QStringLiteral("录错")), QStringLiteral("校正后课时小于已消耗课时"));
    // With only the 2 given lessons removed the total is 18, so the numbers pass and the missing
    // reason becomes the next thing refused.
    EXPECT_TRUE(c.SetAdded(0).isEmpty());
    EXPECT_EQ(c.OkRefusal(QString()), QStringLiteral("必须注明课时矫正原因"));
    EXPECT_TRUE(c.OkRefusal(QStringLiteral("录错")).isEmpty());
}

// Typed into the dialog: a refused value is reset and said; OK without a reason stays open.
TEST(HourCorrectionDialog, ResetsRefusedValuesAndNeedsAReason)
{
    // Must exist before the dialog is used: it collects the message texts, which lets the test
    // compare them and keeps it from waiting for a user.
    testsupport::MsgRecorder recorder;
    CDlgKeShiJiaoZheng dlg;
    dlg.SetCurrent(20, 12, 2);
    // The keys arrive one at a time, so the edit holds a lone "-" before the 9. That unfinished
    // value must not raise a message, hence exactly one text is expected.
    QTest::keyClicks(dlg.AddedEdit(), "-9");
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("校正后课时小于已消耗课时")});
    EXPECT_EQ(dlg.TotalEdit()->text(), QStringLiteral("20"));
    // Selecting everything makes the new keys replace whatever the field still holds after the
    // refusal.
    dlg.AddedEdit()->selectAll();
    QTest::keyClicks(dlg.AddedEdit(), "-8");
    EXPECT_EQ(dlg.TotalEdit()->text(), QStringLiteral("12"));
    // A refusal at OK must leave the dialog open with the entered numbers intact, since the second
    // accept succeeds after nothing but the reason is added.
    dlg.accept();
    EXPECT_EQ(recorder.Texts().last(), QStringLiteral("必须注明课时矫正原因"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.ReasonEdit()->setText(QStringLiteral("录错"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Added(), -8);
    EXPECT_EQ(dlg.CorrectedTotal(), 12);
}

TEST_F(MovesStore, HourCorrectionWritesTheMembershipAndTheLog)
{
    MemberRec& student = Student("李雷");
    ClassMemberRec rec = Enrolled(student, 800, 18, 12);
    // The fixture enrols with 18 lessons and no given ones are set here by it, so the row is
    // brought to 20 with 2 given, and rec is changed to match what a page would have loaded.
    ASSERT_EQ(Exec(StrFormat("update t_clsmem set uTotalKeShi=20, uZengSongKeci=2 where uId=%d", rec.uId)), 0);
    rec.uTotalKeShi = 20;
    rec.uZengSongKeci = 2;
    // Given lessons are part of the total as well as counted on their own: 20 + 5 + 1 = 26 in
    // total and 2 + 1 = 3 given. The consumed 12 are not touched.
    const EnrolStepFailure f = WriteHourCorrection(*store, rec, 5, 1, QStringLiteral("补录"), g_curUser);
    ASSERT_FALSE(f.Failed()) << f.text.toStdString();
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uTotalKeShi, uZengSongKeci, uCostTimes) from t_clsmem where"
                               " uId=%d", rec.uId)),
              "26|3|12");
    EXPECT_EQ(rec.uTotalKeShi, 26);
    // The log text carries the new total, both changes and the reason, so a correction can be
    // traced without the old row.
    EXPECT_EQ(Scalar("select concat_ws('|', uOperType, uOperId, strOperCon) from ophis"),
              "93|3|矫正 李雷 学员 <英语一班>课时 ,矫正后总课时26\r\n 其中增加课时5，增加赠送课时1 矫正原因:补录 ");
    // Against lessons consumed since the page read the row: refused, nothing written.
    ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=25 where uId=%d", rec.uId)), 0);
    EXPECT_TRUE(WriteHourCorrection(*store, rec, -2, 0, QStringLiteral("多录"), g_curUser).Failed());
    EXPECT_EQ(Count("select count(*) from ophis"), 1);
    EXPECT_EQ(Count(StrFormat("select uTotalKeShi from t_clsmem where uId=%d", rec.uId)), 26);
}

// ---- history ----

TEST_F(MovesStore, UndoingAnEnrolmentKeepsTheJournalBalanced)
{
    MemberRec& student = Student("李雷", "100");
    EnrolmentOrder o = Order(student, 10, 2);
    PaymentRec pay = Pay(o, 800, 0, 50);
    ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
    // The check for late deletes goes by the id of the history row, so the stored row is moved to
    // an id that passes. The same record with 3584 is refused.
    ASSERT_EQ(Exec(StrFormat("update t_baobanhis set uId=4000 where uId=%d", o.enrol.uHisId)), 0);
    auto h = CSchoolStore(*store).GetEnrolment(4000);
    ASSERT_TRUE(h);
    EXPECT_FALSE(HistoryDeleteLateRefusal(*h).Refused());
    h->uId = 3584;
    EXPECT_TRUE(HistoryDeleteLateRefusal(*h).Refused());
    // Puts the id back, because h must name the stored row again before it is undone.
    h->uId = 4000;

    // Undoing removes the membership and the history row but only adds to the journal: a second
    // row with the amounts negated. That keeps earlier journal rows unchanged and still brings
    // each channel to zero.
    const EnrolStepFailure f = UndoHistoryRow(*store, *h, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.text.toStdString();
    // The payment stays, its reversal beside it: every channel sums to nothing.
    EXPECT_EQ(Count("select count(*) from liushui"), 2);
    EXPECT_EQ(JournalSums(), "0.00|0.00|0.00|0.00|0.00|0.00");
    // The 50 spent from the balance is returned, so the member holds 100 as before the enrolment.
    EXPECT_EQ(Balance(student), "100.00");
    EXPECT_EQ(Count("select count(*) from t_clsmem"), 0);
    EXPECT_EQ(Count("select count(*) from t_baobanhis"), 0);
}

TEST_F(MovesStore, UndoRefusesLessonsAlreadyConsumedOnTheMembership)
{
    MemberRec& student = Student("李雷");
    ClassMemberRec rec = Enrolled(student, 800, 10, 0);
    // The last argument makes this a renewal: its 6 lessons go onto the membership that already
    // has 10, making 16, rather than into a second one.
    EnrolmentOrder renewal = Order(student, 6, 0, true);
    PaymentRec pay = Pay(renewal, 850);
    ASSERT_FALSE(WriteEnrolment(*store, renewal, pay, g_curUser).Failed());
    // 12 of 16 consumed: taking the renewal's 6 off would leave fewer than consumed.
    ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=12 where uId=%d", rec.uId)), 0);
    auto h = CSchoolStore(*store).GetEnrolment(renewal.enrol.uHisId);
    ASSERT_TRUE(h);
    // Taken after the renewal is stored, so the comparison shows that the refused undo left its
    // payment, history row and membership in place.
    const std::string before = Counts();
    const EnrolStepFailure f = UndoHistoryRow(*store, *h, g_curUser);
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.text, QStringLiteral("该班级已经上过课，不能删除"));
    EXPECT_EQ(Counts(), before);
}

TEST_F(MovesStore, CorrectingTheFeesGivesTheBalancePartBackAndReversesTheOldPayment)
{
    MemberRec& student = Student("李雷", "50");
    EnrolmentOrder o = Order(student, 10, 2);
    PaymentRec first = Pay(o, 800, 0, 50);
    ASSERT_FALSE(WriteEnrolment(*store, o, first, g_curUser).Failed());
    auto h = CSchoolStore(*store).GetEnrolment(o.enrol.uHisId);
    ASSERT_TRUE(h);
    // The correction is described by two records: the row as stored and an edited copy. Comparing
    // them tells the write whether the money must be redone or only the text replaced.
    ClassMemberRec edited = *h;
    edited.uXueFei = 900;
    edited.uTotalKeShi = 12;
    edited.strRemark = QStringLiteral("改价");
    ASSERT_TRUE(CorrectionRedoesPayment(*h, edited));
    MemberRec payer = student;
    payer.mem_dYuE += 50; // what the page offers the payment dialog
    PaymentRec pay;
    // The new total of 950 is split into 50 from the balance and 900 in cash. The 50 is available
    // only because the old payment is reversed first.
    pay.fTotal = Money::FromYuan(950);
    pay.fYuE = Money::FromYuan(50);
    pay.fXianJin = Money::FromYuan(900);
    ClassMemberRec row = *h;
    // Besides writing, the call brings row up to the stored values; it serves as the starting
    // point of the second correction below.
    const EnrolStepFailure f = WriteHistoryCorrection(*store, row, edited, &payer, &pay, g_curUser);
    ASSERT_FALSE(f.Failed()) << f.caption.toStdString() << ": " << f.text.toStdString();
    // Old payment, its reversal, the new one: the balance was 50 again before the new payment spent it.
    EXPECT_EQ(Count("select count(*) from liushui"), 3);
    // Cash is 800 - 800 + 900 = 900 and the balance channel 50 - 50 + 50 = 50, so the sums equal
    // the new payment alone.
    EXPECT_EQ(JournalSums(), "900.00|50.00|0.00|0.00|0.00|0.00");
    EXPECT_EQ(Balance(student), "0.00");
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', uXueFei, uTotalKeShi, uZengSongKeci, uFkId=%d, strRemark) from"
                               " t_baobanhis where uId=%d", pay.uLiuShuiId, h->uId)),
              "900|12|2|1|改价");
    // The membership follows the history row: 12 lessons plus the 2 given ones make 14.
    EXPECT_EQ(Count("select uTotalKeShi from t_clsmem"), 14);

    // Only the remark: the membership is not touched, no payment moves.
    ClassMemberRec remark = row;
    // With the fees and lessons equal, no payer or payment is needed and null is accepted for
    // both.
    remark.strRemark = QStringLiteral("只改备注");
    ASSERT_FALSE(CorrectionRedoesPayment(row, remark));
    ASSERT_FALSE(WriteHistoryCorrection(*store, row, remark, nullptr, nullptr, g_curUser).Failed());
    EXPECT_EQ(Count("select uTotalKeShi from t_clsmem"), 14);
    EXPECT_EQ(Count("select count(*) from liushui"), 3);
    EXPECT_EQ(Scalar(StrFormat("select strRemark from t_baobanhis where uId=%d", h->uId)), "只改备注");
}

// The page shows the store's refusal of a row it cannot undo.
TEST_F(MovesStore, PageShowsWhyAnEnrolmentWithAGiftCardCannotBeUndone)
{
    MemberRec& student = Student("李雷");
    EnrolmentOrder o = Order(student, 10, 0);
    AddGiftCard(o);
    PaymentRec pay = Pay(o, 950);
    ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
    // Gives the row an id that the check for late deletes lets through, so that the refusal
    // reached is the one about the gift card.
    ASSERT_EQ(Exec(StrFormat("update t_baobanhis set uId=4000 where uId=%d", o.enrol.uHisId)), 0);
    const std::string before = Counts();

    CDlgClsMemManage page;
    page.LoadByClass(kClass);
    // The page fills its grid after LoadByClass has returned, so a row can be selected only when
    // it no longer reports loading.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    ASSERT_EQ(page.MemberGrid()->GetRowCount(), 1);
    page.MemberGrid()->SelectRow(0);
    page.RunCommand(kCmdClsMemHistory);
    ASSERT_EQ(page.HistoryGrid()->GetRowCount(), 1);
    page.HistoryGrid()->SelectRow(0);
    // Has to be queued before the command runs, because the page asks for confirmation first. The
    // two recorded texts are that question and then the refusal.
    recorder.Answer(IDYES);
    page.RunCommand(kCmdHistoryDelete);
    ASSERT_EQ(recorder.Texts().size(), 2) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(recorder.Texts().at(1), QStringLiteral("该报班记录包含书卡押金或书卡月数，无法自动撤销"));
    // Neither the stored rows nor the grid may change: a row dropped from the grid would look
    // deleted though the server still has it.
    EXPECT_EQ(Counts(), before);
    EXPECT_EQ(page.HistoryGrid()->GetRowCount(), 1);
}

// The page's withdrawal: the dialog proposes from the check-ins, the refund goes to the balance.
TEST_F(MovesStore, PageWithdrawsIntoTheBalanceAndShowsTheRowWithdrawn)
{
    MemberRec& student = Student("李雷");
    Enrolled(student, 1200, 24, 0);
    // The membership says 0 consumed while seven check-ins exist. A dialog that trusted the
    // membership would propose the full 1200; counting the check-ins gives 1200 * 17 / 24 = 850.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(Exec(StrFormat("insert into t_daka(uId, uLibId, uClsId, uMemId) values(%d, 1, %d, %d)", i + 1,
                                 kClass, student.mem_uId)),
                  0);
    CDlgClsMemManage page;
    page.LoadByClass(kClass);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    page.MemberGrid()->SelectRow(0);
    int proposed = -1;
    // The dialog answers once its count is in.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CDlgClsMemTuiBan*>(w)) {
                // The refund box holds the proposal only after the count has come in; reading or
                // accepting earlier would use a value not yet worked out.
                testsupport::WaitUntil([&] { return dlg->Loaded(); });
                proposed = dlg->RefundBox()->value();
                dlg->accept();
            }
    });
    page.RunCommand(kCmdClsMemWithdraw);
    EXPECT_EQ(proposed, 850);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // The selected row must show the new status without the page being reloaded.
    EXPECT_EQ(page.MemberGrid()->GetItemText(0, 8), QStringLiteral("退班(6)"));
    EXPECT_EQ(Balance(student), "850.00");
    // The cached member is updated along with the server, so other parts of the program that read
    // the cache see the refund.
    EXPECT_FLOAT_EQ(g_appCache->FindCachedMember(student.mem_uId)->mem_dYuE, 850.0f);
}

// The page: a refund typed above the proposal, and a lesson taken while the dialog is open
// after the dialog counted one more than the page had loaded.
TEST_F(MovesStore, PageLowersATypedRefundOnlyByTheLessonTakenInsideTheDialog)
{
    MemberRec& student = Student("李雷");
    const ClassMemberRec rec = Enrolled(student, 1200, 24, 6);
    // Records the n-th lesson in both places, as a check-in and as the consumed count, so the
    // dialog's count and the membership agree at every step.
    auto checkIn = [&](int n) {
        ASSERT_EQ(Exec(StrFormat("insert into t_daka(uId, uLibId, uClsId, uMemId) values(%d, 1, %d, %d)", n, kClass,
                                 student.mem_uId)),
                  0);
        ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=%d where uId=%d", n, rec.uId)), 0);
    };
    for (int i = 1; i <= 6; ++i)
        checkIn(i);
    CDlgClsMemManage page;
    page.LoadByClass(kClass);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.Loading(); }));
    page.MemberGrid()->SelectRow(0);
    checkIn(7); // after the page loaded, before the dialog counts
    int proposed = -1;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CDlgClsMemTuiBan*>(w)) {
                testsupport::WaitUntil([&] { return dlg->Loaded(); });
                proposed = dlg->RefundBox()->value();
                // Types 150 more than the proposal. The extra must survive, since only lessons
                // consumed after the dialog counted may lower the amount.
                dlg->RefundBox()->setValue(1000);
                checkIn(8); // the roll call while the dialog is open
                dlg->accept();
            }
    });
    page.RunCommand(kCmdClsMemWithdraw);
    EXPECT_EQ(proposed, 850);
    // One lesson is worth 1200 / 24 = 50, and only the eighth came after the dialog's count: 1000
    // - 50 = 950. Measuring from the 6 the page had loaded would take off two lessons and pay 900.
    EXPECT_EQ(Scalar(StrFormat("select uTuiFei from t_clsmem where uId=%d", rec.uId)), "950");
    EXPECT_EQ(recorder.Texts(), QStringList(QStringLiteral("退班前又消耗了课时，实际退费950")));
}

// ---- import ----

TEST(EnrolImportChannel, FollowsTheChannelWords)
{
    // An exact channel word leaves no note. A longer text is matched by a word inside it and kept
    // as the note, so the original wording is not lost. Where two words occur, as in the card and
    // cash text, the card wins. An unknown text falls back to cash with a note saying so.
    const struct {
        const char* text;
        ImportChannel channel;
        const char* note;
    } cases[] = {{"现金", ImportChannel::kCash, ""},
                 {"储值抵扣", ImportChannel::kBalance, ""},
                 {"代金券", ImportChannel::kVoucher, ""},
                 {"家长微信转账", ImportChannel::kWeChat, "家长微信转账"},
                 {"刷卡+现金", ImportChannel::kCredit, "刷卡+现金"},
                 {"转账", ImportChannel::kCash, " 未知付款方式"}};
    for (const auto& c : cases) {
        QString note;
        EXPECT_EQ(ImportPaymentChannel(QString::fromUtf8(c.text), note), c.channel) << c.text;
        EXPECT_EQ(note, QString::fromUtf8(c.note)) << c.text;
    }
}

TEST_F(MovesStore, ImportingTheSameWorkbookTwiceStoresEachRowOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("报班.xlsx"));
    const QStringList header{QStringLiteral("校区"),   QStringLiteral("姓名"),     QStringLiteral("班级名称"),
                             QStringLiteral("联系电话"), QStringLiteral("缴费日期"), QStringLiteral("缴费金额"),
                             QStringLiteral("总课时"), QStringLiteral("剩余课时"), QStringLiteral("缴费方式"),
                             QStringLiteral("欠费金额"), QStringLiteral("备注信息")};
    const QString longRemark(600, QLatin1Char('x'));
    // Two rows that can be stored, then one with an unknown branch, one with two faults at once
    // and one with an overlong remark. The first has 20 - 5 = 15 lessons consumed and 100 in
    // arrears; the second has consumed none.
    const std::vector<QStringList> rows{
        {"总校", "王小明", "英语一班", "13911112222", "2020.9.1", "1200", "20", "5", "家长微信", "100", "秋季"},
        {"总校", "赵小红", "数学二班", "13911113333", "2020-09-02", "800", "10", "10", "现金", "", ""},
        {"分校", "钱小刚", "英语一班", "13911114444", "2020.9.3", "500", "10", "2", "现金", "", ""},
        {"总校", "孙小丽", "英语一班", "13911115555", "2020.9.4", "12a", "10", "12", "现金", "", ""},
        // Stored in part, then refused by the server: nothing of it may stay.
        {"总校", "周小强", "英语一班", "13911116666", "2020.9.5", "300", "6", "2", "现金", "", longRemark},
    };
    Workbook book;
    WbSheet& sheet = book.AddSheet(QStringLiteral("Sheet1"));
    for (int c = 0; c < header.size(); ++c)
        sheet.SetCell(0, c, WbCell::Text(header[c]));
    // Data starts on sheet row 1, below the header. Empty values get no cell at all, as in a sheet
    // where the user left them blank.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                sheet.SetCell(static_cast<int>(r) + 1, c, WbCell::Text(rows[r][c]));
    QString error;
    ASSERT_TRUE(SaveWorkbook(path, book, error)) << error.toStdString();

    // Uses a new importer each time, so a later run cannot recognise rows from the memory of an
    // earlier one; it has to go by the workbook or the database.
    auto run = [&] {
        EnrolmentImporter importer(CurrentEnrolImportContext());
        const WorkbookImportResult result = ImportWorkbook(path, importer);
        EXPECT_EQ(result.status, WorkbookImportResult::Imported) << result.error.toStdString();
        importer.Finish();
    };
    run();
    // The outcome of each row is written back into the same file in a result column, so the file
    // is opened again to read it.
    CExcelReader reader;
    ASSERT_TRUE(reader.Open(path));
    const QString result = QStringLiteral("导入结果");
    EXPECT_EQ(reader.GetCellText(1, result), QStringLiteral("√"));
    EXPECT_EQ(reader.GetCellText(2, result), QStringLiteral("√"));
    EXPECT_EQ(reader.GetCellText(3, result), QStringLiteral(" 未找到校区"));
    // Both faults of the row are reported in one cell, each with its leading space, so the user
    // can correct them together.
    EXPECT_EQ(reader.GetCellText(4, result), QStringLiteral(" 缴费金额非全数字 剩余课时大于总课时"));
    EXPECT_FALSE(reader.GetCellText(5, result).isEmpty());
    EXPECT_NE(reader.GetCellText(5, result), QStringLiteral("√"));

    // The two successful rows account for all of this: 15 check-ins come from the first student
    // alone, since the second still has all 10 lessons.
    const std::string afterFirst = Counts() + "|" + Scalar("select count(*) from t_daka") + "|" +
                                   Scalar("select count(*) from member");
    // Two students, each with his membership, history row and payment; one arrears row; 15 check-ins.
    EXPECT_EQ(afterFirst, "2|2|2|1|0|0|15|2");
    EXPECT_EQ(Scalar("select concat_ws('|', m.uTotalKeShi, m.uCostTimes, m.uStatu, date(m.addDate)) from t_clsmem m"
                     " join member s on s.mem_uId=m.uMemId where s.mem_strName='王小明'"),
              "20|15|1|2020-09-01");
    // The history row is dated like its membership and payment, not on the import day.
    EXPECT_EQ(Scalar("select group_concat(date(h.addDate)) from t_baobanhis h join member s on s.mem_uId=h.uMemId"
                     " where s.mem_strName='王小明'"),
              "2020-09-01");
    // The WeChat column takes the 1200 and cash stays 0. The wording of the sheet's channel is
    // kept in brackets in the memo.
    EXPECT_EQ(Scalar("select concat_ws('|', l.ls_fWx, l.ls_fXianJin, l.ls_strMemo, date(l.ls_strDate)) from liushui l"
                     " join member s on s.mem_uId=l.ls_uMemId where s.mem_strName='王小明'"),
              "1200.00|0.00|报班[英语一班]费用(学费1200 交材费0) [家长微信]历史数据导入|2020-09-01");
    // The debt points to the membership by its id, not just to the student, so it stays tied to
    // this one class.
    EXPECT_EQ(Scalar("select concat_ws('|', q.fQianKuan, q.uYwType, q.uYwId=m.uId, q.strRemark) from qiankuan q"
                     " join t_clsmem m on m.uMemId=q.uMemId"),
              "100.00|1|1|报班【英语一班】欠款");
    // Counts check-ins that match no membership by student and class; one left behind by a refused
    // row would appear here.
    EXPECT_EQ(Count("select count(*) from t_daka d left join t_clsmem m on m.uMemId=d.uMemId and m.uClsId=d.uClsId"
                    " where m.uId is null"),
              0);
    ASSERT_NE(g_appCache->FindCachedMemberByName(QStringLiteral("王小明")), nullptr);

    run();
    EXPECT_EQ(Counts() + "|" + Scalar("select count(*) from t_daka") + "|" + Scalar("select count(*) from member"),
              afterFirst);

    // The result column lost (a copy of the sheet without it): still stored once.
    Workbook fresh;
    ASSERT_TRUE(LoadWorkbook(path, fresh, error)) << error.toStdString();
    // The result column sits directly after the headers, at index header.size(). The loop includes
    // row 0 so that its title goes too. After this only the stored data can show that a row was
    // imported before.
    for (int r = 0; r <= static_cast<int>(rows.size()); ++r)
        fresh.Sheet(0)->SetCell(r, static_cast<int>(header.size()), WbCell());
    ASSERT_TRUE(SaveWorkbook(path, fresh, error)) << error.toStdString();
    run();
    EXPECT_EQ(Counts() + "|" + Scalar("select count(*) from t_daka") + "|" + Scalar("select count(*) from member"),
              afterFirst);
}

TEST_F(MovesStore, PastEnrolmentsWithAbsurdCountsOrTooLongTextsAreRefusedBeforeAnythingIsStored)
{
    // One character over the limit of 50.
    const QString tooLongName(51, QChar(u'名'));
    // cells holds only the values that differ from an otherwise acceptable row, so each case has a
    // single cause for its refusal, and result is the exact text expected.
    struct Case {
        std::map<QString, QString> cells;
        QString result;
    };
    // Besides an absurd total, 10000 is just over the 9999 allowed and 31 digits just over the 30
    // for a phone. The remark is refused at 495 characters although the limit is 500, so the limit
    // covers more than the text of the cell itself.
    const Case cases[] = {
        {{{QStringLiteral("总课时"), QStringLiteral("999999999")}}, QStringLiteral(" 总课时不能超过9999")},
        {{{QStringLiteral("总课时"), QStringLiteral("10000")}, {QStringLiteral("剩余课时"), QStringLiteral("10000")}},
         QStringLiteral(" 总课时不能超过9999")},
        {{{QStringLiteral("赠送课时"), QStringLiteral("1000000")}}, QStringLiteral(" 赠送课时错误")},
        {{{QStringLiteral("姓名"), tooLongName}}, QStringLiteral(" 姓名的长度不能超过50个字")},
        {{{QStringLiteral("联系电话"), QString(31, QChar(u'1'))}}, QStringLiteral(" 联系电话的长度不能超过30个字")},
        {{{QStringLiteral("备注信息"), QString(495, QChar(u'x'))}}, QStringLiteral(" 备注信息的长度不能超过500个字")},
    };
    EnrolmentImporter importer(CurrentEnrolImportContext());
    QString error;
    // Begin must succeed before rows are passed in one by one, and End closes the run; the
    // workbook import is left out here.
    ASSERT_TRUE(importer.Begin(error)) << error.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        EXPECT_EQ(importer.ImportRow(EnrolSheetRow(c.cells)), c.result);
    }
    importer.End();
    // Members are counted too: a student stored before the length or count checks would remain
    // even if the enrolment itself was refused.
    EXPECT_EQ(Counts() + "|" + Scalar("select count(*) from t_daka") + "|" + Scalar("select count(*) from member"),
              "0|0|0|0|0|0|0|0");
}

TEST_F(MovesStore, APastEnrolmentOfManyLessonsWritesItsCheckInsInBatchesAndHeedsTheStop)
{
    EnrolmentImporter importer(CurrentEnrolImportContext());
    // The importer is given a pointer to this flag, atomic so that it can be set from another
    // thread while a row is running.
    std::atomic<int> stop{0};
    importer.stopFlag = &stop;
    QString error;
    ASSERT_TRUE(importer.Begin(error)) << error.toStdString();
    // A check-in of the branch already there: the new ones follow it.
    ASSERT_EQ(Exec(StrFormat("insert into t_daka(uId, uLibId, strRemark) values(7, %d, 'earlier')", kBranch)), 0);
    EXPECT_EQ(importer.ImportRow(EnrolSheetRow({{QStringLiteral("总课时"), QStringLiteral("9999")},
                                                {QStringLiteral("剩余课时"), QStringLiteral("0")}})),
              QStringLiteral("√"));
    // Ids 8 to 10006 are exactly 9999 values. The distinct count shows that no id is repeated or
    // skipped from one batch to the next, and 14998.5 hours is 1.5 for each check-in.
    EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', count(*), min(uId), max(uId), count(distinct uId), sum(fHours))"
                               " from t_daka where uLibId=%d and strRemark='历史数据导入' and strMemName='周大'"
                               " and uClsId=%d",
                               kBranch, kClass)),
              "9999|8|10006|9999|14998.5");
    EXPECT_EQ(Scalar("select concat_ws('|', uTotalKeShi, uCostTimes) from t_clsmem"), "9999|9999");

    // Stopped while a long row runs: none of that row stays.
    const std::string before = Counts() + "|" + Scalar("select count(*) from t_daka");
    // Set before the call, so the row meets the stop on its way. It needs 3000 check-ins, and
    // whatever it had written by then must be taken back.
    stop = 1;
    EXPECT_EQ(importer.ImportRow(EnrolSheetRow({{QStringLiteral("姓名"), QStringLiteral("吴二")},
                                                {QStringLiteral("联系电话"), QStringLiteral("13922224444")},
                                                {QStringLiteral("总课时"), QStringLiteral("3000")}})),
              QStringLiteral(" 导入已停止，本行未导入"));
    importer.End();
    EXPECT_EQ(Counts() + "|" + Scalar("select count(*) from t_daka"), before);
    // The new student has to disappear with the row as well; Counts() and the check-ins alone
    // would not show a member left behind.
    EXPECT_EQ(Scalar("select count(*) from member where mem_strName='吴二'"), "0");
}

} // namespace
} // namespace enroltest
