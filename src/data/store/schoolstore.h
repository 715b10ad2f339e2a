#pragma once
// The school's own statements that are not CDBRemote methods: the reports (consumption,
// enrolments, staff performance), the attendance query, and the rows each gives. Ids go in by
// "%d", texts through EscapeString; every statement names the company or the branch.

#include "data/money.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDBRemote;
struct TeacherRec;
struct AttendanceRec;
struct ConsultationRec;
struct TrialLessonRec;
struct ClassMemberRec;
struct ClassRec;

// ---- consumption report ----

enum class ReportScope { kBranch, kCompany };

struct ConsumptionRow {
    QString branchName;
    int classId = 0;
    QString className;
    QString teacher;
    int students = 0; // members of the class in status 0 or 1
    int checkIns = 0; // check-ins of the class that day
    QString day;      // "%Y-%m-%d"
};

struct EnrolmentReportRow {
    bool trialOnly = false; // an unconverted trial lesson
    int branchId = 0;
    QString memberName;
    QString className;
    int tuition = 0;
    int lessons = 0;
    int giftLessons = 0;
    QString teacher;
    QString addDate;
    int enrolType = 0;
    QString remark;
    bool trial = false; // a trial lesson of status 1 belongs to it
    QString trialTeacher;
    QString trialDate;
};

struct StaffPerformanceRow {
    int teacherId = 0;
    QString cardId;
    QString name;
    int cardsSold = 0;
    int cardsRenewed = 0;
    int consultations = 0;
    int trialsBrought = 0;
    int enrolments = 0;
    int enrolmentFees = 0;
    int withdrawals = 0;
    double refunds = 0;
    QString trialsTaught; // empty when none
    double trialHours = 0;
    int lessonsTaught = 0;
    double lessonHours = 0;
};

class CSchoolStore {
public:
    explicit CSchoolStore(CDBRemote& db) : m_db(db) {}

    // Subjects, time bands and classrooms (and class slots, attendances) take a serial per company
    // or branch inside the insert; a racing insert of the same owner fails on the key. Courses and
    // classes take the server's id. Adds write the owner row and the rest in one transaction and
    // put the id into rec only when both are written. Deletes refuse id 0: emptying a company or
    // a branch is its own DeleteAll... method. Counts give -1 when the query fails; id 0 counts
    // the whole company or branch.
    [[nodiscard]] int AddSubject(struct SubjectRec& rec);
    [[nodiscard]] int UpdateSubject(const struct SubjectRec& rec);
    [[nodiscard]] int DeleteSubject(int companyId, int subjectId);
    [[nodiscard]] int DeleteAllSubjectsOfCompany(int companyId);
    // An entry with the same id is replaced; the others stay.
    [[nodiscard]] int ListSubjects(std::map<int, std::unique_ptr<struct SubjectRec>>& subjects, int companyId);
    [[nodiscard]] int ListSubjectsBySql(std::map<int, std::unique_ptr<struct SubjectRec>>& subjects, const std::string& sql);
    [[nodiscard]] int AddTimeBand(struct TimeBandRec& rec);
    [[nodiscard]] int UpdateTimeBand(const struct TimeBandRec& rec);
    [[nodiscard]] int DeleteTimeBand(int companyId, int bandId);
    [[nodiscard]] int DeleteAllTimeBandsOfCompany(int companyId);
    [[nodiscard]] int ListTimeBands(std::map<int, std::unique_ptr<struct TimeBandRec>>& bands, int companyId);
    [[nodiscard]] int ListTimeBandsBySql(std::map<int, std::unique_ptr<struct TimeBandRec>>& bands, const std::string& sql);
    [[nodiscard]] int CountCoursesOfSubject(int companyId, int subjectId);
    [[nodiscard]] int AddCourse(struct CourseRec& rec);
    [[nodiscard]] int UpdateCourse(const struct CourseRec& rec);
    [[nodiscard]] int DeleteCourse(int companyId, int courseId);
    [[nodiscard]] int DeleteAllCoursesOfCompany(int companyId);
    [[nodiscard]] int ListCourses(std::map<int, std::unique_ptr<struct CourseRec>>& courses, int companyId);
    [[nodiscard]] int ListCoursesBySql(std::map<int, std::unique_ptr<struct CourseRec>>& courses, const std::string& sql);
    // Name, fees, lessons and hours per lesson (two decimals) into every class of the course.
    [[nodiscard]] int CopyCourseToClasses(const struct CourseRec& rec);
    [[nodiscard]] int AddClassroom(struct ClassroomRec& rec);
    [[nodiscard]] int UpdateClassroom(const struct ClassroomRec& rec);
    [[nodiscard]] int DeleteClassroom(int branchId, int roomId);
    [[nodiscard]] int DeleteAllClassroomsOfBranch(int branchId);
    [[nodiscard]] int ListClassrooms(std::map<int, std::unique_ptr<struct ClassroomRec>>& rooms, int branchId);
    [[nodiscard]] int ListClassroomsBySql(std::map<int, std::unique_ptr<struct ClassroomRec>>& rooms, const std::string& sql);
    [[nodiscard]] int CountClassesOfCourse(int companyId, int courseId);
    [[nodiscard]] int AddClass(struct ClassRec& rec);
    [[nodiscard]] int UpdateClass(const struct ClassRec& rec);
    [[nodiscard]] int DeleteClass(int branchId, int classId);
    [[nodiscard]] int DeleteAllClassesOfBranch(int branchId);
    // The branch's classes of status 0.
    [[nodiscard]] int ListOpenClasses(std::map<int, std::unique_ptr<struct ClassRec>>& classes, int branchId);
    [[nodiscard]] int ListClassesBySql(std::map<int, std::unique_ptr<struct ClassRec>>& classes, const std::string& sql);
    // The new serial is not read back into rec.
    [[nodiscard]] int AddClassTimeBand(const struct ClassTimeBandRec& rec);
    [[nodiscard]] int UpdateClassTimeBand(const struct ClassTimeBandRec& rec);
    // Every slot of the class.
    [[nodiscard]] int DeleteClassTimeBands(int branchId, int classId);
    [[nodiscard]] int ListClassTimeBands(std::vector<std::unique_ptr<struct ClassTimeBandRec>>& list, int branchId, int classId);
    [[nodiscard]] int ListClassTimeBandsBySql(std::vector<std::unique_ptr<struct ClassTimeBandRec>>& list, const std::string& sql);

