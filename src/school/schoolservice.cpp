/*
 * Carries the school pages' reads and writes between the remote store and the cached session. An
 * add, modify or delete gives RunWrite a write step, an apply step, its wording and the company or
 * branch it touches; these become a CSchoolWriteAct, which a CActRunner runs and ShowActResult
 * reports. The write step works on the store and the apply step on the session, so a step that may
 * run twice leaves the cache alone. Deletes that first look for dependants pass through RunDelete.
 * Reads go through Read, which opens a connection for the call and returns the error instead of
 * showing it.
 */
#include "school/schoolservice.h"

#include "data/companyscope.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "data/readfailures.h"
#include "data/remote_txn.h"
#include "data/store/schoolstore.h"
#include "school/rollcall/arrivelogic.h"
#include "school/students/clsmemacts.h"
#include "school/consultations/consultlogic.h"
#include "school/students/dlgclsmemlogic.h"
#include "school/setup/courselogic.h"
#include "school/setup/setupwrites.h"
#include "school/setup/subjectlogic.h"
#include "shell/session.h"
#include "ui/msgtexts.h"

namespace {

// A small write worded by its page: no connection and a failed write as the page tells them.
class CSchoolWriteAct : public CBusinessAct {
public:
    CSchoolWriteAct(ActKind kind, CSchoolService::WriteStep write, CSchoolService::ApplyStep apply,
                    const SchoolWriteWords& words)
        : CBusinessAct(kind), m_write(std::move(write)), m_apply(std::move(apply)), m_words(words)
    {
    }

    // Runs the page's step inside a transaction. The step may leave its own message in m_failure;
    // the store's text is passed out when it left none, for instance when the step returned 0 and
    // the commit then failed.
    int Write(CDBRemote& store, QString& failure) override
    {
        // Cleared first, so that a message from an earlier run cannot be shown for this one.
        m_failure = {};
        const int rc = RunTransaction(store, [&] { return m_write(store, m_failure); });
        if (rc != 0 && m_failure.Empty())
            failure = store.GetLastErrorText();
        return rc;
    }
    void Apply(CDBRemote& /*store*/, CSession& session) override
    {
        // An act may come without an apply step, as the consultation writes do, and calling an
        // empty std::function would throw.
        if (m_apply)
            m_apply(session);
    }
    // An empty connectText gives an empty message, which is how a page stays silent without a
    // server. The caption falls back to failCaption: AddStudent names "警告" for a missing server,
    // while AddClassroom names none and gets kTipCaption.
    ActMessage ConnectFailure() const override
    {
        if (m_words.connectText.isEmpty())
            return {};
        return {m_words.connectText, m_words.connectCaption.isEmpty() ? m_words.failCaption : m_words.connectCaption,
                MB_OK};
    }
    // The order of the tests is the rule: quietFailure silences even a message the step wrote, the
    // step's own message comes before the reason, and the reason is shown under failCaption.
    ActMessage WriteFailure(const QString& reason) const override
    {
        if (m_words.quietFailure)
            return {};
        if (!m_failure.Empty())
            return m_failure;
        return {reason, m_words.failCaption, MB_OK};
    }

private:
    CSchoolService::WriteStep m_write;
    CSchoolService::ApplyStep m_apply;
    SchoolWriteWords m_words;
    // Filled by the write step and read by WriteFailure once Write has returned; empty means the
    // step had no words of its own.
    ActMessage m_failure;
};

// The store's text of a failed step, as the page showed it.
int StoreStep(int rc, CDBRemote& store, ActMessage& failure, const QString& caption)
{
    // Takes the text right at the failed step, while it is still the store's last error, and
    // passes rc on so that the step can return it directly.
    if (rc != 0)
        failure = {store.GetLastErrorText(), caption, MB_OK};
    return rc;
}

// With tellNoServer false the connect text is left empty, and ConnectFailure then has nothing to
// show. An empty connectCaption means the failure caption serves for both cases.
SchoolWriteWords Failing(const QString& caption, bool tellNoServer = true, const QString& connectCaption = {})
{
    return {caption, tellNoServer ? NoServerText() : QString(), connectCaption};
}

// A write that fills in rec (its id, number, stored password): run again after a failed
// commit, it starts from the record as the page gave it.
template <class Rec>
CSchoolService::WriteStep Afresh(Rec& rec, CSchoolService::WriteStep step)
{
    // The original is copied when the step is built, and rec is put back to it at the start of
    // each run. If a first run sets the id to 57 and its commit fails, the second run starts from
    // the id the page gave, not from 57. rec is held by reference, so it must outlive the act, and
    // after a success it carries the values filled in.
    return [&rec, original = rec, step = std::move(step)](CDBRemote& store, ActMessage& f) {
        rec = original;
        return step(store, f);
    };
}

// The records of an act on one record of the company (a subject, a class, a membership ...).
template <class Rec>
std::function<void(ActRecords&)> CompanyOf(const Rec& rec)
{
    // Holds the record by reference and reads uCompId when the act asks for it, so the record must
    // live until the run ends.
    return [&rec](ActRecords& records) { records.Company(rec.uCompId); };
}

// A student, by its company.
std::function<void(ActRecords&)> StudentOf(const MemberRec& student)
{
    // Students need their own helper because their company field is named mem_uCompId, which
    // CompanyOf cannot read.
    return [&student](ActRecords& records) { records.Company(student.mem_uCompId); };
}

// A record that names its branch alone (a classroom).
std::function<void(ActRecords&)> BranchOf(int branchId)
{
    // Takes the id by value, unlike the two helpers above, so it depends on no record afterwards.
    return [branchId](ActRecords& records) { records.OfBranch(branchId); };
}

} // namespace

