/*
 * Reads what the roll call shows from the store and hands it to the owner window. The two thread
 * functions fill maps of their own inside one Read call, post each map as soon as its query is
 * over, and put up at most one message box at the end. The make-up read instead fills the caller's
 * map directly and gives its error back as text.
 */
#include "school/rollcall/rollcallload.h"

#include "data/dbremote.h"
#include "data/readfailures.h"
#include "data/store/schoolstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/schoolservice.h"

void RollCallLoadThread(WindowHandle owner, int branchId, int companyId, bool loadClasses,
                        bool loadTeachers)
{
    // A list that fails shows empty, and the load says so once.
    ReadFailures failed;
    // The lambda gives 0 even after a failed list, so a failed class query does not keep the
    // teachers from being read; the failures gather in failed until the connection is done.
    const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
        ClassMapPtr classes;
        if (loadClasses) {
            classes = std::make_shared<RecordMap<ClassRec>>();
            if (failed.Note(CSchoolStore(store).ListOpenClasses(*classes, branchId), QStringLiteral("班级"), store) != 0)
                classes->clear();
        }
        // A null pointer here means the classes were not asked for, while a failed query posts an
        // empty map. The window must keep the two apart.
        PostUm(owner, UM_LOAD_DONE, kStageClasses, 0, classes);
        TeacherMapPtr teachers;
        if (loadTeachers) {
            teachers = std::make_shared<RecordMap<TeacherRec>>();
            if (failed.Note(CStaffStore(store).LoadTeachers(*teachers, companyId), QStringLiteral("教师"), store) != 0)
                teachers->clear();
        }
        PostUm(owner, UM_LOAD_DONE, kStageTeachers, 0, teachers);
        return 0;
    });
    // Without a connection no query ran, so failed has nothing to tell and the fixed text is shown
    // instead.
    if (!read.connected)
        PostMessageBox(owner, QString::fromUtf8(kRollCallNoServer), QStringLiteral("获取点名信息"), MB_OK);
    else if (failed.Any())
        PostMessageBox(owner, failed.Text(), QStringLiteral("获取点名信息"), MB_OK);
}

void RollCallClassThread(WindowHandle owner, int branchId, int classId, qintptr sequence)
{
    // A list that fails shows empty, and the roll call writes nothing for whom it does not show;
    // the load says so once.
    ReadFailures failed;
    const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
        auto members = std::make_shared<RecordMap<ClassMemberRec>>();
        if (failed.Note(CSchoolStore(store).ListClassMemberships(branchId, classId, kClsMemArrears, *members),
                        QStringLiteral("班级学员"), store) != 0)
            members->clear();
        // The sequence goes back unchanged with both posts, so the window can tell rows of a class
        // chosen earlier from those it wants now.
        PostUm(owner, UM_LOAD_DONE, kStageClassMembers, sequence, members);
        auto trials = std::make_shared<RecordMap<TrialLessonRec>>();
        if (failed.Note(CSchoolStore(store).ListOpenTrialsOfClass(branchId, classId, *trials), QStringLiteral("试听学员"),
                        store) != 0)
            trials->clear();
        PostUm(owner, UM_LOAD_DONE, kStageTrials, sequence, trials);
        return 0;
    });
    if (!read.connected)
        PostMessageBox(owner, QString::fromUtf8(kRollCallNoServer), QStringLiteral("提示"), MB_OK);
    else if (failed.Any())
        PostMessageBox(owner, failed.Text(), QStringLiteral("提示"), MB_OK);
}

bool LoadMakeUpMembers(int branchId, int classId, RecordMap<ClassMemberRec>& out, QString& error)
{
    // Blocks the calling thread until the query is over. Unlike the threads it does not empty out
    // after a failure, so the rows count only when true is returned.
    const SchoolRead read = CSchoolService().Read(
        [&](CDBRemote& store) { return CSchoolStore(store).ListClassMemberships(branchId, classId, kClsMemNormal, out); });
    if (!read.Ok())
        error = read.connected ? read.error : QString::fromUtf8(kRollCallNoServer);
    return read.Ok();
}
