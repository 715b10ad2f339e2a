/*
 * Computes and writes the moves of a class membership: withdrawal, lesson transfer, class transfer
 * and class-hour correction. The plain functions work out fees, proposals and refusals for the
 * dialogs. The Write functions run one transaction each: they lock the membership, test it again
 * against what the dialog assumed, write the rows and record the move. They work on local copies
 * and assign the caller's records only after the transaction succeeds, so a failure leaves those
 * as they were. A refusal inside a transaction travels as code 1 with its text kept in TxnRefusal.
 */
#include "school/students/clsmemmoves.h"

#include "data/store/moneystore.h"
#include "data/store/moverecord.h"
#include "data/store/schoolstore.h"
#include "data/payment.h"
#include "data/records/records_money.h"
#include "data/records/records_staff.h"
#include "data/records/records_teacher.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "ui/msgtexts.h"

#include <algorithm>

namespace {

// Shown when a lock step returns 1, which the writers here treat as a missing membership; other
// nonzero codes are passed on as store errors.
const QString kGone = QStringLiteral("报班记录已不存在");
// What a class transfer appends to the remark of the row it takes the lessons left out by.
const QString kTransferredTo = QStringLiteral(" 转至 【");

// A check inside a transaction that refuses: its text, and 1 that rolls the transaction back.
struct TxnRefusal {
    QString text;
    int operator()(const QString& why)
    {
        // The transaction body can return only an int, so the text waits here until Failure picks
        // it up. The writers clear it at the start of the body, so a refusal from an earlier run
        // cannot hide a later store error.
        text = why;
        return 1;
    }
    // The failure to show: the refusal, else the store's text.
    EnrolStepFailure Failure(CDBRemote& store, int code, const QString& caption) const
    {
        if (!text.isEmpty())
            return {code, caption, text};
        return ::EnrolFailure(store, code, caption);
    }
};

} // namespace

int LockMembership(CDBRemote& store, int branchId, int membershipId, ClassMemberRec& fresh)
{
    return CSchoolStore(store).LockMembership(branchId, membershipId, fresh);
}

int LockMembershipOfClass(CDBRemote& store, int classId, int memberId, ClassMemberRec& fresh)
{
    return CSchoolStore(store).LockMembershipOfClass(classId, memberId, fresh);
}

bool IsClassTransferOut(const ClassMemberRec& h)
{
    // The type alone is not enough: a lesson transfer also writes kEnrolTakenOut, with another
    // remark. Rows already stored are recognised by this text, so changing kTransferredTo would
    // make them count as ordinary rows.
    return h.uBaoBanType == kEnrolTakenOut && h.strRemark.contains(kTransferredTo);
}

PaidFees SumPaidFees(const std::vector<std::unique_ptr<ClassMemberRec>>& history)
{
    // A student who left the class by a class transfer and came back paid again from there:
    // what he paid before was credited to the other class when he left.
    int since = 0;
    // Finds the highest id among the transfer-out rows, so the history need not be sorted.
    for (const auto& h : history)
        if (IsClassTransferOut(*h))
            since = std::max(since, h->uId);
    PaidFees paid;
    for (const auto& h : history) {
        // Rows up to and including the last transfer-out are skipped. With tuition 1000 in row 4,
        // a transfer-out in row 7 and 600 in row 9, the sum is 600.
        if (h->uId <= since)
            continue;
        paid.tuition += h->uXueFei;
        paid.material += h->uShuFei;
    }
    // Rows can carry negative fees, so a sum may fall below zero; callers get zero then.
    paid.tuition = std::max(paid.tuition, 0);
    paid.material = std::max(paid.material, 0);
    return paid;
}

// ---- withdrawal ----

qint64 PaidValueOfLessonsLeftCents(int paid, int lessons, int taken)
{
    if (paid <= 0 || lessons <= 0)
        return 0;
    // The lessons left are held between 0 and the total, so a negative count taken or more taken
    // than bought cannot give a value below zero or above the price.
    const qint64 left = std::clamp(lessons - std::max(taken, 0), 0, lessons);
    // Multiplied before dividing, in 64 bits, so the fraction is lost only at the cent: 100 yuan
    // for 3 lessons with 1 taken gives 10000 * 2 / 3 = 6666 cents.
    return qint64(paid) * 100 * left / lessons;
}