CSchoolService::CSchoolService(QWidget* parent, CActRunner::StoreOpener opener)
    : m_parent(parent), m_opener(std::move(opener))
{
    // An empty opener is replaced here, so the other methods can call m_opener without testing it.
    // A caller that passes its own opener decides where all connections of this service come from.
    if (!m_opener)
        m_opener = [] { return OpenRemoteStore(); };
}

// The act lives on this stack frame and the run is finished before the return. That is why the
// callers' lambdas may capture their parameters and locals by reference.
bool CSchoolService::RunWrite(ActKind kind, WriteStep write, ApplyStep apply, const SchoolWriteWords& words,
                              std::function<void(ActRecords&)> records)
{
    CSchoolWriteAct act(kind, std::move(write), std::move(apply), words);
    act.Touches(std::move(records));
    return ShowActResult(CActRunner(m_parent, m_opener).Run(act));
}

// Turns the outcome of erase into the zero or non-zero code a write step returns. Each outcome but
// Deleted sets a message and returns 1, so a record still in use counts as a failed write.
bool CSchoolService::RunDelete(ActKind kind, std::function<DeleteOutcome(CDBRemote& store, QString& error)> erase,
                               ApplyStep apply, const SchoolDeleteWords& words, const SchoolWriteWords& connect,
                               std::function<void(ActRecords&)> records)
{
    return RunWrite(
        kind, [&](CDBRemote& store, ActMessage& failure) {
            // Local to the run, so a repeated run does not see the text of the one before.
            QString error;
            switch (erase(store, error)) {
            case DeleteOutcome::CountFailed:
                failure = {error, words.countCaption, MB_OK};
                return 1;
            // Nothing went wrong in the store here, so the text comes from the page's words and
            // error is not used.
            case DeleteOutcome::InUse:
                failure = {words.inUseText, words.inUseCaption, MB_OK};
                return 1;
            case DeleteOutcome::DeleteFailed:
                failure = {error, words.deleteCaption, MB_OK};
                return 1;
            case DeleteOutcome::Deleted:
                break;
            }
            return 0;
        },
        std::move(apply), connect, std::move(records));
}

// A read runs outside a transaction and shows no message. The caller tells two failures apart:
// connected false means no server, connected true with a non-zero rc means the query failed. In
// both cases error holds the text.
SchoolRead CSchoolService::Read(const std::function<int(CDBRemote& store)>& read)
{
    SchoolRead result;
    auto store = m_opener();
    if (!store) {
        result.error = NoServerText();
        return result;
    }
    result.connected = true;
    result.rc = read(*store);
    if (result.rc != 0)
        result.error = store->GetLastErrorText();
    return result;
}

// Used for acts that word their own failures, so the result is shown here and not by
// ShowActResult. Which text and caption are used depends on the step the act stopped at.
bool CSchoolService::RunStudentAct(CClsMemAct& act, const QString& connectCaption)
{
    const ActResult r = CActRunner(m_parent, m_opener).Run(act);
    switch (r.step) {
    case ActStep::Done:
        return true;
    // Returns false without a message box of its own, unlike the other steps that stop an act.
    case ActStep::Money:
        return false;
    case ActStep::Check:
    case ActStep::Read:
        ShowMessageBox(r.message.text, r.message.caption, r.message.flags);
        return false;
    // The text is the runner's, but the caption is the calling page's.
    case ActStep::Connect:
        ShowMessageBox(r.message.text, connectCaption, MB_OK);
        return false;
    // The act keeps the message of its failed write, so it is read from act and not from r.
    case ActStep::Write:
        ShowMessageBox(act.Failure().text, act.Failure().caption, MB_OK);
        return false;
    }
    // Reached only if step holds a value outside the cases above; it counts as not done.
    return false;
}

