#include "shell/session.h"

#include "data/appcache.h"
#include "data/records_cards.h"
#include "data/records_library.h"
#include "data/records_members.h"
#include "data/records_school.h"

#include <algorithm>

namespace {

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
    std::unique_ptr<T>& slot = (branch->*map)[id];
    if (slot)
        *slot = rec;
    else
        slot = std::make_unique<T>(rec);
    (session.*notice)(branchId, {id});
    return slot.get();
}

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

template <typename T>
bool ReplaceBranchMap(CSession& session, Notice notice, RecordMap<T> BranchCache::*map, int branchId, RecordMap<T> loaded)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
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

const AppCache& CSession::Cache() const { return *g_appCache; }

const TeacherRec& CSession::User() const { return g_curUser; }

MemberRec* CSession::PutMember(const MemberRec& member)
{
    return PutRecord(*this, &CSession::membersChanged, &BranchCache::members, member.mem_uLibId, member.mem_uId, member);
}

bool CSession::RemoveMember(int memberId)
{
    if (!g_appCache)
        return false;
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
    if (!g_appCache)
        return nullptr;
    g_appCache->publishers.push_back(std::make_unique<PublisherRec>(publisher));
    emit publishersChanged();
    return g_appCache->publishers.back().get();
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

bool CSession::ReplaceClasses(int branchId, RecordMap<ClassRec> classes)
{
    BranchCache* branch = Branch(branchId);
    if (!branch)
        return false;
    RefreshRecordsInPlace(branch->classes, std::move(classes));
    emit classesChanged(branchId, {});
    return true;
}

bool CSession::ReplaceClassMembers(int branchId, RecordMap<ClassMemberRec> members)
{
    return ReplaceBranchMap(*this, &CSession::classMembersChanged, &BranchCache::classMembers, branchId, std::move(members));
}

bool CSession::ReplaceTrialLessons(int branchId, RecordMap<TrialLessonRec> lessons)
{
    return ReplaceBranchMap(*this, &CSession::trialLessonsChanged, &BranchCache::trialLessons, branchId, std::move(lessons));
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
    if (!g_appCache)
        return;
    g_appCache->AdoptLoad(std::move(loaded));
    emit branchesReloaded();
}

void CSession::AdoptBranches(BranchMap fresh)
{
    if (!g_appCache)
        return;
    g_appCache->AdoptBranches(std::move(fresh));
    emit branchesReloaded();
}

void CSession::AdoptClasses(std::map<int, RecordMap<ClassRec>> byBranch)
{
    if (!g_appCache)
        return;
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
    const MemberCardRec* card = m_carts.CurrentCard();
    emit currentCartChanged(card ? card->uLibId : 0, card ? card->uId : 0, badgeFollows);
}

void CSession::AddCartItem(MemberCardRec& card, std::unique_ptr<CartItem> item)
{
    if (!item)
        return;
    card.cartItems.push_back(std::move(item));
    emit cartChanged(card.uLibId, card.uId);
}

std::unique_ptr<CartItem> CSession::TakeCartItem(MemberCardRec& card, const CartItem* item)
{
    std::unique_ptr<CartItem> taken = card.cartItems.take(item);
    if (taken)
        emit cartChanged(card.uLibId, card.uId);
    return taken;
}

void CSession::ClearCart(MemberCardRec& card)
{
    card.cartItems.clear();
    emit cartChanged(card.uLibId, card.uId);
}

void CSession::ReleaseCarts(const std::vector<MemberCardRec*>& cards)
{
    ::ReleaseCarts(cards);
    for (const MemberCardRec* card : cards)
        if (card)
            emit cartChanged(card->uLibId, card->uId);
}
