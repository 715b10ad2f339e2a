/*
 * Changes the cached records and the member carts and then signals the change, so that listeners
 * read the new state. The record methods are thin: they pass a map or list of the cache and the
 * matching signal, both as member pointers, to templates that do the work. Branch records need
 * their branch loaded, company records only the cache; where that is lacking, the templates change
 * nothing and send nothing. Cart changes go through the card's own entries or m_carts and are
 * signalled by branch and card id.
 */
#include "shell/session.h"

#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_school.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// Null both without a cache and for a branch it does not hold; the callers treat the two alike.
BranchCache* Branch(int branchId) { return g_appCache ? g_appCache->FindBranch(branchId) : nullptr; }

using Notice = void (CSession::*)(int branchId, const QList<int>& ids);

// Files a copy of the record in its branch's map: a record already there keeps its object.
// Null, and nothing sent, when the branch is not loaded.
template <typename T>
T* PutRecord(CSession& session, Notice notice, RecordMap<T> BranchCache::*map, int branchId, int id, const T& rec)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return nullptr;
    // Indexing makes a null slot for an unknown id, so the test below tells a new record from a
    // known one.
    std::unique_ptr<T>& slot = (branch->*map)[id];
    if (slot)
        *slot = rec;
    else
        slot = std::make_unique<T>(rec);
    (session.*notice)(branchId, {id});
    // The slot is read after the notice, so a listener must leave this entry in the map.
    return slot.get();
}

// The record is destroyed before the notice goes out, which is why listeners get its id and no
// pointer. An unknown id returns false without a notice.
template <typename T>
bool RemoveRecord(CSession& session, Notice notice, RecordMap<T> BranchCache::*map, int branchId, int id)
{
    BranchCache* branch = Branch(branchId);
    if (!branch || (branch->*map).erase(id) == 0)
        return false;
    (session.*notice)(branchId, {id});
    return true;
}

using CompanyNotice = void (CSession::*)(const QList<int>& ids);

// The counterpart of PutRecord for maps that belong to the whole company: no branch has to be
// loaded, and the notice carries only the record id.
template <typename T>
T* PutCompanyRecord(CSession& session, CompanyNotice notice, RecordMap<T> AppCache::*map, int id, const T& rec)
{
    if (!g_appCache)
        return nullptr;
    std::unique_ptr<T>& slot = ((*g_appCache).*map)[id];
    if (slot)
        *slot = rec;
    else
        slot = std::make_unique<T>(rec);
    (session.*notice)({id});
    return slot.get();
}

template <typename T>
bool RemoveCompanyRecord(CSession& session, CompanyNotice notice, RecordMap<T> AppCache::*map, int id)
{
    if (!g_appCache || ((*g_appCache).*map).erase(id) == 0)
        return false;
    (session.*notice)({id});
    return true;
}

// Swaps the whole map, so pointers to the former records die before the notice unless the caller
// passes former to keep them alive. The empty id list in the notice stands for the whole map. When
// the branch is not loaded, former stays untouched and the loaded records are dropped.
template <typename T>
bool ReplaceBranchMap(CSession& session, Notice notice, RecordMap<T> BranchCache::*map, int branchId, RecordMap<T> loaded,
                      RecordMap<T>* former = nullptr)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    if (former)
        *former = std::exchange(branch->*map, std::move(loaded));
    else
        branch->*map = std::move(loaded);
    (session.*notice)(branchId, {});
    return true;
}

template <typename T>
void ReplaceCompanyMap(CSession& session, CompanyNotice notice, RecordMap<T> AppCache::*map, RecordMap<T> loaded)
{
    if (!g_appCache)
        return;
    (*g_appCache).*map = std::move(loaded);
    (session.*notice)({});
}

} // namespace

CSession& Session()
{
    // Never freed: pages may still listen while the program ends.
    static CSession* session = new CSession;
    return *session;
}

