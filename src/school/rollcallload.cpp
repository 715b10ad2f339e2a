/*
 * Reads the roll call's lists from the remote store and hands them on. The two thread functions
 * each open their own connection and post every list as a separate UM_LOAD_DONE, with a stage and
 * a shared map, so the window can fill one part while the next is still being read.
 * LoadMakeUpMembers answers its caller directly, with a bool and an error text.
 */
#include "school/rollcallload.h"

#include "data/store/schoolstore.h"
#include "data/dbremote.h"
#include "data/store/staffstore.h"
#include "data/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"

// Without a server the window gets a message box and no UM_LOAD_DONE. Once connected, both stages
// are posted, classes first, even for a list that was not asked for.
void RollCallLoadThread(WindowHandle owner, int branchId, int companyId, bool loadClasses,
                        bool loadTeachers)
{
    auto store = OpenRemoteStore();
    if (!store) {
        PostMessageBox(owner, QString::fromUtf8(kRollCallNoServer), QStringLiteral("获取点名信息"), MB_OK);
        return;
    }
    // Stays null when classes are not wanted, while a failed read gives an empty map; the teachers
    // below follow the same rule.
    ClassMapPtr classes;
    if (loadClasses) {
        classes = std::make_shared<RecordMap<ClassRec>>();
        if (CSchoolStore(*store).ListOpenClasses(*classes, branchId) != 0)
            classes->clear();
    }
    PostUm(owner, UM_LOAD_DONE, kStageClasses, 0, classes);
    TeacherMapPtr teachers;
    if (loadTeachers) {
        teachers = std::make_shared<RecordMap<TeacherRec>>();
        if (CStaffStore(*store).LoadTeachers(*teachers, companyId) != 0)
            teachers->clear();
    }
    PostUm(owner, UM_LOAD_DONE, kStageTeachers, 0, teachers);
}

// Passes sequence back unchanged in both messages, so that an answer can be matched to the request
// that asked for it.
void RollCallClassThread(WindowHandle owner, int branchId, int classId, qintptr sequence)
{
    auto store = OpenRemoteStore();
    if (!store) {
        PostMessageBox(owner, QString::fromUtf8(kRollCallNoServer), QStringLiteral("提示"), MB_OK);
        return;
    }
    auto members = std::make_shared<RecordMap<ClassMemberRec>>();
    CSchoolStore(*store).ListClassMemberships(branchId, classId, kClsMemArrears, *members);
    PostUm(owner, UM_LOAD_DONE, kStageClassMembers, sequence, members);
    auto trials = std::make_shared<RecordMap<TrialLessonRec>>();
    CSchoolStore(*store).ListOpenTrialsOfClass(branchId, classId, *trials);
    PostUm(owner, UM_LOAD_DONE, kStageTrials, sequence, trials);
}

// Blocks its caller and shows nothing itself; on false, error holds the text to show.
bool LoadMakeUpMembers(int branchId, int classId, RecordMap<ClassMemberRec>& out, QString& error)
{
    auto store = OpenRemoteStore();
    if (!store) {
        error = QString::fromUtf8(kRollCallNoServer);
        return false;
    }
    if (CSchoolStore(*store).ListClassMemberships(branchId, classId, kClsMemNormal, out) != 0) {
        error = store->GetLastErrorText();
        return false;
    }
    return true;
}
