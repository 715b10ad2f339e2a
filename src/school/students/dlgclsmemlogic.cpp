#include "school/students/dlgclsmemlogic.h"

#include "data/appcache.h"
#include "data/payment.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/moverecord.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "school/setup/setupwrites.h"
#include "shell/session.h"

#include <QDate>

EnrolStepFailure EnrolFailure(CDBRemote& store, int code, const QString& caption)
{
    return {code, caption, store.GetLastErrorText()};
}

// The member's balance as the server holds it after the commit; kept when it cannot be read.
void TakeStudentBalance(CDBRemote& store, MemberRec& member)
{
    if (auto stored = CMemberStore(store).GetMember(member.mem_uCompId, member.mem_uLibId, member.mem_uId))
        member.mem_dYuE = stored->mem_dYuE;
}

// The history row learns its payment, and a membership that now owes is marked so, also when
// the enrolment was added to a row that existed before; the record keeps both.
int LinkPaymentToEnrolment(CDBRemote& store, ClassMemberRec& enrol, const PaymentRec& pay)
{
    enrol.uFkId = pay.uLiuShuiId;
    if (enrol.uFkId != 0) {
        const int rc = CSchoolStore(store).LinkEnrolmentPayment(enrol.uHisId, enrol.uFkId);
        if (rc != 0)
            return rc;
    }
    MoveLine line = MembershipLine(enrol, enrol.uHisId, MoveAct::kEnrolment);
    if (int rc = CMoveRecordStore(store).AddPayment(line, pay); rc != 0)
        return rc;
    if (!(pay.fQianKuan > Money()) || enrol.uStatu == kClsMemArrears)
        return 0;
    line.statusFrom = enrol.uStatu;
    line.statusTo = kClsMemArrears;
    enrol.uStatu = kClsMemArrears;
    if (int rc = CSchoolStore(store).MarkMembershipOwing(enrol.uLibId, enrol.uId, kClsMemArrears); rc != 0)
        return rc;
    return CMoveRecordStore(store).Add(line);
}

namespace {

// The gift card: the existing card renewed (its expiry only moves forward), or a new card
// with the deposit that was charged for it.
int WriteGiftCard(CDBRemote& store, const EnrolmentOrder& order, const MemberRec& student, int deposit,
                  const TeacherRec& oper, MemberCardRec& card, QString& caption, MoveLine line)
{
    caption = QStringLiteral("错误");
    line.kind = MoveLineKind::kCard;
    if (order.hasExistingCard) {
        // Counted on from the card as the server holds it: a renewal or a loan made at another
        // desk meanwhile stays, and a status changed meanwhile refuses the enrolment.
        MemberCardRec server;
        const RenewalBasis& basis = order.giftBasis;
        if (const int rc = CCardStore(store).LockCardAsRead(order.existingCard, basis.status, server); rc != 0)
            return rc;
        card = order.existingCard;
        RebaseRenewal(card, server, basis);
        if (!card.Rare().strNewExpDate.isEmpty() && !StorableExpiry(card.Rare().strNewExpDate)) {
            store.SetLastError(ExpiryOutOfRangeText(basis.months));
            return 1;
        }
        if (card.Rare().strNewExpDate.isEmpty() || card.Rare().strNewExpDate < card.strExpDate)
            card.EditRare().strNewExpDate = card.strExpDate;
        card.uStatu = kCardNormal;
        if (const int rc = CCardStore(store).RenewCard(card); rc != 0)
            return rc;
        line.refId = card.uId;
        return CMoveRecordStore(store).Add(line);
    }
    card = MemberCardRec::FromMemberAndType(student, order.giftType);
    card.strMemCId = student.mem_strCardId;
    card.uCompId = student.mem_uCompId;
    card.uAddOper = oper.uTeacherId;
    card.strAddOper = oper.strName;
    card.uSaleTeacher = 0;
    int rc = CCardStore(store).AddCard(card);
    if (rc != 0)
        return rc;
    line.refId = card.uId;
    if ((rc = CMoveRecordStore(store).Add(line)) != 0)
        return rc;
    DepositRec held;
    held.yj_uLibId = student.mem_uLibId;
    held.yj_uMemId = student.mem_uId;
    held.yj_strMemCid = card.strMemCId;
    held.yj_strMemName = student.mem_strName;
    held.yj_uYaJin = deposit;
    held.yj_uGetOperId = oper.uTeacherId;
    caption = QStringLiteral("押金记录失败");
    if ((rc = CMoneyStore(store).AddDeposit(held)) != 0)
        return rc;
    line.kind = MoveLineKind::kDeposit;
    line.refId = held.yj_uId;
    line.money = Money::FromYuan(deposit);
    return CMoveRecordStore(store).Add(line);
}

} // namespace

