#pragma once
// The catalogue dictionaries: shelves, categories, publishers, variants, wishes: the statements of one area over a connection of the core store.
// Built on the spot for the call: CCatalogStore(store).Method(...).

#include "data/dbremote.h"

#include <memory>
#include <string>
#include <vector>

class CCatalogStore {
public:
    explicit CCatalogStore(CDBRemote& db) : m_db(db) {}

    // Shelves: ids are a serial per branch. A shelf with an id replaces that row; id 0 is added.
    int SaveShelf(struct ShelfRec& rec);
    // The new id goes into rec.
    int AddShelf(struct ShelfRec& rec);
    int UpdateShelf(const struct ShelfRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditShelf(const struct ShelfRec& read, const struct ShelfRec& edited);
    int ListShelves(std::vector<std::unique_ptr<struct ShelfRec>>& list, int branchId);
    int ListShelvesBySql(std::vector<std::unique_ptr<struct ShelfRec>>& list, const std::string& sql);
    // Shelf id 0 is refused: emptying a branch is DeleteAllShelvesOfBranch. The root shelf
    // and a shelf that copies stand on are refused; sub-shelves move up to its parent.
    int DeleteShelf(int branchId, int shelfId);
    int DeleteAllShelvesOfBranch(int branchId);
    // Deletes every shelf of the branch but the root, refused while copies stand on them.
    int ClearShelvesOfBranch(int branchId);
    // Categories: one save (a replace by branch and code) for new and changed ones.
    int SaveCategory(const struct BookClsRec& rec);
    // A new category: refused when the branch already has the code.
    int AddCategory(const struct BookClsRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditCategory(const struct BookClsRec& read, const struct BookClsRec& edited);
    // Deletes the category and moves its children up to its parent. An empty code is refused:
    // emptying a branch is DeleteAllCategoriesOfBranch. The root and a category that copies
    // use are refused.
    int DeleteCategory(const struct BookClsRec& rec);
    int DeleteAllCategoriesOfBranch(int branchId);
    // Ordered by parent code, then code.
    int ListCategories(std::vector<std::unique_ptr<struct BookClsRec>>& list, int branchId);
    int ListCategoriesBySql(std::vector<std::unique_ptr<struct BookClsRec>>& list, const std::string& sql);
    // Publishers, shared by all companies. The new id goes into rec; 1 when the server gives none.
    int AddPress(struct PublisherRec& rec);
    int UpdatePress(const struct PublisherRec& rec);
    // AddPress unless a publisher of the name is on the server already (2 then, nothing added).
    int AddNewPress(struct PublisherRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditPress(const struct PublisherRec& read, const struct PublisherRec& edited);
    int ListPresses(std::vector<std::unique_ptr<struct PublisherRec>>& list);
    // Id 0 is refused.
    int DeletePress(int id);
    // Dictionary values: one serial per branch over all classes. A value with an id replaces
    // that row; id 0 is added.
    int ReplaceVariant(struct VariantRec& rec);
    // The new id goes into rec.
    int AddVariant(struct VariantRec& rec);
    int RenameVariant(const struct VariantRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditVariant(const struct VariantRec& read, const struct VariantRec& edited);
    // Value id 0 is refused: emptying a branch is DeleteAllVariantsOfBranch.
    int DeleteVariant(int branchId, int variantId);
    int DeleteAllVariantsOfBranch(int branchId);
    int ListVariants(std::vector<std::unique_ptr<struct VariantRec>>& list, int branchId, int classId);
    // Purchase wishes of a branch, a member's together; 0 or the error code.
    int ListPurchaseWishes(std::vector<std::unique_ptr<struct PurchaseWishRec>>& list, int branchId);
    int ListPurchaseWishesBySql(std::vector<std::unique_ptr<struct PurchaseWishRec>>& list, const std::string& sql);

private:
    CDBRemote& m_db;
};