// Gives the caller a runner whose connection is already open and which the caller then owns. Null
// means it could not be opened; no message is shown here, so the caller has to tell the user.
std::unique_ptr<CActRunner> CSchoolService::KeptRunner()
{
    auto runner = std::make_unique<CActRunner>(m_parent, m_opener);
    if (!runner->Open())
        return nullptr;
    return runner;
}

// Classrooms

SchoolRead CSchoolService::LoadClassrooms(int branchId)
{
    RecordMap<ClassroomRec> rooms;
    SchoolRead r = Read([&](CDBRemote& store) { return CSchoolStore(store).ListClassrooms(rooms, branchId); });
    // The test is connected and not rc: without a server the cached classrooms stay as they were,
    // but after a failed query they are replaced by whatever rows the query brought, possibly
    // none.
    if (r.connected)
        Session().ReplaceClassrooms(branchId, std::move(rooms));
    return r;
}

// filed must not be null. It receives the session's own record from the apply step; when the add
// fails, *filed keeps the value the caller gave it.
bool CSchoolService::AddClassroom(ClassroomRec& room, ClassroomRec** filed)
{
    return RunWrite(ActKind::ClassroomAdd, Afresh(room, [&](CDBRemote& store, ActMessage& f) {
                        return StoreStep(CSchoolStore(store).AddClassroom(room), store, f, kTipCaption);
                    }),
                    [&](CSession& s) { *filed = s.PutClassroom(room); }, Failing(kTipCaption), BranchOf(room.uLibId));
}

// The store gets both the record as read and the changed one, while the session takes the changed
// one whole. Without a server nothing is shown, because Failing is told not to.
bool CSchoolService::ModifyClassroom(const ClassroomRec& read, const ClassroomRec& changed)
{
    return RunWrite(ActKind::ClassroomModify,
        [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(UpdateClassroomChanges(store, read, changed), store, f, kTipCaption);
        },
        [&](CSession& s) { s.PutClassroom(changed); }, Failing(kTipCaption, false), BranchOf(read.uLibId));
}

bool CSchoolService::DeleteClassroom(const ClassroomRec& read)
{
    // A failed delete says so: the row staying with no word looked like a lost click.
    const QString failed = QStringLiteral("删除教室失败");
    // The ids are copied out so that the apply step, which captures by value, no longer depends on
    // read when it removes the cached row.
    const int branchId = read.uLibId, roomId = read.uRoomId;
    return RunWrite(ActKind::ClassroomDelete,
        [&](CDBRemote& store, ActMessage& f) { return StoreStep(DeleteClassroomAsRead(store, read), store, f, failed); },
        [=](CSession& s) { s.RemoveClassroom(branchId, roomId); }, Failing(failed), BranchOf(read.uLibId));
}

// Subjects

SchoolRead CSchoolService::LoadSubjects(int companyId)
{
    RecordMap<SubjectRec> subjects;
    SchoolRead r = Read([&](CDBRemote& store) { return CSchoolStore(store).ListSubjects(subjects, companyId); });
    // Subjects are cached for the company as a whole, so no branch is named. As with classrooms, a
    // read that connected replaces the list even if its rc is not 0.
    if (r.connected)
        Session().ReplaceSubjects(std::move(subjects));
    return r;
}

// Stays silent without a server, unlike AddClassroom. *filed is set by the apply step alone.
bool CSchoolService::AddSubject(SubjectRec& subject, SubjectRec** filed)
{
    return RunWrite(ActKind::SubjectAdd, Afresh(subject, [&](CDBRemote& store, ActMessage& f) {
                        return StoreStep(CSchoolStore(store).AddSubject(subject), store, f, kTipCaption);
                    }),
                    [&](CSession& s) { *filed = s.PutSubject(subject); }, Failing(kTipCaption, false), CompanyOf(subject));
}

bool CSchoolService::ModifySubject(const SubjectRec& read, const SubjectRec& changed)
{
    // The words are spelled out instead of built by Failing, since the connect text differs from
    // NoServerText; its caption is left empty and so becomes kTipCaption.
    return RunWrite(ActKind::SubjectModify,
        [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(UpdateSubjectChanges(store, read, changed), store, f, kTipCaption);
        },
        [&](CSession& s) { s.PutSubject(changed); }, {kTipCaption, QStringLiteral("数据库连接失败"), {}}, CompanyOf(read));
}

bool CSchoolService::DeleteSubject(const SubjectRec& read)
{
    const QString failed = QStringLiteral("删除科目失败");
    const int subjectId = read.uSubId;
    // The four words are the caption of a failed count, the text and caption for a subject in use,
    // and the caption of a failed delete. A subject that still has courses thus shows
    // "该科目下面开设有课程，不能删除" under "删除科目失败", and the step returns 1.
    return RunDelete(ActKind::SubjectDelete, [&](CDBRemote& store, QString& error) { return DeleteUnusedSubject(store, read, error); },
                     [=](CSession& s) { s.RemoveSubject(subjectId); },
                     {QStringLiteral("获取科目下课程数量失败"), QStringLiteral("该科目下面开设有课程，不能删除"), failed, failed},
                     Failing(failed), CompanyOf(read));
}