std::vector<const BranchCache*> CachedBranchesCurrentFirst()
{
    std::vector<const BranchCache*> list;
    if (!Session().HasCache())
        return list;
    if (const BranchCache* cur = Session().Cache().GetCurBranch())
        list.push_back(cur);
    for (const auto& [id, branch] : Session().Cache().branches)
        if (branch && branch.get() != Session().Cache().GetCurBranch())
            list.push_back(branch.get());
    return list;
}

QString CachedBranchName(const BranchCache& branch)
{
    return branch.branch ? branch.branch->lb_strName : QString();
}

QString ClassMemberStatusText(int status)
{
    switch (status) {
    case kClsMemNormal:
        return QStringLiteral("正常(0)");
    case kClsMemArrears:
        return QStringLiteral("欠费(1)");
    case kClsMemPaused:
        return QStringLiteral("暂停(2)");
    case kClsMemFinished:
        return QStringLiteral("结业(4)");
    case kClsMemTransferred:
        return QStringLiteral("转班(5)");
    case kClsMemWithdrawn:
        return QStringLiteral("退班(6)");
    default:
        return QStringLiteral("未知");
    }
}

void ApplyReferrerLessonDefaults(ClsMemMode mode, bool hasReferrer, int& giftLessons, int& referralLessons)
{
    if (hasReferrer && mode != ClsMemMode::kRenew && giftLessons == 0) {
        giftLessons = 2;
        referralLessons = 2;
    } else if (!hasReferrer && mode == ClsMemMode::kNew) {
        giftLessons = 0;
        referralLessons = 0;
    }
}

QString ClsMemFormProblems(const ClsMemForm& f)
{
    QString text;
    if (f.lessons == 0 && f.giftLessons == 0)
        text += QStringLiteral("报班课次和赠送课次数不能同时为0\r\n");
    if (f.memberId == 0 || f.memberName.isEmpty())
        text += QStringLiteral("没有选择学员\r\n");
    if (f.classId == 0 || f.className.isEmpty())
        text += QStringLiteral("没有选择所报班级\r\n");
    if (f.referrerId != 0 && f.referralClassId == 0)
        text += QStringLiteral("推介学员没选赠送班级\r\n");
    if (f.referrerId != 0 && f.referralLessons < 1)
        text += QStringLiteral("推介学员没选赠送课次\r\n");
    return text;
}

QString EnrolmentMemo(bool renewal, const ClassMemberRec& e, int deposit, bool giftCard)
{
    QString memo = QStringLiteral("%1：%2 , 学费：%3,书费：%4 ")
                       .arg(renewal ? QStringLiteral("续费") : QStringLiteral("报班"), e.strClsName)
                       .arg(e.uXueFei)
                       .arg(e.uShuFei);
    if (deposit != 0 && giftCard)
        memo += QStringLiteral(" 赠送书卡押金：%1").arg(deposit);
    return memo;
}

QString GiftCardExpiry(const QString& currentExpiry, const QDate& today, int months)
{
    QDate base = QDate::fromString(currentExpiry.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!base.isValid() || base < today)
        base = today;
    const int m = base.month() - 1 + months;
    const int year = base.year() + (m >= 0 ? m / 12 : (m - 11) / 12);
    const int month = ((m % 12) + 12) % 12 + 1;
    return QDate(year, month, 1).addDays(base.day() - 1).toString(QStringLiteral("yyyy-MM-dd"));
}