int ProposeRefund(int paid, int lessons, int taken)
{
    // Drops the cents, so the proposal never exceeds the value: 6666 cents become 66 yuan.
    return static_cast<int>(PaidValueOfLessonsLeftCents(paid, lessons, taken) / 100);
}

EnrolStepFailure WriteRefund(CDBRemote& store, MemberRec& student, int amount, RefundMode mode, const QString& memo,
                             const TeacherRec& user, const MoveLine& record)
{
    // A negative amount writes nothing and counts as success. Zero does not stop here: it still
    // gets its journal row.
    if (amount < 0)
        return {};
    MoveLine line = record;
    line.kind = MoveLineKind::kJournal;
    CashFlowRec out;
    out.ls_uCompId = student.mem_uCompId;
    out.ls_uLibId = student.mem_uLibId;
    out.ls_uMemId = student.mem_uId;
    out.ls_strMemCId = student.mem_strCardId;
    out.ls_strMemName = student.mem_strName;
    out.ls_strMemJianPin = student.mem_strJianPin;
    // Money going out is negative in the journal, so the amount is negated here and again in the
    // move line below.
    out.ls_fXianJin = (-Money::FromYuan(amount)).ToRecord();
    out.ls_strMemo = memo;
    out.ls_uOperId = user.uTeacherId;
    out.ls_strOperName = user.strName;
    if (int rc = CMoneyStore(store).AddCashFlowEntry(out); rc != 0)
        return EnrolFailure(store, rc, QStringLiteral("记录退款流水失败"));
    // The id is read after the entry was added; the move line refers to the journal row by it.
    line.refId = out.ls_uId;
    line.money = -Money::FromYuan(amount);
    if (int rc = CMoveRecordStore(store).Add(line); rc != 0)
        return EnrolFailure(store, rc, QStringLiteral("记录退款流水失败"));
    // A refund of nothing is on record by its row; there is no balance to raise.
    if (mode == RefundMode::kCash || amount == 0)
        return {};
    // A refund to the balance is written as cash out and then paid in again: for 200 the journal
    // shows -200 and +200, and the balance rises by 200.
    CashFlowRec in = out;
    in.ls_fXianJin = Money::FromYuan(amount).ToRecord();
    in.ls_strMemo = memo + QStringLiteral("充值");
    // The recharge stores the student, so the operator is set on him first.
    student.mem_uEditOper = user.uTeacherId;
    if (int rc = CMoneyStore(store).RechargeMember(student, in, Money::FromYuan(amount)); rc != 0)
        return EnrolFailure(store, rc, QStringLiteral("更新账户余额失败"));
    line.refId = in.ls_uId;
    line.money = Money::FromYuan(amount);
    MoveLine raised = line;
    // The recharge leaves two lines, one for its journal row and one for the balance. The balance
    // line belongs to no journal row, hence the zero reference.
    raised.kind = MoveLineKind::kBalance;
    raised.refId = 0;
    if (int rc = CMoveRecordStore(store).Add(line); rc != 0 || (rc = CMoveRecordStore(store).Add(raised)) != 0)
        return EnrolFailure(store, rc, QStringLiteral("更新账户余额失败"));
    return {};
}