// Time bands

bool CSchoolService::AddTimeBand(TimeBandRec& band, TimeBandRec** filed)
{
    const QString failed = QStringLiteral("添加上课时段失败");
    // One caption serves the failed step, a failed commit and a missing server; Afresh keeps a
    // repeated insert from starting with the number of the first.
    return RunWrite(ActKind::TimeBandAdd, Afresh(band, [&](CDBRemote& store, ActMessage& f) {
                        return StoreStep(CSchoolStore(store).AddTimeBand(band), store, f, failed);
                    }),
                    [&](CSession& s) { *filed = s.PutTimeBand(band); }, Failing(failed), CompanyOf(band));
}

bool CSchoolService::ModifyTimeBand(const TimeBandRec& read, const TimeBandRec& changed)
{
    const QString failed = QStringLiteral("时间段修改失败");
    // The comparison of read and changed is left to UpdateTimeBandChanges, so read must be the
    // band as it was loaded, not a copy already edited.
    return RunWrite(ActKind::TimeBandModify,
        [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(UpdateTimeBandChanges(store, read, changed), store, f, failed);
        },
        [&](CSession& s) { s.PutTimeBand(changed); }, Failing(failed), CompanyOf(read));
}

bool CSchoolService::DeleteTimeBand(const TimeBandRec& read)
{
    const QString failed = QStringLiteral("时间段删除失败");
    // Copied by value for the apply step, as in DeleteClassroom; time bands are removed by id
    // alone, without a branch.
    const int bandId = read.uBandId;
    return RunWrite(ActKind::TimeBandDelete,
        [&](CDBRemote& store, ActMessage& f) { return StoreStep(DeleteTimeBandAsRead(store, read), store, f, failed); },
        [=](CSession& s) { s.RemoveTimeBand(bandId); }, Failing(failed), CompanyOf(read));
}

// Only builds the step and reads nothing yet. companyId is captured by value because the lambda is
// called after this method has returned. The rows go to the map the step is given, not to the
// session.
LoadStep CSchoolService::SubjectsLoad(int stage, int companyId)
{
    return MapLoadStep<SubjectRec>(stage, [companyId](CDBRemote& store, RecordMap<SubjectRec>& map) {
        return CSchoolStore(store).ListSubjects(map, companyId);
    });
}

// The stage number is handed to MapLoadStep together with the reader, so steps put into one load
// need stages that tell their results apart.
LoadStep CSchoolService::TimeBandsLoad(int stage, int companyId)
{
    return MapLoadStep<TimeBandRec>(stage, [companyId](CDBRemote& store, RecordMap<TimeBandRec>& map) {
        return CSchoolStore(store).ListTimeBands(map, companyId);
    });
}

// Courses

SchoolRead CSchoolService::LoadCourses(int companyId)
{
    RecordMap<CourseRec> courses;
    SchoolRead r = Read([&](CDBRemote& store) { return CSchoolStore(store).ListCourses(courses, companyId); });
    // What the read brought stays, as when it filled the cached map itself.
    if (r.connected)
        Session().ReplaceCourses(std::move(courses));
    return r;
}

// Two captions are possible: an error from SaveNewCourse is shown under "添加课程失败", while a failure
// without words of its own, such as a failed commit, gets kTipCaption.
bool CSchoolService::AddCourse(CourseRec& course, CourseRec** filed)
{
    return RunWrite(ActKind::CourseAdd, Afresh(course,
                           [&](CDBRemote& store, ActMessage& f) {
                               QString error;
                               const int rc = SaveNewCourse(store, course, error);
                               if (rc != 0)
                                   f = {error, QStringLiteral("添加课程失败"), MB_OK};
                               return rc;
                           }),
        [&](CSession& s) { *filed = s.PutCourse(course); }, Failing(kTipCaption), CompanyOf(course));
}

// Here the step's own error and the fallback share kTipCaption, so the user sees the same caption
// wherever the save stopped.
bool CSchoolService::ModifyCourse(const CourseRec& read, const CourseRec& changed)
{
    return RunWrite(ActKind::CourseModify,
        [&](CDBRemote& store, ActMessage& f) {
            QString error;
            const int rc = SaveChangedCourse(store, read, changed, error);
            if (rc != 0)
                f = {error, kTipCaption, MB_OK};
            return rc;
        },
        [&](CSession& s) { s.PutCourse(changed); }, Failing(kTipCaption), CompanyOf(read));
}

