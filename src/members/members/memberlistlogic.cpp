/*
 * Reads members over a worker's store, folds them into the window's cache and guards the deletion
 * of a member. RunMemberLoad posts the page's branch first and the other branches second; a
 * MemberAdoption then takes such a map, and its Step must be called until it returns true.
 * Deletion passes the guards twice: CheckMemberDelete runs them unlocked before the questions, and
 * DeleteCheckedMember repeats the server's part under the member's row lock, in the transaction
 * that deletes. Both go through ServerDeleteGuards, so a new guard belongs there.
 */
#include "members/members/memberlistlogic.h"
#include "data/store/schoolstore.h"
#include "members/memberservice.h"

#include "data/text/pinyin.h"
#include "data/records/records_library.h"
#include "data/remote_txn.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "shell/session.h"

#include <algorithm>
#include <cstdint>

QStringList MemberListColumns()
{
    return {QStringLiteral("会员卡号"), QStringLiteral("会员姓名"), QStringLiteral("性别"), QStringLiteral("出生日期"),
            QStringLiteral("联系电话"), QStringLiteral("注册日期"), QStringLiteral("备注")};
}

// The order must match MemberListColumns. The name and its initials go through one two-argument
// arg call, so a "%2" inside a name is not taken for a placeholder.
QStringList MemberListTexts(const MemberRec& m)
{
    return {m.mem_strCardId,
            QStringLiteral("%1(%2)").arg(m.mem_strName, PinyinInitials(m.mem_strName)),
            SexText(m.mem_uSex),
            m.mem_strBirth,
            m.mem_strPhone,
            m.mem_strAddDate,
            m.mem_strRemark};
}

int ReadMembersOfBranch(CDBRemote& store, int branchId, RecordMap<MemberRec>& members)
{
    return CMemberStore(store).LoadMembers(members, branchId);
}

std::vector<int> OtherCachedBranchIds(const AppCache& cache, int exceptBranchId)
{
    std::vector<int> ids;
    for (const auto& [id, branch] : cache.branches)
        if (id != exceptBranchId && branch)
            ids.push_back(id);
    return ids;
}

int ReadMembersOfOtherBranches(CDBRemote& store, int companyId, const std::vector<int>& branchIds,
                               RecordMap<MemberRec>& members)
{
    return CMemberStore(store).LoadMembersOfBranches(members, companyId, branchIds);
}

void RunMemberLoad(WindowHandle owner, int companyId, int branchId, const std::vector<int>& otherBranchIds)
{
    auto post = [owner](MemberLoadPayload part) {
        // Stage and flag are copied out first: the order in which call arguments are evaluated is
        // not fixed, so reading part beside std::move(part) could find it already empty.
        const int stage = part->stage;
        const int failed = part->failed ? 1 : 0;
        PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(stage), failed, std::move(part));
    };
    // A failure travels in a fresh part, so members read before the query broke off are not handed
    // over.
    auto fail = [&post](int stage, const QString& error, const QString& caption) {
        auto part = std::make_shared<MemberLoadPart>();
        part->stage = stage;
        part->failed = true;
        part->error = error;
        part->caption = caption;
        post(std::move(part));
    };
    // A failed connection is reported as stage 1, since no stage has been posted yet.
    auto store = CMemberService().OpenWorkerStore();
    if (!store) {
        fail(1, QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("错误"));
        return;
    }
    auto own = std::make_shared<MemberLoadPart>();
    own->stage = 1;
    if (ReadMembersOfBranch(*store, branchId, own->members) != 0) {
        fail(1, store->GetLastErrorText(), QStringLiteral("缓存失败"));
        return;
    }
    // Posted before the second read starts, so the page's own branch need not wait for the others.
    // The worker does not touch the part afterwards.
    post(std::move(own));
    auto others = std::make_shared<MemberLoadPart>();
    others->stage = 2;
    if (ReadMembersOfOtherBranches(*store, companyId, otherBranchIds, others->members) != 0) {
        fail(2, store->GetLastErrorText(), QStringLiteral("缓存会员数据失败"));
        return;
    }
    post(std::move(others));
}

// With one branch the members' own mem_uLibId is not consulted: whatever was loaded goes into
// branchId.
MemberAdoption MemberAdoption::OfBranch(int branchId, RecordMap<MemberRec> members)
{
    MemberAdoption a;
    a.m_loaded = std::move(members);
    a.m_branches.push_back(branchId);
    a.m_oneBranch = true;
    return a;
}