EnrolStepFailure WriteWithdrawal(CDBRemote& store, ClassMemberRec& rec, MemberRec& student, int refund, int paid,
                                 RefundMode mode, const TeacherRec& user)
{
    // Tested before the transaction, since both numbers come from the caller. Nothing is locked or
    // written if the refund is negative or above the paid tuition.
    if (refund < 0 || refund > paid)
        return {1, kTipCaption, QStringLiteral("应退费用不能大于已交学费%1").arg(paid)};
    ClassMemberRec written;
    MemberRec payee;
    QString caption;
    TxnRefusal refuse;
    const int rc = RunTransaction(store, [&] {
        refuse.text.clear();
        // Reset inside the body so that a repeated run starts from the caller's student and not
        // from a balance already raised.
        payee = student;
        caption = QStringLiteral("错误");
        if (int step = LockMembership(store, rec.uLibId, rec.uId, written); step != 0)
            return step == 1 ? refuse(kGone) : step;
        // Another desk may have withdrawn, paused or moved the student since the page loaded.
        if (written.uStatu != kClsMemNormal)
            return refuse(QStringLiteral("非正常状态学员不能退班"));
        // The refund was decided from the lessons and tuition the dialog read: a lesson transfer,
        // a renewal or a correction since would be paid back wrong.
        if (written.uTotalKeShi != rec.uTotalKeShi || written.uXueFei != rec.uXueFei)
            return refuse(QStringLiteral("剩余课时已变化，请重新退班"));
        // Lessons the roll call took since the dialog counted are not paid back: the refund asked
        // is lowered by what they were worth, and by nothing more.
        const int counted = std::max(rec.uCostTimes, 0);
        // Consumption lower than the dialog saw counts as no change, so the refund is never raised
        // here.
        const int since = std::max(written.uCostTimes - counted, 0);
        // Example: 1000 paid for 10 lessons, 3 taken when the dialog counted and 5 now. The
        // proposals are 700 and 500, so worth is 200, and a refund of 650 asked for becomes 450.
        // Taking the difference of two proposals keeps any reduction the user made by hand.
        const int worth = ProposeRefund(paid, written.uTotalKeShi, counted) -
                          ProposeRefund(paid, written.uTotalKeShi, counted + since);
        const int refunded = std::max(refund - worth, 0);
        // No undo reverses a withdrawal: its record says that the class was left, and what it paid.
        MoveLine left = MembershipLine(written, 0, MoveAct::kWithdrawal);
        // The line is built before the status changes, so the old status must be read here, ahead
        // of the assignment below.
        left.statusFrom = written.uStatu;
        left.statusTo = kClsMemWithdrawn;
        written.strRemark += QStringLiteral("已退班");
        written.uStatu = kClsMemWithdrawn;
        written.uTuiFei = refunded;
        written.uEditOper = user.uTeacherId;
        written.strEditOper = user.strName;
        if (int step = CSchoolStore(store).UpdateClassMember(written); step != 0)
            return step;
        if (int step = CMoveRecordStore(store).Add(left); step != 0)
            return step;
        // Runs in the same transaction, so a refund that can't be recorded also takes back the
        // withdrawal. Its own caption replaces the general one to name the step that failed.
        const EnrolStepFailure f = WriteRefund(store, payee, refunded, mode, QStringLiteral("退班退款"), user, left);
        if (f.Failed()) {
            caption = f.caption;
            return f.code;
        }
        return 0;
    });
    if (rc != 0)
        return refuse.Failure(store, rc, caption);
    // Done after the transaction has ended, and before the student is handed back, so the caller
    // receives the settled balance.
    TakeStudentBalance(store, payee);
    rec = written;
    student = payee;
    return {};
}

QString LoweredRefundNote(int asked, int paid)
{
    // Compares the refund asked for with the one written; an empty note means it was not lowered
    // and there is nothing to tell.
    if (paid >= asked)
        return QString();
    return QStringLiteral("退班前又消耗了课时，实际退费%1").arg(paid);
}

// ---- lesson transfer ----

Refusal LessonTransferRefusal(const ClassMemberRec& giver, const LessonTransferForm& f)
{
    // The order of the tests decides which message appears when several apply. The lessons left
    // are those the page knows; WriteLessonTransfer repeats the test under the lock.
    const int left = giver.uTotalKeShi - giver.uCostTimes;
    if (f.receiverId == 0)
        return {QStringLiteral("请选择受赠学员"), kTipCaption};
    if (f.classId == 0)
        return {QStringLiteral("请选择受赠班课"), kTipCaption};
    if (f.inLessons <= 0)
        return {QStringLiteral("转入课次必须大于0"), kTipCaption};
    if (f.outLessons > left)
        return {QStringLiteral("转出课次不能大于剩余课次"), kTipCaption};
    if (f.outLessons <= 0)
        return {QStringLiteral("转出课次必须大于0"), kTipCaption};
    // The lessons given count among the lessons left too, and none may be made up.
    if (f.outGift < 0 || f.inGift < 0)
        return {QStringLiteral("赠送课次不能小于0"), kTipCaption};
    // Gift lessons draw on the same remainder: with 10 left, giving 8 and 3 gift lessons makes 11
    // and is refused, though 8 alone passed above.
    if (f.outLessons + f.outGift > left)
        return {QStringLiteral("转出课次不能大于剩余课次"), kTipCaption};
    // Only the sums are compared, so paid lessons may arrive as gift lessons or the reverse, as
    // long as no more arrive than leave.
    if (f.inLessons + f.inGift > f.outLessons + f.outGift)
        return {QStringLiteral("转入课次不能大于转出课次"), kTipCaption};
    if (f.receiverId == giver.uMemId && f.classId == giver.uClsId)
        return {QStringLiteral("转入和转出学员班课完全一样"), QStringLiteral("错误")};
    return {};
}