bool CSession::HasCache() const { return g_appCache != nullptr; }

// Requires HasCache(): the pointer is dereferenced without a test.
const AppCache& CSession::Cache() const { return *g_appCache; }

const TeacherRec& CSession::User() const { return g_curUser; }

void CSession::LogIn(const TeacherRec& account, const QString& typedPassword)
{
    // Copied into the one global record, so references handed out by User() show the new account
    // from here on. No notice is sent.
    g_curUser.CopyFrom(account);
    m_typedPassword = typedPassword;
}

void CSession::SetCompany(int companyId, const QString& name)
{
    // The first call creates the cache; later calls keep its records and change only the company's
    // id and name.
    if (!g_appCache)
        g_appCache = std::make_unique<AppCache>();
    g_appCache->companyId = companyId;
    g_appCache->companyName = name;
}

std::unique_ptr<AppCache> CSession::ReplaceCache(std::unique_ptr<AppCache> cache)
{
    // After the swap the parameter holds the former cache, which passes to the caller. Null is
    // accepted and leaves the session without a cache; no notice is sent either way.
    std::swap(cache, g_appCache);
    return cache;
}

void CSession::SetAllowedBranches(const QString& libIds)
{
    // Stored even when there is no cache yet.
    g_userBranchIds = libIds;
    if (!g_appCache)
        return;
    // Remembered so that the notice goes out only if the current branch is a different one after
    // the parse.
    const int before = g_appCache->curBranchId;
    g_appCache->allowedBranchIds.clear();
    g_appCache->ParseAllowedBranches();
    if (g_appCache->curBranchId != before)
        emit currentBranchChanged(g_appCache->curBranchId);
}

void CSession::SetCurrentBranch(int branchId)
{
    // Choosing the current branch again sends nothing, which spares the listeners a needless
    // reload.
    if (!g_appCache || g_appCache->curBranchId == branchId)
        return;
    g_appCache->curBranchId = branchId;
    emit currentBranchChanged(branchId);
}

// 0 stands for no cache, here and in CurBranchId.
int CSession::CompanyId() const { return g_appCache ? g_appCache->companyId : 0; }

int CSession::CurBranchId() const { return g_appCache ? g_appCache->curBranchId : 0; }

MemberRec* CSession::PutMember(const MemberRec& member)
{
    // Filed under the branch named in the record itself. If that id has changed, the entry under
    // the former branch stays until it is removed separately.
    return PutRecord(*this, &CSession::membersChanged, &BranchCache::members, member.mem_uLibId, member.mem_uId, member);
}

bool CSession::RemoveMember(int memberId)
{
    if (!g_appCache)
        return false;
    // The caller knows no branch, so the loaded ones are searched. Returning straight after the
    // removal also means that the loop never resumes after listeners have run.
    for (const auto& [branchId, branch] : g_appCache->branches)
        if (branch->members.count(memberId))
            return RemoveRecord(*this, &CSession::membersChanged, &BranchCache::members, branchId, memberId);
    return false;
}

MemberCardRec* CSession::PutCard(const MemberCardRec& card)
{
    return PutRecord(*this, &CSession::cardsChanged, &BranchCache::cards, card.uLibId, card.uId, card);
}

bool CSession::RemoveCard(int branchId, int cardId)
{
    return RemoveRecord(*this, &CSession::cardsChanged, &BranchCache::cards, branchId, cardId);
}

CardTypeRec* CSession::PutCardType(const CardTypeRec& type)
{
    return PutRecord(*this, &CSession::cardTypesChanged, &BranchCache::cardTypes, type.mt_uLibId, type.mt_uId, type);
}

bool CSession::RemoveCardType(int branchId, int typeId)
{
    return RemoveRecord(*this, &CSession::cardTypesChanged, &BranchCache::cardTypes, branchId, typeId);
}

ClassRec* CSession::PutClass(const ClassRec& cls)
{
    return PutRecord(*this, &CSession::classesChanged, &BranchCache::classes, cls.uLibId, cls.uClassId, cls);
}