    // Class memberships. Null when the query fails or finds no row.
    std::unique_ptr<struct ClassMemberRec> GetClassMember(int classId, int memberId);
    // Memberships of status below 3.
    [[nodiscard]] int LoadClassMembers(std::map<int, std::unique_ptr<struct ClassMemberRec>>& members, int branchId, int classId);
    [[nodiscard]] int LoadClassMembersOfMember(std::map<int, std::unique_ptr<struct ClassMemberRec>>& members, int companyId,
                                 int memberId);
    // One row per student and class of the result: a row with lessons consumed (or the older one)
    // wins over one without; entries already in the map are left alone.
    [[nodiscard]] int LoadClassMembersBySql(std::map<int, std::unique_ptr<struct ClassMemberRec>>& members, const std::string& sql);
    [[nodiscard]] int ListClassMembersBySql(std::vector<std::unique_ptr<struct ClassMemberRec>>& list, const std::string& sql);
    // Normal memberships with fewer lessons left (uLeftCnt) than the threshold (0, below 0 or above 100: 5),
    // with the class teacher, by class.
    [[nodiscard]] int ListLowHoursClassMembers(std::vector<std::unique_ptr<struct ClassMemberRec>>& list, int branchId,
                                 int threshold);
    // A type-5 record with no lessons left is written as finished (4), also in rec.
    [[nodiscard]] int UpdateClassMember(struct ClassMemberRec& rec);
    // Adds the enrolment to the student's membership of the class (or makes one) and writes its
    // history row; in one transaction (the caller's, when one is open). rec gets uId, uHisId and
    // a type 0 that became a renewal.
    [[nodiscard]] int EnrolInClass(struct ClassMemberRec& rec);
    // Memberships plus trial lessons of the class (class id 0: of the branch); -1 on failure.
    [[nodiscard]] int CountClassMembersAndTrials(int branchId, int classId);
    // Enrolment history. The new row's id goes into rec.uHisId; a type-5 row is stored negated;
    // the row is dated rec.addDate when given, else now.
    [[nodiscard]] int AddEnrolmentHistory(struct ClassMemberRec& rec);
    std::unique_ptr<struct ClassMemberRec> GetEnrolment(int historyId);
    // The history row as the server holds it, locked until the transaction ends; 1 with
    // "该报班记录已被删除" when it is gone.
    [[nodiscard]] int LockEnrolment(int historyId, struct ClassMemberRec& out);
    // Reverses one history row (payment, lessons, linked row) in one transaction (the caller's,
    // when one is open), as the server holds the row: one already undone is refused. A row that
    // took a card deposit or card months is refused: the row does not say which deposit and card
    // they were. The reversing cash-flow row names oper.
    [[nodiscard]] int UndoEnrolment(const struct ClassMemberRec& history, const struct TeacherRec& oper);
    // Attendance: the id is a serial per branch, into rec.
    [[nodiscard]] int AddAttendance(struct AttendanceRec& rec);
    // count check-ins like rec in one statement, with the next serials of the branch.
    [[nodiscard]] int AddAttendances(const struct AttendanceRec& rec, int count);
    [[nodiscard]] int UpdateAttendance(const struct AttendanceRec& rec);
    [[nodiscard]] int ListAttendancesBySql(std::vector<std::unique_ptr<struct AttendanceRec>>& list, const std::string& sql);
    // 0 with the count, 1 when the query fails.
    [[nodiscard]] int CountMemberAttendances(int memberId, int classId, int branchId, int& count);
    [[nodiscard]] int AddOperationHistory(const struct OpHistoryRec& rec);

