#pragma once
// What the teachers page decides without a window: the rights of each change, the editor's
// form and its checks, the row texts, and the store steps of add, edit, delete, lock, unlock
// and password reset with the teacher map of the cache following each success.

#include "data/records/records_teacher.h"
#include "platform/messages.h"
#include "ui/recordrows.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CSession;
class CDBRemote;
struct RoleRec;
struct RightRec;

// Rights positions of the page. Editing, deleting, locking and resetting have positions of
// their own: the ones the trial lessons (44, 45) and the class page (57) use are not shared.
constexpr int kRightTeacherPage = 99;
constexpr int kRightTeacherAdd = 43;
constexpr int kRightTeacherEdit = 49;
constexpr int kRightTeacherDelete = 50;
constexpr int kRightTeacherLock = 51; // lock and unlock
constexpr int kRightTeacherReset = 52;

// "小学" ... "博士后"; uJiaoYuBeiJing is the index (-1 none).
QStringList TeacherEducationTexts();

// The list grid's columns and a teacher's texts in them.
std::vector<RecordColumn<TeacherRec>> TeacherListColumns();
// Locked accounts are drawn grey.
QColor TeacherRowColor(const TeacherRec& rec);

// What the editor holds when it closes with OK.
struct TeacherForm {
    bool autoNumber = true;
    QString cardId;
    QString name;
    int sex = 0;
    QString phone;
    QString idCard;
    QDate birth;
    QString minZu;
    QString politics;
    int education = -1;
    QDate join;
    QString addr;
    QString remark;
    bool teaches = false;
    bool hasAccount = false;
    int roleId = 0;
    QString roleName;
    QString roleValue;
    bool someBranches = false; // "指定校区"
    std::vector<int> branchIds; // the ticked branches, in list order
    int defaultBranch = 0;
};

// The editor's values of a stored account (dates parsed from their texts).
TeacherForm TeacherFormOf(const TeacherRec& rec);
// The problems of OK, each line ended by CRLF; empty when there is none.
QString TeacherFormProblems(const TeacherForm& form);
// Empty for every branch, else "," and "%d," per ticked branch (just "," for none).
QString TeacherBranchList(const TeacherForm& form);
// The form into the record. A new record takes the creator; a stored one the editor. Without
// an account a new record has no role, a stored one keeps its role texts and branches.
void ApplyTeacherForm(const TeacherForm& form, TeacherRec& rec, const TeacherRec& user, bool adding);

using TeacherStoreOpener = std::function<std::unique_ptr<CDBRemote>()>;

// The store steps, each one act through the school service (the server of open, or the
// program's): each shows its messages and returns true after success.
// Adds the record (id, staff number and the phone's hash as password from the store) and
// files it in the cache's teacher map.
TeacherRec* StoreNewTeacher(CSession& session, std::unique_ptr<TeacherRec> rec, const TeacherStoreOpener& open = {});
// Writes the values the editor changed in the cached record `read`, while the account still
// holds them as read; the lock state is the server's, so an edit never unlocks. After a failure
// the cached record keeps its values.
bool StoreEditedTeacher(CSession& session, const TeacherRec& read, const TeacherRec& edited,
                        const TeacherStoreOpener& open = {});
// Deletes the account while it is as the page showed it and takes it out of the teacher map.
bool StoreTeacherDeletion(CSession& session, const TeacherRec& read, const TeacherStoreOpener& open = {});

enum class TeacherOp { Lock, Unlock, ResetPassword };
struct TeacherOpInfo {
    const char* name;     // "锁定", "解锁", "重置密码" (UTF-8)
    const char* question; // with %1 for the name
    int right;
};
const TeacherOpInfo& TeacherOpOf(TeacherOp op);
// The store operation, its message, and on success the cached status follows.
bool RunTeacherOp(CSession& session, TeacherOp op, const TeacherRec& cached, const TeacherStoreOpener& open = {});

// ---- loading ----

// What the loader read, for the lists that were empty when it started.
struct TeacherLoad {
    bool failed = false;
    QString error;
    bool readRights = false, readRoles = false, readTeachers = false;
    std::vector<std::unique_ptr<RightRec>> rights;
    std::vector<std::unique_ptr<RoleRec>> roles;
    std::map<int, std::unique_ptr<TeacherRec>> teachers;
};
using TeacherLoadPayload = std::shared_ptr<TeacherLoad>;
// The worker: its own store and copies; posts UM_LOAD_DONE (wParam 1 done, 0 failed) with
// a TeacherLoadPayload.
void RunTeacherLoad(WindowHandle owner, int companyId, bool needRights, bool needRoles, bool needTeachers);
// Window thread: the loaded lists go into the cache where it is still empty.
void AdoptTeacherLoad(CSession& session, TeacherLoad& load);
