#pragma once
// Every business act of the program with the rights it needs. An act names its kind when it is
// built (CBusinessAct has no other constructor), and the runner refuses an operator without the
// kind's rights before any money, whichever page or service runs it. A kind with no right is
// one that any logged-in user may run.

#include "shell/pageregistry.h"

#include <span>

struct TeacherRec;

enum class ActKind {
    // members, cards, money
    MemberAdd,
    MemberModify,
    MemberDelete,
    MemberPasswordReset,
    MemberMerge,
    CardTypeAdd,
    CardTypeModify,
    CardTypeDelete,
    CardTypeImport,
    CardIssue,
    CardEdit,
    CardImport,
    CardRenewal,
    CardCancel,
    CardLoss,
    CardSuspend,
    CardEnable,
    CardReplace,
    Recharge,
    CouponAdd,
    CouponBatch,
    // school
    ClassroomAdd,
    ClassroomModify,
    ClassroomDelete,
    SubjectAdd,
    SubjectModify,
    SubjectDelete,
    TimeBandAdd,
    TimeBandModify,
    TimeBandDelete,
    CourseAdd,
    CourseModify,
    CourseDelete,
    TrialAdd,
    TrialModify,
    TrialDelete,
    ConsultationAdd,
    ConsultationModify,
    ConsultationDelete,
    ConsultationSync,
    StudentAdd,
    ConsultStudentModify,
    TrialArrange,
    ClassAdd,
    ClassModify,
    ClassDelete,
    ArrivalMark,
    CheckInDelete,
    TeacherAdd,
    TeacherEdit,
    TeacherDelete,
    TeacherLock,
    TeacherPasswordReset,
    Enrolment,
    ConsultEnrolment,
    EnrolmentImport,
    ArrearsMakeUp,
    StudentStatus,
    Withdrawal,
    LessonTransfer,
    ClassTransfer,
    HourCorrection,
    HistoryUndo,
    HistoryCorrection,
    // library
    BaseData,
    PublisherWrite,
    PublisherImport,
    BookSaveAdd,
    BookSaveModify,
    BookDelete,
    BookRecommend,
    CopyTransfer,
    Checkout,
    HoldRelease,
    SaleReturn,
    CopyHold,
    ForcedReturn,
    CopyBackOnShelf,
    OnlineHandOut,
    OnlineReturnReceive,
    OnlineForcedRelease,
    // administration
    OwnPassword,
    BranchAdd,
    BranchEdit,
    BranchDelete,
    CompanyTexts,
    AssetClassWrite,
    AssetWrite,
    RoleAdd,
    RoleChange,
    RoleDelete,
    UserAdd,
    UserChange,
    Count
};

struct ActEntry {
    ActKind kind;
    const char* name;
    RightRule right; // kind None: any logged-in user
    // An act that names no record of its own (it works by ids within the session's company
    // alone); the runner refuses any other act that names none.
    bool namesNoRecords = false;
};

// Every kind, in the order of ActKind.
std::span<const ActEntry> ActCatalogue();
const ActEntry& ActEntryOf(ActKind kind);

// Whether user holds what rule asks (role 1 holds everything).
bool OperatorHolds(const RightRule& rule, const TeacherRec& user);
