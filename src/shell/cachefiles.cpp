#include "shell/cachefiles.h"

#include "data/appcache.h"
#include "local/localcache.h"
#include "platform/appdir.h"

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

int SaveCachedCardsToLocal()
{
    return OnCacheFile([](CDBLocal& store, AppCache& cache) { return SaveCachedCardsToLocal(store, cache); });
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
