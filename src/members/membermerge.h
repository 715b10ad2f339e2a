#pragma once
// Folding duplicate member records into one: the kept member takes over the merged one's
// phone, sex, remark and balance, every row that refers to the merged member is moved onto
// the kept one, and the merged member's row is deleted, one transaction per merged member.

#include "data/appcache.h"

#include <QString>
#include <vector>

class CDBRemote;

// A table column that holds a member id, and the caption of the message when moving it fails.
struct MemberReference {
    const char* table;
    const char* column;
    const char* failCaption; // UTF-8
};
// Every member reference of the schema, in the order the merge moves them.
const std::vector<MemberReference>& MemberReferences();

// The values kept takes over from merged (phone, sex, remark, pinyin, balance); sets
// bMergeChanged on kept when any of them changed.
void TakeOverMemberValues(MemberRec& kept, const MemberRec& merged);

// Inside an open transaction: writes kept's taken-over values (kept is the record already
// updated by TakeOverMemberValues), moves every reference of merged onto kept and deletes
// merged's row. 0, or the failing step's code with its caption in failCaption.
int MergeMemberRows(CDBRemote& store, const MemberRec& kept, const MemberRec& merged, QString& failCaption);

struct MergeOutcome {
    int merged = 0;       // members merged and deleted
    bool failed = false;  // the merge stopped at a failure (message shown)
    std::vector<MemberRec> removed; // the merged members, for the cache file
};

// Merges the members of ids (ids[0] is kept) in list order, each in a transaction of its own;
// after each commit the cache follows: the kept member takes the new values, the merged one's
// cached cards and class memberships move to the kept one and the merged member leaves the
// cache. A member no longer cached is skipped; the kept member standing again in the list is
// refused before anything is written. Failures are shown as message boxes.
MergeOutcome MergeMemberList(CDBRemote& store, AppCache& cache, const std::vector<int>& ids);
