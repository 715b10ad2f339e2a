#pragma once
// The school pages' acts and reads. Each write runs as one business act through the runner and
// is shown through ShowActResult in the page's own captions; each read opens its own
// connection and gives the rows with a readable error text. Pages hold no connection.

#include "data/appcache.h"
#include "data/records/records_consult.h"
#include "data/records/records_members.h"
#include "data/records/records_school.h"
#include "school/rollcall/checkindelete.h"
#include "school/setup/classlogic.h"
#include "school/reports/reportqueries.h"
#include "school/setup/setupcommon.h"
#include "shell/businessact.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CClsMemAct;
class QWidget;

// How a page words a write that did not go: the caption of a failed write, and the message when
// the server cannot be reached (an empty text shows nothing).
struct SchoolWriteWords {
    QString failCaption = QStringLiteral("提示");
    QString connectText;
    QString connectCaption;
    // A failed write shows nothing (the page's row simply stays as it was).
    bool quietFailure = false;
};

// The consultation page's load: the branch's latest consultations, and the company's classes
// by branch when asked for.
struct ConsultationsRead {
    bool connected = false;
    bool listed = false;
    std::vector<std::unique_ptr<ConsultationRec>> list;
    bool classesRead = false;
    std::map<int, RecordMap<ClassRec>> classes;
};

// A read's outcome: no connection, or the store's code and text.
struct SchoolRead {
    bool connected = false;
    int rc = 0;
    QString error;
    bool Ok() const { return connected && rc == 0; }
};

// The words of a guarded delete (see ReportDelete).
struct SchoolDeleteWords {
    QString countCaption;
    QString inUseText;
    QString inUseCaption;
    QString deleteCaption;
};

class CSchoolService {
public:
    explicit CSchoolService(QWidget* parent = nullptr, CActRunner::StoreOpener opener = {});

    // Classrooms of a branch.
    SchoolRead LoadClassrooms(int branchId);
    bool AddClassroom(ClassroomRec& room, ClassroomRec** filed);
    bool ModifyClassroom(const ClassroomRec& read, const ClassroomRec& changed);
    bool DeleteClassroom(const ClassroomRec& read);

    // Subjects of the company.
    SchoolRead LoadSubjects(int companyId);
    bool AddSubject(SubjectRec& subject, SubjectRec** filed);
    bool ModifySubject(const SubjectRec& read, const SubjectRec& changed);
    bool DeleteSubject(const SubjectRec& read);

    // Time bands of the company.
    bool AddTimeBand(TimeBandRec& band, TimeBandRec** filed);
    bool ModifyTimeBand(const TimeBandRec& read, const TimeBandRec& changed);
    bool DeleteTimeBand(const TimeBandRec& read);

    // The set-up lists' loader steps.
    static LoadStep SubjectsLoad(int stage, int companyId);
    static LoadStep TimeBandsLoad(int stage, int companyId);

    // Courses of the company.
    SchoolRead LoadCourses(int companyId);
    bool AddCourse(CourseRec& course, CourseRec** filed);
    bool ModifyCourse(const CourseRec& read, const CourseRec& changed);
    bool DeleteCourse(const CourseRec& read);

    // Trial lessons of a branch (also from a worker: it files nothing); without wanted it only
    // tells whether the server answers.
    SchoolRead ReadTrialLessons(RecordMap<TrialLessonRec>& lessons, int branchId, bool wanted = true);
    bool AddTrialLesson(TrialLessonRec& lesson);
    bool ModifyTrialLesson(const TrialLessonRec& read, const TrialLessonRec& changed);
    bool DeleteTrialLesson(const TrialLessonRec& read);

    // Consultations (the load runs on a worker: it files nothing).
    ConsultationsRead ReadConsultations(int branchId, int companyId, bool withClasses);
    bool AddConsultation(ConsultationRec& rec);
    bool ModifyConsultation(const ConsultationRec& read, const ConsultationRec& changed);
    bool DeleteConsultation(const ConsultationRec& read);
    // "同步状态": true when the consultation became enrolled (rec with it); a failure shows nothing.
    bool SyncConsultation(ConsultationRec& rec);
    // The consulting student's own columns as the editor changed them; the session takes it.
    bool ModifyStudent(const MemberRec& read, MemberRec& changed);
    // A new student as the member editor gave it; the session files it (filed: the cached one).
    bool AddStudent(MemberRec& student, MemberRec** filed);
    // A trial arranged from the consultation (both take what was written); the session files
    // the lesson when its branch's lessons are cached.
    bool ArrangeTrial(ConsultationRec& consult, TrialLessonRec& trial);