    // Per branch, class and day of the check-ins within the period predicate on daKaDate; the
    // company scope reads the check-ins of companyBranches (ListCompanyBranchIds).
    static std::string ConsumptionReportSql(ReportScope scope, int companyId, const std::vector<int>& companyBranches,
                                            int branchId, const std::string& period);
    // 0 with the rows, 1 when the query failed (error text kept).
    [[nodiscard]] int RunConsumptionReport(const std::string& sql, std::vector<ConsumptionRow>& rows);

    // Enrolment history rows of the company added within the predicate on addDate, each with
    // the attended trial lesson of the same student and class.
    static std::string EnrolmentReportSql(int companyId, const std::string& addDatePeriod);
    // Attended trial lessons of the company within the predicate on editDate whose student has
    // no membership of that class.
    static std::string UnconvertedTrialsSql(int companyId, const std::string& editDatePeriod);
    [[nodiscard]] int RunEnrolmentReport(const std::string& sql, bool trials, std::vector<EnrolmentReportRow>& rows);

    // Every staff account of the company with its figures in companyBranches (all branches of
    // the company); when gives the period's predicate on a date column.
    using PeriodPredicate = std::function<std::string(const char* column)>;
    static std::string StaffPerformanceSql(int companyId, const std::vector<int>& companyBranches,
                                           const PeriodPredicate& when);
    [[nodiscard]] int RunStaffPerformance(const std::string& sql, std::vector<StaffPerformanceRow>& rows);

    // The check-ins of the branch for the student and / or class (0: no filter).
    static std::string AttendanceQuerySql(int branchId, int memberId, int classId);

    // ---- class memberships ----

    // The enrolment history row learns the payment it was paid by.
    [[nodiscard]] int LinkEnrolmentPayment(int historyId, int paymentId);
    // The membership is marked as owing.
    [[nodiscard]] int MarkMembershipOwing(int branchId, int membershipId, int owingStatus);
    // The status and its editor, only while the row holds readStatus (or, with whenFinished,
    // has consumed all its lessons); else 1 with "学员状态已被其他操作修改，请刷新后重试".
    [[nodiscard]] int SetMembershipStatus(int branchId, int membershipId, int newStatus, bool whenFinished, int readStatus,
                            int operId, const QString& operName);
    // The oldest unpaid arrears of the membership's class business: 0 with it, 1 none, -1 failed.
    [[nodiscard]] int FindUnpaidClassArrears(int branchId, int membershipId, int memberId, int& arrearsId, Money& amount,
                               QString& remark);
    // The arrears marked paid by the operator, only while unpaid; else 1 with "该欠费已经补交过了".
    [[nodiscard]] int MarkArrearsPaid(int arrearsId, int operId);
    // An owing membership becomes normal once nothing of its class business is unpaid.
    [[nodiscard]] int ClearMembershipOwingWhenPaid(int branchId, int membershipId, int memberId, int classId);
    // The membership's status as the server holds it (empty when gone); QueryText's codes.
    [[nodiscard]] int ReadMembershipStatus(int membershipId, QString& status);
    // The student's check-ins in the class, and the enrolment history of the student in the class.
    [[nodiscard]] int ListMemberAttendances(int branchId, int classId, int memberId, std::vector<std::unique_ptr<AttendanceRec>>& list);
    [[nodiscard]] int ListEnrolmentHistory(int classId, int memberId, std::vector<std::unique_ptr<ClassMemberRec>>& list);
    // The student's membership of the class in the branch: 0 found, 1 none, -1 failed.
    [[nodiscard]] int FindMembership(int branchId, int classId, int memberId, ClassMemberRec& found);
    // The membership locked for update: 0 with it, 1 gone, 2 the query failed.
    [[nodiscard]] int LockMembership(int branchId, int membershipId, ClassMemberRec& fresh);
    [[nodiscard]] int LockMembershipOfClass(int classId, int memberId, ClassMemberRec& fresh);
    // The check-in of the student in the class, deleted; deleted gives the rows that went.
    [[nodiscard]] int DeleteCheckIn(int branchId, int classId, int memberId, int checkInId, int& deleted);
    // The student's lessons consumed in the class go back by count (never below 0).
    [[nodiscard]] int GiveBackLessons(int classId, int memberId, int count);
    // The lessons of the student's membership of the class move by diff.
    [[nodiscard]] int AddMembershipLessons(int classId, int memberId, int diff);
    // The student's membership of the class as the server holds it: 0 found, 1 none, -1 failed.
    [[nodiscard]] int ReadMembershipOfClass(int classId, int memberId, ClassMemberRec& found);
    // The enrolment history row takes its fees, payment, months, absences, mode, lessons and remark.
    [[nodiscard]] int WriteEnrolmentHistoryRow(const ClassMemberRec& row);
    // The course's classes take the values (column of t_class, the value as the server's text),
    // bound; nothing is sent when there are none.
    [[nodiscard]] int SetClassesOfCourse(int companyId, int courseId, const std::vector<std::pair<const char*, std::string>>& values);
    // Every class of the company.
    [[nodiscard]] int ListCompanyClasses(int companyId, std::map<int, std::unique_ptr<ClassRec>>& classes);