void BuildLessonTransfer(const ClassMemberRec& giver, const LessonTransferForm& f, const ClassRec& cls,
                         const TeacherRec& user, ClassMemberRec& out, ClassMemberRec& in)
{
    // Both rows are reset first, so no id or field from an earlier attempt survives in the
    // caller's records.
    out = ClassMemberRec();
    out.uMemId = giver.uMemId;
    out.strMemCId = giver.strMemCId;
    out.strMemName = giver.strMemName;
    out.uClsId = giver.uClsId;
    out.strClsName = giver.strClsName;
    out.uLibId = giver.uLibId;
    out.uCompId = giver.uCompId;
    out.fHoursPerClass = giver.fHoursPerClass;
    // The lessons are positive in both rows; the enrolment type tells which side loses them.
    out.uTotalKeShi = f.outLessons;
    out.uZengSongKeci = f.outGift;
    out.uXueFei = f.amount;
    out.uBaoBanType = kEnrolTakenOut;
    out.uAddOper = user.uTeacherId;
    out.strAddOper = user.strName;
    out.strRemark = QStringLiteral("转出%1课次赠给 %2 的 《%3》课").arg(f.outLessons).arg(f.receiverName, f.className);

    in = ClassMemberRec();
    in.uMemId = f.receiverId;
    in.strMemCId = f.receiverCardId;
    in.strMemName = f.receiverName;
    // The receiver's side takes class, branch, company and teacher from the target class, which
    // may differ from the giver's.
    in.uClsId = cls.uClassId;
    in.strClsName = cls.strClsName;
    in.uLibId = cls.uLibId;
    in.uCompId = cls.uCompId;
    in.fHoursPerClass = cls.fHoursPerClass;
    in.uTeacher = cls.uTeacherId;
    in.strTeacher = cls.strTeacher;
    in.uAddOper = user.uTeacherId;
    in.strAddOper = user.strName;
    in.uXueFei = f.amount;
    in.uTotalKeShi = f.inLessons;
    in.uZengSongKeci = f.inGift;
    in.uBaoBanType = kEnrolTransferIn;
    in.strRemark = f.memo + QStringLiteral(" 由 %1 的 《%2》班课转入").arg(giver.strMemName, giver.strClsName);
}

EnrolStepFailure WriteLessonTransfer(CDBRemote& store, ClassMemberRec& out, ClassMemberRec& in)
{
    ClassMemberRec o;
    ClassMemberRec i;
    QString caption;
    TxnRefusal refuse;
    const int rc = RunTransaction(store, [&] {
        refuse.text.clear();
        // Fresh copies for each run: EnrolInClass sets the history id in the row, and a repeated
        // run must not start with one.
        o = out;
        i = in;
        caption = QStringLiteral("转出失败");
        // What leaves the giver must still be there once his membership is locked.
        ClassMemberRec giver;
        // Locked by class and student, because the row to be written carries no membership id.
        int step = LockMembershipOfClass(store, o.uClsId, o.uMemId, giver);
        if (step == 1)
            return refuse(kGone);
        if (step != 0)
            return step;
        if (giver.uStatu != kClsMemNormal)
            return refuse(QStringLiteral("非正常状态班课不能转增！"));
        // The page's test is repeated on the locked row, with gift lessons included, since a roll
        // call may have used some in the meantime.
        if (o.uTotalKeShi + o.uZengSongKeci > giver.uTotalKeShi - giver.uCostTimes)
            return refuse(QStringLiteral("转出课次不能大于剩余课次"));
        if ((step = CSchoolStore(store).EnrolInClass(o)) != 0)
            return step;
        // Links the incoming row to the outgoing one. The id exists only once the first enrolment
        // is written, so the giver's side must come first.
        i.uTuiJHisId = o.uHisId;
        caption = QStringLiteral("转入失败");
        return CSchoolStore(store).EnrolInClass(i);
    });
    if (rc != 0)
        return refuse.Failure(store, rc, caption);
    out = o;
    in = i;
    return {};
}

