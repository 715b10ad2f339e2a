#pragma once
// The student page's acts (enrolment and renewal, arrears, status, withdrawal, transfers,
// class-hour and history corrections) as business acts: each writes through its store function
// of clsmemmoves.h / dlgclsmemlogic.h / enrolhistory.h, then files the student's balance and
// the written card in the session and reads back the membership the page shows.

#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "school/students/clsmemmoves.h"
#include "school/students/dlgclsmemlogic.h"
#include "shell/businessact.h"

#include <QString>

#include <memory>

class QWidget;
struct ConsultationRec;
struct TeacherRec;

// An act whose write fails with the caption of its step. The student page lists a student's
// memberships in every branch of the company: the acts name their records' company only.
class CClsMemAct : public CBusinessAct {
public:
    explicit CClsMemAct(ActKind kind) : CBusinessAct(kind) {}
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) final;
    const EnrolStepFailure& Failure() const { return m_failure; }

protected:
    virtual EnrolStepFailure WriteStep(CDBRemote& store) = 0;
    // The cached student takes the balance the write read back from the server.
    static void TakeBalance(CSession& session, const MemberRec& student);
    // The membership as the server holds it now (null when gone).
    static std::unique_ptr<ClassMemberRec> ReadMembership(CDBRemote& store, int classId, int memberId);
    // The membership written goes to the session (its notice tells the pages); null: nothing.
    static void FileMembership(CSession& session, const ClassMemberRec* rec);

private:
    EnrolStepFailure m_failure;
};

// An act on one membership as the page listed it: its company names the act's records.
class CClsMemRecAct : public CClsMemAct {
public:
    void Records(ActRecords& records) const override { records.Company(m_rec.uCompId); }
    const ClassMemberRec& Record() const { return m_rec; }

protected:
    CClsMemRecAct(ActKind kind, const ClassMemberRec& rec) : CClsMemAct(kind), m_rec(rec) {}
    ClassMemberRec m_rec;
};

// An enrolment or a renewal: the fees are paid by a copy of the student, then WriteEnrolment;
// the order takes the written ids, the card and the server's balance.
class CEnrolmentAct : public CClsMemAct {
public:
    explicit CEnrolmentAct(EnrolmentOrder& order, ActKind kind = ActKind::Enrolment);
    void Records(ActRecords& records) const override;
    PaymentRec* Payment() override { return &m_pay; }
    void Apply(CDBRemote& store, CSession& session) override;
    // The membership after the commit.
    std::unique_ptr<ClassMemberRec>& Membership() { return m_membership; }

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;
    EnrolmentOrder& m_order;
    PaymentRec m_pay;

private:
    std::unique_ptr<ClassMemberRec> m_membership;
};

// The enrolment of a consulting student: the consultation is marked enrolled in the same write.
class CConsultEnrolmentAct : public CEnrolmentAct {
public:
    CConsultEnrolmentAct(ConsultationRec& consultation, EnrolmentOrder& order)
        : CEnrolmentAct(order, ActKind::ConsultEnrolment), m_consultation(consultation)
    {
    }

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    ConsultationRec& m_consultation;
};

// The make-up of an unpaid arrears row, paid without a debt channel.
class CArrearsAct : public CClsMemRecAct {
public:
    CArrearsAct(const ClassMemberRec& rec, const ArrearsDue& due, const MemberRec& student);
    PaymentRec* Payment() override { return &m_pay; }
    void Apply(CDBRemote& store, CSession& session) override;

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    ArrearsDue m_due;
    MemberRec m_student;
    PaymentRec m_pay;
};

// Pause, resume or finish.
class CMemberStatusAct : public CClsMemRecAct {
public:
    CMemberStatusAct(const ClassMemberRec& rec, int newStatus, const QString& caption, const TeacherRec& user);
    void Apply(CDBRemote& store, CSession& session) override;

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    int m_newStatus;
    QString m_caption;
    const TeacherRec& m_user;
};

