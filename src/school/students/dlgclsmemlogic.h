#pragma once
// What the enrolment dialog and the student page decide without a window: the dialog's checks
// and lesson defaults, the memo texts, the writing of an enrolment or a renewal (referral gift,
// gift card, deposit, payment) in one transaction, the status commands and the arrears make-up.
// The statements of the page's own queries live here too.

#include "data/money.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/records/records_school.h"

#include <QDate>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class CDBRemote;
struct PaymentRec;
struct TeacherRec;
struct AttendanceRec;

class BranchCache;
// The cached branches in the pickers' order: the current one first, then the others.
std::vector<const BranchCache*> CachedBranchesCurrentFirst();
QString CachedBranchName(const BranchCache& branch);

// The status as the student page shows it: "正常(0)" ... "退班(6)", "未知" for 3 and others.
QString ClassMemberStatusText(int status);

enum class ClsMemMode { kNew, kRenew, kEdit };

// The lessons the referrer defaults set (given and referral lessons): a referrer chosen while
// nothing is given yet proposes 2 and 2 (not in a renewal); no referrer in new mode gives 0.
void ApplyReferrerLessonDefaults(ClsMemMode mode, bool hasReferrer, int& giftLessons, int& referralLessons);

// The dialog's fields as OK checks them.
struct ClsMemForm {
    int memberId = 0;
    QString memberName;
    int classId = 0;
    QString className;
    int lessons = 0;
    int giftLessons = 0;
    int referrerId = 0;
    int referralClassId = 0;
    int referralLessons = 0;
};
// Every problem, one line each ("...\r\n"), in the dialog's order; empty when all pass.
QString ClsMemFormProblems(const ClsMemForm& form);

// "报班：..." or "续费：..." with the deposit suffix when a gift card with a deposit is chosen.
QString EnrolmentMemo(bool renewal, const ClassMemberRec& enrol, int deposit, bool giftCard);

// The expiry a gift card renewal of months gives: from the card's expiry, or from today when
// it has passed or is unreadable; a day the new month lacks rolls over into the next month.
QString GiftCardExpiry(const QString& currentExpiry, const QDate& today, int months);

// One enrolment or renewal as the dialog hands it over.
struct EnrolmentOrder {
    bool renewal = false;
    ClassMemberRec enrol;
    ClassMemberRec referral; // uMemId 0: no referrer
    MemberRec student;       // a copy of the cached student; takes the server's balance afterwards
    // The gift card: type id 0 for none. existingCard: the student's card of the branch, with the
    // renewal staged (strNewExpDate, uLeftTimes, uRenewTeacher); otherwise a new card is issued
    // with the type's deposit.
    int giftTypeId = 0;
    CardTypeRec giftType;
    bool hasExistingCard = false;
    MemberCardRec existingCard;
    RenewalBasis giftBasis; // what the renewal read of the existing card
    // Out: the card as written (new or renewed) when a gift card was given.
    MemberCardRec writtenCard;
};

// A failed write: the store's text and the caption of the step that failed.
struct EnrolStepFailure {
    int code = 0;
    QString caption;
    QString text;
    bool Failed() const { return code != 0; }
};
// The failure of a step with the store's last error text.
EnrolStepFailure EnrolFailure(CDBRemote& store, int code, const QString& caption);
// The member's balance as the server holds it after the commit; kept when it cannot be read.
void TakeStudentBalance(CDBRemote& store, MemberRec& member);
// The history row learns the payment posted for it (enrol.uFkId), and a membership that now owes
// is marked so; the enrolment's record takes the payment, its arrears and the mark.
[[nodiscard]] int LinkPaymentToEnrolment(CDBRemote& store, ClassMemberRec& enrol, const PaymentRec& pay);

// After the payment dialog's OK: one transaction writes the referral gift, the enrolment (its
// membership and history row), the payment (the arrears row naming the membership), the
// history row's payment link, the arrears state and the gift card with its deposit, and marks
// the student's latest consultation enrolled. pay carries the settled split; its member and
// class member are pointed at the order's copies. Nothing stays after a failure.
EnrolStepFailure WriteEnrolment(CDBRemote& store, EnrolmentOrder& order, PaymentRec& pay, const TeacherRec& oper);

// The status commands of the student page.
enum class StatusCommand { kPause, kResume, kFinish };
// The refusal (empty when allowed) and the new status.
QString StatusCommandRefusal(StatusCommand command, const ClassMemberRec& rec, int& newStatus);
QString StatusCommandCaption(StatusCommand command);
// Writes the membership with the new status, the user as editor; the record keeps its old
// status after a failure.
[[nodiscard]] int WriteMemberStatus(CDBRemote& store, ClassMemberRec& rec, int newStatus, const TeacherRec& user);

// One unpaid arrears row of a class membership.
struct ArrearsDue {
    int id = 0;
    Money amount;
    QString remark;
};
// 0 with the oldest unpaid arrears of the membership, 1 when there is none, else the code.
[[nodiscard]] int FindUnpaidArrears(CDBRemote& store, const ClassMemberRec& rec, ArrearsDue& due);
// After the payment dialog's OK: marks the arrears paid (refused when another desk paid it
// first), posts the payment and sets the membership back to normal when nothing else is owed,
// in one transaction. rec.uStatu follows after the commit.
EnrolStepFailure WriteArrearsPayment(CDBRemote& store, ClassMemberRec& rec, const ArrearsDue& due,
                                     MemberRec& student, PaymentRec& pay, const TeacherRec& oper);

// The page's own reads.
[[nodiscard]] int ListMemberAttendances(CDBRemote& store, const ClassMemberRec& rec,
                          std::vector<std::unique_ptr<AttendanceRec>>& list);
[[nodiscard]] int ListEnrolmentHistory(CDBRemote& store, const ClassMemberRec& rec,
                         std::vector<std::unique_ptr<ClassMemberRec>>& list);
// The student's membership of the class in the branch; 0 found, 1 none, else the code.
[[nodiscard]] int FindExistingEnrolment(CDBRemote& store, int branchId, int classId, int memberId, ClassMemberRec& found);
// Every class of the company, filed by branch.
[[nodiscard]] int LoadCompanyClasses(CDBRemote& store, int companyId, std::map<int, std::map<int, std::unique_ptr<ClassRec>>>& byBranch);