bool CSession::RemoveClass(int branchId, int classId)
{
    return RemoveRecord(*this, &CSession::classesChanged, &BranchCache::classes, branchId, classId);
}

ClassMemberRec* CSession::PutClassMember(const ClassMemberRec& member)
{
    return PutRecord(*this, &CSession::classMembersChanged, &BranchCache::classMembers, member.uLibId, member.uId, member);
}

bool CSession::RemoveClassMember(int branchId, int id)
{
    return RemoveRecord(*this, &CSession::classMembersChanged, &BranchCache::classMembers, branchId, id);
}

ClassroomRec* CSession::PutClassroom(const ClassroomRec& room)
{
    return PutRecord(*this, &CSession::classroomsChanged, &BranchCache::classrooms, room.uLibId, room.uRoomId, room);
}

bool CSession::RemoveClassroom(int branchId, int roomId)
{
    return RemoveRecord(*this, &CSession::classroomsChanged, &BranchCache::classrooms, branchId, roomId);
}

TrialLessonRec* CSession::PutTrialLesson(const TrialLessonRec& lesson)
{
    return PutRecord(*this, &CSession::trialLessonsChanged, &BranchCache::trialLessons, lesson.uLibId, lesson.uId, lesson);
}

bool CSession::RemoveTrialLesson(int branchId, int lessonId)
{
    return RemoveRecord(*this, &CSession::trialLessonsChanged, &BranchCache::trialLessons, branchId, lessonId);
}

SubjectRec* CSession::PutSubject(const SubjectRec& subject)
{
    // Subjects, teachers, courses and time bands are company records, so their methods take no
    // branch id.
    return PutCompanyRecord(*this, &CSession::subjectsChanged, &AppCache::subjects, subject.uSubId, subject);
}

bool CSession::RemoveSubject(int subjectId)
{
    return RemoveCompanyRecord(*this, &CSession::subjectsChanged, &AppCache::subjects, subjectId);
}

TeacherRec* CSession::PutTeacher(const TeacherRec& teacher)
{
    return PutCompanyRecord(*this, &CSession::teachersChanged, &AppCache::teachers, teacher.uTeacherId, teacher);
}

bool CSession::RemoveTeacher(int teacherId)
{
    return RemoveCompanyRecord(*this, &CSession::teachersChanged, &AppCache::teachers, teacherId);
}

CourseRec* CSession::PutCourse(const CourseRec& course)
{
    return PutCompanyRecord(*this, &CSession::coursesChanged, &AppCache::courses, course.uCourseId, course);
}

bool CSession::RemoveCourse(int courseId)
{
    return RemoveCompanyRecord(*this, &CSession::coursesChanged, &AppCache::courses, courseId);
}

TimeBandRec* CSession::PutTimeBand(const TimeBandRec& band)
{
    return PutCompanyRecord(*this, &CSession::timeBandsChanged, &AppCache::timeBands, band.uBandId, band);
}

bool CSession::RemoveTimeBand(int bandId)
{
    return RemoveCompanyRecord(*this, &CSession::timeBandsChanged, &AppCache::timeBands, bandId);
}

PublisherRec* CSession::AddPublisher(const PublisherRec& publisher)
{
    // Unlike AddPublishers, this does not look for an entry with the same id.
    if (!g_appCache)
        return nullptr;
    g_appCache->publishers.push_back(std::make_unique<PublisherRec>(publisher));
    emit publishersChanged();
    // Read after the notice, so the new entry must still be the last one when the listeners
    // return.
    return g_appCache->publishers.back().get();
}

