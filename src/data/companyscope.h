#pragma once
// Where a company's rows lie. Member ids repeat across companies (an earlier stand-alone import
// kept the old files' ids), so a statement that names a member by its id also names the branches of
// the member's company, written out: a sub-select over librarys becomes a semi-join that reads
// other companies' rows.

#include <initializer_list>
#include <string>
#include <vector>

class CDBRemote;

// The ids of the company's branches, as the server holds them now (a branch opened at another
// desk counts). 0, or 1 when the query failed (error text kept).
[[nodiscard]] int ListCompanyBranchIds(CDBRemote& store, int companyId, std::vector<int>& branchIds);

// "(1,2,3)"; "(NULL)" for no branch, which matches nothing.
std::string BranchIdList(const std::vector<int>& branchIds);

// The company's branches as BranchIdList writes them, alsoBranches always among them (a
// member's own branch, should the company's list not name it). 0, or 1 when the query failed.
[[nodiscard]] int CompanyBranchList(CDBRemote& store, int companyId, std::initializer_list<int> alsoBranches, std::string& list);

// The where-term of the company's member of that id, ending in its order and limit: where the
// company holds the id in several branches (an imported branch keeps its old ids), the one of
// branchId first. Keyed by (mem_uCompId, mem_uId).
std::string CompanyMemberTerm(int companyId, int branchId, int memberId);
