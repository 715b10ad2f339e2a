/*
 * Looks records up in the branch caches and merges freshly loaded data into them. Look-ups hand
 * out bare pointers to records the maps still own, so a pointer lasts only until its record or
 * branch is erased or replaced. A worker fills an AppCache of its own and posts it to the window,
 * which adopts it. Nothing here locks, so the live cache belongs to the window thread, and
 * adopting keeps existing objects at their address while filling in around them.
 */
#include "data/appcache.h"

#include "data/dbremote.h"
#include "data/store/orgstore.h"
#include "data/text/textutil.h"

#include <QStringList>

std::unique_ptr<AppCache> g_appCache;
QString g_userBranchIds;
TeacherRec g_curUser;

namespace {
template <typename T>
T* Find(const RecordMap<T>& map, int id)
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
}
} // namespace

MemberCardRec* BranchCache::FindCard(int cardId) const
{
    return Find(cards, cardId);
}

MemberRec* BranchCache::FindMember(int memberId) const
{
    return Find(members, memberId);
}

CardTypeRec* BranchCache::FindCardType(int typeId) const
{
    return Find(cardTypes, typeId);
}

ClassRec* BranchCache::FindClassByName(const QString& name) const
{
    for (const auto& [id, cls] : classes) {
        if (cls && cls->strClsName == name)
            return cls.get();
    }
    return nullptr;
}

ClassRec* AppCache::FindCachedClass(int classId) const
{
    for (const auto& [id, branch] : branches) {
        if (ClassRec* cls = Find(branch->classes, classId))
            return cls;
    }
    return nullptr;
}

void AppCache::AdoptClasses(std::map<int, RecordMap<ClassRec>> byBranch)
{
    for (auto& [branchId, loaded] : byBranch) {
        BranchCache* branch = FindBranch(branchId);
        if (!branch)
            continue;
        MergeRecordsInPlace(branch->classes, std::move(loaded));
    }
}

BranchCache* AppCache::FindBranch(int branchId) const
{
    const auto it = branches.find(branchId);
    return it == branches.end() ? nullptr : it->second.get();
}

BranchCache* AppCache::FindBranchByName(const QString& name) const
{
    // Full and short names count equally, so a short name under a lower branch id wins over a full
    // name under a higher one. A branch without its record cannot match.
    for (const auto& [id, b] : branches)
        if (b->branch && (b->branch->lb_strName == name || b->branch->lb_strShortName == name))
            return b.get();
    return nullptr;
}

MemberRec* AppCache::FindCachedMember(int memberId) const
{
    for (const auto& [id, b] : branches)
        if (MemberRec* m = b->FindMember(memberId))
            return m;
    return nullptr;
}

MemberRec* AppCache::FindCachedMemberByName(const QString& name) const
{
    for (const auto& [id, b] : branches)
        for (const auto& [mid, m] : b->members)
            if (m->mem_strName == name)
                return m.get();
    return nullptr;
}

MemberRec* AppCache::FindCachedMemberByPhone(const QString& phone) const
{
    for (const auto& [id, b] : branches)
        for (const auto& [mid, m] : b->members)
            if (m->mem_strPhone == phone)
                return m.get();
    return nullptr;
}

MemberRec* AppCache::FindCurBranchMember(int memberId) const
{
    const BranchCache* b = GetCurBranch();
    return b ? b->FindMember(memberId) : nullptr;
}

MemberCardRec* AppCache::FindCurBranchCardOfMember(int memberId) const
{
    const BranchCache* b = GetCurBranch();
    if (!b)
        return nullptr;
    // A member with several cards gets the first in map order; cards filed under other branches
    // are not seen.
    for (const auto& [id, card] : b->cards)
        if (card->uMemId == memberId)
            return card.get();
    return nullptr;
}

MemberCardRec* AppCache::FindCachedCard(int cardId, int branchId) const
{
    const BranchCache* b = FindBranch(branchId);
    return b ? b->FindCard(cardId) : nullptr;
}

CardTypeRec* AppCache::FindCachedCardTypeOfCard(const MemberCardRec& card) const
{
    const BranchCache* b = FindBranch(card.uLibId);
    return b ? b->FindCardType(card.uTypeId) : nullptr;
}

MemberRec* AppCache::FindCachedMemberOfCard(const MemberCardRec& card) const
{
    // The card's branch first; a card moved by a merge names a member of another branch.
    const BranchCache* b = FindBranch(card.uLibId);
    if (MemberRec* m = b ? b->FindMember(card.uMemId) : nullptr)
        return m;
    // Reached also when the card's branch is not cached at all, since b is null then.
    return FindCachedMember(card.uMemId);
}

int AppCache::MemberBranchOfCard(const MemberCardRec& card) const
{
    const MemberRec* m = FindCachedMemberOfCard(card);
    // A card of branch 3 whose member has home branch 5 gives 5; if that member is in no cached
    // branch, it gives 3.
    return m ? m->mem_uLibId : card.uLibId;
}

CardTypeRec* AppCache::FindCurBranchCardType(int typeId) const
{
    const BranchCache* b = GetCurBranch();
    return b ? b->FindCardType(typeId) : nullptr;
}