void CSession::AddPublishers(RecordList<PublisherRec> publishers)
{
    if (!g_appCache)
        return;
    // The set starts with the cached ids and grows with each one added, so it also catches
    // duplicates within the new list. With 3 and 5 cached, adding 5, 7 and 7 appends one entry, 7,
    // and sends one notice.
    std::set<int> have;
    for (const auto& p : g_appCache->publishers)
        have.insert(p->ps_uId);
    bool added = false;
    for (auto& p : publishers)
        if (p && have.insert(p->ps_uId).second) {
            g_appCache->publishers.push_back(std::move(p));
            added = true;
        }
    if (added)
        emit publishersChanged();
}

void CSession::UpdatePublisher(PublisherRec& cached, const PublisherRec& changed)
{
    // The caller must pass the cached object itself; a change to a copy would still be announced
    // but would not reach the cache.
    cached = changed;
    emit publishersChanged();
}

namespace {

// Only the first load counts: once the list has entries, a later one is refused and left with the
// caller. An empty load into an empty list still returns true, so it is announced like any other.
template <typename Rec>
bool TakeWhileEmpty(RecordList<Rec>& cached, RecordList<Rec>& loaded)
{
    if (!cached.empty())
        return false;
    cached = std::move(loaded);
    return true;
}

} // namespace

bool CSession::FillVariants(int branchId, int kind, RecordList<VariantRec> variants)
{
    BranchCache* branch = Branch(branchId);
    // The range test must stand before the indexing, which runs only if it passes. With three
    // variant lists, kinds 0 to 2 go on, while -1 and 3 return false.
    if (!branch || kind < 0 || kind >= static_cast<int>(branch->variants.size()) ||
        !TakeWhileEmpty(branch->variants[static_cast<std::size_t>(kind)], variants))
        return false;
    emit catalogueChanged(branchId);
    return true;
}

bool CSession::FillCategories(int branchId, RecordList<BookClsRec> categories)
{
    BranchCache* branch = Branch(branchId);
    if (!branch || !TakeWhileEmpty(branch->categories, categories))
        return false;
    emit catalogueChanged(branchId);
    return true;
}

bool CSession::FillShelves(int branchId, RecordList<ShelfRec> shelves)
{
    BranchCache* branch = Branch(branchId);
    if (!branch || !TakeWhileEmpty(branch->shelves, shelves))
        return false;
    emit catalogueChanged(branchId);
    return true;
}

bool CSession::EditCategories(int branchId, const std::function<void(RecordList<BookClsRec>&)>& edit)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    // The callback works on the live list and must not be empty, as calling an empty std::function
    // throws. The notice follows whatever the callback did, even if it changed nothing.
    edit(branch->categories);
    emit catalogueChanged(branchId);
    return true;
}

bool CSession::EditShelves(int branchId, const std::function<void(RecordList<ShelfRec>&)>& edit)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    edit(branch->shelves);
    emit catalogueChanged(branchId);
    return true;
}

bool CSession::EditVariants(int branchId, int kind, const std::function<void(RecordList<VariantRec>&)>& edit)
{
    BranchCache* branch = Branch(branchId);
    // The same range test as in FillVariants, but here a list that already has entries may be
    // changed.
    if (!branch || kind < 0 || kind >= static_cast<int>(branch->variants.size()))
        return false;
    edit(branch->variants[static_cast<std::size_t>(kind)]);
    emit catalogueChanged(branchId);
    return true;
}

BranchRec* CSession::PutBranch(const BranchRec& branch)
{
    if (!g_appCache)
        return nullptr;
    const int id = branch.lb_uId;
    // A branch not yet known gets an empty BranchCache; a known one keeps its members, cards and
    // other records, and only its BranchRec is updated.
    std::unique_ptr<BranchCache>& slot = g_appCache->branches[id];
    if (!slot)
        slot = std::make_unique<BranchCache>(id);
    // A branch cache can exist without its BranchRec, so this is tested apart from the slot.
    if (slot->branch)
        *slot->branch = branch;
    else
        slot->branch = std::make_unique<BranchRec>(branch);
    emit branchesChanged({id});
    return slot->branch.get();
}

