#include "school/students/enrolhistory.h"

#include "data/store/schoolstore.h"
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
    QString refusal;
    const int rc = RunTransaction(store, [&] {
        refusal.clear();
        // The history row's own consumption is only filled in by the repair: the membership
        // tells whether the lessons to remove were used already.
        ClassMemberRec m;
        const int found = LockMembershipOf(store, h, m);
        if (found > 1)
            return found;
        // A withdrawal paid the lessons left back: undoing their payment would pay them twice.
        if (found == 0 && m.uStatu == kClsMemWithdrawn) {
            refusal = QStringLiteral("已退班的学员不能删除报班历史");
            return 1;
        }
        const int lessons = h.uTotalKeShi + h.uZengSongKeci;
        if (found == 0 && lessons > 0 && m.uTotalKeShi - lessons < m.uCostTimes) {
            refusal = QStringLiteral("该班级已经上过课，不能删除");
            return 1;
        }
        return CSchoolStore(store).UndoEnrolment(h, oper);
    });
    if (rc != 0)
        return {rc, kErrorCaption, refusal.isEmpty() ? store.GetLastErrorText() : refusal};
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
        if (pay && student) {
            caption = QStringLiteral("回撤支付流水失败");
            QString error;
            if ((step = ReverseCashFlowEntry(store, h.uFkId, h.uMemId, QStringLiteral("修改报班 "), oper, error)) != 0) {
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
            step = PostPayment(store, *pay, oper);
            pay->pClassMember = nullptr;
            if (step != 0)
                return step;
            row.uFkId = pay->uLiuShuiId;
            row.uXueFei = edited.uXueFei;
            row.uShuFei = edited.uShuFei;
            row.uYaJin = edited.uYaJin;
        }
        const int diff = (edited.uTotalKeShi + edited.uZengSongKeci) - (h.uTotalKeShi + h.uZengSongKeci);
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
