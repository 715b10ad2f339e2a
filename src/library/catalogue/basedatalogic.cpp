/*
 * Places categories and shelves in trees, checks the category form and updates the cached lists
 * after deletions. PlaceCategories and PlaceShelves both reduce their records to TreeKeys and
 * leave the ordering to PlaceTree. The Drop functions hang children on the deleted record's
 * parent, because PlaceTree leaves out records whose parent key it cannot find.
 */
#include "library/catalogue/basedatalogic.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace {
// When top is set, parent is not looked up.
struct TreeKeys {
    QString key;
    QString parent;
    bool top = false;
};

// Passes over the list until no record finds its parent: each pass places the records whose
// parent is placed, so a child listed before its parent is still shown.
std::vector<TreePlacement> PlaceTree(const std::vector<TreeKeys>& keys)
{
    std::vector<TreePlacement> placed;
    std::vector<bool> done(keys.size(), false);
    std::map<QString, int> placedByKey;
    // With B under A but listed before it, the first pass places A, the second places B, and the
    // third places nothing and ends the loop. Records in a loop of parents are never placed, and
    // the passes still end.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (done[i])
                continue;
            int parent = -1;
            if (!keys[i].top) {
                const auto it = placedByKey.find(keys[i].parent);
                if (it == placedByKey.end())
                    continue;
                parent = it->second;
            }
            done[i] = true;
            progress = true;
            placed.push_back({i, parent});
            // Must follow the push_back, as the position is that of the entry just added. emplace
            // keeps the first record when a key occurs twice.
            placedByKey.emplace(keys[i].key, static_cast<int>(placed.size()) - 1);
        }
    }
    return placed;
}
} // namespace

bool IsTopLevelCategory(const BookClsRec& category)
{
    return category.bkCls_strPId.isEmpty() || category.bkCls_strPId == QLatin1String("0");
}

QString CategoryItemText(const BookClsRec& category)
{
    if (IsTopLevelCategory(category))
        return category.bkCls_strName;
    return category.bkCls_strId + QLatin1Char('-') + category.bkCls_strName;
}

std::vector<TreePlacement> PlaceCategories(const RecordList<BookClsRec>& list)
{
    std::vector<TreeKeys> keys;
    keys.reserve(list.size());
    for (const auto& c : list)
        keys.push_back({c->bkCls_strId, c->bkCls_strPId, IsTopLevelCategory(*c)});
    return PlaceTree(keys);
}

std::vector<TreePlacement> PlaceShelves(const RecordList<ShelfRec>& list)
{
    std::vector<TreeKeys> keys;
    keys.reserve(list.size());
    for (const auto& s : list)
        keys.push_back({QString::number(s->uId), QString::number(s->uPId), s->uPId == 0});
    return PlaceTree(keys);
}

QString CategoryFormErrors(const RecordList<BookClsRec>& branchCategories, const BookClsRec* self, bool isNew,
                           const QString& code, const QString& name)
{
    QStringList errors;
    // Called before the message is appended, so the first message gets no line break.
    const auto prefix = [&] { return errors.isEmpty() ? QString() : QStringLiteral("\r\n"); };
    if (code.isEmpty())
        errors << QStringLiteral("id不能为空");
    if (name.isEmpty())
        errors << prefix() + QStringLiteral("分类名称必须填");
    // An existing category would find its own code in the list, so only new ones are tested.
    if (isNew && !code.isEmpty()) {
        const auto same = std::find_if(branchCategories.begin(), branchCategories.end(),
                                       [&](const auto& c) { return c->bkCls_strId == code; });
        if (same != branchCategories.end())
            errors << prefix() + QStringLiteral("分类ID已经存在(%1)").arg((*same)->bkCls_strName);
    }
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        const auto same = std::find_if(branchCategories.begin(), branchCategories.end(), [&](const auto& c) {
            // self is compared by address, so it must point to the record in this list, not to a
            // copy.
            return c.get() != self && c->bkCls_strName.trimmed() == trimmed;
        });
        if (same != branchCategories.end())
            errors << prefix() + QStringLiteral("分类已经存在(%1)").arg((*same)->bkCls_strName);
    }
    return errors.join(QString());
}

void DropDeletedCategory(RecordList<BookClsRec>& list, const QString& code, const QString& parentCode)
{
    for (auto& c : list)
        if (c->bkCls_strPId == code)
            c->bkCls_strPId = parentCode;
    const auto last = std::find_if(list.rbegin(), list.rend(), [&](const auto& c) { return c->bkCls_strId == code; });
    // base() of a reverse iterator points one element further on, so next(last).base() is the
    // entry found.
    if (last != list.rend())
        list.erase(std::next(last).base());
}

void DropDeletedShelf(RecordList<ShelfRec>& list, int shelfId)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s->uId == shelfId; });
    if (it == list.end())
        return;
    // Read before the erase, which takes the record out of the list.
    const int parent = (*it)->uPId;
    list.erase(it);
    for (auto& s : list)
        if (s->uPId == shelfId)
            s->uPId = parent;
}

void KeepRootShelfOnly(RecordList<ShelfRec>& list)
{
    std::erase_if(list, [](const auto& s) { return s->uId != kRootShelfId; });
}