MemberAdoption MemberAdoption::OfOtherBranches(const AppCache& cache, int exceptBranchId, RecordMap<MemberRec> members)
{
    MemberAdoption a;
    a.m_loaded = std::move(members);
    a.m_branches = OtherCachedBranchIds(cache, exceptBranchId);
    return a;
}

// The pruning calls ignore count and return false even when nothing was loaded. With 2 branches, 5
// members and count 2, calls 1 and 2 prune, calls 3 and 4 take two members each, and call 5 takes
// the last and returns true. A count of 0 makes no progress once pruning is over.
bool MemberAdoption::Step(AppCache& cache, std::size_t count)
{
    // First each branch loses the members the load no longer has, a branch a step.
    if (m_pruned < m_branches.size()) {
        // All pruning must end before the first member is extracted below: a member already taken
        // out of m_loaded would look vanished and be erased.
        const int branchId = m_branches[m_pruned++];
        if (BranchCache* branch = cache.FindBranch(branchId)) {
            auto loadedHere = [&](int id) {
                const auto it = m_loaded.find(id);
                // A member who moved from branch 3 to branch 5 is found in the load but with
                // mem_uLibId 5, so branch 3 erases it and the merge puts it into branch 5.
                return it != m_loaded.end() && it->second && (m_oneBranch || it->second->mem_uLibId == branchId);
            };
            RecordMap<MemberRec>& cached = branch->members;
            for (auto it = cached.begin(); it != cached.end();)
                it = loadedHere(it->first) ? std::next(it) : cached.erase(it);
        }
        return false;
    }
    // Then each loaded member merges as MergeRecordsInPlace merges it; one of a branch not
    // refreshed is dropped.
    for (; count > 0 && !m_loaded.empty(); --count) {
        // Each extracted node uses up one of count, also when it is skipped below, which keeps the
        // slice bounded.
        auto node = m_loaded.extract(m_loaded.begin());
        if (!node.mapped())
            continue;
        const int branchId = m_oneBranch ? m_branches.front() : node.mapped()->mem_uLibId;
        if (!m_oneBranch && std::find(m_branches.begin(), m_branches.end(), branchId) == m_branches.end())
            continue;
        BranchCache* branch = cache.FindBranch(branchId);
        if (!branch)
            continue;
        // The index creates an empty slot for an unknown id. A known record is overwritten in
        // place, so pointers to it stay valid; a new one hands over its object.
        std::unique_ptr<MemberRec>& slot = branch->members[node.key()];
        if (slot)
            *slot = *node.mapped();
        else
            slot = std::move(node.mapped());
    }
    return m_loaded.empty();
}

bool AdoptBranchMembers(AppCache& cache, int branchId, RecordMap<MemberRec> members)
{
    if (!cache.FindBranch(branchId))
        return false;
    MemberAdoption adoption = MemberAdoption::OfBranch(branchId, std::move(members));
    // Two rounds do it: the first prunes the branch, the second merges everything.
    while (!adoption.Step(cache, SIZE_MAX)) {
    }
    return true;
}

void AdoptOtherBranchMembers(AppCache& cache, int exceptBranchId, RecordMap<MemberRec> members)
{
    MemberAdoption adoption = MemberAdoption::OfOtherBranches(cache, exceptBranchId, std::move(members));
    while (!adoption.Step(cache, SIZE_MAX)) {
    }
}

namespace {

MemberDeleteCheck Verdict(MemberDeleteVerdict v, const QString& text, const QString& caption)
{
    return {v, text, caption};
}

} // namespace