// A withdrawal with its refund; a student not cached is read from the server first.
class CWithdrawalAct : public CClsMemRecAct {
public:
    CWithdrawalAct(const ClassMemberRec& rec, int refund, int paid, RefundMode mode, const TeacherRec& user);
    ActMessage Check(const CSession& session) override;
    void Apply(CDBRemote& store, CSession& session) override;

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    int m_refund;
    int m_paid;
    RefundMode m_mode;
    const TeacherRec& m_user;
    MemberRec m_student;
    bool m_studentCached = false;
};

// Lessons given to another student or class; the giver's membership is read back.
class CLessonTransferAct : public CClsMemAct {
public:
    CLessonTransferAct(const ClassMemberRec& giver, ClassMemberRec& out, ClassMemberRec& in)
        : CClsMemAct(ActKind::LessonTransfer), m_giver(giver), m_out(out), m_in(in)
    {
    }
    void Records(ActRecords& records) const override { records.Company(m_giver.uCompId); }
    void Apply(CDBRemote& store, CSession& session) override;
    std::unique_ptr<ClassMemberRec>& GiverMembership() { return m_giverMembership; }

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    ClassMemberRec m_giver;
    ClassMemberRec& m_out;
    ClassMemberRec& m_in;
    std::unique_ptr<ClassMemberRec> m_giverMembership;
};

// A class transfer: the difference is paid (amount >= 0) or refunded.
class CClassTransferAct : public CClsMemAct {
public:
    CClassTransferAct(const ClassTransferOrder& order, const TeacherRec& user);
    void Records(ActRecords& records) const override;
    PaymentRec* Payment() override { return m_order.amount >= 0 ? &m_pay : nullptr; }
    void Apply(CDBRemote& store, CSession& session) override;
    const ClassTransferOrder& Order() const { return m_order; }
    std::unique_ptr<ClassMemberRec>& Membership() { return m_membership; }

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    ClassTransferOrder m_order;
    const TeacherRec& m_user;
    PaymentRec m_pay;
    std::unique_ptr<ClassMemberRec> m_membership;
};

// A class-hour correction.
class CHourCorrectionAct : public CClsMemRecAct {
public:
    CHourCorrectionAct(const ClassMemberRec& rec, int added, int givenAdded, const QString& reason,
                       const TeacherRec& user);
    void Apply(CDBRemote& store, CSession& session) override;

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    int m_added;
    int m_givenAdded;
    QString m_reason;
    const TeacherRec& m_user;
};

// An enrolment history row undone; the membership lost its lessons (or is gone).
class CHistoryUndoAct : public CClsMemAct {
public:
    explicit CHistoryUndoAct(const ClassMemberRec& h) : CClsMemAct(ActKind::HistoryUndo), m_h(h) {}
    void Records(ActRecords& records) const override { records.Company(m_h.uCompId); }
    void Apply(CDBRemote& store, CSession& session) override;
    std::unique_ptr<ClassMemberRec>& Membership() { return m_membership; }

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    ClassMemberRec m_h;
    std::unique_ptr<ClassMemberRec> m_membership;
};

// An enrolment history row corrected; with redo, the old payment is replaced by a new one
// paid by student (his balance raised by the old payment's balance part).
class CHistoryCorrectionAct : public CClsMemAct {
public:
    CHistoryCorrectionAct(const ClassMemberRec& h, const ClassMemberRec& edited, bool redo, const MemberRec& student);
    void Records(ActRecords& records) const override { records.Company(m_h.uCompId); }
    PaymentRec* Payment() override { return m_redo ? &m_pay : nullptr; }
    void Apply(CDBRemote& store, CSession& session) override;
    const ClassMemberRec& History() const { return m_h; }
    std::unique_ptr<ClassMemberRec>& Membership() { return m_membership; }

protected:
    EnrolStepFailure WriteStep(CDBRemote& store) override;

private:
    ClassMemberRec m_h;
    ClassMemberRec m_edited;
    bool m_redo;
    MemberRec m_student;
    PaymentRec m_pay;
    std::unique_ptr<ClassMemberRec> m_membership;
};
