#include "school/students/enrolhistory.h"

#include "data/store/schoolstore.h"
#include "data/store/moverecord.h"
#include "data/payment.h"
#include "data/records/records_money.h"
#include "data/store/remote_school.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "ui/msgtexts.h"

namespace {

// The student's membership of the history row's class, locked; 0, 1 none, else the code.
int LockMembershipOf(CDBRemote& store, const ClassMemberRec& h, ClassMemberRec& m)
{
    return LockMembershipOfClass(store, h.uClsId, h.uMemId, m);
}

// The figures a correction computes from and writes, as two reads of the row hold them.
bool SameHistoryFigures(const ClassMemberRec& a, const ClassMemberRec& b)
{
    return a.uXueFei == b.uXueFei && a.uShuFei == b.uShuFei && a.uYaJin == b.uYaJin && a.uFkId == b.uFkId &&
           a.uTotalKeShi == b.uTotalKeShi && a.uZengSongKeci == b.uZengSongKeci && a.uClsMonths == b.uClsMonths &&
           a.uMaxShunYan == b.uMaxShunYan && a.uMode == b.uMode && a.strRemark == b.strRemark;
}

// The new payment of a corrected row, its arrears and the owing mark they give, on record; a
// membership that owes nothing now is normal again.
int RecordCorrectedPayment(CDBRemote& store, const MoveLine& base, const PaymentRec& pay)
{
    int rc = CMoveRecordStore(store).AddPayment(base, pay);
    ClassMemberRec m;
    if (rc != 0 || base.membershipId == 0 || (rc = CSchoolStore(store).LockMembership(base.branchId, base.membershipId, m)) != 0)
        return rc == 1 ? 0 : rc;
    const bool owing = pay.fQianKuan > Money();
    MoveLine mark = base;
    mark.statusFrom = m.uStatu;
    if (owing && m.uStatu != kClsMemArrears) {
        mark.statusTo = kClsMemArrears;
        rc = CSchoolStore(store).MarkMembershipOwing(m.uLibId, m.uId, kClsMemArrears);
    } else if (!owing && m.uStatu == kClsMemArrears) {
        rc = CSchoolStore(store).ClearMembershipOwingWhenPaid(m.uLibId, m.uId, m.uMemId, m.uClsId);
        QString now;
        if (rc == 0 && (rc = CSchoolStore(store).ReadMembershipStatus(m.uId, now)) == 0)
            mark.statusTo = now.toInt();
    }
    if (rc != 0 || mark.statusTo < 0 || mark.statusTo == mark.statusFrom)
        return rc;
    return CMoveRecordStore(store).Add(mark);
}

} // namespace

Refusal HistoryDeleteRefusal(const ClassMemberRec& h)
{
    if (h.uBaoBanType == kEnrolTakenOut)
        return {QStringLiteral("转出历史只能通过删除转入历史来删除"), kErrorCaption};
    return {};
}

Refusal HistoryDeleteLateRefusal(const ClassMemberRec& h)
{
    if (h.uCostTimes > 0)
        return {QStringLiteral("该班级已经上过课，不能删除"), kErrorCaption};
    if (h.uId <= kLastUntraceableHistoryId)
        return {QStringLiteral("2021-01-01之前的报班历史不支持直接删除，请联系系统厂商处理"), QStringLiteral("提示")};
    return {};
}

QString HistoryDeleteQuestion(const ClassMemberRec& h)
{
    return QStringLiteral("是否要删除%1 报班%2 %3课次  赠送%4课次？")
        .arg(h.strMemName, h.strClsName)
        .arg(h.uTotalKeShi)
        .arg(h.uZengSongKeci);
}

EnrolStepFailure UndoHistoryRow(CDBRemote& store, const ClassMemberRec& h, const TeacherRec& oper)
{
    // The store checks each row it undoes, the linked rows with their own figures.
    const int rc = CSchoolStore(store).UndoEnrolment(h, oper);
    if (rc != 0)
        return {rc, kErrorCaption, store.GetLastErrorText()};
    return {};
}

bool CorrectionRedoesPayment(const ClassMemberRec& h, const ClassMemberRec& edited)
{
    return h.uFkId != 0 && (edited.uXueFei != h.uXueFei || edited.uShuFei != h.uShuFei);
}

