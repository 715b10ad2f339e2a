// Loads of the application cache from the server.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/store/orgstore.h"
#include "data/text/textutil.h"

// Loads one company's branches and classes from the server into the application cache. Each load
// selects by company id, builds its map apart from the cache and hands it over with a move once
// the rows are read, so a failed query returns 1 and leaves the cache as it was.
int COrgStore::LoadBranchesIntoCache(AppCache& cache)
{
    auto result = m_db.QueryResult(StrFormat("SELECT * from librarys where lb_uCompId=%d;", cache.companyId), 1);
    if (!result)
        return 1;
    BranchMap fresh;
    while (auto row = result->FetchRow()) {
        auto branch = std::make_unique<BranchRec>(BranchRec::FromRemoteRow(*row));
        // Taken before the record is moved into its holder, after which branch is null.
        const int id = branch->lb_uId;
        auto holder = std::make_unique<BranchCache>(id);
        holder->branch = std::move(branch);
        fresh[id] = std::move(holder);
    }
    cache.AdoptBranches(std::move(fresh));
    return 0;
}

int COrgStore::ListClassesOfCompany(std::map<int, std::map<int, std::unique_ptr<ClassRec>>>& byBranch, int companyId)
{
    auto result = m_db.QueryResult(StrFormat("select * from t_class where uCompId=%d;", companyId), 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto cls = std::make_unique<ClassRec>(ClassRec::FromRemoteRow(*row));
        // The first class of a branch creates that branch's inner map; a repeated class id
        // replaces the earlier record.
        auto& branch = byBranch[cls->uLibId];
        const int id = cls->uClassId;
        branch[id] = std::move(cls);
    }
    return 0;
}

int COrgStore::LoadClassesToCache(AppCache& cache)
{
    std::map<int, RecordMap<ClassRec>> byBranch;
    if (ListClassesOfCompany(byBranch, cache.companyId) != 0)
        return 1;
    cache.AdoptClasses(std::move(byBranch));
    return 0;
}
