#pragma once
// The decisions of the base data pages without a window: where each category and shelf goes
// in its tree, the checks of the category form, and what the cache does after a deletion.

#include "data/appcache.h"

#include <QString>

#include <vector>

// One record of a tree list as the tree shows it: its index in the list and the position,
// within the placements, of the record it hangs under (-1 at the top level). Parents always
// come before their children; siblings keep their list order.
struct TreePlacement {
    std::size_t index = 0;
    int parent = -1;
};

// The tree of the list, whatever the list order: a record goes under the first record whose
// key is its parent key. Records whose parent is not in the list (nor its descendants) are
// left out, and so are records caught in a loop of parents.
std::vector<TreePlacement> PlaceCategories(const RecordList<BookClsRec>& list);
std::vector<TreePlacement> PlaceShelves(const RecordList<ShelfRec>& list);

// Top level: an empty parent code or "0".
bool IsTopLevelCategory(const BookClsRec& category);
// The tree text: the name alone at the top level, else "%s-%s" (code, name).
QString CategoryItemText(const BookClsRec& category);

// The Save checks of the category dialog, one message per line ("\r\n" between them), empty
// when the values pass: code and name given; a new category's code not yet used in the
// branch; no other category of the branch under the same (trimmed) name. self is the
// category being modified (it may keep its name), null for a new one.
QString CategoryFormErrors(const RecordList<BookClsRec>& branchCategories, const BookClsRec* self, bool isNew,
                           const QString& code, const QString& name);

// After the server deleted the category: its children take its parent code, and its entry
// (the last with its code) leaves the list.
void DropDeletedCategory(RecordList<BookClsRec>& list, const QString& code, const QString& parentCode);
// After the server deleted the shelf: its sub-shelves take its parent, and it leaves the list.
void DropDeletedShelf(RecordList<ShelfRec>& list, int shelfId);
// After the server cleared the branch's shelves: only the root shelf stays.
void KeepRootShelfOnly(RecordList<ShelfRec>& list);