bool AppCache::PutCachedMember(std::unique_ptr<MemberRec> member)
{
    if (!member)
        return false;
    BranchCache* b = FindBranch(member->mem_uLibId);
    if (!b)
        return false;
    // The id is read before the move, which leaves member null. A record already filed under this
    // id is destroyed by the assignment, so pointers to it end here.
    const int id = member->mem_uId;
    b->members[id] = std::move(member);
    return true;
}

std::unique_ptr<MemberRec> AppCache::RemoveCachedMember(int memberId)
{
    for (auto& [id, b] : branches) {
        auto it = b->members.find(memberId);
        if (it != b->members.end()) {
            // Moving the pointer out first keeps the object alive through the erase, which would
            // otherwise free it.
            std::unique_ptr<MemberRec> rec = std::move(it->second);
            b->members.erase(it);
            return rec;
        }
    }
    return nullptr;
}

void AppCache::ParseAllowedBranches()
{
    // Works on a copy, so the global stays as the login set it. Example: ",3,5x,," is stripped to
    // "3,5x", gives the ids 3 and 5, and makes branch 3 current if curBranchId was 0. The ids are
    // appended to what allowedBranchIds already holds.
    QString list = g_userBranchIds;
    while (list.startsWith(QLatin1Char(',')))
        list.remove(0, 1);
    while (list.endsWith(QLatin1Char(',')))
        list.chop(1);
    for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // _wtoi: the leading integer, 0 for a piece that is no number.
        const std::string text = piece.trimmed().toStdString();
        allowedBranchIds.push_back(static_cast<unsigned int>(std::atoi(text.c_str())));
    }
    if (curBranchId == 0 && !allowedBranchIds.empty())
        curBranchId = static_cast<int>(allowedBranchIds.front());
}

namespace {

// Adds the records the live map lacks; the ones it has stay where they are.
template <typename T>
void AddMissing(RecordMap<T>& live, RecordMap<T>& fresh)
{
    for (auto& [id, rec] : fresh)
        if (rec && !live.count(id))
            live[id] = std::move(rec);
}

template <typename T>
void AddIfEmpty(T& live, T& fresh)
{
    // These lists have no id to match by, so it is all or nothing: a filled list stays as it is
    // and the fresh one is not used.
    if (live.empty())
        live = std::move(fresh);
}

} // namespace

void AppCache::AdoptBranches(BranchMap fresh)
{
    // Branches absent from the load go first, with the records they own. erase returns the next
    // valid iterator, so the loop must advance through its result.
    for (auto it = branches.begin(); it != branches.end();)
        it = fresh.count(it->first) ? std::next(it) : branches.erase(it);
    for (auto& [id, incoming] : fresh) {
        // Its key alone has kept the cached branch above; a null entry leaves that branch's
        // content untouched.
        if (!incoming)
            continue;
        auto& slot = branches[id];
        if (!slot) {
            slot = std::move(incoming);
            continue;
        }
        if (incoming->branch) {
            // Assigning into the existing BranchRec keeps its address for whoever points at it;
            // only a branch without one takes over the new object.
            if (slot->branch)
                *slot->branch = std::move(*incoming->branch);
            else
                slot->branch = std::move(incoming->branch);
        }
        // From here on only gaps are filled: a cached card with id 7 keeps its present values even
        // when the load brings another card 7.
        AddMissing(slot->cardTypes, incoming->cardTypes);
        AddMissing(slot->cards, incoming->cards);
        AddMissing(slot->members, incoming->members);
        AddMissing(slot->classrooms, incoming->classrooms);
        AddMissing(slot->classes, incoming->classes);
        AddMissing(slot->classMembers, incoming->classMembers);
        AddMissing(slot->trialLessons, incoming->trialLessons);
        for (std::size_t v = 0; v < slot->variants.size(); ++v)
            AddIfEmpty(slot->variants[v], incoming->variants[v]);
        AddIfEmpty(slot->categories, incoming->categories);
        AddIfEmpty(slot->shelves, incoming->shelves);
    }
}

void AppCache::AdoptLoad(AppCache&& loaded)
{
    AdoptBranches(std::move(loaded.branches));
    // The flags can only turn on: a load that left the cards out does not clear an earlier
    // cardsLoaded.
    cardsLoaded = cardsLoaded || loaded.cardsLoaded;
    cardTypesLoaded = cardTypesLoaded || loaded.cardTypesLoaded;
    membersLoaded = membersLoaded || loaded.membersLoaded;
}

QString LoadBranchesThread(WindowHandle owner, int companyId)
{
    auto store = OpenRemoteStore();
    if (!store)
        return QStringLiteral("连接服务器失败（可能是网速太慢）");
    auto fresh = std::make_shared<AppCache>();
    // The loader is handed just the store and this cache, so the company id has to be set before
    // the call.
    fresh->companyId = companyId;
    if (COrgStore(*store).LoadBranchesIntoCache(*fresh) == 0)
        PostUm(owner, UM_LOAD_DONE, 2, 0, fresh);
    return QString();
}
