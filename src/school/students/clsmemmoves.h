#pragma once
// What the student page decides and writes when lessons or a student move: a withdrawal with
// its refund, a lesson transfer to another student or class, a class transfer with the
// difference paid or refunded, and a class-hour correction. No window: the dialogs gather the
// fields, these functions check and write them, each in one transaction.

#include "data/records/records_members.h"
#include "data/records/records_school.h"
#include "school/students/dlgclsmemlogic.h"

#include <QString>

class CDBRemote;
struct PaymentRec;
struct TeacherRec;

// The membership as the server holds it now, locked for the caller's open transaction:
// 0 found, 1 gone (error text set), else the store's code.
[[nodiscard]] int LockMembership(CDBRemote& store, int branchId, int membershipId, ClassMemberRec& fresh);
// The same for the student's membership of the class.
[[nodiscard]] int LockMembershipOfClass(CDBRemote& store, int classId, int memberId, ClassMemberRec& fresh);

// What a student paid for his lessons in a class: the tuition and material fee summed over his
// history rows there since he last came back by a class transfer (a transfer-out row counts
// negatively), never below 0.
struct PaidFees {
    int tuition = 0;
    int material = 0;
};
// The history row by which a class transfer took the lessons left out of the class.
bool IsClassTransferOut(const ClassMemberRec& h);
PaidFees SumPaidFees(const std::vector<std::unique_ptr<ClassMemberRec>>& history);

// What the lessons not taken are worth of what was paid, in cents: paid x left / lessons,
// multiplied first so that nothing taken gives back exactly what was paid; 0 without lessons,
// never more than paid.
qint64 PaidValueOfLessonsLeftCents(int paid, int lessons, int taken);

// ---- withdrawal ----

// The refund proposed for the lessons not taken, in whole units truncated; 0 without lessons or
// with all taken, never more than paid.
int ProposeRefund(int paid, int lessons, int taken);

enum class RefundMode { kToBalance = 0, kCash = 1 };

// The refund of money the student is owed, inside the caller's transaction: a cash-flow row of
// minus the amount ("退班退款" or the memo given); into the balance, the balance is raised
// and a second row of plus the amount records it as a top-up (memo + "充值"). student.mem_dYuE
// follows (and is put back on a rollback). An amount of 0 writes the row of minus it alone.
// The record takes the rows and the balance raised as lines like record.
EnrolStepFailure WriteRefund(CDBRemote& store, MemberRec& student, int amount, RefundMode mode, const QString& memo,
                             const TeacherRec& user, const struct MoveLine& record);

// After the dialog's OK: the withdrawal in one transaction. The membership is read afresh and
// must still be normal; it takes status 6, "已退班" appended to its remark and the refund; then
// the refund. A refund above paid is refused. rec.uCostTimes is the lessons taken as the dialog
// counted them: lessons the locked membership has consumed beyond that (the roll call since the
// dialog) lower the refund by what they are worth; a refund typed above the proposal stays.
// rec takes the stored values after the commit, its uTuiFei the refund paid.
EnrolStepFailure WriteWithdrawal(CDBRemote& store, ClassMemberRec& rec, MemberRec& student, int refund, int paid,
                                 RefundMode mode, const TeacherRec& user);

// What the page says after a withdrawal whose refund was lowered; empty when paid as asked.
QString LoweredRefundNote(int asked, int paid);

// ---- lesson transfer ----

struct LessonTransferForm {
    int receiverId = 0;
    QString receiverName;
    QString receiverCardId;
    int classId = 0;
    QString className;
    int outLessons = 0;
    int outGift = 0;
    int amount = 0;
    int inLessons = 0;
    int inGift = 0;
    QString memo;
};
// The first refusal of the form as text and caption; empty when it passes. A converted amount
// of 0 or less is not refused here: the dialog asks.
struct Refusal {
    QString text;
    QString caption;
    bool Refused() const { return !text.isEmpty(); }
};
Refusal LessonTransferRefusal(const ClassMemberRec& giver, const LessonTransferForm& form);

// The two linked records: out (type 5, off the giver) and in (type 4, to the receiver in the
// chosen class, whose record gives branch, company, hours and teacher).
void BuildLessonTransfer(const ClassMemberRec& giver, const LessonTransferForm& form, const ClassRec& cls,
                         const TeacherRec& user, ClassMemberRec& out, ClassMemberRec& in);
// One transaction: the giver's lessons left are checked again on the locked membership, the
// out record is enrolled (lessons off the giver), the in record points at its history row and
// is enrolled. Captions "转出失败" / "转入失败".
EnrolStepFailure WriteLessonTransfer(CDBRemote& store, ClassMemberRec& out, ClassMemberRec& in);

// ---- class transfer ----

// New tuition + new material fee - the paid value of the lessons left, exactly, truncated toward zero.
int ProposeTransferAmount(int paidTuition, int lessons, int taken, int newTuition, int newMaterial);

struct ClassTransferOrder {
    ClassMemberRec old;   // the page's record, as it was
    ClassMemberRec enrol; // the new enrolment
    MemberRec student;    // a copy of the cached student; takes the server's balance
    int amount = 0;       // to pay; negative: to refund
    int paidTuition = 0;  // what the history says was paid for the old class
    RefundMode refundMode = RefundMode::kToBalance;
};
// The new enrolment's record from the chosen class and the dialog's fields.
ClassMemberRec BuildTransferEnrolment(const ClassMemberRec& old, const ClassRec& cls, int tuition, int material,
                                      int lessons, const QString& memo, int branchId, const TeacherRec& user);
// One transaction: the old membership (read afresh, still normal) gets its transfer-out row and
// is closed, an earlier left membership of the new class is reopened, the new enrolment is
// written and linked to the transfer-out row, then the payment (amount >= 0, pay settled by the
// payment dialog) or the refund (amount < 0), which may not exceed the paid value of the
// lessons the old membership has left. The credit the page valued on order.old's lessons left
// is checked on the locked membership: lessons given away or consumed since are not credited.
// order.old takes the stored values.
EnrolStepFailure WriteClassTransfer(CDBRemote& store, ClassTransferOrder& order, PaymentRec* pay,
                                    const TeacherRec& user);

// ---- class-hour correction ----

// The dialog's arithmetic: the three current values and the two typed changes.
class HourCorrection {
public:
    HourCorrection(int total, int consumed, int given) : m_total(total), m_consumed(consumed), m_given(given) {}
    // Each returns the refusal text (empty when taken); a refused value becomes 0.
    QString SetAdded(int added);
    QString SetGivenAdded(int givenAdded);
    int Added() const { return m_added; }
    int GivenAdded() const { return m_givenAdded; }
    int CorrectedTotal() const { return m_total + m_added + m_givenAdded; }
    // OK's refusal: no reason, or a corrected total below the consumed lessons.
    QString OkRefusal(const QString& reason) const;

private:
    int m_total;
    int m_consumed;
    int m_given;
    int m_added = 0;
    int m_givenAdded = 0;
};

// One transaction: the changes are applied to the membership as the server holds it now
// (refused when it would fall below its consumed lessons), then the log row of type 93. rec
// takes the stored values after the commit. Caption "课时矫正失败".
EnrolStepFailure WriteHourCorrection(CDBRemote& store, ClassMemberRec& rec, int added, int givenAdded,
                                     const QString& reason, const TeacherRec& user);