bool CSession::RemoveBranch(int branchId)
{
    // Erasing the entry destroys the whole BranchCache, so pointers to the branch's members, cards
    // and other records die with it.
    if (!g_appCache || g_appCache->branches.erase(branchId) == 0)
        return false;
    emit branchesChanged({branchId});
    return true;
}

namespace {
using ListNotice = void (CSession::*)();

// The company lists (roles, accounts, rights) hold records that may share an id: the record
// itself tells them apart.
template <typename T>
T* AddListed(CSession& session, ListNotice notice, RecordList<T> AppCache::*list, const T& rec)
{
    if (!g_appCache)
        return nullptr;
    RecordList<T>& records = (*g_appCache).*list;
    // Each record sits in its own allocation, so growing the list does not move the others and
    // pointers to them stay good.
    records.push_back(std::make_unique<T>(rec));
    (session.*notice)();
    return records.back().get();
}

// Compares addresses, not fields: a copy with equal values is not found. The pointer passed in is
// not dereferenced.
template <typename T>
auto FindListed(RecordList<T>& records, const T* rec)
{
    return std::find_if(records.begin(), records.end(), [rec](const auto& r) { return r.get() == rec; });
}

// Overwrites the record in its place, so its address stays the same for later updates and
// removals. A pointer that is not in the list returns false and sends nothing.
template <typename T>
bool UpdateListed(CSession& session, ListNotice notice, RecordList<T> AppCache::*list, const T* cached,
                  const T& values)
{
    if (!g_appCache)
        return false;
    RecordList<T>& records = (*g_appCache).*list;
    const auto it = FindListed(records, cached);
    if (it == records.end())
        return false;
    **it = values;
    (session.*notice)();
    return true;
}

template <typename T>
bool RemoveListed(CSession& session, ListNotice notice, RecordList<T> AppCache::*list, const T* cached)
{
    if (!g_appCache)
        return false;
    RecordList<T>& records = (*g_appCache).*list;
    const auto it = FindListed(records, cached);
    if (it == records.end())
        return false;
    // Destroys the record, so the caller's pointer must not be used once this returns true.
    records.erase(it);
    (session.*notice)();
    return true;
}

// The former records are freed, so pointers kept from before no longer serve for UpdateListed or
// RemoveListed; callers must look their records up again.
template <typename T>
void ReplaceListed(CSession& session, ListNotice notice, RecordList<T> AppCache::*list, RecordList<T> loaded)
{
    if (!g_appCache)
        return;
    (*g_appCache).*list = std::move(loaded);
    (session.*notice)();
}
} // namespace

RoleRec* CSession::AddRole(const RoleRec& role)
{
    return AddListed(*this, &CSession::rolesChanged, &AppCache::roles, role);
}

bool CSession::UpdateRole(const RoleRec* cached, const RoleRec& values)
{
    return UpdateListed(*this, &CSession::rolesChanged, &AppCache::roles, cached, values);
}

bool CSession::RemoveRole(const RoleRec* cached)
{
    return RemoveListed(*this, &CSession::rolesChanged, &AppCache::roles, cached);
}

void CSession::ReplaceRoles(RecordList<RoleRec> roles)
{
    ReplaceListed(*this, &CSession::rolesChanged, &AppCache::roles, std::move(roles));
}

UserRec* CSession::AddUser(const UserRec& user)
{
    return AddListed(*this, &CSession::usersChanged, &AppCache::users, user);
}

bool CSession::UpdateUser(const UserRec* cached, const UserRec& values)
{
    return UpdateListed(*this, &CSession::usersChanged, &AppCache::users, cached, values);
}

void CSession::ReplaceRights(RecordList<RightRec> rights)
{
    ReplaceListed(*this, &CSession::rightsChanged, &AppCache::rights, std::move(rights));
}

bool CSession::ReplaceMembers(int branchId, RecordMap<MemberRec> members)
{
    return ReplaceBranchMap(*this, &CSession::membersChanged, &BranchCache::members, branchId, std::move(members));
}