EnrolStepFailure WriteEnrolment(CDBRemote& store, EnrolmentOrder& order, PaymentRec& pay, const TeacherRec& oper)
{
    const QString enrolCaption = order.renewal ? QStringLiteral("续费失败") : QStringLiteral("报班失败");
    const QString payCaption = order.renewal ? QStringLiteral("支付失败") : QStringLiteral("结算失败");
    const bool owing = pay.fQianKuan > Money();
    // Working copies: a rollback leaves the order as it was, and a run again after a deadlock
    // starts from it afresh.
    ClassMemberRec enrol;
    ClassMemberRec referral;
    MemberRec student;
    MemberCardRec card;
    QString caption;
    const int rc = RunTransaction(store, [&] {
        enrol = order.enrol;
        referral = order.referral;
        student = order.student;
        card = MemberCardRec();
        int step = 0;
        // The class is still there (share-locked till the commit, so that its delete waits).
        caption = enrolCaption;
        if ((step = CSchoolStore(store).HoldClass(enrol.uLibId, enrol.uClsId)) != 0)
            return step;
        if (referral.uMemId != 0) {
            caption = QStringLiteral("推介赠送失败");
            if (referral.uClsId != enrol.uClsId && (step = CSchoolStore(store).HoldClass(referral.uLibId, referral.uClsId)) != 0)
                return step;
            referral.strRemark = QStringLiteral(" 推介 %1 报班《%2》 赠送%3次课")
                                     .arg(enrol.strMemName, enrol.strClsName)
                                     .arg(referral.uZengSongKeci);
            referral.uBaoBanType = kEnrolReferralGift;
            if ((step = CSchoolStore(store).EnrolInClass(referral)) != 0)
                return step;
            enrol.uTuiJHisId = referral.uHisId;
            enrol.strRemark += QStringLiteral(" 由 %1 推介 赠送%2次课").arg(referral.strMemName).arg(enrol.uZengSongKeci);
        }
        enrol.uBaoBanType = !order.renewal && enrol.uTotalKeShi < 6 ? kEnrolShort : kEnrolFirst;
        enrol.uStatu = owing ? kClsMemArrears : kClsMemNormal;
        caption = enrolCaption;
        if ((step = CSchoolStore(store).EnrolInClass(enrol)) != 0)
            return step;
        // Posted once the membership exists, so that an arrears row names it.
        pay.pMember = &student;
        pay.pCard = nullptr;
        pay.pClassMember = &enrol;
        pay.strMemo = EnrolmentMemo(order.renewal, enrol, enrol.uYaJin, order.giftTypeId != 0);
        caption = payCaption;
        pay.uLiuShuiId = 0; // what this run writes
        if ((step = PostPayment(store, pay, oper)) != 0)
            return step;
        caption = enrolCaption;
        if ((step = LinkPaymentToEnrolment(store, enrol, pay)) != 0)
            return step;
        if (order.giftTypeId != 0 &&
            (step = WriteGiftCard(store, order, student, enrol.uYaJin, oper, card, caption,
                                  MembershipLine(enrol, enrol.uHisId, MoveAct::kEnrolment))) != 0)
            return step;
        // Only a mark on the consultation: its failure does not undo the enrolment (a failure that
        // ended the transaction still does: the store sends nothing more of it).
        FailureIsHarmless(CMoneyStore(store).SetLatestConsultationEnrolled(enrol.uLibId, enrol.uMemId));
        return 0;
    });
    pay.pMember = nullptr;
    pay.pClassMember = nullptr;
    if (rc != 0)
        return EnrolFailure(store, rc, caption);
    TakeStudentBalance(store, student);
    order.enrol = enrol;
    order.referral = referral;
    order.student = student;
    order.writtenCard = card;
    return {};
}

QString StatusCommandRefusal(StatusCommand command, const ClassMemberRec& rec, int& newStatus)
{
    switch (command) {
    case StatusCommand::kPause:
        newStatus = kClsMemPaused;
        return rec.uStatu == kClsMemNormal ? QString() : QStringLiteral("正常状态的会员才能暂停");
    case StatusCommand::kResume:
        newStatus = kClsMemNormal;
        return rec.uStatu == kClsMemPaused ? QString() : QStringLiteral("暂停状态的会员才能启用");
    case StatusCommand::kFinish:
        newStatus = kClsMemFinished;
        return rec.uCostTimes == rec.uTotalKeShi ? QString() : QStringLiteral("已消课时不等于总课时，不允许结业");
    }
    return QString();
}

QString StatusCommandCaption(StatusCommand command)
{
    return command == StatusCommand::kFinish ? QStringLiteral("提示") : QStringLiteral("错误");
}

int WriteMemberStatus(CDBRemote& store, ClassMemberRec& rec, int newStatus, const TeacherRec& user)
{
    // Only the status and the editor: the page's record may be older than the lessons the roll
    // call has consumed since, and the row must still be in the state the page checked.
    // A transaction of its own carries the act's token: a lost answer does not read as refused.
    const int rc = RunTransaction(store, [&] {
        return CSchoolStore(store).SetMembershipStatus(rec.uLibId, rec.uId, newStatus, newStatus == kClsMemFinished,
                                                       rec.uStatu, user.uTeacherId, user.strName);
    });
    if (rc != 0)
        return rc;
    rec.uStatu = newStatus;
    rec.uEditOper = user.uTeacherId;
    rec.strEditOper = user.strName;
    return 0;
}

