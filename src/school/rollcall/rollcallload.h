#pragma once
// The roll call's reads from the store. The threads work on maps of their own and post them
// (shared_ptr payloads) with UM_LOAD_DONE; the window thread files them into the cache.

#include "data/appcache.h"
#include "platform/messages.h"

#include <QString>

#include <memory>

// UM_LOAD_DONE stages of the roll call.
enum RollCallStage : int {
    kStageClasses = 1,      // payload ClassMapPtr (null: the cache had classes already)
    kStageClassMembers = 2, // payload ClassMemberMapPtr, lParam the load's sequence number
    kStageTrials = 3,       // payload TrialMapPtr, lParam the sequence number
    kStageTeachers = 4,     // payload TeacherMapPtr (null: the cache had teachers already)
    kStageLogin = 5,        // payload QString, the login cookie
    kStageDeducted = 6,     // payload std::string, the reply (empty when the request failed)
};

using ClassMapPtr = std::shared_ptr<RecordMap<ClassRec>>;
using ClassMemberMapPtr = std::shared_ptr<RecordMap<ClassMemberRec>>;
using TrialMapPtr = std::shared_ptr<RecordMap<TrialLessonRec>>;
using TeacherMapPtr = std::shared_ptr<RecordMap<TeacherRec>>;

// The open classes of the branch unless loadClasses is false, and the company's staff unless
// loadTeachers is false. Without a server it says so ("获取点名信息") and posts nothing.
void RollCallLoadThread(WindowHandle owner, int branchId, int companyId, bool loadClasses,
                        bool loadTeachers);
// The class's members (status up to 1) and waiting trial lessons; sequence goes back in lParam.
void RollCallClassThread(WindowHandle owner, int branchId, int classId, qintptr sequence);
// The make-up class's members of status 0, on the caller's thread. False with the error text.
bool LoadMakeUpMembers(int branchId, int classId, RecordMap<ClassMemberRec>& out, QString& error);

inline constexpr const char* kRollCallNoServer = "连接服务器失败（可能是网速太慢）";
