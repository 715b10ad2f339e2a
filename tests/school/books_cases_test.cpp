// Sequences of moves that once paid money out twice or gave lessons away, each with what the
// books hold afterwards: the journal's cash and balance parts, the balance, every membership,
// and what the last move was told. After each the books of schoolbooks.h hold.
#include "moves_fixture.h"

#include "data/payment.h"
#include "data/store/schoolstore.h"
#include "school/students/clsmemmoves.h"
#include "school/students/enrolhistory.h"
#include "school/students/schoolbooks.h"

#include <functional>

namespace enroltest {
namespace books {

// The cases' moves, open to the cases' table.
class BooksCases : public MovesStore {
public:
    using MovesStore::Exec;
    using MovesStore::Scalar;
    using MovesStore::Student;
    // Picks whichever of the two classes classId is not, so a transfer needs only the class it
    // leaves. The cached record is dereferenced directly, so both classes must be in the cache
    // before a transfer runs.
    ClassRec OtherClass(int classId) { return *g_appCache->FindCachedClass(classId == kClass ? kOtherClass : kClass); }
    // The moves change the balance in the database while the caller's record keeps the one it was
    // created with. Each move that hands over a student as payer takes this copy with the stored
    // balance read again.
    MemberRec Fresh(const MemberRec& m)
    {
        MemberRec f = m;
        f.mem_dYuE = std::stof(Balance(m));
        return f;
    }
    // No membership gives a default record rather than an error; Enrol takes a uId of 0 in it to
    // mean that the student is not in the class yet.
    ClassMemberRec Of(const MemberRec& m, int classId)
    {
        auto r = CSchoolStore(*store).GetClassMember(classId, m.mem_uId);
        return r ? *r : ClassMemberRec();
    }
    ClassMemberRec Row(int historyId)
    {
        auto h = CSchoolStore(*store).GetEnrolment(historyId);
        return h ? *h : ClassMemberRec();
    }
    // An enrolment or renewal of the class: cash paid, the rest owed; its history row.
    int Enrol(const MemberRec& m, int classId, int tuition, int lessons, int cash, int gift = 0,
              const MemberRec* referrer = nullptr)
    {
        // A withdrawn or transferred membership still has its row, so enrolling again after
        // Withdraw goes down the renewal path as well.
        const bool renewal = Of(m, classId).uId != 0;
        EnrolmentOrder o = Order(Fresh(m), lessons, gift, renewal);
        if (classId == kOtherClass) {
            o.enrol.uClsId = kOtherClass;
            o.enrol.strClsName = QStringLiteral("数学二班");
        }
        // With the material fee at zero the tuition is the whole price, so cash and debt below add
        // up to it: 850 with 350 in cash leaves 500 owed.
        o.enrol.uXueFei = tuition;
        o.enrol.uShuFei = 0;
        if (referrer) {
            // The referrer gets 2 lessons in the class being enrolled in, even when their own
            // membership is in the other class.
            AddReferral(o, *referrer, 2);
            o.referral.uClsId = classId;
        }
        PaymentRec pay = Pay(o, static_cast<float>(cash), static_cast<float>(tuition - cash));
        const EnrolStepFailure f = WriteEnrolment(*store, o, pay, g_curUser);
        EXPECT_FALSE(f.Failed()) << f.text.toStdString();
        // Read after the write; the cases pass this id to Undo or CorrectTuition to name the
        // enrolment.
        return o.enrol.uHisId;
    }
    // Raises the consumed count directly in the membership row, with no attendance record and no
    // check against the total. The fatal assertion needs a void function and ends only this
    // helper, not the case that called it.
    void Take(const MemberRec& m, int classId, int lessons)
    {
        ASSERT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=uCostTimes+%d where uClsId=%d and uMemId=%d", lessons,
                                 classId, m.mem_uId)),
                  0);
    }
    // Moves the student to the other class at the proposed amount; the new enrolment's row.
    int Transfer(const MemberRec& m, int fromClass, int tuition, int lessons, RefundMode mode = RefundMode::kCash)
    {
        ClassTransferOrder order;
        // The old membership and its history are read before the write, because the transfer cuts
        // the old total down to the lessons consumed: 24 with 2 taken becomes 2.
        order.old = Of(m, fromClass);
        order.student = Fresh(m);
        std::vector<std::unique_ptr<ClassMemberRec>> history;
        EXPECT_EQ(CSchoolStore(*store).ListEnrolmentHistory(fromClass, m.mem_uId, history), 0);
        order.paidTuition = SumPaidFees(history).tuition;
        const ClassRec cls = OtherClass(fromClass);
        order.enrol = BuildTransferEnrolment(order.old, cls, tuition, 0, lessons, QString(), kBranch, g_curUser);
        // Price of the new class less the worth of the lessons left. 1200 paid for 24 lessons with
        // 2 taken leaves 22 at 50, or 1100; a new tuition of 800 gives -300, a refund, and one of
        // 1100 gives 0.
        order.amount = ProposeTransferAmount(order.paidTuition, order.old.uTotalKeShi, order.old.uCostTimes, tuition, 0);
        order.refundMode = mode;
        PaymentRec pay;
        // A negative amount is a refund, so the payment is held at zero here and not passed at all
        // below. An amount of exactly zero still passes a payment, of zero.
        pay.fTotal = pay.fXianJin = Money::FromYuan(std::max(order.amount, 0));
        const EnrolStepFailure f = WriteClassTransfer(*store, order, order.amount >= 0 ? &pay : nullptr, g_curUser);
        EXPECT_FALSE(f.Failed()) << f.text.toStdString();
        return order.enrol.uHisId;
    }
    // The refund is the caller's figure; nothing here derives it from the lessons left. The cases
    // work it out themselves: 22 of 24 lessons left from 1200 is 1100.
    void Withdraw(const MemberRec& m, int classId, int refund, RefundMode mode = RefundMode::kCash)
    {
        ClassMemberRec rec = Of(m, classId);
        MemberRec payer = Fresh(m);
        const EnrolStepFailure f = WriteWithdrawal(*store, rec, payer, refund, refund, mode, g_curUser);
        EXPECT_FALSE(f.Failed()) << f.text.toStdString();
    }
    // Lessons of the giver's class to the receiver in the same class; the receiver's row.
    int Give(const MemberRec& giver, const MemberRec& receiver, int classId, int lessons)
    {
        ClassMemberRec out, in;
        // Fills both sides of the gift, the giver's row in out and the receiver's in in, from the
        // giver's membership as stored now. The two are written together, and the receiver's id is
        // the one an undo starts from.
        BuildGift(Of(giver, classId), receiver, classId, lessons, out, in);
        const EnrolStepFailure f = WriteLessonTransfer(*store, out, in);
        EXPECT_FALSE(f.Failed()) << f.text.toStdString();
        return in.uHisId;
    }
    void PayArrears(const MemberRec& m, int classId)
    {
        ClassMemberRec rec = Of(m, classId);
        ArrearsDue due;
        // The debt is looked up rather than passed in, and paid in full in cash below, so this
        // helper cannot make a part payment.
        ASSERT_EQ(FindUnpaidArrears(*store, rec, due), 0);
        MemberRec payer = Fresh(m);
        PaymentRec pay;
        pay.fTotal = pay.fXianJin = due.amount;
        ASSERT_FALSE(WriteArrearsPayment(*store, rec, due, payer, pay, g_curUser).Failed());
    }
    // What the undo or the correction was told; empty when it stood.
    std::string Undo(int historyId)
    {
        const EnrolStepFailure f = UndoHistoryRow(*store, Row(historyId), g_curUser);
        // An empty string means that the undo stood, so a failure that carries no text is given
        // one with its code; otherwise it would read as a success.
        return f.Failed() && f.text.isEmpty() ? "failed " + std::to_string(f.code) : f.text.toStdString();
    }
    std::string CorrectTuition(const MemberRec& m, int historyId, int tuition)
    {
        ClassMemberRec h = Row(historyId);
        // The stored row and the edited copy go in side by side and differ in tuition only, so the
        // correction has just that one change to judge. The payment below covers the whole new
        // tuition in cash, not the difference.
        ClassMemberRec edited = h;
        edited.uXueFei = tuition;
        MemberRec payer = Fresh(m);
        PaymentRec pay;
        pay.fTotal = pay.fXianJin = Money::FromYuan(tuition);
        return WriteHistoryCorrection(*store, h, edited, &payer, &pay, g_curUser).text.toStdString();
    }
    // cash|balance of the journal; the student's balance; class:total:consumed:status of each membership.
    std::string Books(const MemberRec& m)
    {
        // A sum or group_concat over no rows is NULL, and concat_ws drops NULLs, so each coalesce
        // keeps its place in the text: 0 for a journal without rows, a dash for a student without
        // memberships. Ordering by class puts 10 (kClass) before 11 (kOtherClass). In the cases'
        // results status 0 is a running membership, 4 one transferred away and 6 one withdrawn.
        return Scalar(StrFormat("select concat_ws(' ', (select concat_ws('|', coalesce(sum(ls_fXianJin), 0), coalesce("
                                "sum(ls_fYuE), 0)) from liushui where ls_uMemId=%d), (select mem_dYuE from member where"
                                " mem_uId=%d), coalesce((select group_concat(concat_ws(':', uClsId, uTotalKeShi,"
                                " uCostTimes, uStatu) order by uClsId) from t_clsmem where uMemId=%d), '-'))",
                                m.mem_uId, m.mem_uId, m.mem_uId));
    }
    std::string Owed(const MemberRec& m)
    {
        // An empty pay date marks arrears still open; rows already paid are not counted.
        return Scalar(StrFormat("select count(*) from qiankuan where uMemId=%d and strPayDate=''", m.mem_uId));
    }
    // The books of every student hold.
    void ExpectBooksHold()
    {
        for (const QString& id : QString::fromStdString(Scalar("select group_concat(mem_uId) from member")).split(',')) {
            // Splitting an empty text gives one empty entry, which would otherwise be checked as
            // student 0.
            if (id.isEmpty())
                continue;
            QStringList v;
            // A check that could not run ends the loop, while a broken rule is only recorded
            // below, so the remaining students are still checked.
            ASSERT_EQ(CheckSchoolBooks(*store, kCompany, kBranch, id.toInt(), v), 0);
            EXPECT_TRUE(v.isEmpty()) << v.join("; ").toStdString();
        }
    }
};

