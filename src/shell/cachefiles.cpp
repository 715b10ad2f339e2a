/*
 * Moves members and cards between the application cache and this workstation's cache file. Calls
 * on the window thread pass one guard that needs both to exist, while a full card rewrite can also
 * run on a worker from its own copy. Both kinds of rewrite share one mutex and one numbering of
 * copies, which settles which set of cards stays in the file.
 */
#include "shell/cachefiles.h"

#include "data/appcache.h"
#include "local/localcache.h"
#include "platform/appdir.h"
#include "platform/worker.h"

#include <cstdint>
#include <mutex>

std::unique_ptr<CDBLocal> g_localStore;

QString CacheFilePath(int companyId)
{
    return QStringLiteral("%1/comp%2.cach").arg(g_appDir + QStringLiteral("cach")).arg(companyId);
}

namespace {

template <typename Job>
int OnCacheFile(Job job)
{
    if (!g_localStore || !g_appCache)
        return kNoCacheFile;
    return job(*g_localStore, *g_appCache);
}

} // namespace

namespace {

// Rewrites of the card table, one at a time; each copy of the cards is numbered when taken,
// and a rewrite from a copy older than the one last written is left out.
std::mutex g_cardRewrite;
unsigned g_cardCopiesTaken = 0; // window thread
unsigned g_cardCopyWritten = 0; // under g_cardRewrite

template <typename Write>
int RewriteIfNewest(unsigned copy, Write write)
{
    std::lock_guard<std::mutex> lock(g_cardRewrite);
    // If copies 4 and 5 exist and 5 is written first, 4 is skipped here and still reports 0.
    if (copy < g_cardCopyWritten)
        return 0;
    const int rc = write();
    // A failed rewrite leaves the mark alone, so an older copy still waiting may be written.
    if (rc == 0)
        g_cardCopyWritten = copy;
    return rc;
}

} // namespace

int SaveCachedCardsToLocal()
{
    return OnCacheFile([](CDBLocal& store, AppCache& cache) {
        // The window thread waits here while a worker is rewriting.
        return RewriteIfNewest(++g_cardCopiesTaken, [&] { return SaveCachedCardsToLocal(store, cache); });
    });
}

bool StartSavingCachedCardsToLocal(WindowHandle owner, int stage)
{
    if (!g_localStore || !g_appCache)
        return false;
    CardTableCopy copy;
    copy.Step(SIZE_MAX);
    return StartSavingCardCopyToLocal(owner, stage, std::move(copy));
}

CardTableCopy::CardTableCopy() : m_copy(std::make_shared<CachedCardCopy>()), m_number(++g_cardCopiesTaken) {}

bool CardTableCopy::Step(std::size_t count)
{
    // No cache counts as finished, so a loop that steps until true ends.
    return !g_appCache || m_copy->Step(*g_appCache, count);
}

bool StartSavingCardCopyToLocal(WindowHandle owner, int stage, CardTableCopy copy)
{
    if (!g_localStore || !g_appCache)
        return false;
    // The worker gets only the path, because g_localStore belongs to the window thread.
    const QString path = g_localStore->Path();
    StartWorker([owner, stage, cards = copy.m_copy, number = copy.m_number, path] {
        const int rc = RewriteIfNewest(number, [&] {
            CDBLocal file(path);
            file.SetBusyTimeout(kCacheFileBusyMs);
            const int opened = file.Open();
            // A failed open travels out as the rewrite's code and is posted to owner.
            return opened != 0 ? opened : SaveCardsToLocal(file, cards->Cards());
        });
        PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(stage), rc);
    });
    return true;
}

int DeleteLocalMember(const MemberRec& member)
{
    return OnCacheFile([&member](CDBLocal& store, AppCache&) { return DeleteLocalMember(store, member); });
}

int LoadLocalMembers(bool currentBranchOnly)
{
    return OnCacheFile([currentBranchOnly](CDBLocal& store, AppCache& cache) {
        return LoadLocalMembers(store, cache, currentBranchOnly);
    });
}

int LoadLocalCards()
{
    return OnCacheFile([](CDBLocal& store, AppCache& cache) { return LoadLocalCards(store, cache); });
}
