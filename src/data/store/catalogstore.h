#pragma once
// The catalogue dictionaries: shelves, categories, publishers, variants, wishes: the statements of one area over a connection of the core store.
// Built on the spot for the call: CCatalogStore(store).Method(...).

#include <memory>
#include <string>
#include <vector>

class CDBRemote;

class CCatalogStore {
public:
    explicit CCatalogStore(CDBRemote& db) : m_db(db) {}

    // Shelves: ids are a serial per branch. A shelf with an id replaces that row; id 0 is added.
    [[nodiscard]] int SaveShelf(struct ShelfRec& rec);
    // The new id goes into rec.
    [[nodiscard]] int AddShelf(struct ShelfRec& rec);
    [[nodiscard]] int UpdateShelf(const struct ShelfRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditShelf(const struct ShelfRec& read, const struct ShelfRec& edited);
    [[nodiscard]] int ListShelves(std::vector<std::unique_ptr<struct ShelfRec>>& list, int branchId);
    [[nodiscard]] int ListShelvesBySql(std::vector<std::unique_ptr<struct ShelfRec>>& list, const std::string& sql);
    // Shelf id 0 is refused: emptying a branch is DeleteAllShelvesOfBranch. The root shelf
    // and a shelf that copies stand on are refused; sub-shelves move up to its parent.
    [[nodiscard]] int DeleteShelf(int branchId, int shelfId);
    [[nodiscard]] int DeleteAllShelvesOfBranch(int branchId);
    // Deletes every shelf of the branch but the root, refused while copies stand on them.
    [[nodiscard]] int ClearShelvesOfBranch(int branchId);
    // Categories: one save (a replace by branch and code) for new and changed ones.
    [[nodiscard]] int SaveCategory(const struct BookClsRec& rec);
    // A new category: refused when the branch already has the code.
    [[nodiscard]] int AddCategory(const struct BookClsRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditCategory(const struct BookClsRec& read, const struct BookClsRec& edited);
    // Deletes the category and moves its children up to its parent. An empty code is refused:
    // emptying a branch is DeleteAllCategoriesOfBranch. The root and a category that copies
    // use are refused.
    [[nodiscard]] int DeleteCategory(const struct BookClsRec& rec);
    [[nodiscard]] int DeleteAllCategoriesOfBranch(int branchId);
    // Ordered by parent code, then code.
    [[nodiscard]] int ListCategories(std::vector<std::unique_ptr<struct BookClsRec>>& list, int branchId);
    [[nodiscard]] int ListCategoriesBySql(std::vector<std::unique_ptr<struct BookClsRec>>& list, const std::string& sql);
    // Publishers, shared by all companies. The new id goes into rec; 1 when the server gives none.
    [[nodiscard]] int AddPress(struct PublisherRec& rec);
    [[nodiscard]] int UpdatePress(const struct PublisherRec& rec);
    // AddPress unless a publisher of the name is on the server already (2 then, nothing added).
    [[nodiscard]] int AddNewPress(struct PublisherRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditPress(const struct PublisherRec& read, const struct PublisherRec& edited);
    [[nodiscard]] int ListPresses(std::vector<std::unique_ptr<struct PublisherRec>>& list);
    // Id 0 is refused.
    [[nodiscard]] int DeletePress(int id);
    // Dictionary values: one serial per branch over all classes. A value with an id replaces
    // that row; id 0 is added.
    [[nodiscard]] int ReplaceVariant(struct VariantRec& rec);
    // The new id goes into rec.
    [[nodiscard]] int AddVariant(struct VariantRec& rec);
    [[nodiscard]] int RenameVariant(const struct VariantRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditVariant(const struct VariantRec& read, const struct VariantRec& edited);
    // Value id 0 is refused: emptying a branch is DeleteAllVariantsOfBranch.
    [[nodiscard]] int DeleteVariant(int branchId, int variantId);
    [[nodiscard]] int DeleteAllVariantsOfBranch(int branchId);
    [[nodiscard]] int ListVariants(std::vector<std::unique_ptr<struct VariantRec>>& list, int branchId, int classId);
    // Purchase wishes of a branch, a member's together; 0 or the error code.
    [[nodiscard]] int ListPurchaseWishes(std::vector<std::unique_ptr<struct PurchaseWishRec>>& list, int branchId);
    [[nodiscard]] int ListPurchaseWishesBySql(std::vector<std::unique_ptr<struct PurchaseWishRec>>& list, const std::string& sql);

private:
    CDBRemote& m_db;
};