EnrolStepFailure WriteHistoryCorrection(CDBRemote& store, ClassMemberRec& h, const ClassMemberRec& edited,
                                        MemberRec* student, PaymentRec* pay, const TeacherRec& oper)
{
    ClassMemberRec row;
    MemberRec payer;
    QString caption;
    QString refusal;
    const int rc = RunTransaction(store, [&] {
        row = h;
        refusal.clear();
        if (student)
            payer = *student;
        // The row as the server holds it: another desk may have undone or corrected it since the
        // page listed it, and a correction computed from the page's figures would then reverse a
        // payment twice or add lessons from figures that are gone.
        ClassMemberRec stored;
        int step = CSchoolStore(store).LockEnrolment(h.uId, stored);
        if (step != 0) {
            refusal = store.GetLastErrorText();
            return step;
        }
        if (!SameHistoryFigures(stored, h)) {
            refusal = ChangedElsewhereText(QStringLiteral("报班记录"));
            return 1;
        }
        ClassMemberRec m;
        step = LockMembershipOf(store, h, m);
        if (step > 1)
            return step;
        std::vector<MoveLine> lines;
        if ((step = CMoveRecordStore(store).ListOfHistory(h.uCompId, h.uId, lines)) != 0)
            return step;
        const int diff = (edited.uTotalKeShi + edited.uZengSongKeci) - (h.uTotalKeShi + h.uZengSongKeci);
        const bool redo = pay && student;
        // The move again is the undo of what it replaces and the move with the new values: not
        // while the membership has left its class since, whose leaving settled the row already.
        if ((redo || diff != 0) && step == 0 && m.uId != 0) {
            MoveLine own = MembershipLine(m, h.uId, MoveAct::kEnrolment);
            own.statusTo = m.uStatu == kClsMemWithdrawn ? -1 : m.uStatu;
            for (const MoveLine& l : lines)
                if (l.kind == MoveLineKind::kMembership && l.membershipId == m.uId) {
                    own = l;
                    break;
                }
            refusal = MembershipLineRefusal(store, own, m, true, step);
            if (step != 0)
                return step;
            if (!refusal.isEmpty())
                return 1;
        }
        MoveLine base = MembershipLine(m.uId != 0 ? m : h, h.uId, MoveAct::kCorrection);
        if (m.uId == 0)
            base.membershipId = 0;
        if (redo) {
            caption = QStringLiteral("回撤支付流水失败");
            QString error;
            // The old payment with all that followed from it: its arrears, their make-up, the marks.
            std::vector<MoveLine> paid;
            for (const MoveLine& l : lines)
                if (l.kind == MoveLineKind::kJournal || l.kind == MoveLineKind::kArrearsOpened ||
                    l.kind == MoveLineKind::kArrearsPaid || l.kind == MoveLineKind::kBalance ||
                    (l.kind == MoveLineKind::kMembership && l.lessons == 0 && l.cut == 0 && !l.created))
                    paid.push_back(l);
            step = lines.empty() ? ReverseCashFlowEntry(store, h.uFkId, h.uMemId, QStringLiteral("修改报班 "), oper, error)
                                 : ReverseMoveLines(store, paid, oper, QStringLiteral("修改报班 "), true, error);
            if (step != 0) {
                refusal = error;
                return step;
            }
            ClassMemberRec paidFor = edited;
            paidFor.uId = m.uId;
            paidFor.uLibId = m.uId != 0 ? m.uLibId : h.uLibId;
            pay->pMember = &payer;
            pay->pCard = nullptr;
            pay->pClassMember = &paidFor;
            caption = QStringLiteral("支付失败");
            pay->uLiuShuiId = 0; // what this run writes
            step = PostPayment(store, *pay, oper);
            pay->pClassMember = nullptr;
            if (step != 0)
                return step;
            row.uFkId = pay->uLiuShuiId;
            row.uXueFei = edited.uXueFei;
            row.uShuFei = edited.uShuFei;
            row.uYaJin = edited.uYaJin;
            if (!lines.empty() && (step = RecordCorrectedPayment(store, base, *pay)) != 0)
                return step;
        }
        if (diff != 0) {
            caption = QStringLiteral("更新课时出错");
            if (m.uId != 0 && m.uTotalKeShi + diff < m.uCostTimes) {
                refusal = QStringLiteral("校正后课时小于已消耗课时");
                return 1;
            }
            if ((step = CSchoolStore(store).AddMembershipLessons(h.uClsId, h.uMemId, diff)) != 0)
                return step;
            row.uTotalKeShi = edited.uTotalKeShi;
            row.uZengSongKeci = edited.uZengSongKeci;
            MoveLine lessons = base;
            lessons.lessons = diff;
            if (m.uId != 0 && (step = CMoveRecordStore(store).Add(lessons)) != 0)
                return step;
        }
        row.uClsMonths = edited.uClsMonths;
        row.uMaxShunYan = edited.uMaxShunYan;
        if (row.uClsMonths != 0)
            row.uMode = 1;
        row.strRemark = edited.strRemark;
        caption = QStringLiteral("修改报班历史失败");
        return CSchoolStore(store).WriteEnrolmentHistoryRow(row);
    });
    if (pay)
        pay->pMember = nullptr;
    if (rc != 0)
        return {rc, caption, refusal.isEmpty() ? store.GetLastErrorText() : refusal};
    h = row;
    if (student) {
        TakeStudentBalance(store, payer);
        *student = payer;
    }
    return {};
}