bool CSchoolService::DeleteCourse(const CourseRec& read)
{
    const QString failed = QStringLiteral("删除课程失败");
    const int courseId = read.uCourseId;
    // A course that already has classes is answered under "错误操作", while a failed delete keeps the
    // caption "删除课程失败".
    return RunDelete(ActKind::CourseDelete, [&](CDBRemote& store, QString& error) { return DeleteUnusedCourse(store, read, error); },
                     [=](CSession& s) { s.RemoveCourse(courseId); },
                     {QStringLiteral("删除课程开班数量失败"), QStringLiteral("该课程已经开设有班级，不允许删除"),
                      QStringLiteral("错误操作"), failed},
                     Failing(failed), CompanyOf(read));
}

// Trial lessons

SchoolRead CSchoolService::ReadTrialLessons(RecordMap<TrialLessonRec>& lessons, int branchId, bool wanted)
{
    // With wanted false the connection is still opened and tested, but no query runs: the result
    // is connected with rc 0 and lessons is left as it was.
    return Read([&](CDBRemote& store) { return wanted ? CMoneyStore(store).LoadTrialLessons(lessons, branchId) : 0; });
}

// A missing server is captioned "错误" and a failed write "添加试听失败". The lesson is put into the
// session without a test of the current branch, unlike in ArrangeTrial.
bool CSchoolService::AddTrialLesson(TrialLessonRec& lesson)
{
    const QString failed = QStringLiteral("添加试听失败");
    return RunWrite(ActKind::TrialAdd,
        Afresh(lesson, [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(AddTrialLessonOfClass(store, lesson), store, f, failed);
        }),
        [&](CSession& s) { s.PutTrialLesson(lesson); }, Failing(failed, true, QStringLiteral("错误")), CompanyOf(lesson));
}

bool CSchoolService::ModifyTrialLesson(const TrialLessonRec& read, const TrialLessonRec& changed)
{
    const QString failed = QStringLiteral("修改试听失败");
    return RunWrite(ActKind::TrialModify,
        [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(UpdateTrialLessonChanges(store, read, changed), store, f, failed);
        },
        [&](CSession& s) { s.PutTrialLesson(changed); }, Failing(failed, true, QStringLiteral("错误")), CompanyOf(read));
}

bool CSchoolService::DeleteTrialLesson(const TrialLessonRec& read)
{
    const QString failed = QStringLiteral("错误");
    // Trial lessons are removed from the session by branch and id together, so both are copied
    // before the act runs.
    const int branchId = read.uLibId, id = read.uId;
    return RunWrite(ActKind::TrialDelete,
        [&](CDBRemote& store, ActMessage& f) { return StoreStep(DeleteTrialLessonAsRead(store, read), store, f, failed); },
        [=](CSession& s) { s.RemoveTrialLesson(branchId, id); }, Failing(failed), CompanyOf(read));
}

// Consultations

ConsultationsRead CSchoolService::ReadConsultations(int branchId, int companyId, bool withClasses)
{
    // Does not use Read, because two results are reported separately. Both lists are read over one
    // connection, and a failed consultation list does not stop the classes from being read.
    ConsultationsRead load;
    auto store = m_opener();
    if (!store)
        return load;
    load.connected = true;
    load.listed = ListLatestConsultations(*store, branchId, load.list) == 0;
    // False both when the classes were not wanted and when reading them failed. The && keeps the
    // query from running in the first case.
    load.classesRead = withClasses && LoadCompanyClasses(*store, companyId, load.classes) == 0;
    return load;
}

bool CSchoolService::AddConsultation(ConsultationRec& rec)
{
    const QString failed = QStringLiteral("添加咨询记录失败");
    // The empty apply step means the session is not changed; the page gets the stored values back
    // through rec, which Afresh resets before each run.
    return RunWrite(ActKind::ConsultationAdd, Afresh(rec, [&](CDBRemote& store, ActMessage& f) {
                        return StoreStep(CMoneyStore(store).AddConsultation(rec), store, f, failed);
                    }),
                    {}, Failing(failed), BranchOf(rec.uLibId));
}

// Consultations have no apply step in any of their writes here, so after a true result the page
// has to bring its own list up to date.
bool CSchoolService::ModifyConsultation(const ConsultationRec& read, const ConsultationRec& changed)
{
    const QString failed = QStringLiteral("修改咨询记录失败");
    return RunWrite(ActKind::ConsultationModify,
        [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(UpdateConsultationChanges(store, read, changed), store, f, failed);
        },
        {}, Failing(failed), BranchOf(read.uLibId));
}

bool CSchoolService::DeleteConsultation(const ConsultationRec& read)
{
    const QString failed = QStringLiteral("咨询删除失败");
    return RunWrite(ActKind::ConsultationDelete,
        [&](CDBRemote& store, ActMessage& f) { return StoreStep(DeleteConsultationAsRead(store, read), store, f, failed); },
        {}, Failing(failed), BranchOf(read.uLibId));
}

