// Loads of the application cache from the server.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"

int CDBRemote::LoadBranchesIntoCache()
{
    if (!g_appCache) {
        lastError = QStringLiteral("no application cache");
        return 1;
    }
    auto result =
        QueryResult(StrFormat("SELECT * from librarys where lb_uCompId=%d;", g_appCache->companyId), 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto branch = std::make_unique<BranchRec>(BranchRec::FromRemoteRow(*row));
        const int id = branch->lb_uId;
        auto holder = std::make_unique<BranchCache>(id);
        holder->branch = std::move(branch);
        g_appCache->branches[id] = std::move(holder);
    }
    return 0;
}
