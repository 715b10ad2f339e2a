/*
 * Connects the student page's changes to the store and the session. An act is built with its
 * records and, where money is taken, a payment; Write then runs the act's WriteStep against the
 * store, and Apply brings the session up to date afterwards. The acts share the helpers at the
 * top, which copy a balance into the cached student, read a membership back and file it. Apply
 * depends on what WriteStep left in the act's members or in the caller's order, so it belongs
 * after a successful write. Several acts hold references to the caller's order, records or user,
 * which must outlive them.
 */
#include "school/students/clsmemacts.h"

#include "data/dbremote.h"
#include "data/store/memberstore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "school/consultations/consultlogic.h"
#include "school/students/enrolhistory.h"
#include "shell/session.h"

int CClsMemAct::Write(CDBRemote& store, QString& failure)
{
    // The whole failure is kept because the base interface carries only a code and a text; the
    // step's caption would otherwise be lost, and callers fetch it through Failure().
    m_failure = WriteStep(store);
    failure = m_failure.text;
    return m_failure.code;
}

void CClsMemAct::TakeBalance(CSession& session, const MemberRec& student)
{
    // Without a cache, or with a student the cache doesn't hold, there is no copy to correct, so
    // nothing is filed.
    if (!session.HasCache())
        return;
    const MemberRec* cached = session.Cache().FindCachedMember(student.mem_uId);
    if (!cached)
        return;
    // Only the balance moves across. The act's student may be older than the cached one in its
    // other fields, so putting it whole could overwrite newer values.
    MemberRec changed = *cached;
    changed.mem_dYuE = student.mem_dYuE;
    session.PutMember(changed);
}

std::unique_ptr<ClassMemberRec> CClsMemAct::ReadMembership(CDBRemote& store, int classId, int memberId)
{
    return CSchoolStore(store).GetClassMember(classId, memberId);
}

void CClsMemAct::FileMembership(CSession& session, const ClassMemberRec* rec)
{
    // Null is a normal result of ReadMembership when the row is gone; the session then keeps what
    // it had.
    if (rec)
        session.PutClassMember(*rec);
}

// ---- enrolment ----

CEnrolmentAct::CEnrolmentAct(EnrolmentOrder& order, ActKind kind) : CClsMemAct(kind), m_order(order)
{
    // The payment points into the caller's order, not at a copy, so a balance changed through it
    // is the one Apply later reads from m_order.student.
    m_pay.pMember = &m_order.student;
    // The total is fixed here from three whole-yuan fields: 1000 + 50 + 200 gives 1250 yuan.
    // Changing order.enrol after construction does not change what is paid.
    m_pay.fTotal = Money::FromYuan(order.enrol.uXueFei + order.enrol.uShuFei + order.enrol.uYaJin);
}

void CEnrolmentAct::Records(ActRecords& records) const
{
    // The enrolment, student, referrer and existing card may name different companies, so each is
    // reported; the last two only when the order has them.
    records.Company(m_order.enrol.uCompId);
    records.Company(m_order.student.mem_uCompId);
    if (m_order.referral.uMemId != 0)
        records.Company(m_order.referral.uCompId);
    if (m_order.hasExistingCard)
        records.Company(m_order.existingCard.uCompId);
}

EnrolStepFailure CEnrolmentAct::WriteStep(CDBRemote& store)
{
    return WriteEnrolment(store, m_order, m_pay, Operator());
}

void CEnrolmentAct::Apply(CDBRemote& store, CSession& session)
{
    TakeBalance(session, m_order.student);
    // A card is filed only if the order asked for one and the write gave it an id; otherwise
    // writtenCard holds nothing to show.
    if (m_order.giftTypeId != 0 && m_order.writtenCard.uId != 0)
        session.PutCard(m_order.writtenCard);
    // Read again because enrolling may extend an existing membership, whose totals then differ
    // from the values in the order.
    m_membership = ReadMembership(store, m_order.enrol.uClsId, m_order.enrol.uMemId);
    FileMembership(session, m_membership.get());
}

