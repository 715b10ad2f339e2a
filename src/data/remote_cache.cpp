// Loads of the application cache from the server.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"

int CDBRemote::LoadBranchesIntoCache(AppCache& cache)
{
    auto result = QueryResult(StrFormat("SELECT * from librarys where lb_uCompId=%d;", cache.companyId), 1);
    if (!result)
        return 1;
    // Filled apart from the cache and handed over after the last row; a failed query returns 1
    // before this point and leaves the cache as it was.
    BranchMap fresh;
    while (auto row = result->FetchRow()) {
        auto branch = std::make_unique<BranchRec>(BranchRec::FromRemoteRow(*row));
        // Read now because branch is null once moved into its holder.
        const int id = branch->lb_uId;
        auto holder = std::make_unique<BranchCache>(id);
        holder->branch = std::move(branch);
        fresh[id] = std::move(holder);
    }
    cache.AdoptBranches(std::move(fresh));
    return 0;
}
