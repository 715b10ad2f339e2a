#pragma once
// The workstation's in-memory cache and login state: the company, the branch the user works
// in, the branches the user may open, and copies of the reference data the pickers use.

#include "data/records/records_cards.h"
#include "data/records/records_catalog.h"
#include "data/records/records_consult.h"
#include "data/records/records_members.h"
#include "data/records/records_org.h"
#include "data/records/records_school.h"
#include "data/records/records_staff.h"
#include "data/records/records_teacher.h"
#include "platform/messages.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

template <typename T>
using RecordList = std::vector<std::unique_ptr<T>>;

// One branch: its record, dictionaries, categories, shelves, card types, cards and members.
class BranchCache {
public:
    explicit BranchCache(int branchId) : branchId(branchId) {}

    MemberCardRec* FindCard(int cardId) const;
    MemberRec* FindMember(int memberId) const;
    CardTypeRec* FindCardType(int typeId) const;
    // The first class (ascending id) whose name is exactly the text.
    ClassRec* FindClassByName(const QString& name) const;

    int branchId;
    std::unique_ptr<BranchRec> branch;
    std::array<RecordList<VariantRec>, 6> variants;
    RecordList<BookClsRec> categories;
    RecordList<ShelfRec> shelves;
    RecordMap<ClassroomRec> classrooms;
    RecordMap<ClassRec> classes;
    RecordMap<ClassMemberRec> classMembers;
    RecordMap<CardTypeRec> cardTypes;
    RecordMap<MemberCardRec> cards;
    RecordMap<MemberRec> members;
    RecordMap<TrialLessonRec> trialLessons;
};

using BranchMap = std::map<int, std::unique_ptr<BranchCache>>;

// Files loaded records into cached ones: a record both hold keeps its object (pages and carts
// point at it) and takes the loaded values; a new one is added; the others stay.
template <typename T>
void MergeRecordsInPlace(RecordMap<T>& cached, RecordMap<T> loaded)
{
    for (auto& [id, rec] : loaded) {
        if (!rec)
            continue;
        std::unique_ptr<T>& slot = cached[id];
        if (slot)
            *slot = *rec;
        else
            slot = std::move(rec);
    }
}
// Refreshes cached records from ones loaded afresh as MergeRecordsInPlace; one no longer loaded
// leaves, unless stillHeld says something holds it.
template <typename T, typename Held>
void RefreshRecordsInPlace(RecordMap<T>& cached, RecordMap<T> loaded, Held stillHeld)
{
    for (auto it = cached.begin(); it != cached.end();) {
        const bool keep = loaded.count(it->first) || (it->second && stillHeld(*it->second));
        it = keep ? std::next(it) : cached.erase(it);
    }
    MergeRecordsInPlace(cached, std::move(loaded));
}
template <typename T>
void RefreshRecordsInPlace(RecordMap<T>& cached, RecordMap<T> loaded)
{
    RefreshRecordsInPlace(cached, std::move(loaded), [](const T&) { return false; });
}

class AppCache {
public:
    // Window thread: takes over branches that a worker loaded into a copy of its own. A
    // branch that stays keeps its record object (updated in place) and every member, card
    // and card type it holds, so that nothing a page or a cart refers to is freed; records
    // the copy has and the branch lacks are added. A branch the copy lacks is gone.
    void AdoptBranches(BranchMap fresh);
    // Window thread: takes over what a worker loaded into its own cache (branches as
    // AdoptBranches, and the once-per-run flags).
    void AdoptLoad(AppCache&& loaded);
    // Window thread: files loaded classes (branch id -> class id -> record) into the class
    // maps of their branches. A class already cached keeps its object and takes the loaded
    // values; a class of a branch that is not cached is dropped; nothing else leaves.
    void AdoptClasses(std::map<int, RecordMap<ClassRec>> byBranch);

    // Branch look-ups.
    BranchCache* GetCurBranch() const { return FindBranch(curBranchId); }
    BranchCache* FindBranch(int branchId) const;
    BranchCache* FindBranchByName(const QString& name) const;

    // Member and card look-ups: records still owned by the cache, or null.
    MemberRec* FindCachedMember(int memberId) const;
    MemberRec* FindCachedMemberByName(const QString& name) const;
    MemberRec* FindCachedMemberByPhone(const QString& phone) const;
    MemberRec* FindCurBranchMember(int memberId) const;
    MemberCardRec* FindCurBranchCardOfMember(int memberId) const;
    MemberCardRec* FindCachedCard(int cardId, int branchId) const;
    CardTypeRec* FindCachedCardTypeOfCard(const MemberCardRec& card) const;
    // In the card's branch, else in any branch of the company (a card a merge moved onto a
    // member of another branch).
    MemberRec* FindCachedMemberOfCard(const MemberCardRec& card) const;
    // The own branch of the card's member, by which its loans are recorded: the cached member's,
    // else the card's.
    [[nodiscard]] int MemberBranchOfCard(const MemberCardRec& card) const;
    CardTypeRec* FindCurBranchCardType(int typeId) const;
    // The class in the first branch (ascending id) holding its id.
    ClassRec* FindCachedClass(int classId) const;

    // Files the member under its home branch; false (and the record dropped) when that
    // branch is not loaded.
    bool PutCachedMember(std::unique_ptr<MemberRec> member);
    // Takes the member out of the first branch holding it and hands the record back.
    std::unique_ptr<MemberRec> RemoveCachedMember(int memberId);

    // Splits g_userBranchIds into the allowed branches; the first becomes current when none is.
    void ParseAllowedBranches();

    int cardsLoaded = 0;
    int cardTypesLoaded = 0;
    int membersLoaded = 0;
    BranchMap branches;
    RecordMap<TimeBandRec> timeBands;
    RecordMap<SubjectRec> subjects;
    RecordMap<TeacherRec> teachers;
    RecordMap<CourseRec> courses;
    RecordList<RoleRec> roles;
    RecordList<RightRec> rights;
    RecordList<UserRec> users;
    RecordList<PublisherRec> publishers;
    QString companyName;
    int companyId = 0;
    int curBranchId = 0;
    std::vector<unsigned int> allowedBranchIds;
};

// The branches page's reload, on a worker thread: the company's branches from the server into
// a cache of its own, handed to the owner with UM_LOAD_DONE wParam 2 (payload
// std::shared_ptr<AppCache>; the window adopts its branches). Without a server nothing is posted
// and the text to tell the user comes back; else empty.
QString LoadBranchesThread(WindowHandle owner, int companyId);

// Created by the start-up before the login, freed at exit.
extern std::unique_ptr<AppCache> g_appCache;
// The logged-in account's branch list (strLibId), set by the login.
extern QString g_userBranchIds;
// The logged-in staff account.
extern TeacherRec g_curUser;