// A failed write is silent here, yet a missing server is still reported, because quietFailure is
// tested in WriteFailure and not in ConnectFailure.
bool CSchoolService::SyncConsultation(ConsultationRec& rec)
{
    SchoolWriteWords words = Failing(QStringLiteral("同步失败"));
    words.quietFailure = true;
    // The work is done on a copy that each run takes anew from rec. rec is assigned only after
    // success, so on false the caller's record is unchanged.
    ConsultationRec synced = rec;
    if (!RunWrite(ActKind::ConsultationSync, [&](CDBRemote& store, ActMessage&) {
            synced = rec;
            return SyncConsultationState(store, synced);
        },
                  {}, words, BranchOf(rec.uLibId)))
        return false;
    rec = synced;
    return true;
}

bool CSchoolService::AddStudent(MemberRec& student, MemberRec** filed)
{
    *filed = nullptr;
    // *filed was set to null first, so after a failure the caller finds null and not an old
    // pointer. A missing server is captioned "警告", a failed insert "错误".
    return RunWrite(ActKind::StudentAdd, Afresh(student, [&](CDBRemote& store, ActMessage& f) {
                        return StoreStep(CMemberStore(store).AddNewMember(student), store, f, QStringLiteral("错误"));
                    }),
                    [&](CSession& s) { *filed = s.PutMember(student); },
                    Failing(QStringLiteral("错误"), true, QStringLiteral("警告")), StudentOf(student));
}

bool CSchoolService::ModifyStudent(const MemberRec& read, MemberRec& changed)
{
    const QString failed = QStringLiteral("错误");
    // Only what the editor changed: the cache holds none of the server's own texts.
    return RunWrite(ActKind::ConsultStudentModify,
        [&](CDBRemote& store, ActMessage& f) {
            return StoreStep(CMemberStore(store).UpdateMemberChanges(read, changed), store, f, failed);
        },
        [&](CSession& s) {
            // Clears the name-changed flag before the record is cached, so the cached copy does
            // not still claim an unsaved name. This is why changed is not const: the caller's
            // record loses the flag as well.
            changed.bNameChanged = 0;
            s.PutMember(changed);
        },
        Failing(failed), StudentOf(read));
}

bool CSchoolService::ArrangeTrial(ConsultationRec& consult, TrialLessonRec& trial)
{
    // Copies, so that the act run again after a failed commit starts from what the page read.
    ConsultationRec marked;
    TrialLessonRec lesson;
    return RunWrite(ActKind::TrialArrange,
        [&](CDBRemote& store, ActMessage& f) {
            marked = consult;
            lesson = trial;
            // Works on the two copies; consult and trial receive them in the apply step, so a
            // failed arrangement leaves both of the caller's records as they were.
            const EnrolStepFailure failure = ArrangeTrialFromConsultation(store, marked, lesson);
            if (failure.Failed())
                f = {failure.text, failure.caption, MB_OK};
            return failure.code;
        },
        [&](CSession& s) {
            consult = marked;
            trial = lesson;
            // The lesson is cached only if the current branch already holds trial lessons and the
            // lesson belongs to it. With branch 3 current, a lesson of branch 5 is stored but not
            // cached. An empty list stays empty, so it never ends up holding this one lesson as if
            // it were the full list.
            const BranchCache* branch = s.HasCache() ? s.Cache().GetCurBranch() : nullptr;
            if (branch && !branch->trialLessons.empty() && trial.uLibId == branch->branchId)
                s.PutTrialLesson(trial);
        },
        Failing(QStringLiteral("错误")), [&](ActRecords& records) {
            // The act touches two records: the consultation names its branch and the trial lesson
            // its company, so both are declared.
            records.OfBranch(consult.uLibId);
            records.Company(trial.uCompId);
        });
}

// Classes

void CSchoolService::LoadOpenClassesIfNone(int branchId)
{
    // Reads only when the branch is cached and its class list is empty. Empty also describes a
    // branch without open classes, so for such a branch the query runs again on the next call.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
    if (!branch || !branch->classes.empty())
        return;
    RecordMap<ClassRec> open;
    // Silent without a server: the cache then stays as it is, and the caller learns of it only by
    // finding the list still empty.
    if (Read([&](CDBRemote& store) { return CSchoolStore(store).ListOpenClasses(open, branchId); }).connected)
        Session().RefreshClasses(branchId, std::move(open));
}

bool CSchoolService::AddClass(ClassRec& cls, ClassBandList& bands, ClassRec** filed)
{
    *filed = nullptr;
    // The save covers the class and its bands in one transaction, so a failure in either undoes
    // both. StoreFailure brings its own caption; "警告" is used for a missing server and for a
    // failed commit.
    return RunWrite(ActKind::ClassAdd, Afresh(cls,
                           [&](CDBRemote& store, ActMessage& f) {
                               StoreFailure failure;
                               const int rc = SaveNewClass(store, cls, bands, Session().User(), failure);
                               if (rc != 0)
                                   f = {failure.text, failure.caption, MB_OK};
                               return rc;
                           }),
                    [&](CSession& s) { *filed = s.PutClass(cls); }, Failing(QStringLiteral("警告")), CompanyOf(cls));
}