bool CSession::ReplaceCards(int branchId, RecordMap<MemberCardRec> cards)
{
    return ReplaceBranchMap(*this, &CSession::cardsChanged, &BranchCache::cards, branchId, std::move(cards));
}

bool CSession::ReplaceCardTypes(int branchId, RecordMap<CardTypeRec> types)
{
    return ReplaceBranchMap(*this, &CSession::cardTypesChanged, &BranchCache::cardTypes, branchId, std::move(types));
}

bool CSession::ReplaceClassrooms(int branchId, RecordMap<ClassroomRec> rooms)
{
    return ReplaceBranchMap(*this, &CSession::classroomsChanged, &BranchCache::classrooms, branchId, std::move(rooms));
}

bool CSession::RefreshMembers(int branchId, RecordMap<MemberRec> members)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    // The records are merged by RefreshRecordsInPlace instead of the map being swapped as in
    // ReplaceMembers. One notice with an empty id list covers them all.
    RefreshRecordsInPlace(branch->members, std::move(members));
    emit membersChanged(branchId, {});
    return true;
}

bool CSession::RefreshCards(int branchId, RecordMap<MemberCardRec> cards)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    // The predicate lets the refresh recognise cards that a cart still refers to.
    RefreshRecordsInPlace(branch->cards, std::move(cards), [this](const MemberCardRec& card) { return CartHolds(card); });
    emit cardsChanged(branchId, {});
    return true;
}

bool CSession::StepMembers(int branchId, const std::function<bool(AppCache&)>& step)
{
    // Without a cache the step is not called and the answer is true, the same as for a step that
    // succeeded.
    if (!g_appCache)
        return true;
    if (!step(*g_appCache))
        return false;
    // Branch 0 stands for all loaded branches. With 2 and 5 loaded, a step for 0 sends one notice
    // for each of them, while a step for 5 sends only the one for 5.
    if (branchId != 0) {
        emit membersChanged(branchId, {});
        return true;
    }
    // The notices go out while the branches are being walked, so a listener must not add or remove
    // a branch.
    for (const auto& [id, branch] : g_appCache->branches)
        emit membersChanged(id, {});
    return true;
}

// A card counts as held if it has entries, is the current card or is parked; the last two matter
// for a cart that is still empty. They compare addresses, so the argument must be the cached
// object and not a copy.
bool CSession::CartHolds(const MemberCardRec& card) const
{
    if (!card.cartItems.empty())
        return true;
    if (CurrentCard() == &card)
        return true;
    const std::vector<MemberCardRec*> parked = ParkedCards();
    return std::find(parked.begin(), parked.end(), &card) != parked.end();
}

bool CSession::RefreshClasses(int branchId, RecordMap<ClassRec> classes)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    RefreshRecordsInPlace(branch->classes, std::move(classes));
    emit classesChanged(branchId, {});
    return true;
}

bool CSession::ReplaceClassMembers(int branchId, RecordMap<ClassMemberRec> members, RecordMap<ClassMemberRec>* former)
{
    // A caller that still needs the replaced records passes former and then owns them; otherwise
    // they are destroyed before the notice.
    return ReplaceBranchMap(*this, &CSession::classMembersChanged, &BranchCache::classMembers, branchId, std::move(members),
                            former);
}

bool CSession::ReplaceTrialLessons(int branchId, RecordMap<TrialLessonRec> lessons, RecordMap<TrialLessonRec>* former)
{
    return ReplaceBranchMap(*this, &CSession::trialLessonsChanged, &BranchCache::trialLessons, branchId, std::move(lessons),
                            former);
}

void CSession::ReplaceSubjects(RecordMap<SubjectRec> subjects)
{
    ReplaceCompanyMap(*this, &CSession::subjectsChanged, &AppCache::subjects, std::move(subjects));
}