int FindUnpaidArrears(CDBRemote& store, const ClassMemberRec& rec, ArrearsDue& due)
{
    return CSchoolStore(store).FindUnpaidClassArrears(rec.uLibId, rec.uId, rec.uMemId, due.id, due.amount, due.remark);
}

EnrolStepFailure WriteArrearsPayment(CDBRemote& store, ClassMemberRec& rec, const ArrearsDue& due,
                                     MemberRec& student, PaymentRec& pay, const TeacherRec& oper)
{
    const QString caption = QStringLiteral("提示");
    MemberRec member;
    QString status;
    const int rc = RunTransaction(store, [&] {
        member = student;
        status.clear();
        // The membership must still be there: an undone enrolment owes nothing any more.
        ClassMemberRec held;
        int step = CSchoolStore(store).LockMembership(rec.uLibId, rec.uId, held);
        if (step == 1)
            store.SetLastError(QStringLiteral("报班记录已不存在"));
        if (step != 0)
            return step;
        // Recorded with the enrolment that opened the arrears, whose undo then gives it back too.
        MoveLine line = MembershipLine(held, 0, MoveAct::kArrearsPayment);
        if ((step = CMoveRecordStore(store).HistoryOfArrears(held.uCompId, due.id, line.historyId)) != 0)
            return step;
        // Then the arrears row: a second desk paying the same arrears is refused here, before
        // anything is charged.
        step = CSchoolStore(store).MarkArrearsPaid(due.id, oper.uTeacherId);
        if (step != 0)
            return step;
        pay.pMember = &member;
        pay.pCard = nullptr;
        pay.pClassMember = &rec;
        pay.fQianKuan = Money();
        pay.strMemo = due.remark + QStringLiteral("欠款补缴");
        pay.uLiuShuiId = 0; // what this run writes
        if ((step = PostPayment(store, pay, oper)) != 0)
            return step;
        MoveLine paid = line;
        paid.kind = MoveLineKind::kArrearsPaid;
        paid.refId = due.id;
        paid.money = due.amount;
        if ((step = CMoveRecordStore(store).Add(paid)) != 0 || (step = CMoveRecordStore(store).AddPayment(line, pay)) != 0)
            return step;
        // Normal again once nothing of the membership is owed any more.
        step = CSchoolStore(store).ClearMembershipOwingWhenPaid(rec.uLibId, rec.uId, rec.uMemId, rec.uClsId);
        if (step != 0)
            return step;
        if (CSchoolStore(store).ReadMembershipStatus(rec.uId, status) > 1)
            return 1;
        if (status.isEmpty() || status.toInt() == held.uStatu)
            return 0;
        line.statusFrom = held.uStatu;
        line.statusTo = status.toInt();
        return CMoveRecordStore(store).Add(line);
    });
    pay.pMember = nullptr;
    pay.pClassMember = nullptr;
    if (rc != 0)
        return EnrolFailure(store, rc, caption);
    TakeStudentBalance(store, member);
    student = member;
    if (!status.isEmpty())
        rec.uStatu = status.toInt();
    return {};
}

int ListMemberAttendances(CDBRemote& store, const ClassMemberRec& rec, std::vector<std::unique_ptr<AttendanceRec>>& list)
{
    return CSchoolStore(store).ListMemberAttendances(rec.uLibId, rec.uClsId, rec.uMemId, list);
}

int ListEnrolmentHistory(CDBRemote& store, const ClassMemberRec& rec, std::vector<std::unique_ptr<ClassMemberRec>>& list)
{
    return CSchoolStore(store).ListEnrolmentHistory(rec.uClsId, rec.uMemId, list);
}

int FindExistingEnrolment(CDBRemote& store, int branchId, int classId, int memberId, ClassMemberRec& found)
{
    return CSchoolStore(store).FindMembership(branchId, classId, memberId, found);
}

int LoadCompanyClasses(CDBRemote& store, int companyId, std::map<int, std::map<int, std::unique_ptr<ClassRec>>>& byBranch)
{
    std::map<int, std::unique_ptr<ClassRec>> all;
    if (CSchoolStore(store).ListCompanyClasses(companyId, all) != 0)
        return 1;
    for (auto& [id, cls] : all)
        if (cls)
            byBranch[cls->uLibId][id] = std::move(cls);
    return 0;
}