// readBands are the bands as loaded and bands the ones wanted now; SaveChangedClass needs both,
// just as it needs read and changed for the class itself.
bool CSchoolService::ModifyClass(const ClassRec& read, const ClassRec& changed, const ClassBandReads& readBands,
                                 ClassBandList& bands)
{
    return RunWrite(ActKind::ClassModify,
        [&](CDBRemote& store, ActMessage& f) {
            StoreFailure failure;
            const int rc = SaveChangedClass(store, read, changed, readBands, bands, Session().User(), failure);
            if (rc != 0)
                f = {failure.text, failure.caption, MB_OK};
            return rc;
        },
        [&](CSession& s) { s.PutClass(changed); }, Failing(QStringLiteral("警告")), CompanyOf(read));
}

bool CSchoolService::DeleteClass(const ClassRec& read)
{
    const int branchId = read.uLibId, classId = read.uClassId;
    // Does not go through RunDelete, because DeleteUnusedClass supplies its own captions in
    // StoreFailure, where RunDelete takes them from the page. Without a server nothing is shown.
    return RunWrite(ActKind::ClassDelete,
        [&](CDBRemote& store, ActMessage& f) {
            StoreFailure failure;
            switch (DeleteUnusedClass(store, read, failure)) {
            // A failed count and a failed delete are worded by the store layer, so they can share
            // a branch.
            case DeleteOutcome::CountFailed:
            case DeleteOutcome::DeleteFailed:
                f = {failure.text, failure.caption, MB_OK};
                return 1;
            case DeleteOutcome::InUse:
                f = {QStringLiteral("该班级已经有人报名或者试听报名，不可删除"), QStringLiteral("错误的操作"), MB_OK};
                return 1;
            case DeleteOutcome::Deleted:
                break;
            }
            return 0;
        },
        [=](CSession& s) { s.RemoveClass(branchId, classId); }, Failing(QStringLiteral("警告"), false), CompanyOf(read));
}

// Arrivals

SchoolRead CSchoolService::ReadTodayArrivals(int branchId, std::vector<std::unique_ptr<ClassMemberRec>>& rows)
{
    return Read([&](CDBRemote& store) { return ListTodayArrivals(store, branchId, rows); });
}

// rec changes only in the apply step. Each run marks a new copy, so a run repeated after a failed
// commit starts from the old status and not from the one just set.
bool CSchoolService::MarkArrival(ClassMemberRec& rec, int newStatus, const QString& caption)
{
    ClassMemberRec marked;
    return RunWrite(ActKind::ArrivalMark,
        [&](CDBRemote& store, ActMessage& f) {
            marked = rec;
            // The leading :: is needed: inside this class the plain name would find this method
            // and not the free function.
            return StoreStep(::MarkArrival(store, marked, newStatus), store, f, caption);
        },
        [&](CSession&) { rec = marked; }, Failing(caption), BranchOf(rec.uLibId));
}

// Attendance

SchoolRead CSchoolService::ReadBranchStudents(int branchId, RecordMap<MemberRec>& members)
{
    // Fills the caller's map and leaves the session's cached members alone.
    return Read([&](CDBRemote& store) { return CMemberStore(store).LoadMembers(members, branchId); });
}

SchoolRead CSchoolService::ReadStudentToEdit(const MemberRec& cached, MemberRec& out)
{
    return Read([&](CDBRemote& store) {
        auto stored = CMemberStore(store).GetMember(cached.mem_uCompId, cached.mem_uLibId, cached.mem_uId);
        if (!stored) {
            // No member can mean a failed query or a row that is gone. Only the first leaves an
            // error text, so an empty text is replaced by the message that the record was changed
            // elsewhere; Read then picks it up because the step returns 1.
            if (store.GetLastErrorText().isEmpty())
                store.SetLastError(ChangedElsewhereText(QStringLiteral("会员")));
            return 1;
        }
        out = *stored;
        // The password is carried over from the cached record in place of the one just read, so
        // the copy to edit agrees with the cache in this field. out is written only when the
        // member was found.
        out.EditRare().mem_strPwd = cached.Rare().mem_strPwd;
        return 0;
    });
}

SchoolRead CSchoolService::ReadMembershipsOfStudent(int companyId, int memberId, RecordMap<ClassMemberRec>& memberships)
{
    return Read([&](CDBRemote& store) { return CSchoolStore(store).LoadClassMembersOfMember(memberships, companyId, memberId); });
}

