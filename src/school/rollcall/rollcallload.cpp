#include "school/rollcall/rollcallload.h"

#include "data/dbremote.h"
#include "data/store/schoolstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/schoolservice.h"

void RollCallLoadThread(WindowHandle owner, int branchId, int companyId, bool loadClasses,
                        bool loadTeachers)
{
    const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
        ClassMapPtr classes;
        if (loadClasses) {
            classes = std::make_shared<RecordMap<ClassRec>>();
            if (CSchoolStore(store).ListOpenClasses(*classes, branchId) != 0)
                classes->clear();
        }
        PostUm(owner, UM_LOAD_DONE, kStageClasses, 0, classes);
        TeacherMapPtr teachers;
        if (loadTeachers) {
            teachers = std::make_shared<RecordMap<TeacherRec>>();
            if (CStaffStore(store).LoadTeachers(*teachers, companyId) != 0)
                teachers->clear();
        }
        PostUm(owner, UM_LOAD_DONE, kStageTeachers, 0, teachers);
        return 0;
    });
    if (!read.connected)
        PostMessageBox(owner, QString::fromUtf8(kRollCallNoServer), QStringLiteral("获取点名信息"), MB_OK);
}

void RollCallClassThread(WindowHandle owner, int branchId, int classId, qintptr sequence)
{
    const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
        auto members = std::make_shared<RecordMap<ClassMemberRec>>();
        // A list that fails shows empty, and the roll call writes nothing for whom it does not show.
        FailureIsHarmless(CSchoolStore(store).ListClassMemberships(branchId, classId, kClsMemArrears, *members));
        PostUm(owner, UM_LOAD_DONE, kStageClassMembers, sequence, members);
        auto trials = std::make_shared<RecordMap<TrialLessonRec>>();
        FailureIsHarmless(CSchoolStore(store).ListOpenTrialsOfClass(branchId, classId, *trials));
        PostUm(owner, UM_LOAD_DONE, kStageTrials, sequence, trials);
        return 0;
    });
    if (!read.connected)
        PostMessageBox(owner, QString::fromUtf8(kRollCallNoServer), QStringLiteral("提示"), MB_OK);
}

bool LoadMakeUpMembers(int branchId, int classId, RecordMap<ClassMemberRec>& out, QString& error)
{
    const SchoolRead read = CSchoolService().Read(
        [&](CDBRemote& store) { return CSchoolStore(store).ListClassMemberships(branchId, classId, kClsMemNormal, out); });
    if (!read.Ok())
        error = read.connected ? read.error : QString::fromUtf8(kRollCallNoServer);
    return read.Ok();
}