EnrolStepFailure CConsultEnrolmentAct::WriteStep(CDBRemote& store)
{
    // Only the write differs from a plain enrolment; order, payment and Apply are the inherited
    // ones.
    return EnrolFromConsultation(store, m_consultation, m_order, m_pay, Operator());
}

// ---- arrears ----

CArrearsAct::CArrearsAct(const ClassMemberRec& rec, const ArrearsDue& due, const MemberRec& student)
    : CClsMemRecAct(ActKind::ArrearsMakeUp, rec), m_due(due), m_student(student)
{
    // The debt is paid off here, not moved into a new one.
    m_student.bAllowDebt = 0;
    // Points at the act's own copy, whose debt permission was just cleared. Copying or moving the
    // act would leave this pointer at the old object.
    m_pay.pMember = &m_student;
    m_pay.fTotal = due.amount;
}

EnrolStepFailure CArrearsAct::WriteStep(CDBRemote& store)
{
    return WriteArrearsPayment(store, m_rec, m_due, m_student, m_pay, Operator());
}

void CArrearsAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // Both m_student and m_rec were handed to the write step, so they are filed as it left them,
    // without another read.
    TakeBalance(session, m_student);
    FileMembership(session, &m_rec);
}

// ---- status ----

CMemberStatusAct::CMemberStatusAct(const ClassMemberRec& rec, int newStatus, const QString& caption,
                                   const TeacherRec& user)
    : CClsMemRecAct(ActKind::StudentStatus, rec), m_newStatus(newStatus), m_caption(caption), m_user(user)
{
}

EnrolStepFailure CMemberStatusAct::WriteStep(CDBRemote& store)
{
    // The store function returns a bare code; a nonzero one becomes a failure under the caption
    // the caller gave for this change.
    const int rc = WriteMemberStatus(store, m_rec, m_newStatus, m_user);
    return rc != 0 ? EnrolFailure(store, rc, m_caption) : EnrolStepFailure{};
}

void CMemberStatusAct::Apply(CDBRemote& /*store*/, CSession& session) { FileMembership(session, &m_rec); }

// ---- withdrawal ----

CWithdrawalAct::CWithdrawalAct(const ClassMemberRec& rec, int refund, int paid, RefundMode mode, const TeacherRec& user)
    : CClsMemRecAct(ActKind::Withdrawal, rec), m_refund(refund), m_paid(paid), m_mode(mode), m_user(user)
{
}

ActMessage CWithdrawalAct::Check(const CSession& session)
{
    // Takes the cached student before the write and remembers that it did; WriteStep and Apply
    // both branch on that flag. It refuses nothing: a missing cache or student only means a later
    // read from the server.
    if (const MemberRec* cached = session.HasCache() ? session.Cache().FindCachedMember(m_rec.uMemId) : nullptr) {
        m_student = *cached;
        m_studentCached = true;
    }
    return {};
}

EnrolStepFailure CWithdrawalAct::WriteStep(CDBRemote& store)
{
    // WriteWithdrawal needs a full student record for the refund entries, so one not found in the
    // cache is fetched by the membership's company, branch and student ids. No record means
    // failure before anything is written.
    if (!m_studentCached) {
        auto member = CMemberStore(store).GetMember(m_rec.uCompId, m_rec.uLibId, m_rec.uMemId);
        if (!member)
            return {1, QStringLiteral("错误"), store.GetLastErrorText()};
        m_student = *member;
    }
    return WriteWithdrawal(store, m_rec, m_student, m_refund, m_paid, m_mode, m_user);
}

void CWithdrawalAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // A student read from the server joins the cache with the balance after the refund.
    if (m_studentCached)
        TakeBalance(session, m_student);
    else
        session.PutMember(m_student);
    FileMembership(session, &m_rec);
}

// ---- lesson transfer ----

EnrolStepFailure CLessonTransferAct::WriteStep(CDBRemote& store)
{
    return WriteLessonTransfer(store, m_out, m_in);
}

void CLessonTransferAct::Apply(CDBRemote& store, CSession& session)
{
    // Only the giver's side is read back here. The receiver's row stays in m_in, which the caller
    // owns and the write fills on success.
    m_giverMembership = ReadMembership(store, m_giver.uClsId, m_giver.uMemId);
    FileMembership(session, m_giverMembership.get());
}