namespace {

// Shared by the cache check and the server check, so the user reads the same words whichever finds
// the card.
const QString kCardRefusal = QStringLiteral("该会员有借书卡 ，不允许删除");

// The guards of what the server holds, trial lessons aside.
MemberDeleteCheck ServerDeleteGuards(CDBRemote& store, const AppCache& cache, int memberId, int branchId)
{
    const QString warn = QStringLiteral("警告");
    const QString& cardText = kCardRefusal;
    // What the server still holds for the member: a row left pointing at a deleted member
    // would lose the money or the book behind it. Only the rows of the member's company: the
    // same id names other companies' members too.
    using Holding = CMemberStore::Holding;
    const std::pair<Holding, QString> guards[] = {
        {Holding::LiveCards, cardText},
        {Holding::Balance, QStringLiteral("该会员还有余额，不允许删除")},
        {Holding::Deposits, QStringLiteral("该会员还有押金未退，不允许删除")},
        {Holding::BooksOut, QStringLiteral("该会员还有未还的图书，不允许删除")},
    };
    // The first hit ends the checks, so the order picks the message: a member with both a live
    // card and a balance is told about the card. A failed count stops the deletion too, as it
    // proves nothing.
    for (const auto& [holding, refusal] : guards) {
        int count = 0;
        if (CMemberStore(store).CountHolding(holding, cache.companyId, branchId, memberId, count) != 0)
            return Verdict(MemberDeleteVerdict::QueryFailed, store.GetLastErrorText(), QStringLiteral("删除失败"));
        if (count > 0)
            return Verdict(MemberDeleteVerdict::Refused, refusal, warn);
    }

    RecordMap<ClassMemberRec> classes;
    // Searched over the whole company, not only branchId; one returned row is enough to refuse.
    if (CSchoolStore(store).LoadClassMembersOfMember(classes, cache.companyId, memberId) != 0)
        return Verdict(MemberDeleteVerdict::QueryFailed, store.GetLastErrorText(), QStringLiteral("查询学员报班数据失败"));
    if (!classes.empty())
        return Verdict(MemberDeleteVerdict::Refused, QStringLiteral("该生有未结业课程，禁止删除"), QStringLiteral("删除失败"));
    return {};
}

} // namespace

MemberDeleteCheck CheckMemberDelete(CDBRemote& store, const AppCache& cache, int memberId, int branchId)
{
    // The cache is asked first because it needs no query. It covers the current branch only, so
    // the server still has to be asked about live cards.
    if (cache.FindCurBranchCardOfMember(memberId))
        return Verdict(MemberDeleteVerdict::Refused, kCardRefusal, QStringLiteral("警告"));
    if (MemberDeleteCheck guard = ServerDeleteGuards(store, cache, memberId, branchId);
        guard.verdict != MemberDeleteVerdict::Allowed)
        return guard;

    // Trial lessons come last because they lead to a question, not a refusal; asking earlier would
    // be pointless if a later guard refused anyway.
    RecordMap<TrialLessonRec> trials;
    if (CMemberStore(store).LoadTrialLessonsOfMember(trials, branchId, memberId) != 0)
        return Verdict(MemberDeleteVerdict::QueryFailed, store.GetLastErrorText(), QStringLiteral("查询学员试听数据失败"));
    if (!trials.empty())
        return Verdict(MemberDeleteVerdict::AskTrials, QStringLiteral("该生有试听数据，是否还要删除？"), QStringLiteral("提示"));
    return {};
}

MemberDeleteCheck DeleteCheckedMember(CDBRemote& store, const AppCache& cache, int memberId, int branchId)
{
    // The member's row is locked before the guards read: a recharge, a card or a payment of
    // another desk takes that lock too, so what the guards passed still holds at the delete.
    MemberDeleteCheck verdict;
    const int rc = RunTransaction(store, [&] {
        // Reset on entry, so a verdict from an earlier run of the body cannot survive into this
        // one.
        verdict = {};
        bool found = false;
        if (const int r = CMemberStore(store).LockMember(branchId, memberId, found); r != 0)
            return r;
        if (!found) {
            verdict = Verdict(MemberDeleteVerdict::Refused, ChangedElsewhereText(QStringLiteral("会员")),
                              QStringLiteral("删除失败"));
            return 1;
        }
        // Trial lessons are not looked up again here, as their question belongs to the step
        // before.
        verdict = ServerDeleteGuards(store, cache, memberId, branchId);
        if (verdict.verdict != MemberDeleteVerdict::Allowed)
            return 1;
        return CMemberStore(store).DeleteMember(branchId, memberId);
    });
    // A guard that stopped the body has already set its own verdict. If rc is nonzero while the
    // verdict is still Allowed, the lock, the delete or the transaction itself failed, and the
    // store's text explains it.
    if (rc != 0 && verdict.verdict == MemberDeleteVerdict::Allowed)
        verdict = Verdict(MemberDeleteVerdict::QueryFailed, store.GetLastErrorText(), QStringLiteral("错误"));
    return verdict;
}