// One test runs the whole table. Each case plays its moves through the fixture's helpers and
// returns one string, which is compared with the expected one before the general rules are checked
// on top.
TEST_F(BooksCases, EachSequenceEndsWithTheBooksItRecords)
{
    struct Case {
        const char* name;
        // The moves; gives what the last one was told and the student's books after it.
        std::function<std::string(BooksCases&)> run;
        // The text before the first slash is what the last undo or correction was told, empty when
        // it stood or when the case ends with another move. The books follow, of one student or of
        // several, separated by slashes.
        const char* expected;
    };
    const Case cases[] = {
        {"a class transfer refunding 300 in cash, undone: the refund comes back",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷", "5");
             t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 2);
             // Proposes 800 - 1100 = -300, so cash falls from 1200 to 900, and the undo must bring
             // it to 1200 again with 24 lessons, 2 of them taken.
             const int moved = t.Transfer(s, kClass, 800, 16);
             const std::string told = t.Undo(moved);
             return told + "/" + t.Books(s);
         },
         "/1200.00|0.00 5.00 10:24:2:0"},
        {"a class transfer refunding 300 into the balance, undone: the balance gives it back",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷", "5");
             t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 2);
             // The balance goes from 5 to 305 and back to 5. A refund into the balance shows in
             // neither journal sum, so only the balance itself tells whether the undo took it
             // back.
             const int moved = t.Transfer(s, kClass, 800, 16, RefundMode::kToBalance);
             const std::string told = t.Undo(moved);
             return told + "/" + t.Books(s);
         },
         "/1200.00|0.00 5.00 10:24:2:0"},
        {"a refund into the balance spent since is not taken back",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷", "5");
             t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 2);
             const int moved = t.Transfer(s, kClass, 800, 16, RefundMode::kToBalance);
             // Stands in for spending: 100 is less than the 300 refunded, so the undo must refuse
             // and leave both memberships as the transfer made them.
             EXPECT_EQ(t.Exec(StrFormat("update member set mem_dYuE=100 where mem_uId=%d", s.mem_uId)), 0);
             const std::string told = t.Undo(moved);
             return told + "/" + t.Books(s);
         },
         "学员余额已不足300.00元，退到余额的款项已被使用，请先为学员充值再删除或修改/1200.00|0.00 100.00 10:2:2:4,11:16:0:0"},
        {"an enrolment whose lessons went to another class is not paid back",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             const int first = t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 8);
             // The 16 lessons left are worth 800, so 300 more is paid. With 1200 before and 900
             // after, the cash comes to 2400, and the old class holds 8 consumed plus 30 new, 38.
             t.Transfer(s, kClass, 1100, 24);
             t.Enrol(s, kClass, 900, 30, 900);
             const std::string told = t.Undo(first);
             return told + "/" + t.Books(s);
         },
         "该班课在本次报班之后已转出或结业，剩余课时已经结转，请先删除之后的转班记录，再删除或修改本次报班/"
         "2400.00|0.00 0.00 10:38:8:0,11:24:0:0"},
        {"an undo after the arrears payment gives both back",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             const int enrolled = t.Enrol(s, kClass, 850, 10, 350);
             // Pays the 500 still owed, so the undo has two payments to return, 350 and 500,
             // before the cash is back at zero.
             t.PayArrears(s, kClass);
             const std::string told = t.Undo(enrolled);
             return told + "/" + t.Books(s) + " owed " + t.Owed(s);
         },
         "/0.00|0.00 0.00 - owed 0"},
        {"an undone renewal leaves nothing owed and the membership as it was",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             t.Enrol(s, kClass, 800, 10, 800);
             // 200 in cash and 300 owed. The undo must drop the debt along with the 5 lessons,
             // leaving the first enrolment's 800 and 10 lessons.
             const int renewed = t.Enrol(s, kClass, 500, 5, 200);
             const std::string told = t.Undo(renewed);
             return told + "/" + t.Books(s) + " owed " + t.Owed(s);
         },
         "/800.00|0.00 0.00 10:10:0:0 owed 0"},
        {"an undone first enrolment leaves no arrears row",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             const int enrolled = t.Enrol(s, kClass, 500, 5, 200);
             const std::string told = t.Undo(enrolled);
             // Counts arrears rows whether paid or not, unlike Owed, so a row merely marked as
             // paid would fail the case.
             return told + "/" + t.Books(s) + " owed " +
                    t.Scalar(StrFormat("select count(*) from qiankuan where uMemId=%d", s.mem_uId));
         },
         "/0.00|0.00 0.00 - owed 0"},
        {"a renewal of a withdrawn membership holds only the new lessons",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 2);
             t.Withdraw(s, kClass, 1100);
             // A withdrawn row keeps its old total of 24. The renewal must start from the 2
             // consumed lessons, giving 2 + 10 = 12 and not 34; the cash is 1200 - 1100 + 500 =
             // 600.
             t.Enrol(s, kClass, 500, 10, 500);
             return "/" + t.Books(s);
         },
         "/600.00|0.00 0.00 10:12:2:0"},
        {"the correction of a withdrawn membership's enrolment is refused",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             const int enrolled = t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 2);
             t.Withdraw(s, kClass, 1100);
             const std::string told = t.CorrectTuition(s, enrolled, 1000);
             return told + "/" + t.Books(s);
         },
         "该班课在本次报班之后已退班，剩余课时和费用已经结清，不能删除或修改本次报班；如需更正请用课时矫正/"
         "100.00|0.00 0.00 10:24:2:6"},
        {"the correction of the old class's enrolment after a class transfer is refused",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             const int enrolled = t.Enrol(s, kClass, 1200, 24, 1200);
             t.Take(s, kClass, 2);
             // 22 lessons at 50 match the new tuition of 1100, so no money moves and the cash
             // stays at 1200.
             t.Transfer(s, kClass, 1100, 22);
             const std::string told = t.CorrectTuition(s, enrolled, 1000);
             return told + "/" + t.Books(s);
         },
         "该班课在本次报班之后已转出或结业，剩余课时已经结转，请先删除之后的转班记录，再删除或修改本次报班/"
         "1200.00|0.00 0.00 10:2:2:4,11:22:0:0"},
        {"an undone lesson gift does not revive the giver's withdrawn membership",
         [](BooksCases& t) {
             MemberRec& giver = t.Student("李雷");
             MemberRec& receiver = t.Student("韩梅梅");
             t.Enrol(giver, kClass, 1000, 20, 1000);
             t.Take(giver, kClass, 4);
             const int given = t.Give(giver, receiver, kClass, 5);
             // 20 lessons less 5 given and 4 taken leave 11, at 50 each 550. Undoing the gift now
             // would hand 5 lessons to a membership already settled, so the receiver keeps them.
             t.Withdraw(giver, kClass, 550);
             const std::string told = t.Undo(given);
             return told + "/" + t.Books(giver) + "/" + t.Books(receiver);
         },
         "已退班的学员不能删除报班历史/450.00|0.00 0.00 10:15:4:6/0.00|0.00 0.00 10:5:0:0"},
        {"a refunded enrolment is not paid back again once a transfer reopened its class",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             const int first = t.Enrol(s, kClass, 400, 8, 400);
             t.Withdraw(s, kClass, 400);
             t.Enrol(s, kOtherClass, 800, 16, 800);
             // Comes back into the withdrawn class at no cost, 16 lessons at 50 against 800. The
             // class is running again with 16 lessons and not 24, yet the first enrolment's 400
             // has already been refunded, so a running status alone must not let the undo through.
             t.Transfer(s, kOtherClass, 800, 16);
             const std::string told = t.Undo(first);
             return told + "/" + t.Books(s);
         },
         "该班课在本次报班之后已退班，剩余课时和费用已经结清，不能删除或修改本次报班；如需更正请用课时矫正/"
         "800.00|0.00 0.00 10:16:0:0,11:0:0:4"},
        {"a lesson gift into a withdrawn membership brings back none of the refunded lessons",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             MemberRec& giver = t.Student("韩梅梅");
             t.Enrol(s, kClass, 400, 8, 400);
             t.Withdraw(s, kClass, 400);
             t.Enrol(giver, kClass, 500, 10, 500);
             // The withdrawn row still counts 8 refunded lessons; the gift must leave 3 there, not
             // 11.
             t.Give(giver, s, kClass, 3);
             return "/" + t.Books(s);
         },
         "/0.00|0.00 0.00 10:3:0:0"},
        {"the referrer's gift lessons taken: the enrolment is not undone",
         [](BooksCases& t) {
             MemberRec& referrer = t.Student("韩梅梅");
             MemberRec& s = t.Student("李雷");
             t.Enrol(referrer, kOtherClass, 500, 10, 500);
             const int enrolled = t.Enrol(s, kClass, 800, 10, 800, 2, &referrer);
             // The referrer enrolled in the other class, so the 2 referral lessons are all they
             // hold here. Once these are taken the undo has none to take back, and it must leave
             // the student's 12 lessons alone too.
             t.Take(referrer, kClass, 2);
             const std::string told = t.Undo(enrolled);
             return told + "/" + t.Books(s) + "/" + t.Books(referrer);
         },
         "该班级已经上过课，不能删除/800.00|0.00 0.00 10:12:0:0/500.00|0.00 0.00 10:2:2:0,11:10:0:0"},
        {"the referrer withdrew: the enrolment is not undone",
         [](BooksCases& t) {
             MemberRec& referrer = t.Student("韩梅梅");
             MemberRec& s = t.Student("李雷");
             t.Enrol(referrer, kClass, 500, 10, 500);
             const int enrolled = t.Enrol(s, kClass, 800, 10, 800, 2, &referrer);
             // The referrer's 10 lessons and 2 from the referral are settled by this withdrawal,
             // so the undo can no longer take the 2 back.
             t.Withdraw(referrer, kClass, 500);
             const std::string told = t.Undo(enrolled);
             return told + "/" + t.Books(s) + "/" + t.Books(referrer);
         },
         "已退班的学员不能删除报班历史/800.00|0.00 0.00 10:12:0:0/0.00|0.00 0.00 10:12:0:6"},
        {"coming back to a class by transfers counts only what was paid since",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             t.Enrol(s, kClass, 1200, 24, 1200);
             t.Transfer(s, kClass, 900, 24);
             t.Transfer(s, kOtherClass, 1200, 24);
             t.Transfer(s, kClass, 900, 24);
             // The transfers come to -300, +300, -300 and +300, which brings the cash back to
             // 1200. If the third counted the first 1200 again, the paid tuition would be 2400 and
             // the refund 1500 instead of 300.
             t.Transfer(s, kOtherClass, 1200, 24);
             return "/" + t.Books(s);
         },
         "/1200.00|0.00 0.00 10:24:0:0,11:0:0:4"},
        {"an undone transfer into a withdrawn class leaves it withdrawn, and a gift after holds only the gift",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             MemberRec& giver = t.Student("韩梅梅");
             t.Enrol(s, kOtherClass, 500, 10, 500);
             t.Take(s, kOtherClass, 2);
             t.Withdraw(s, kOtherClass, 400);
             t.Enrol(s, kClass, 800, 16, 800);
             // 16 lessons at 50 equal the 800 asked, so only the memberships change. The undo must
             // restore the other class to 10 lessons, 2 taken and withdrawn, not merely subtract
             // 16 from a running row.
             const int moved = t.Transfer(s, kClass, 800, 16);
             const std::string told = t.Undo(moved);
             const std::string undone = told + "/" + t.Books(s);
             t.Enrol(giver, kOtherClass, 500, 10, 500);
             // Reopens the withdrawn class with 2 consumed plus 3 given, 5; the 8 refunded lessons
             // stay out.
             t.Give(giver, s, kOtherClass, 3);
             return undone + "/" + t.Books(s);
         },
         "/900.00|0.00 0.00 10:16:0:0,11:10:2:6/900.00|0.00 0.00 10:16:0:0,11:5:2:0"},
        {"an undone transfer back into a class keeps the lessons given there since",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             MemberRec& giver = t.Student("韩梅梅");
             t.Enrol(s, kClass, 500, 10, 500);
             t.Transfer(s, kClass, 500, 10);
             const int back = t.Transfer(s, kOtherClass, 500, 10);
             t.Enrol(giver, kClass, 500, 10, 500);
             // Brings the class to 15 lessons, 10 from the transfer back and 5 from the gift. The
             // undo must take away only its own 10, so it cannot simply reset the row to what it
             // held before.
             t.Give(giver, s, kClass, 5);
             const std::string told = t.Undo(back);
             return told + "/" + t.Books(s);
         },
         "/500.00|0.00 0.00 10:5:0:0,11:10:0:0"},
        {"a renewal that reopened a withdrawn membership is not undone once more lessons came",
         [](BooksCases& t) {
             MemberRec& s = t.Student("李雷");
             t.Enrol(s, kClass, 400, 8, 400);
             t.Take(s, kClass, 2);
             t.Withdraw(s, kClass, 300);
             const int reopened = t.Enrol(s, kClass, 200, 4, 200);
             // The reopened row holds 2 consumed + 4 = 6 lessons, and this renewal makes it 8.
             // Going back to the withdrawn state would lose these 2 lessons, so the later
             // enrolment has to be undone first.
             t.Enrol(s, kClass, 100, 2, 100);
             const std::string told = t.Undo(reopened);
             return told + "/" + t.Books(s);
         },
         "本次报班重新开启了已退班的班课，之后又有课时加入，请先删除之后的报班或转赠记录/400.00|0.00 0.00 10:8:2:0"},
    };
    for (const Case& c : cases) {
        // The cases share one assertion line, so the name is what tells a failing one apart.
        SCOPED_TRACE(c.name);
        // Runs again for each case, before the classes are put on the server, so that one case's
        // rows do not reach the next one's sums.
        ASSERT_TRUE(db->StartTest().empty());
        ClassOnServer(kClass, "英语一班");
        ClassOnServer(kOtherClass, "数学二班");
        EXPECT_EQ(c.run(*this), c.expected);
        // Covers each student in the database, including a giver or referrer whose books the
        // case's own string leaves out.
        ExpectBooksHold();
    }
}

