#pragma once
// The company cache file's copies of server rows (press, t_teacher, memtype, member,
// membkcards): their writers, and the loaders that fill the application cache from them.
// The cache never holds a password: both password columns are written empty.

#include "data/records/records_cards.h"
#include "platform/messages.h"

#include <cstddef>
#include <string>
#include <vector>

class AppCache;
class CDBLocal;
struct CardTypeRec;
struct MemberCardRec;
struct MemberRec;
struct PublisherRec;
struct TeacherRec;

// ---- writers: SQLite result codes, 0 on success ----
// Trims the name and recomputes its pinyin initials into rec; opens the file around the
// statement when the store is closed.
[[nodiscard]] int ReplacePress(CDBLocal& store, PublisherRec& rec);
// Trims the name (front) and the card number (end) and recomputes the initials into rec.
[[nodiscard]] int ReplaceTeacher(CDBLocal& store, TeacherRec& rec);
// 1 when a closed store cannot be opened; closes it again when it opened it.
[[nodiscard]] int ReplaceCardType(CDBLocal& store, const CardTypeRec& rec);
// 5 when a closed store cannot be opened, 4 when the statement fails.
[[nodiscard]] int ReplaceMember(CDBLocal& store, const MemberRec& rec);
// Opens the file around the statement when the store is closed.
[[nodiscard]] int ReplaceCard(CDBLocal& store, const MemberCardRec& rec);
// The member's row and its cards, together or not at all.
[[nodiscard]] int DeleteLocalMember(CDBLocal& store, const MemberRec& rec);

// ---- loaders into the application cache ----
// Each runs at most once successfully (the cache's flags); 1 when the query fails (nothing
// is filed and the flag stays unset), else 0. A record whose branch the cache does not hold
// yet gets a new BranchCache.
[[nodiscard]] int LoadLocalMembers(CDBLocal& store, AppCache& cache, bool currentBranchOnly);
// Cards below status 9 of the company; skipped while cache.cardsLoaded is set.
[[nodiscard]] int LoadLocalCards(CDBLocal& store, AppCache& cache);
// The cards of the condition on the card table (an SQL condition of this program's own).
[[nodiscard]] int LoadCardsIntoCache(CDBLocal& store, AppCache& cache, const std::string& where);
[[nodiscard]] int LoadLocalCardTypes(CDBLocal& store, AppCache& cache);

// Rewrites the card table from the cards in memory (branches and cards in id order), in
// one transaction; on failure the table stays as it was and the failing code is returned.
[[nodiscard]] int SaveCachedCardsToLocal(CDBLocal& store, const AppCache& cache);
// The cached cards in that order, copied for a worker that writes them (their carts stay).
std::vector<MemberCardRec> CachedCardsInOrder(const AppCache& cache);
// The same copy a slice at a time, for a window thread that must not wait for every card at
// once: each Step copies up to count more cards in that order, as they are at that step.
class CachedCardCopy {
public:
    // True once every card is copied.
    bool Step(const AppCache& cache, std::size_t count);
    std::vector<MemberCardRec>& Cards() { return m_cards; }

private:
    std::vector<MemberCardRec> m_cards;
    bool m_started = false;
    bool m_done = false;
    // The branch being copied and its last card copied.
    bool m_inBranch = false;
    int m_branchId = 0;
    bool m_haveCard = false;
    int m_lastCardId = 0;
};
// Rewrites the card table from the cards as SaveCachedCardsToLocal does.
[[nodiscard]] int SaveCardsToLocal(CDBLocal& store, const std::vector<MemberCardRec>& cards);

// Why the start-up cache load ended early: lParam of UM_LOAD_DONE wParam 0, whose payload
// is the reason as a QString (empty when there is none).
enum CacheLoadFailure : int {
    kLoadNoLocalStore = 1,
    kLoadServerGone = 2,
    kLoadBranchesFailed = 3,
    kLoadCacheUnreadable = 4,
};

// The start-up cache load on a worker thread: the company's branches from the server, then
// members, cards and card types from the cache file into a cache of its own, with
// UM_SYNC_PROGRESS to the owner, then UM_LOAD_DONE wParam 2 whose payload is that cache
// (std::shared_ptr<AppCache>; the window adopts it with AppCache::AdoptLoad). Any failure
// ends it with UM_LOAD_DONE wParam 0 (lParam a CacheLoadFailure), so the owner never waits
// for an end that cannot come.
void LoadCacheThread(WindowHandle owner, CDBLocal* store, int companyId, int branchId);