SchoolRead CSchoolService::ReadAttendances(int branchId, int memberId, int classId, RecordList<AttendanceRec>& records)
{
    return Read([&](CDBRemote& store) {
        // The SQL text is built by the store class from the three ids, so the conditions of this
        // list are changed there.
        return CSchoolStore(store).ListAttendancesBySql(records, CSchoolStore::AttendanceQuerySql(branchId, memberId, classId));
    });
}

bool CSchoolService::DeleteCheckIns(const CheckInDeletion& what, CheckInDeletionResult& result,
                                    const QString& deleteCaption, const QString& countCaption)
{
    return RunWrite(ActKind::CheckInDelete,
        [&](CDBRemote& store, ActMessage& f) {
            // result is replaced on each run and stays with the caller, who can read its details
            // after a failure too. The :: picks the free function over this method of the same
            // name.
            result = ::DeleteCheckIns(store, what);
            // The caption follows the step that failed: deleteCaption for the delete itself,
            // countCaption for anything else. A failed commit has no step and is captioned
            // deleteCaption through Failing.
            if (result.Failed())
                f = {result.error,
                     result.failedStep == CheckInDeletionResult::Step::kDelete ? deleteCaption : countCaption, MB_OK};
            return result.code;
        },
        {}, Failing(deleteCaption), BranchOf(what.checkInBranchId));
}

// Reports

SchoolRead CSchoolService::ReadEnrolmentReport(const std::string& enrolSql, const std::string& trialSql,
                                               std::vector<EnrolmentReportRow>& enrolments,
                                               std::vector<EnrolmentReportRow>& trials)
{
    // A part that fails comes back empty; the read names it.
    ReadFailures failed;
    SchoolRead read = Read([&](CDBRemote& store) {
        CSchoolStore school(store);
        // Rows read before the failure are dropped, so a report is either complete or empty. The
        // step goes on to the trials even if this part failed, and its final 0 leaves the verdict
        // to the check after the read.
        if (failed.Note(school.RunEnrolmentReport(enrolSql, false, enrolments), QStringLiteral("报班记录"), store) != 0)
            enrolments.clear();
        if (failed.Note(school.RunEnrolmentReport(trialSql, true, trials), QStringLiteral("试听记录"), store) != 0)
            trials.clear();
        return 0;
    });
    // If only the trials fail, enrolments keeps its rows while rc becomes 1 and error names the
    // failed part; connected stays true. Without a server nothing was noted, so the error set by
    // Read stands.
    if (failed.Any()) {
        read.rc = 1;
        read.error = failed.Text();
    }
    return read;
}

SchoolRead CSchoolService::ReadStaffPerformance(int companyId, SchoolPeriod period, const DayRange& custom,
                                                std::vector<StaffPerformanceRow>& rows)
{
    return Read([&](CDBRemote& store) {
        std::vector<int> branches;
        // The statement is built from the branch list, so a failed listing ends the read here with
        // its own code and before any SQL exists.
        if (const int rc = ListCompanyBranchIds(store, companyId, branches); rc != 0)
            return rc;
        const std::string sql = StaffPerformanceSql(companyId, branches, period, custom);
        OutputDebugText(sql);
        return CSchoolStore(store).RunStaffPerformance(sql, rows);
    });
}

SchoolRead CSchoolService::ReadConsumptionReport(bool company, int companyId, int branchId, const std::string& period,
                                                 std::string& sql, std::vector<ConsumptionRow>& rows)
{
    return Read([&](CDBRemote& store) {
        std::vector<int> branches;
        // The branch list is fetched for the company report alone; for one branch the && skips the
        // query and branches stays empty.
        if (company && ListCompanyBranchIds(store, companyId, branches) != 0)
            return 1;
        // sql goes back to the caller as well. It is assigned only once the connection and the
        // branch list have succeeded, so before that it keeps the caller's value.
        sql = CSchoolStore::ConsumptionReportSql(company ? ReportScope::kCompany : ReportScope::kBranch, companyId,
                                                 branches, branchId, period);
        OutputDebugText(sql);
        return CSchoolStore(store).RunConsumptionReport(sql, rows);
    });
}

// The student page's lists

SchoolRead CSchoolService::ReadMembershipAttendances(const ClassMemberRec& rec,
                                                     std::vector<std::unique_ptr<AttendanceRec>>& list)
{
    // The rows are owned by list through its unique_ptrs, so they stay valid after the connection
    // of this read is gone.
    return Read([&](CDBRemote& store) { return ListMemberAttendances(store, rec, list); });
}

SchoolRead CSchoolService::ReadMembershipHistory(const ClassMemberRec& rec,
                                                 std::vector<std::unique_ptr<ClassMemberRec>>& list)
{
    // Returns the query's code through Read, so an empty list with rc 0 means no history, not a
    // failure.
    return Read([&](CDBRemote& store) { return ListEnrolmentHistory(store, rec, list); });
}