// The proposal is the exact difference truncated: lessons left worth a fraction of a cent do
// not round it up to the next yuan.
TEST(ClassTransferProposal, TruncatesTheExactDifference)
{
    // The amount is tuition + material - paid * (lessons - taken) / lessons, cut toward zero. 1501
    // for 150 lessons with 149 taken leaves about 10.007, and 100 less that is 89.99, so 89; 1000
    // for 3 with 1 taken leaves 666.67, so -666. With no lessons in total nothing is left to
    // credit and the full 500 is due.
    const struct {
        int paid, lessons, taken, tuition, material, amount;
    } cases[] = {{1501, 150, 149, 100, 0, 89},   {1501, 150, 0, 100, 0, -1401}, {1000, 3, 1, 0, 0, -666},
                 {1200, 24, 8, 1000, 100, 300}, {1000, 0, 0, 500, 0, 500},     {1000, 300, 299, 10, 0, 6},
                 {0, 10, 2, 300, 20, 320}};
    for (const auto& c : cases)
        EXPECT_EQ(ProposeTransferAmount(c.paid, c.lessons, c.taken, c.tuition, c.material), c.amount)
            << c.paid << "/" << c.lessons << "/" << c.taken << " -> " << c.tuition << "+" << c.material;
}

} // namespace books
} // namespace enroltest
