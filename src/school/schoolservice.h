#pragma once
// The school pages' acts and reads. Each write runs as one business act through the runner and
// is shown through ShowActResult in the page's own captions; each read opens its own
// connection and gives the rows with a readable error text. Pages hold no connection.

#include "data/appcache.h"
#include "data/records_consult.h"
#include "data/records_members.h"
#include "data/records_school.h"
#include "school/setupcommon.h"
#include "shell/businessact.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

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

    // A write step: 0, or the code with the message the desk is shown (empty: the store's text
    // under the words' caption).
    using WriteStep = std::function<int(CDBRemote& store, ActMessage& failure)>;
    using ApplyStep = std::function<void(CSession& session)>;
    // Runs one small write as an act and shows where it stopped; true when done.
    bool RunWrite(WriteStep write, ApplyStep apply, const SchoolWriteWords& words);
    // A guarded delete (count and delete in one transaction), told as ReportDelete words it.
    bool RunDelete(std::function<DeleteOutcome(CDBRemote& store, QString& error)> erase, ApplyStep apply,
                   const SchoolDeleteWords& words, const SchoolWriteWords& connect);
    // Runs read on a connection of its own.
    SchoolRead Read(const std::function<int(CDBRemote& store)>& read);

private:
    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
