#pragma once
// The training school: its set-up (subjects, time bands, courses, classrooms, classes and their
// weekly slots), class memberships with their enrolment history, attendance and the operation log.

#include <QString>

class dbRow;
template <class Rec>
class ColumnTable;

// Enrolment kinds of ClassMemberRec::uBaoBanType.
enum EnrolmentType {
    kEnrolFirst = 0,       // 首次报班
    kEnrolRenewal = 1,     // 续费
    kEnrolReferralGift = 2,
    kEnrolShort = 3,       // fewer than 6 lessons
    kEnrolTransferIn = 4,
    kEnrolTakenOut = 5,    // stored with negated tuition and lessons
};

// Class membership states of ClassMemberRec::uStatu.
enum ClassMemberStatus {
    kClsMemNormal = 0,
    kClsMemArrears = 1,
    kClsMemPaused = 2,
    kClsMemFinished = 4,
    kClsMemTransferred = 5,
    kClsMemWithdrawn = 6,
};

// One subject of a company (t_subject).
struct SubjectRec {
    int uSubId = 0;
    int uCompId = 0;
    QString strName;
    int uStatu = 0;
    QString editDate;
    QString strEditOper;
    QString strMemo;

    static SubjectRec FromRemoteRow(const dbRow& row);
};

// One time band of a company (t_timeband).
struct TimeBandRec {
    int uBandId = 0;
    int uCompId = 0;
    QString tmFrom;
    QString tmTo;
    int uStatu = 0;
    int uKeShi = 0;
    QString lstEdit;
    int uOperId = 0;
    QString strOperName;
    QString strMemo;

    static TimeBandRec FromRemoteRow(const dbRow& row);
};

// One course of a company (t_course).
struct CourseRec {
    int uCourseId = 0;
    int uCompId = 0;
    int uSubId = 0;
    QString strSubName;
    QString strKeChengName;
    QString strJianPin;
    int uKeShi = 0;
    int uXueFei = 0;
    int uJiaoCaiFei = 0;
    float fHoursPerClass = 0;
    int uStatu = 0;
    QString strMemo;
    QString editDate;
    QString strEditOper;

    static CourseRec FromRemoteRow(const dbRow& row);
};

// One classroom of a branch (t_clsRoom).
struct ClassroomRec {
    int uRoomId = 0;
    int uLibId = 0;
    QString strName;
    QString strJianPin;
    int uMianJi = 0;
    int uPNum = 0;
    QString strLinker;
    QString strPhone;
    QString strAddr;
    QString strMemo;
    QString editDate;
    QString strEditOper;

    static ClassroomRec FromRemoteRow(const dbRow& row);
};

// One class of a branch (t_class); uActNum and uCurNum are only read.
struct ClassRec {
    int uClassId = 0;
    int uCompId = 0;
    int uLibId = 0;
    int uCourseId = 0;
    QString strCourseName;
    QString strClsName;
    QString strClsJianPin;
    QString strTeacher;
    int uTeacherId = 0;
    int uClassRoom = 0;
    QString strClassRoom;
    QString startDate;
    QString endDate;
    int uXueFei = 0;
    int uJiaoCaiFei = 0;
    float fHoursPerClass = 0;
    int uTotalKeShi = 0;
    int uPlanNum = 0;
    int uActNum = 0;
    int uCurNum = 0;
    int uStatu = 0;
    QString strMemo;
    QString editDate;
    int uEditOperId = 0;
    QString strEditOper;

    // The dates keep their first 10 characters.
    static ClassRec FromRemoteRow(const dbRow& row);
};

// Every column of a class (server only); the subset an edit writes.
const ColumnTable<ClassRec>& SchoolClassColumns();
constexpr unsigned kClassEdited = 1u << 8;

// One weekly slot of a class (t_clstmband).
struct ClassTimeBandRec {
    int uClsBandId = 0;
    int uLib = 0;
    int uClsId = 0;
    int uMode = 0;
    int uDay = 0;
    QString strFrom;
    QString strTo;
    int uOperId = 0;
    QString strOper;
    // In memory only: what the class editor did to the band since it was read.
    enum ChangeMark { kUnchanged = 0, kNew = 1, kChanged = 2, kDeleted = 3 };
    int uChangeMark = kUnchanged;

    static ClassTimeBandRec FromRemoteRow(const dbRow& row);
};

// A student's membership of a class (t_clsmem) or one enrolment event (t_baobanhis); the
// columns one table lacks read as 0 or empty.
struct ClassMemberRec {
    int uId = 0;
    int uCompId = 0;
    int uLibId = 0;
    int uClsId = 0;
    int uMemId = 0;
    QString strMemCId;
    QString strMemName;
    QString strClsName;
    int uXueFei = 0;
    int uShuFei = 0;
    int uYaJin = 0;
    float fHoursPerClass = 0;
    int uTotalKeShi = 0;
    int uLeftCnt = 0; // filled only by the queries that compute it
    int uTuiFei = 0;
    int uStatu = 0;
    int uCostTimes = 0;
    int uZengSongKeci = 0;
    int uTeacher = 0;
    QString strTeacher;
    QString addDate;
    QString strFromDate;
    QString strToDate;
    int uAddOper = 0;
    QString strAddOper;
    QString editDate;
    int uEditOper = 0;
    QString strEditOper;
    QString strRemark;
    int uMode = 0;
    int uFkId = 0;
    int uClsMonths = 0;
    int uMaxShunYan = 0;
    int uMonthBkCard = 0;
    int uTuiJHisId = 0;
    int uHisId = 0; // in memory only: the history row written last for this record
    int uBaoBanType = 0;
    // In memory only: the campus name shown by the pickers, and the mark a caller of the
    // enrolment dialog sets for an edit.
    QString strLibName;
    int bEdit = 0;

    // Every column but uHisId.
    static ClassMemberRec FromRemoteRow(const dbRow& row);
    // The same into a record as made (a record in its place in a list).
    static void ReadRemoteRow(const dbRow& row, ClassMemberRec& into);
};

// Every column of a class membership (t_clsmem) and of an enrolment event (t_baobanhis), each
// with the other's columns as names read where a row has them.
const ColumnTable<ClassMemberRec>& ClassMemberColumns();
const ColumnTable<ClassMemberRec>& EnrolmentHistoryColumns();
// Of a membership: what its edit writes, and what a new one is inserted with.
constexpr unsigned kClassMemberEdited = 1u << 8;
constexpr unsigned kClassMemberAdded = 1u << 9;
// Of an enrolment event: what its insert leaves to the server (the id, the counts the
// attendance keeps) or writes itself (the date).
constexpr unsigned kEnrolmentUnwritten = 1u << 8;

// One attendance (lesson consumption) record (t_daka).
struct AttendanceRec {
    int uId = 0;
    int uLibId = 0;
    int uClsId = 0;
    int uMemId = 0;
    QString strClsName;
    QString strMemName;
    QString strMemCId;
    float fHours = 0;
    int uTeacher = 0;
    QString strTeacher;
    QString daKaDate;
    QString addDate;
    int uAddOper = 0;
    QString strAddOper;
    QString strRemark;

    static AttendanceRec FromRemoteRow(const dbRow& row);
};

// One row of the operation log (ophis); built on the stack for writing.
struct OpHistoryRec {
    int uId = 0;
    int uCompId = 0;
    int uLibId = 0;
    int uOperId = 0;
    QString strOper;
    QString strOperDate;
    int uOperType = 0;
    QString strOperCon;
};