// ---- class transfer ----

int ProposeTransferAmount(int paidTuition, int lessons, int taken, int newTuition, int newMaterial)
{
    const qint64 fees = qint64(newTuition) + newMaterial;
    // With nothing paid or no lessons there is no credit, and the full fees of the new class are
    // due.
    if (paidTuition <= 0 || lessons <= 0)
        return static_cast<int>(fees);
    // The exact difference truncated toward zero: a value of the lessons left rounded to the
    // cent first would move the truncation across a whole yuan.
    const qint64 left = std::clamp(lessons - std::max(taken, 0), 0, lessons);
    // Positive means the student pays, negative means he gets money back. With fees of 300, and
    // 1000 paid for 10 lessons of which 3 are taken, (3000 - 7000) / 10 gives -400. Both signs
    // lose their fraction toward zero.
    return static_cast<int>((fees * lessons - qint64(paidTuition) * left) / lessons);
}

ClassMemberRec BuildTransferEnrolment(const ClassMemberRec& old, const ClassRec& cls, int tuition, int material,
                                      int lessons, const QString& memo, int branchId, const TeacherRec& user)
{
    ClassMemberRec e;
    e.uMemId = old.uMemId;
    e.strMemName = old.strMemName;
    e.strMemCId = old.strMemCId;
    e.uClsId = cls.uClassId;
    e.strClsName = cls.strClsName;
    e.fHoursPerClass = cls.fHoursPerClass;
    e.uTeacher = cls.uTeacherId;
    e.strTeacher = cls.strTeacher;
    e.uXueFei = tuition;
    e.uShuFei = material;
    e.strRemark = memo;
    e.uTotalKeShi = lessons;
    // A new enrolment starts unused, so the lessons left equal the total and the consumed count is
    // zero.
    e.uLeftCnt = lessons;
    e.uCostTimes = 0;
    e.uLibId = branchId;
    // The student stays in the old membership's company; the class's company serves only when the
    // old row names none.
    e.uCompId = old.uCompId != 0 ? old.uCompId : cls.uCompId;
    e.uAddOper = user.uTeacherId;
    e.strAddOper = user.strName;
    e.uBaoBanType = kEnrolFirst;
    return e;
}

