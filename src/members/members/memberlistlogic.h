#pragma once
// What the member list decides without a window: the row texts, the member load on a worker's
// own connection and how the window thread takes the members into the cache, and the guards a
// member must pass before it is deleted.

#include "data/appcache.h"
#include "platform/messages.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CDBRemote;

// The grid's columns, in order, and a member's row texts.
QStringList MemberListColumns();
QStringList MemberListTexts(const MemberRec& member);

// One stage of a member load as the worker hands it over: stage 1 the members of the page's
// branch, stage 2 those of the company's other branches. A failed stage carries the message
// and its caption; nothing follows it.
struct MemberLoadPart {
    int stage = 0;
    bool failed = false;
    QString error;
    QString caption;
    RecordMap<MemberRec> members;
};
using MemberLoadPayload = std::shared_ptr<MemberLoadPart>;

// The worker: opens its own store and posts UM_LOAD_DONE (wParam the stage, payload a
// MemberLoadPayload) to the owner after each stage.
void RunMemberLoad(WindowHandle owner, int companyId, int branchId, const std::vector<int>& otherBranchIds);
// The reads of the two stages (no password column); 0, or 1 when the query failed. Stage 2
// reads the branches the session caches but the page's own: what the adoption takes.
[[nodiscard]] int ReadMembersOfBranch(CDBRemote& store, int branchId, RecordMap<MemberRec>& members);
[[nodiscard]] int ReadMembersOfOtherBranches(CDBRemote& store, int companyId, const std::vector<int>& branchIds,
                               RecordMap<MemberRec>& members);
std::vector<int> OtherCachedBranchIds(const AppCache& cache, int exceptBranchId);

// The adoption at once, on a cache of its own (what the slices below must end as): the branch's
// member map takes the loaded members in place (records kept and updated, new ones added,
// vanished ones dropped). False when the branch is not cached.
bool AdoptBranchMembers(AppCache& cache, int branchId, RecordMap<MemberRec> members);
// The members of every cached branch but exceptBranchId, the same way; members of branches
// that are not cached are dropped.
void AdoptOtherBranchMembers(AppCache& cache, int exceptBranchId, RecordMap<MemberRec> members);

// The same adoption a slice at a time, so that the window never waits for 50,000 members at
// once. The vanished members leave first, a branch a step; members added to the cache
// between steps stay. The result is the one the adoption at once gives.
class MemberAdoption {
public:
    static MemberAdoption OfBranch(int branchId, RecordMap<MemberRec> members);
    // The branches are those cached when it is made.
    static MemberAdoption OfOtherBranches(const AppCache& cache, int exceptBranchId, RecordMap<MemberRec> members);
    // Takes up to count more members; true once every one is in.
    bool Step(AppCache& cache, std::size_t count);

private:
    RecordMap<MemberRec> m_loaded;
    // The branches whose maps it refreshes; with m_oneBranch every member goes into the first.
    std::vector<int> m_branches;
    bool m_oneBranch = false;
    std::size_t m_pruned = 0;
};

// The delete guards, in the order they run.
enum class MemberDeleteVerdict {
    Allowed,      // ask "是否要删除…" next
    AskTrials,    // has trial lessons: ask whether to go on
    Refused,      // refused, message shown
    QueryFailed,  // a guard's read failed, message shown
};
struct MemberDeleteCheck {
    MemberDeleteVerdict verdict = MemberDeleteVerdict::Allowed;
    QString text;
    QString caption;
};
// Every guard but the questions: a card in the current branch's cache or a live card (not
// cancelled) on the server, a balance, a deposit still held, a book still out, any class
// membership, then trial lessons in the row's branch (AskTrials).
MemberDeleteCheck CheckMemberDelete(CDBRemote& store, const AppCache& cache, int memberId, int branchId);
// The delete after the questions: the member's row locked, the server's guards run again under
// the lock, then the row deleted. Allowed once deleted; else the refusal (a member gone
// meanwhile: "会员已被其他操作修改，请刷新后重试") or the failure, and nothing is deleted.
MemberDeleteCheck DeleteCheckedMember(CDBRemote& store, const AppCache& cache, int memberId, int branchId);