    // ---- locks of the set-up rows ----

    // Inside a transaction, what a new or changed row is to use is still there, share-locked
    // until the commit so that its delete (which locks it, then counts its users) waits; else 1
    // with "<record>已被其他操作修改，请刷新后重试".
    [[nodiscard]] int HoldSubject(int companyId, int subjectId);
    [[nodiscard]] int HoldCourse(int companyId, int courseId);
    [[nodiscard]] int HoldClass(int branchId, int classId);
    // Inside a transaction, the row a delete after its count goes for, locked first so that what
    // holds it above waits (a row already gone locks nothing; the delete then says so).
    [[nodiscard]] int LockForDelete(const char* table, const char* owner, int ownerId, const char* key, int id);
    // Inside a transaction: the consultation still holds the student, state and date the page
    // read, locked until the commit; else 1 with "咨询记录已被其他操作修改，请刷新后重试".
    [[nodiscard]] int LockConsultationForTrial(const ConsultationRec& read);

    // ---- consultations ----

    // The latest consultation of each student of the branch, with the student's count (uZxCnt),
    // newest first.
    [[nodiscard]] int ListLatestConsultations(int branchId, std::vector<std::unique_ptr<ConsultationRec>>& list);
    // Inside a transaction: whether the student has a membership in the branch, share-locked
    // until the commit (found empty when none); QueryText's codes.
    [[nodiscard]] int HoldMembershipOfStudent(int branchId, int memberId, QString& found);
    // The consultation takes the status.
    [[nodiscard]] int SetConsultationStatus(int branchId, int seekId, int status);
    // Under the consultation's lock: no trial of it yet in that class on that day; else 1 with
    // "咨询记录已被其他操作修改，请刷新后重试".
    [[nodiscard]] int RefuseTrialArrangedTwice(const TrialLessonRec& lesson);
    // The consultation's date as the server holds it.
    [[nodiscard]] int ReadConsultationDate(int branchId, int seekId, QString& day);

    // ---- roll call and arrivals ----

    // The class's memberships up to the status (0 normal, 1 owing), and its trials not yet taken.
    [[nodiscard]] int ListClassMemberships(int branchId, int classId, int maxStatus, std::map<int, std::unique_ptr<ClassMemberRec>>& out);
    [[nodiscard]] int ListOpenTrialsOfClass(int branchId, int classId, std::map<int, std::unique_ptr<TrialLessonRec>>& out);
    // Today's expected arrivals of the branch, by class.
    [[nodiscard]] int ListTodayArrivals(int branchId, std::vector<std::unique_ptr<ClassMemberRec>>& list);
    // The arrival of the student in the class on that day ("%Y-%m-%d") takes the status.
    [[nodiscard]] int MarkArrival(int branchId, int classId, int memberId, const QString& day, int status);

    // ---- staff ----

    // The staff account's status, locked for update; QueryText's codes (1: gone).
    [[nodiscard]] int LockTeacherStatus(int companyId, int teacherId, QString& status);

    // ---- enrolment import ----

    // The member row locked for update; QueryText's codes.
    [[nodiscard]] int LockMemberRow(int branchId, int memberId);
    // The company's first member of that phone and name, locked for update: 0 found, 1 none,
    // -1 the query failed.
    [[nodiscard]] int LockMemberByPhoneAndName(int companyId, const QString& phone, const QString& name, int& memberId,
                                 int& branchId, QString& cardId);
    // How many history rows of the student's class carry the fee, lessons and remark (count as text).
    [[nodiscard]] int CountEnrolmentHistoryLike(const ClassMemberRec& enrol, QString& count);
    // The membership's consumed lessons grow by count.
    [[nodiscard]] int AddConsumedLessons(int branchId, int membershipId, int count);

private:
    // EnrolInClass on the student's locked membership r: lessons added relatively, the status
    // rules in the statement, then the history row of written.
    [[nodiscard]] int AddToClassMembership(const struct ClassMemberRec& r, struct ClassMemberRec& written);
    CDBRemote& m_db;
};
