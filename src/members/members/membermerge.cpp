/*
 * Merges duplicate members into the first id of a list and keeps the two id lists the user builds
 * it from. For each further id, MergeMemberList works on a copy of the kept record, lets
 * TakeOverMemberValues fill its gaps, writes it through MergeMemberRows in a transaction, and
 * changes the session only after the commit. MergeLists holds ids instead of pointers, so
 * DropUncached can sort out members that have left the cache.
 */
#include "members/members/membermerge.h"

#include "data/companyscope.h"
#include "data/text/pinyin.h"
#include "data/remote_txn.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const QString kImportRemark = QStringLiteral("历史报班数据导入");

} // namespace

void TakeOverMemberValues(MemberRec& k, const MemberRec& m)
{
    // Cleared first, so the flag speaks of this merge alone.
    k.bMergeChanged = 0;
    if (!m.mem_strPhone.isEmpty() && k.mem_strPhone.isEmpty()) {
        k.mem_strPhone = m.mem_strPhone;
        k.bMergeChanged = 1;
    }
    // Codes above 1 count as not set: kept 2 with merged 1 becomes 1, while kept 0 with merged 1
    // stays 0. strSex must follow the code.
    if (m.mem_uSex <= 1 && k.mem_uSex > 1) {
        k.mem_uSex = m.mem_uSex;
        k.strSex = SexText(k.mem_uSex);
        k.bMergeChanged = 1;
    }
    // Remarks are appended, not replaced: kept "A" and a merged card C12 with remark "B" give
    // "AC12 备注:B". The import's standard remark is not carried over.
    if (!m.mem_strRemark.isEmpty() && m.mem_strRemark != kImportRemark) {
        k.mem_strRemark += m.mem_strCardId + QStringLiteral(" 备注:") + m.mem_strRemark;
        k.bMergeChanged = 1;
    }
    if (k.mem_strJianPin.isEmpty()) {
        k.mem_strJianPin = PinyinInitials(k.mem_strName);
        k.bMergeChanged = 1;
    }
}

// The call changes k, which receives the summed balance, so pass a copy and not the cached record
// until the commit is through.
int MergeMemberRows(CDBRemote& store, const MemberRec& before, MemberRec& k, const MemberRec& m,
                    QString& failCaption, CMemberStore::MergeFold* fold)
{
    return CMemberStore(store).MergeMembers(before, k, m, failCaption, fold);
}

namespace {

// The session after a committed merge: the merged member's cards and memberships name the kept one.
void MoveCachedReferences(CSession& session, int fromId, int toId)
{
    // Matches are copied out first, so the session's Put calls do not run while its maps are being
    // walked.
    std::vector<MemberCardRec> cards;
    std::vector<ClassMemberRec> memberships;
    for (const auto& [id, branch] : session.Cache().branches) {
        if (!branch)
            continue;
        for (const auto& [cid, card] : branch->cards)
            if (card && card->uMemId == fromId)
                cards.push_back(*card);
        for (const auto& [mid, member] : branch->classMembers)
            if (member && member->uMemId == fromId)
                memberships.push_back(*member);
    }
    for (MemberCardRec& card : cards) {
        card.uMemId = toId;
        session.PutCard(card);
    }
    for (ClassMemberRec& member : memberships) {
        member.uMemId = toId;
        session.PutClassMember(member);
    }
}

} // namespace