    // Classes of a branch: the open ones read when the branch has none cached.
    void LoadOpenClassesIfNone(int branchId);
    bool AddClass(ClassRec& cls, ClassBandList& bands, ClassRec** filed);
    bool ModifyClass(const ClassRec& read, const ClassRec& changed, const ClassBandReads& readBands,
                     ClassBandList& bands);
    bool DeleteClass(const ClassRec& read);

    // Today's arrivals of the branch (from a worker); the mark of one, worded under caption.
    SchoolRead ReadTodayArrivals(int branchId, std::vector<std::unique_ptr<ClassMemberRec>>& rows);
    bool MarkArrival(ClassMemberRec& rec, int newStatus, const QString& caption);

    // The attendance query's reads (from workers): the branch's students, a student's
    // memberships in the company, and the check-ins of the branch for a student and / or class.
    SchoolRead ReadBranchStudents(int branchId, RecordMap<MemberRec>& members);
    // The student as the server holds it, for an editor: the cache file keeps only some of
    // his columns. The cached password hash stays; a student gone is refused (rc 1).
    SchoolRead ReadStudentToEdit(const MemberRec& cached, MemberRec& out);
    SchoolRead ReadMembershipsOfStudent(int companyId, int memberId, RecordMap<ClassMemberRec>& memberships);
    SchoolRead ReadAttendances(int branchId, int memberId, int classId, RecordList<AttendanceRec>& records);
    // The check-ins deleted (see DeleteCheckIns); result tells what went. A failure is shown under
    // deleteCaption or, when the count failed, countCaption.
    bool DeleteCheckIns(const CheckInDeletion& what, CheckInDeletionResult& result, const QString& deleteCaption,
                        const QString& countCaption);

    // The student page's lists of a membership: its check-ins and its enrolment history.
    SchoolRead ReadMembershipAttendances(const ClassMemberRec& rec, std::vector<std::unique_ptr<AttendanceRec>>& list);
    SchoolRead ReadMembershipHistory(const ClassMemberRec& rec, std::vector<std::unique_ptr<ClassMemberRec>>& list);

    // The reports. The enrolment report (from a worker): a failed query leaves its rows empty.
    SchoolRead ReadEnrolmentReport(const std::string& enrolSql, const std::string& trialSql,
                                   std::vector<EnrolmentReportRow>& enrolments, std::vector<EnrolmentReportRow>& trials);
    // The consumption report of the branch, or with company of every branch of the company as
    // the server holds them at this run; sql takes the statement that ran.
    SchoolRead ReadConsumptionReport(bool company, int companyId, int branchId, const std::string& period,
                                     std::string& sql, std::vector<ConsumptionRow>& rows);
    // The staff performance of the period over the company's branches as the server holds them.
    SchoolRead ReadStaffPerformance(int companyId, SchoolPeriod period, const DayRange& custom,
                                    std::vector<StaffPerformanceRow>& rows);

    // A write step: 0, or the code with the message the desk is shown (empty: the store's text
    // under the words' caption).
    using WriteStep = std::function<int(CDBRemote& store, ActMessage& failure)>;
    using ApplyStep = std::function<void(CSession& session)>;
    // Runs one small write as an act and shows where it stopped; true when done.
    // records: what the write changes, for the runner's look at their company.
    bool RunWrite(ActKind kind, WriteStep write, ApplyStep apply, const SchoolWriteWords& words,
                  std::function<void(ActRecords&)> records);
    // A guarded delete (count and delete in one transaction), told as ReportDelete words it.
    bool RunDelete(ActKind kind, std::function<DeleteOutcome(CDBRemote& store, QString& error)> erase, ApplyStep apply,
                   const SchoolDeleteWords& words, const SchoolWriteWords& connect,
                   std::function<void(ActRecords&)> records);
    // A student act of the enrolment pages (clsmemacts.h); shows why it stopped: a refusal as the
    // act words it, no connection under connectCaption, a failed write under its step's caption.
    // True when the act was done.
    bool RunStudentAct(CClsMemAct& act, const QString& connectCaption);
    // Runs read on a connection of its own.
    SchoolRead Read(const std::function<int(CDBRemote& store)>& read);
    // A runner whose connection is open already and stays with it, for a run of acts on one
    // connection (an import's rows, from its worker); null when the server cannot be reached.
    std::unique_ptr<CActRunner> KeptRunner();

private:
    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