EnrolStepFailure WriteClassTransfer(CDBRemote& store, ClassTransferOrder& order, PaymentRec* pay,
                                    const TeacherRec& user)
{
    // An amount of zero needs a payment object too; only a refund may come without one.
    if (order.amount >= 0 && !pay)
        return {1, QStringLiteral("支付失败"), QStringLiteral("没有付款")};
    ClassMemberRec old;
    ClassMemberRec enrol;
    MemberRec student;
    QString caption;
    TxnRefusal refuse;
    const int rc = RunTransaction(store, [&] {
        refuse.text.clear();
        // Starts from the order on each run, because the remark, the link and the ids below are
        // written into these copies.
        enrol = order.enrol;
        student = order.student;
        caption = QStringLiteral("插入转班历史失败");
        int step = LockMembership(store, order.old.uLibId, order.old.uId, old);
        if (step != 0)
            return step == 1 ? refuse(kGone) : step;
        if (old.uStatu != kClsMemNormal)
            return refuse(QStringLiteral("非正常状态学员不能调班"));
        const int consumed = old.uCostTimes;
        const int left = old.uTotalKeShi - consumed;
        const int tuition = old.uXueFei;
        // The page credited the lessons it saw left: a lesson transfer or a roll call since has
        // taken some of them, so that credit is no longer there to give. Lessons are compared,
        // not their paid value: a lesson transfer lowers the total with the lessons left, and 5
        // of 5 left is worth what 10 of 10 was.
        if (left != order.old.uTotalKeShi - order.old.uCostTimes)
            return refuse(QStringLiteral("剩余课时已变化，请重新调班"));
        // The refund may not exceed the paid value of the lessons left under the lock: 1000 paid
        // for 10 lessons with 4 taken allows 600 at most.
        if (order.amount < 0 && -order.amount > ProposeRefund(order.paidTuition, old.uTotalKeShi, consumed))
            return refuse(QStringLiteral("退费金额不能大于剩余课时的已交学费"));
        // The lessons left leave the old class in a transfer-out row (stored as minus them).
        ClassMemberRec out = old;
        // The copy brings the old enrolment date with it, so that is cleared here; the membership
        // gets it back further down.
        out.addDate.clear(); // the transfer-out happens now
        out.strRemark += kTransferredTo + enrol.strClsName + QStringLiteral("】");
        out.uStatu = kClsMemTransferred;
        out.uBaoBanType = kEnrolTakenOut;
        out.uXueFei = 0;
        out.uShuFei = 0;
        out.uZengSongKeci = 0;
        out.uCostTimes = 0;
        // With 10 lessons and 4 consumed, this row takes out 6. Its fees are zero because the row
        // moves lessons and no tuition.
        out.uTotalKeShi = left;
        out.uFkId = 0;
        out.uYaJin = 0;
        out.uMonthBkCard = 0;
        out.uTuiJHisId = 0;
        out.uClsMonths = 0;
        out.uAddOper = user.uTeacherId;
        out.strAddOper = user.strName;
        if ((step = CSchoolStore(store).AddEnrolmentHistory(out)) != 0)
            return step;
        // Taken from the membership before it is overwritten, so the line has the old status and
        // the gift lessons that leave.
        MoveLine moved = MembershipLine(old, out.uHisId, MoveAct::kClassTransferOut);
        moved.lessons = -left;
        moved.gift = -old.uZengSongKeci;
        moved.statusFrom = old.uStatu;
        const QString enrolledOn = old.addDate;
        // The membership takes over the transfer-out row's status, remark and cleared fields, then
        // gets back its date, its tuition and the lessons already used. In the example it ends at
        // 4 of 4, with nothing left.
        old = out;
        old.addDate = enrolledOn;
        old.uXueFei = tuition;
        old.uTotalKeShi = consumed;
        old.uCostTimes = consumed;
        old.uZengSongKeci = 0;
        old.uEditOper = user.uTeacherId;
        old.strEditOper = user.strName;
        caption = QStringLiteral("修改转出班级数据出错");
        if ((step = CSchoolStore(store).UpdateClassMember(old)) != 0)
            return step;
        // The new status is known only after the assignment above, so the line is finished and
        // added here.
        moved.statusTo = old.uStatu;
        if ((step = CMoveRecordStore(store).Add(moved)) != 0)
            return step;

        enrol.strRemark += QStringLiteral(" 由 【%1】转入").arg(order.old.strClsName);
        // An earlier membership of the new class that the student left (transferred or withdrawn)
        // is reopened by the enrolment, holding only what it was not paid back for.
        // Deleting the new enrolment's history row undoes the transfer-out with it.
        enrol.uTuiJHisId = out.uHisId;
        caption = QStringLiteral("添加报名失败");
        if ((step = CSchoolStore(store).EnrolInClass(enrol)) != 0)
            return step;
        const MoveLine record = MembershipLine(enrol, enrol.uHisId, MoveAct::kEnrolment);
        const QString memo = QStringLiteral("由【%1】转班至【%2】 , 补交学费：%3 ")
                                 .arg(order.old.strClsName, enrol.strClsName)
                                 .arg(order.amount);
        if (order.amount < 0) {
            // The refund belongs to the new enrolment's record. A success returns code 0 from here
            // and lets the transaction commit.
            const EnrolStepFailure f = WriteRefund(store, student, -order.amount, order.refundMode, memo, user, record);
            caption = f.caption;
            return f.code;
        }
        // The payment works on the local student and enrolment, so its effects are discarded with
        // them if the transaction fails.
        pay->pMember = &student;
        pay->pCard = nullptr;
        pay->pClassMember = &enrol;
        pay->strMemo = memo;
        caption = QStringLiteral("支付失败");
        pay->uLiuShuiId = 0; // what this run writes
        if ((step = PostPayment(store, *pay, user)) != 0)
            return step;
        // Comes last because it needs both the enrolment's ids and the posted payment.
        return LinkPaymentToEnrolment(store, enrol, *pay);
    });
    if (pay) {
        // Student and enrolment are locals of this function, so the pointers would dangle after
        // the return. They are cleared on failure as well.
        pay->pMember = nullptr;
        pay->pClassMember = nullptr;
    }
    if (rc != 0)
        return refuse.Failure(store, rc, caption);
    TakeStudentBalance(store, student);
    order.old = old;
    order.enrol = enrol;
    order.student = student;
    return {};
}