MergeOutcome MergeMemberList(CDBRemote& store, CSession& session, const std::vector<int>& ids)
{
    MergeOutcome out;
    const AppCache& cache = session.Cache();
    const MemberRec* kept = ids.empty() ? nullptr : cache.FindCachedMember(ids[0]);
    if (!kept) {
        out.failed = true;
        return out;
    }
    // The list {7, 9, 7} is refused here; otherwise the last step would merge 7 into itself and
    // delete the kept row. Another id standing twice does no harm: it has left the cache by its
    // second turn and is skipped.
    if (std::count(ids.begin() + 1, ids.end(), ids[0]) > 0) {
        ShowMessageBox(QStringLiteral("不能把会员合并到他自己，请先把重复的行移出合并列表"), QStringLiteral("合并失败"), MB_OK);
        out.failed = true;
        return out;
    }
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const MemberRec* merged = cache.FindCachedMember(ids[i]);
        if (!merged)
            continue;
        // The kept record stays as it was read: it is the "before" the changed columns are found
        // against, and it remains right if the transaction fails.
        MemberRec next = *kept;
        TakeOverMemberValues(next, *merged);
        QString caption;
        CMemberStore::MergeFold fold;
        const int rc = RunTransaction(store, [&] {
            fold = {};
            return MergeMemberRows(store, *kept, next, *merged, caption, &fold);
        });
        // Earlier merges stay committed. With {1, 2, 3, 4} and a failure at 3, member 2 is merged
        // and 4 is not tried.
        if (rc != 0) {
            ShowMessageBox(store.GetLastErrorText(), caption, MB_OK);
            out.failed = true;
            return out;
        }
        // Committed: only now does the session follow (the kept member keeps its object).
        session.PutMember(next);
        // Copied because RemoveMember below ends the cached record that merged points to.
        const MemberRec gone = *merged;
        // A class both attended keeps the kept member's membership, as the server now holds it.
        for (const auto& [branchId, rowId] : fold.removed)
            session.RemoveClassMember(branchId, rowId); // not cached: nothing to drop
        for (const ClassMemberRec& row : fold.kept)
            session.PutClassMember(row);
        // Must follow the fold: a membership the server dropped would otherwise be moved to the
        // kept member and stand beside its own for the same class.
        MoveCachedReferences(session, gone.mem_uId, kept->mem_uId);
        if (session.RemoveMember(ids[i]))
            out.removed.push_back(gone);
        ++out.merged;
    }
    return out;
}

bool MergeLists::Search(const AppCache& cache, const QString& text)
{
    const QString needle = text.trimmed().toUpper();
    if (needle.isEmpty())
        return false;
    // Cleared only after the empty check, so a blank search leaves the last result standing.
    m_found.clear();
    for (const auto& [bid, branch] : cache.branches) {
        if (!branch)
            continue;
        for (const auto& [id, m] : branch->members) {
            // Leaving these out keeps an id from standing in both lists.
            if (!m || std::find(m_merge.begin(), m_merge.end(), id) != m_merge.end())
                continue;
            if (m->mem_strName.contains(needle) || PinyinInitials(m->mem_strName).contains(needle) ||
                m->mem_strPhone.contains(needle))
                m_found.push_back(id);
        }
    }
    return true;
}

bool MergeLists::AddToMerge(int row)
{
    if (row < 0 || row >= static_cast<int>(m_found.size()))
        return false;
    // With merge {9}, found {4, 5, 6} and row 1, the lists become {9, 5} and {4, 6}. The id is
    // read before the erase shifts the rows.
    m_merge.push_back(m_found[static_cast<std::size_t>(row)]);
    m_found.erase(m_found.begin() + row);
    return true;
}

// Removing row 0 makes the next id the kept member.
bool MergeLists::RemoveFromMerge(int row)
{
    if (row < 0 || row >= static_cast<int>(m_merge.size()))
        return false;
    m_found.push_back(m_merge[static_cast<std::size_t>(row)]);
    m_merge.erase(m_merge.begin() + row);
    return true;
}

void MergeLists::AddAllToMerge()
{
    // Appending leaves the kept member first; into an empty list, the first search row becomes the
    // kept one.
    m_merge.insert(m_merge.end(), m_found.begin(), m_found.end());
    m_found.clear();
}

void MergeLists::ClearMerge()
{
    m_found.insert(m_found.end(), m_merge.begin(), m_merge.end());
    m_merge.clear();
}

void MergeLists::DropUncached(const AppCache& cache)
{
    auto gone = [&cache](int id) { return cache.FindCachedMember(id) == nullptr; };
    // The order of the rest stays, but if the first id goes, the next one becomes the kept member.
    std::erase_if(m_merge, gone);
    std::erase_if(m_found, gone);
}

QStringList MergeRowTexts(const MemberRec& m)
{
    return {m.mem_strCardId, m.mem_strName, SexText(m.mem_uSex), m.mem_strBirth, m.mem_strPhone, m.mem_strAddDate};
}
