#pragma once
// The company's cache file of this workstation, opened after the login, and the services of
// the pages on it. They run on the window thread, on g_localStore and g_appCache; a worker
// that needs cached rows loads them into its own AppCache and hands that over (AdoptLoad).

#include "local/dblocal.h"
#include "local/localcache.h"
#include "platform/messages.h"

#include <QString>
#include <cstddef>
#include <memory>

struct MemberRec;

// Null until the cache file is open; freed at exit.
extern std::unique_ptr<CDBLocal> g_localStore;

// The cache file of a company: the folder "cach" of the program folder, "comp<id>.cach".
QString CacheFilePath(int companyId);

// Each gives 0 on success; kNoCacheFile without an open cache file or an application cache,
// else the store's result code.
constexpr int kNoCacheFile = -1;
// Rewrites the card table of the cache file from every cached card, in one transaction.
int SaveCachedCardsToLocal();
// The same off the window thread: the cards are copied here and written by a worker over a
// connection of its own, which then posts UM_LOAD_DONE (wParam stage, lParam the result) to
// owner. A rewrite from an older copy never replaces a newer one. False, with nothing
// started or posted, without a cache file.
bool StartSavingCachedCardsToLocal(WindowHandle owner, int stage);
// The copy of the cached cards for such a rewrite taken a slice at a time, for a page that
// must not keep the window waiting for every card. Its number is taken when it is made, so a
// rewrite from the whole cache started meanwhile is not replaced by it.
class CardTableCopy {
public:
    CardTableCopy();
    // Copies up to count more cards of g_appCache; true once all are copied.
    bool Step(std::size_t count);

private:
    friend bool StartSavingCardCopyToLocal(WindowHandle owner, int stage, CardTableCopy copy);
    std::shared_ptr<CachedCardCopy> m_copy;
    unsigned m_number;
};
// StartSavingCachedCardsToLocal with a copy taken in full.
bool StartSavingCardCopyToLocal(WindowHandle owner, int stage, CardTableCopy copy);
// How long a statement on the cache file waits while another connection writes it.
constexpr int kCacheFileBusyMs = 5000;
// The member's row and its cards leave the cache file, together or not at all.
int DeleteLocalMember(const MemberRec& member);
// The members of the current branch (or of the company) into g_appCache, once per run.
int LoadLocalMembers(bool currentBranchOnly);
// The company's cards below status 9 into g_appCache, once per run.
int LoadLocalCards();
