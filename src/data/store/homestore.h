#pragma once
// Home statistics and items: the statements of one area over a connection of the core store.
// Built on the spot for the call: CHomeStore(store).Method(...).

#include <memory>
#include <string>
#include <vector>

class CDBRemote;
class lumMySqlResult;

class CHomeStore {
public:
    explicit CHomeStore(CDBRemote& db) : m_db(db) {}

    // Two numbers of one statement's first row (the second 0 when it has one column).
    [[nodiscard]] int CountPair(const std::string& sql, int& first, int& second);
    [[nodiscard]] int CountOne(const std::string& sql, int& count);
    [[nodiscard]] int CountOwnedBooks(int branchId, int& copies, int& titles);
    [[nodiscard]] int CountTodayBorrows(int branchId, int& members, int& loans);
    [[nodiscard]] int CountTodayReturns(int branchId, int& members, int& loans);
    [[nodiscard]] int CountValidCards(int branchId, int& valid, int& issuedToday);
    [[nodiscard]] int CountExpiredCards(int branchId, int days, int& expired, int& expiring);
    [[nodiscard]] int CountTodayConsultations(int branchId, int& consultations, int& trials);
    [[nodiscard]] int CountTodayEnrolments(int branchId, int& enrolments, int& tuition);
    [[nodiscard]] int CountTodayRecharges(int branchId, int& recharges, int& cash);
    [[nodiscard]] int CountBirthdays(int branchId, int days, int& today, int& coming);
    [[nodiscard]] int AddAssetClass(struct AssetClassRec& rec);
    // Refused while items use the class, and for id 0.
    [[nodiscard]] int DeleteAssetClass(const struct AssetClassRec& rec);
    [[nodiscard]] int RenameAssetClass(const struct AssetClassRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditAssetClass(const struct AssetClassRec& read, const struct AssetClassRec& edited);
    [[nodiscard]] int ListAssetClasses(std::vector<std::unique_ptr<struct AssetClassRec>>& list, int companyId);
    [[nodiscard]] int AddAsset(struct AssetRec& rec);
    [[nodiscard]] int UpdateAsset(const struct AssetRec& rec);
    // For an item written into a class inside the caller's transaction: 0 while the class is
    // there, share-locked until the caller commits; 1 with "类别已被其他操作修改，请刷新后重试".
    [[nodiscard]] int LockAssetClassForItem(int companyId, int classId);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditAsset(const struct AssetRec& read, const struct AssetRec& edited);
    [[nodiscard]] int DeleteAsset(const struct AssetRec& rec);
    [[nodiscard]] int ListAssets(std::vector<std::unique_ptr<struct AssetRec>>& list, int companyId);
    // One row per class: the class name in column "物品", then one count per branch name.
    std::unique_ptr<lumMySqlResult> QueryAssetCountsByBranch(int companyId);
    // The summary above as texts; 0, or 1 when a query failed.
    [[nodiscard]] int ReadAssetSummary(int companyId, struct AssetSummary& out);
    // Deletes every item class of the company; refused ("物品类别已启用，不允许清空") while it
    // has items.
    [[nodiscard]] int ClearAssetClasses(int companyId);

private:
    CDBRemote& m_db;
};