// ---- class transfer ----

void CClassTransferAct::Records(ActRecords& records) const
{
    records.Company(m_order.old.uCompId);
    records.Company(m_order.enrol.uCompId);
    records.Company(m_order.student.mem_uCompId);
}

CClassTransferAct::CClassTransferAct(const ClassTransferOrder& order, const TeacherRec& user)
    : CClsMemAct(ActKind::ClassTransfer), m_order(order), m_user(user)
{
    // Refers to the act's own copy of the order. WriteClassTransfer redirects this pointer to its
    // working student and leaves it null on return, so it must not be used after the write.
    m_pay.pMember = &m_order.student;
    m_pay.fTotal = Money::FromYuan(m_order.amount);
}

EnrolStepFailure CClassTransferAct::WriteStep(CDBRemote& store)
{
    // A negative amount is a refund and passes no payment, matching what Payment() reports; zero
    // still goes through as a payment.
    return WriteClassTransfer(store, m_order, m_order.amount >= 0 ? &m_pay : nullptr, m_user);
}

void CClassTransferAct::Apply(CDBRemote& store, CSession& session)
{
    TakeBalance(session, m_order.student);
    m_membership = ReadMembership(store, m_order.enrol.uClsId, m_order.enrol.uMemId);
    // The old membership was updated in the order by the write, so it is filed directly; the new
    // one is filed as the server holds it.
    FileMembership(session, &m_order.old);
    FileMembership(session, m_membership.get());
}

// ---- class-hour correction ----

CHourCorrectionAct::CHourCorrectionAct(const ClassMemberRec& rec, int added, int givenAdded, const QString& reason,
                                       const TeacherRec& user)
    : CClsMemRecAct(ActKind::HourCorrection, rec), m_added(added), m_givenAdded(givenAdded), m_reason(reason),
      m_user(user)
{
}

EnrolStepFailure CHourCorrectionAct::WriteStep(CDBRemote& store)
{
    // On success m_rec is replaced by the row as corrected under the lock, which is what Apply
    // files.
    return WriteHourCorrection(store, m_rec, m_added, m_givenAdded, m_reason, m_user);
}

void CHourCorrectionAct::Apply(CDBRemote& /*store*/, CSession& session) { FileMembership(session, &m_rec); }

// ---- history ----

EnrolStepFailure CHistoryUndoAct::WriteStep(CDBRemote& store) { return UndoHistoryRow(store, m_h, Operator()); }

void CHistoryUndoAct::Apply(CDBRemote& store, CSession& session)
{
    // Undoing may remove the membership altogether; m_membership is then null and filing does
    // nothing.
    m_membership = ReadMembership(store, m_h.uClsId, m_h.uMemId);
    FileMembership(session, m_membership.get());
}

CHistoryCorrectionAct::CHistoryCorrectionAct(const ClassMemberRec& h, const ClassMemberRec& edited, bool redo,
                                             const MemberRec& student)
    : CClsMemAct(ActKind::HistoryCorrection), m_h(h), m_edited(edited), m_redo(redo), m_student(student)
{
    // Both pointers refer to the act's own copies, so the payment is tied to the corrected row and
    // not to the caller's. The total is set even without redo, but Payment() then hides it.
    m_pay.pMember = &m_student;
    m_pay.pClassMember = &m_edited;
    m_pay.fTotal = Money::FromYuan(edited.uXueFei + edited.uShuFei + edited.uYaJin);
}

EnrolStepFailure CHistoryCorrectionAct::WriteStep(CDBRemote& store)
{
    // Student and payment are passed together or not at all: without redo the row is corrected and
    // no money moves.
    return WriteHistoryCorrection(store, m_h, m_edited, m_redo ? &m_student : nullptr, m_redo ? &m_pay : nullptr,
                                  Operator());
}

void CHistoryCorrectionAct::Apply(CDBRemote& store, CSession& session)
{
    if (m_redo)
        TakeBalance(session, m_student);
    m_membership = ReadMembership(store, m_h.uClsId, m_h.uMemId);
    FileMembership(session, m_membership.get());
}
