#pragma once
// Companies and branches: the statements of one area over a connection of the core store.
// Built on the spot for the call: COrgStore(store).Method(...).

#include <map>
#include <memory>
#include <vector>

class CDBRemote;
class AppCache;

class COrgStore {
public:
    explicit COrgStore(CDBRemote& db) : m_db(db) {}

    // 0, or 3 when the phone belongs to another branch of the company (nothing is written). A branch
    // of the same phone and name is updated instead (also one that another desk adds at the same
    // time); a new branch gets its root category.
    [[nodiscard]] int AddBranch(struct BranchRec& rec);
    // Writes the branch of rec.lb_uId inside rec.lb_uCompId; 1 when the company has no such branch.
    [[nodiscard]] int UpdateBranch(const struct BranchRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditBranch(const struct BranchRec& read, const struct BranchRec& edited);
    // Id 0 is refused.
    [[nodiscard]] int DeleteBranch(int id);
    // The page's delete after its confirmation: only the branch as it read it (its key and every
    // column its editor writes); 1 with "分馆/校区已被其他操作修改，请刷新后重试" when another desk
    // changed or deleted it meanwhile.
    [[nodiscard]] int DeleteBranch(const struct BranchRec& read);
    // Looks for a branch of rec.lb_uCompId with rec.lb_strPhone (an empty phone finds none): 1 when
    // none, else rec holds the found branch and the result is 0 when its name was rec's name, 3 when not.
    [[nodiscard]] int FindBranchByPhone(struct BranchRec* rec);
    std::unique_ptr<struct BranchRec> GetBranch(int id);
    [[nodiscard]] int ListBranches(std::vector<std::unique_ptr<struct BranchRec>>& list, int companyId);
    [[nodiscard]] int AddCompany(struct CompanyRec& rec);
    [[nodiscard]] int UpdateCompany(const struct CompanyRec& rec);
    // Id 0 is refused.
    [[nodiscard]] int DeleteCompany(int id);
    // count 0: every company; otherwise count companies from offset, in id order.
    [[nodiscard]] int ListCompanies(std::vector<std::unique_ptr<struct CompanyRec>>& list, int offset, int count);
    // The branches of the cache's company, adopted into it (AppCache::AdoptBranches;
    // remote_cache.cpp). A worker loads into a cache of its own.
    [[nodiscard]] int LoadBranchesIntoCache(AppCache& cache);
    // Every class of the company, filed by branch then id: records of the caller's own, so a
    // worker may run it.
    [[nodiscard]] int ListClassesOfCompany(std::map<int, std::map<int, std::unique_ptr<struct ClassRec>>>& byBranch, int companyId);
    // ListClassesOfCompany for the cache's company, adopted into it (AppCache::AdoptClasses).
    // It writes the cache: run it on the thread that owns the cache (the window thread); a
    // worker lists into its own maps and hands them over.
    [[nodiscard]] int LoadClassesToCache(AppCache& cache);

private:
    CDBRemote& m_db;
};