void CSession::ReplaceTeachers(RecordMap<TeacherRec> teachers)
{
    ReplaceCompanyMap(*this, &CSession::teachersChanged, &AppCache::teachers, std::move(teachers));
}

void CSession::ReplaceCourses(RecordMap<CourseRec> courses)
{
    ReplaceCompanyMap(*this, &CSession::coursesChanged, &AppCache::courses, std::move(courses));
}

void CSession::ReplaceTimeBands(RecordMap<TimeBandRec> bands)
{
    ReplaceCompanyMap(*this, &CSession::timeBandsChanged, &AppCache::timeBands, std::move(bands));
}

void CSession::AdoptLoad(AppCache&& loaded)
{
    // Returns before anything is moved, so without a cache the caller's loaded data stays intact.
    if (!g_appCache)
        return;
    g_appCache->AdoptLoad(std::move(loaded));
    emit branchesReloaded();
}

void CSession::AdoptBranches(BranchMap fresh)
{
    // The map was taken by value, so without a cache it is simply dropped.
    if (!g_appCache)
        return;
    g_appCache->AdoptBranches(std::move(fresh));
    emit branchesReloaded();
}

void CSession::AdoptClasses(std::map<int, RecordMap<ClassRec>> byBranch)
{
    if (!g_appCache)
        return;
    // The ids are collected first because the map is moved away below. If classes come for
    // branches 1 and 4 and only 4 is loaded, one notice goes out, for 4.
    std::vector<int> branchIds;
    for (const auto& [branchId, classes] : byBranch)
        if (g_appCache->FindBranch(branchId))
            branchIds.push_back(branchId);
    g_appCache->AdoptClasses(std::move(byBranch));
    for (int branchId : branchIds)
        emit classesChanged(branchId, {});
}

void CSession::SetCurrentCart(const MemberCardRec* card, Badge badge)
{
    // The carts change before the notice, so listeners that ask for the current card get the new
    // one. Choosing the same card again still sends the notice.
    m_carts.SetCurrent(card);
    EmitCurrentCart(badge == Badge::Follows);
}

void CSession::NextCart()
{
    m_carts.Next();
    EmitCurrentCart(true);
}

void CSession::EmitCurrentCart(bool badgeFollows)
{
    // Read back from the carts, so the notice names the card that is really current after the
    // change. Without one, both ids are 0.
    const MemberCardRec* card = m_carts.CurrentCard();
    emit currentCartChanged(card ? card->uLibId : 0, card ? card->uId : 0, badgeFollows);
}

void CSession::AddCartItem(MemberCardRec& card, std::unique_ptr<CartItem> item)
{
    // A null item is ignored, so the cart gets no empty entry and no notice goes out.
    if (!item)
        return;
    card.cartItems.push_back(std::move(item));
    emit cartChanged(card.uLibId, card.uId);
}

std::unique_ptr<CartItem> CSession::TakeCartItem(MemberCardRec& card, const CartItem* item)
{
    // The entry is picked out by its pointer, and its ownership passes to the caller. If nothing
    // was taken, the result is null and listeners hear nothing.
    std::unique_ptr<CartItem> taken = card.cartItems.take(item);
    if (taken)
        emit cartChanged(card.uLibId, card.uId);
    return taken;
}

void CSession::ClearCart(MemberCardRec& card)
{
    // Destroys the entries, so CartItem pointers into this cart die here. The notice is sent even
    // if the cart was empty already.
    card.cartItems.clear();
    emit cartChanged(card.uLibId, card.uId);
}

void CSession::ReleaseCarts(const std::vector<MemberCardRec*>& cards)
{
    ::ReleaseCarts(cards);
    // The notices wait until all the carts are released, so no listener sees a half-finished
    // state. The ids are read only now, so the cards must outlive the release; null entries are
    // skipped.
    for (const MemberCardRec* card : cards)
        if (card)
            emit cartChanged(card->uLibId, card->uId);
}
