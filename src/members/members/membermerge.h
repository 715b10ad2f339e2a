#pragma once
// Folding duplicate member records into one: the kept member takes over the merged one's
// phone, sex, remark and balance, every row that refers to the merged member is moved onto
// the kept one, and the merged member's row is deleted, one transaction per merged member.

#include "data/appcache.h"
#include "data/store/memberstore.h"

#include <QString>
#include <QStringList>
#include <vector>

class CDBRemote;
class CSession;

// The values kept takes over from merged (phone, sex, remark, pinyin); sets bMergeChanged on
// kept when any of them changed. The balance is the server's business (MergeMemberRows).
void TakeOverMemberValues(MemberRec& kept, const MemberRec& merged);

// Inside an open transaction: locks both members' rows (either gone fails the step), writes
// the columns in which kept differs from before (kept is before updated by TakeOverMemberValues),
// adds merged's stored balance to kept's on the server and puts the result into kept, moves
// every reference of merged onto kept and deletes merged's row, folding the memberships of a
// class both attend (CMemberStore::MergeMembers). 0, or the failing step's code with its
// caption in failCaption.
[[nodiscard]] int MergeMemberRows(CDBRemote& store, const MemberRec& before, MemberRec& kept, const MemberRec& merged,
                    QString& failCaption, CMemberStore::MergeFold* fold = nullptr);

struct MergeOutcome {
    int merged = 0;       // members merged and deleted
    bool failed = false;  // the merge stopped at a failure (message shown)
    std::vector<MemberRec> removed; // the merged members, for the cache file
};

// Merges the members of ids (ids[0] is kept) in list order, each in a transaction of its own;
// after each commit the session follows: the kept member takes the new values, the merged one's
// cached cards and class memberships move to the kept one and the merged member leaves the
// cache. A member no longer cached is skipped; the kept member standing again in the list is
// refused before anything is written. Failures are shown as message boxes.
MergeOutcome MergeMemberList(CDBRemote& store, CSession& session, const std::vector<int>& ids);

// The two lists of the merge window as member ids: the merge list (its first id is kept) and
// the search result. A member stands in at most one of them, once.
class MergeLists {
public:
    const std::vector<int>& Merge() const { return m_merge; }
    const std::vector<int>& Found() const { return m_found; }

    // The search: the trimmed, upper-cased text against the name, its pinyin initials and the
    // phone of every cached member of every branch; members in the merge list are left out.
    // An empty text changes nothing (false).
    bool Search(const AppCache& cache, const QString& text);
    // Moves the search row to the end of the merge list, and back; false for a bad row.
    bool AddToMerge(int foundRow);
    bool RemoveFromMerge(int mergeRow);
    void AddAllToMerge();
    void ClearMerge();
    // Ids whose member left the cache go.
    void DropUncached(const AppCache& cache);
    void ClearMergeAfterSuccess() { m_merge.clear(); }

private:
    std::vector<int> m_merge;
    std::vector<int> m_found;
};

// The row texts of both grids: number, name, sex, birth, phone, add date.
QStringList MergeRowTexts(const MemberRec& member);
