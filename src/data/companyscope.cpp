/*
 * Builds the SQL text that keeps a statement to one company's rows: the branch ids are read from
 * the server and then written out as a literal list, or one member is picked by a where-term.
 */
#include "data/companyscope.h"

#include "data/dbremote.h"
#include "data/text/textutil.h"

#include <algorithm>

int ListCompanyBranchIds(CDBRemote& store, int companyId, std::vector<int>& branchIds)
{
    auto result = store.QueryResult(StrFormat("select lb_uId from librarys where lb_uCompId=%d order by lb_uId;", companyId), 1);
    if (!result)
        return 1;
    branchIds.clear();
    while (auto row = result->FetchRow())
        branchIds.push_back(row->GetIntAt(0));
    return 0;
}

std::string BranchIdList(const std::vector<int>& branchIds)
{
    if (branchIds.empty())
        return "(NULL)";
    std::string list = "(";
    // A size of 1 means only the bracket is there, so the first id gets no comma: 4 and 7 give
    // "(4,7)".
    for (const int id : branchIds)
        list += StrFormat(list.size() > 1 ? ",%d" : "%d", id);
    return list + ")";
}

int CompanyBranchList(CDBRemote& store, int companyId, std::initializer_list<int> alsoBranches, std::string& list)
{
    std::vector<int> ids;
    if (ListCompanyBranchIds(store, companyId, ids) != 0)
        return 1;
    for (const int id : alsoBranches)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    list = BranchIdList(ids);
    return 0;
}

std::string CompanyMemberTerm(int companyId, int branchId, int memberId)
{
    // The comparison is 0 for the wanted branch and 1 for others, so its row sorts first.
    return StrFormat("mem_uCompId=%d and mem_uId=%d order by mem_uLibId<>%d, mem_uLibId limit 1", companyId, memberId,
                     branchId);
}