// ---- class-hour correction ----

QString HourCorrection::SetAdded(int added)
{
    // A refused value resets the field to 0 and does not keep the previous entry. With 10 lessons,
    // 8 consumed and no gift change, -2 is accepted and -3 is refused.
    if (m_total + m_givenAdded + added < m_consumed) {
        m_added = 0;
        return QStringLiteral("校正后课时小于已消耗课时");
    }
    m_added = added;
    return QString();
}

QString HourCorrection::SetGivenAdded(int givenAdded)
{
    // Only the gift count is tested here, not the total; OkRefusal compares the corrected total
    // with the consumed lessons before the dialog closes.
    if (m_given + givenAdded < 0) {
        m_givenAdded = 0;
        return QStringLiteral("校正后 赠送课时不能小于0");
    }
    m_givenAdded = givenAdded;
    return QString();
}

QString HourCorrection::OkRefusal(const QString& reason) const
{
    // A reason of blanks counts as none, because the text goes into the operation log.
    if (reason.trimmed().isEmpty())
        return QStringLiteral("必须注明课时矫正原因");
    if (CorrectedTotal() < m_consumed)
        return QStringLiteral("校正后课时小于已消耗课时");
    return QString();
}

EnrolStepFailure WriteHourCorrection(CDBRemote& store, ClassMemberRec& rec, int added, int givenAdded,
                                     const QString& reason, const TeacherRec& user)
{
    const QString caption = QStringLiteral("课时矫正失败");
    ClassMemberRec written;
    bool logFailed = false;
    TxnRefusal refuse;
    const int rc = RunTransaction(store, [&] {
        refuse.text.clear();
        logFailed = false;
        if (int step = LockMembership(store, rec.uLibId, rec.uId, written); step != 0)
            return step == 1 ? refuse(kGone) : step;
        // Applied to what the server holds now: the roll call may have consumed lessons since.
        if (written.uTotalKeShi + added + givenAdded < written.uCostTimes)
            return refuse(QStringLiteral("校正后课时小于已消耗课时"));
        if (written.uZengSongKeci + givenAdded < 0)
            return refuse(QStringLiteral("校正后 赠送课时不能小于0"));
        // Gift lessons are part of the total: adding 2 lessons and 1 gift lesson raises the total
        // by 3 and the gift count by 1.
        written.uTotalKeShi += added + givenAdded;
        written.uZengSongKeci += givenAdded;
        written.uEditOper = user.uTeacherId;
        written.strEditOper = user.strName;
        if (int step = CSchoolStore(store).UpdateClassMember(written); step != 0)
            return step;
        MoveLine corrected = MembershipLine(written, 0, MoveAct::kHourCorrection);
        corrected.lessons = added + givenAdded;
        corrected.gift = givenAdded;
        if (int step = CMoveRecordStore(store).Add(corrected); step != 0)
            return step;
        // The log entry is part of the transaction: if it cannot be written, the correction is
        // rolled back as well. It quotes the total after the change.
        OpHistoryRec log;
        log.uCompId = written.uCompId;
        log.uLibId = written.uLibId;
        log.uOperId = user.uTeacherId;
        log.strOper = user.strName;
        log.uOperType = 93;
        log.strOperCon = QStringLiteral("矫正 %1 学员 <%2>课时 ,矫正后总课时%3\r\n 其中增加课时%4，增加赠送课时%5 矫正原因:%6 ")
                             .arg(written.strMemName, written.strClsName)
                             .arg(written.uTotalKeShi)
                             .arg(added)
                             .arg(givenAdded)
                             .arg(reason);
        if (int step = CSchoolStore(store).AddOperationHistory(log); step != 0) {
            // Remembered outside the body so that the message can say the log failed and not the
            // correction itself.
            logFailed = true;
            return step;
        }
        return 0;
    });
    if (rc != 0) {
        EnrolStepFailure f = refuse.Failure(store, rc, caption);
        if (logFailed)
            f.text = QStringLiteral("记录操作日志失败") + f.text;
        return f;
    }
    rec = written;
    return {};
}
