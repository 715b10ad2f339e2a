/*
 * Maps each kind of act to its name and the rights an operator needs for it, and decides whether a
 * given operator meets such a rule. The table is built at compile time and indexed by the value of
 * ActKind, so finding an entry takes no search; a static_assert guards the order this depends on.
 * ActEntryOf gives the entry of one kind, and OperatorHolds evaluates a rule against the
 * operator's record. Nothing here changes at run time, so the functions share no state but the
 * constant table.
 */
#include "shell/actrights.h"

#include "data/rights.h"

#include <array>
#include <cstddef>

namespace {

// The rule left at its defaults, for acts that ask for no right of their own; OperatorHolds
// returns true without looking at the operator when the kind is None.
constexpr RightRule kAnyone{};

// A new kind needs its line at the same position as in ActKind, not merely somewhere in the table.
// Several acts may share one right number: 69 guards EnrolmentImport, ArrearsMakeUp, StudentStatus
// and LessonTransfer, so granting it opens all four. CardImport asks for both 18 and 30, the
// rights that MemberAdd and CardIssue ask for singly. The last value is written only where it is
// true; other lines take the default of ActEntry.
constexpr std::array<ActEntry, static_cast<std::size_t>(ActKind::Count)> kCatalogue{{
    {ActKind::MemberAdd, "MemberAdd", NeedsRight(18)},
    {ActKind::MemberModify, "MemberModify", NeedsRight(19)},
    {ActKind::MemberDelete, "MemberDelete", NeedsRight(20)},
    {ActKind::MemberPasswordReset, "MemberPasswordReset", NeedsRight(17)},
    // The members are named by id within the session's company alone.
    {ActKind::MemberMerge, "MemberMerge", NeedsRight(108), true},
    {ActKind::CardTypeAdd, "CardTypeAdd", NeedsRight(26)},
    {ActKind::CardTypeModify, "CardTypeModify", NeedsRight(27)},
    {ActKind::CardTypeDelete, "CardTypeDelete", NeedsRight(28)},
    {ActKind::CardTypeImport, "CardTypeImport", NeedsRight(26)},
    {ActKind::CardIssue, "CardIssue", NeedsRight(30)},
    {ActKind::CardEdit, "CardEdit", NeedsRight(31)},
    {ActKind::CardImport, "CardImport", NeedsBothRights(18, 30)},
    {ActKind::CardRenewal, "CardRenewal", NeedsRight(34)},
    {ActKind::CardCancel, "CardCancel", NeedsRight(38)},
    {ActKind::CardLoss, "CardLoss", NeedsRight(37)},
    {ActKind::CardSuspend, "CardSuspend", NeedsRight(35)},
    {ActKind::CardEnable, "CardEnable", NeedsRight(36)},
    {ActKind::CardReplace, "CardReplace", kAnyone},
    {ActKind::Recharge, "Recharge", NeedsRight(24)},
    {ActKind::CouponAdd, "CouponAdd", NeedsRight(40)},
    {ActKind::CouponBatch, "CouponBatch", NeedsRight(41)},
    {ActKind::ClassroomAdd, "ClassroomAdd", NeedsRight(46)},
    {ActKind::ClassroomModify, "ClassroomModify", NeedsRight(47)},
    {ActKind::ClassroomDelete, "ClassroomDelete", NeedsRight(48)},
    {ActKind::SubjectAdd, "SubjectAdd", kAnyone},
    {ActKind::SubjectModify, "SubjectModify", kAnyone},
    {ActKind::SubjectDelete, "SubjectDelete", kAnyone},
    {ActKind::TimeBandAdd, "TimeBandAdd", kAnyone},
    {ActKind::TimeBandModify, "TimeBandModify", kAnyone},
    {ActKind::TimeBandDelete, "TimeBandDelete", kAnyone},
    {ActKind::CourseAdd, "CourseAdd", NeedsRight(54)},
    {ActKind::CourseModify, "CourseModify", NeedsRight(55)},
    {ActKind::CourseDelete, "CourseDelete", NeedsRight(56)},
    {ActKind::TrialAdd, "TrialAdd", NeedsRight(66)},
    {ActKind::TrialModify, "TrialModify", NeedsRight(44)},
    {ActKind::TrialDelete, "TrialDelete", NeedsRight(45)},
    // A new consultation and a follow-up of one are both added.
    {ActKind::ConsultationAdd, "ConsultationAdd", NeedsEitherRight(62, 63)},
    {ActKind::ConsultationModify, "ConsultationModify", NeedsRight(61)},
    {ActKind::ConsultationDelete, "ConsultationDelete", NeedsRight(64)},
    {ActKind::ConsultationSync, "ConsultationSync", NeedsRight(61)},
    {ActKind::StudentAdd, "StudentAdd", kAnyone},
    {ActKind::ConsultStudentModify, "ConsultStudentModify", NeedsRight(61)},
    {ActKind::TrialArrange, "TrialArrange", NeedsRight(66)},
    {ActKind::ClassAdd, "ClassAdd", NeedsRight(58)},
    {ActKind::ClassModify, "ClassModify", NeedsRight(59)},
    {ActKind::ClassDelete, "ClassDelete", NeedsRight(60)},
    {ActKind::ArrivalMark, "ArrivalMark", kAnyone},
    {ActKind::CheckInDelete, "CheckInDelete", NeedsRight(92)},
    {ActKind::TeacherAdd, "TeacherAdd", NeedsRight(43)},
    {ActKind::TeacherEdit, "TeacherEdit", NeedsRight(49)},
    {ActKind::TeacherDelete, "TeacherDelete", NeedsRight(50)},
    {ActKind::TeacherLock, "TeacherLock", NeedsRight(51)},
    {ActKind::TeacherPasswordReset, "TeacherPasswordReset", NeedsRight(52)},
    {ActKind::Enrolment, "Enrolment", NeedsRight(70)},
    {ActKind::ConsultEnrolment, "ConsultEnrolment", NeedsRight(70)},
    {ActKind::EnrolmentImport, "EnrolmentImport", NeedsRight(69)},
    {ActKind::ArrearsMakeUp, "ArrearsMakeUp", NeedsRight(69)},
    {ActKind::StudentStatus, "StudentStatus", NeedsRight(69)},
    {ActKind::Withdrawal, "Withdrawal", NeedsRight(72)},
    {ActKind::LessonTransfer, "LessonTransfer", NeedsRight(69)},
    {ActKind::ClassTransfer, "ClassTransfer", NeedsRight(71)},
    {ActKind::HourCorrection, "HourCorrection", NeedsRight(93)},
    {ActKind::HistoryUndo, "HistoryUndo", NeedsRight(106)},
    {ActKind::HistoryCorrection, "HistoryCorrection", NeedsRight(107)},
    {ActKind::BaseData, "BaseData", kAnyone},
    // Publishers are shared by every company: no company's record.
    {ActKind::PublisherWrite, "PublisherWrite", kAnyone, true},
    {ActKind::PublisherImport, "PublisherImport", kAnyone, true},
    {ActKind::BookSaveAdd, "BookSaveAdd", NeedsRight(1)},
    {ActKind::BookSaveModify, "BookSaveModify", NeedsRight(3)},
    {ActKind::BookDelete, "BookDelete", NeedsRight(2)},
    {ActKind::BookRecommend, "BookRecommend", NeedsRight(1)},
    {ActKind::CopyTransfer, "CopyTransfer", NeedsRight(91)},
    {ActKind::Checkout, "Checkout", kAnyone},
    {ActKind::HoldRelease, "HoldRelease", kAnyone},
    {ActKind::SaleReturn, "SaleReturn", NeedsRight(75)},
    {ActKind::CopyHold, "CopyHold", NeedsRight(8)},
    {ActKind::ForcedReturn, "ForcedReturn", NeedsRight(8)},
    {ActKind::CopyBackOnShelf, "CopyBackOnShelf", NeedsRight(8)},
    {ActKind::OnlineHandOut, "OnlineHandOut", NeedsRight(14)},
    {ActKind::OnlineReturnReceive, "OnlineReturnReceive", NeedsRight(15)},
    {ActKind::OnlineForcedRelease, "OnlineForcedRelease", NeedsRight(15)},
    {ActKind::OwnPassword, "OwnPassword", kAnyone},
    {ActKind::BranchAdd, "BranchAdd", NeedsRight(88)},
    {ActKind::BranchEdit, "BranchEdit", NeedsRight(88)},
    {ActKind::BranchDelete, "BranchDelete", NeedsRight(88)},
    {ActKind::CompanyTexts, "CompanyTexts", NeedsRight(84)},
    {ActKind::AssetClassWrite, "AssetClassWrite", kAnyone},
    {ActKind::AssetWrite, "AssetWrite", kAnyone},
    {ActKind::RoleAdd, "RoleAdd", NeedsRight(78)},
    {ActKind::RoleChange, "RoleChange", NeedsRight(79)},
    {ActKind::RoleDelete, "RoleDelete", NeedsRight(80)},
    {ActKind::UserAdd, "UserAdd", NeedsRight(82)},
    {ActKind::UserChange, "UserChange", NeedsRight(82)},
}};

// A kind added without its line does not build.
constexpr bool InOrder()
{
    // A line left out in the middle moves the later ones up by one, so the first of them no longer
    // matches its index. A line left out at the end leaves a default-filled last entry, caught by
    // its kind or its null name. Two swapped lines fail at the first of the two.
    for (std::size_t i = 0; i < kCatalogue.size(); ++i)
        if (static_cast<std::size_t>(kCatalogue[i].kind) != i || kCatalogue[i].name == nullptr)
            return false;
    return true;
}
static_assert(InOrder(), "every act kind has its line, in the order of ActKind");

} // namespace

// The span views the constant table itself, which lives as long as the program, so callers may
// keep it and its entries without copying.
std::span<const ActEntry> ActCatalogue() { return kCatalogue; }

// The kind's value is the index, which holds because of the assertion above. The at() call throws
// std::out_of_range for ActKind::Count or a value beyond it instead of reading past the table.
const ActEntry& ActEntryOf(ActKind kind) { return kCatalogue.at(static_cast<std::size_t>(kind)); }

bool OperatorHolds(const RightRule& rule, const TeacherRec& user)
{
    switch (rule.kind) {
    case RightRule::None:
        return true;
    case RightRule::One:
        return UserHasRight(user, rule.first);
    // Both rights must be held: for CardImport, an operator with 18 but not 30 is refused.
    case RightRule::Both:
        return UserHasRight(user, rule.first) && UserHasRight(user, rule.second);
    // One of the two is enough: for ConsultationAdd, an operator with 63 but not 62 passes.
    case RightRule::Either:
        return UserHasRight(user, rule.first) || UserHasRight(user, rule.second);
    }
    // Reached only when the kind is none of the four above; such a rule refuses everyone. A kind
    // added to RightRule therefore needs its own case before an act can use it.
    return false;
}
