#pragma once
// The owner of the session state: the cache of the logged-in company, the logged-in user and
// the member carts. Pages and workers read through the const view and change records only
// through the typed updates below (window thread); each update sends the notice of its record
// kind, with the branch and the ids, to which the pages, the cart window and the badge listen.

#include "data/appcache.h"
#include "shell/carts.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class CartItem;
struct BorrowQueryFilterRec;

class CSession : public QObject {
    Q_OBJECT

public:
    CSession() = default;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // ---- reads ----
    // The cache of the logged-in company; HasCache is false before the start-up made it.
    bool HasCache() const;
    const AppCache& Cache() const;
    const TeacherRec& User() const;
    // The logged-in company and the branch worked in; 0 before the start-up made the cache.
    int CompanyId() const;
    int CurBranchId() const;

    // ---- the logged-in user and company ----
    // The account that logged in, and the password typed: kept in memory only (lock screen,
    // web API login), never written anywhere.
    void LogIn(const TeacherRec& account, const QString& typedPassword);
    const QString& TypedPassword() const { return m_typedPassword; }
    // After a password change, and empty at exit.
    void SetTypedPassword(const QString& password) { m_typedPassword = password; }
    // The company worked for (its id and name), once the login made the cache.
    void SetCompany(int companyId, const QString& name);
    // Puts a cache in place (a fresh one before the login, none at exit) and hands back the one
    // it held. No notice: nothing may listen that still points into the old one.
    std::unique_ptr<AppCache> ReplaceCache(std::unique_ptr<AppCache> cache);

    // The branches the account may open, from its branch list (strLibId: "," then "%d," per
    // branch) into AppCache::allowedBranchIds; the first becomes current when none is.
    void SetAllowedBranches(const QString& libIds);

    // ---- the branch the user works in ----
    // Makes the branch current (AppCache::curBranchId); the notice only when it changed.
    void SetCurrentBranch(int branchId);

    // ---- members (filed under their home branch, mem_uLibId) ----
    // A member already cached keeps its object and takes the values (pages and carts point at
    // it); a new one is added. Null, and nothing changed, when the branch is not loaded.
    MemberRec* PutMember(const MemberRec& member);
    // Takes the member out of the first branch holding it; false when none did.
    bool RemoveMember(int memberId);

    // ---- cards (under uLibId); a card already cached keeps its object and its cart ----
    MemberCardRec* PutCard(const MemberCardRec& card);
    bool RemoveCard(int branchId, int cardId);

    // ---- card types (under mt_uLibId) ----
    CardTypeRec* PutCardType(const CardTypeRec& type);
    bool RemoveCardType(int branchId, int typeId);

    // ---- classes and class members (under uLibId) ----
    ClassRec* PutClass(const ClassRec& cls);
    bool RemoveClass(int branchId, int classId);
    ClassMemberRec* PutClassMember(const ClassMemberRec& member);
    bool RemoveClassMember(int branchId, int id);

    // ---- the rest of a branch's records (under uLibId) ----
    ClassroomRec* PutClassroom(const ClassroomRec& room);
    bool RemoveClassroom(int branchId, int roomId);
    TrialLessonRec* PutTrialLesson(const TrialLessonRec& lesson);
    bool RemoveTrialLesson(int branchId, int lessonId);

    // ---- the company's reference records ----
    SubjectRec* PutSubject(const SubjectRec& subject);
    bool RemoveSubject(int subjectId);
    TeacherRec* PutTeacher(const TeacherRec& teacher);
    bool RemoveTeacher(int teacherId);
    CourseRec* PutCourse(const CourseRec& course);
    bool RemoveCourse(int courseId);
    TimeBandRec* PutTimeBand(const TimeBandRec& band);
    bool RemoveTimeBand(int bandId);
    // Adds a publisher at the end of the list.
    PublisherRec* AddPublisher(const PublisherRec& publisher);
    // Adds the publishers whose ids the list does not hold yet, in their order; one notice.
    void AddPublishers(RecordList<PublisherRec> publishers);
    // Copies the values into the cached publisher (the object stays).
    void UpdatePublisher(PublisherRec& cached, const PublisherRec& changed);

    // ---- a branch's catalogue lists, loaded once: taken only while the cached list is empty ----
    // kind: the dictionary kind (0..5) of BranchCache::variants.
    bool FillVariants(int branchId, int kind, RecordList<VariantRec> variants);
    bool FillCategories(int branchId, RecordList<BookClsRec> categories);
    bool FillShelves(int branchId, RecordList<ShelfRec> shelves);
    // The base-data pages' own changes of those lists (an entry added, changed or dropped after
    // the server took it): the edit runs on the branch's list, then the notice. False, with
    // nothing run, when the branch is not loaded.
    bool EditCategories(int branchId, const std::function<void(RecordList<BookClsRec>&)>& edit);
    bool EditShelves(int branchId, const std::function<void(RecordList<ShelfRec>&)>& edit);
    bool EditVariants(int branchId, int kind, const std::function<void(RecordList<VariantRec>&)>& edit);

    // ---- branches, roles, accounts and rights of the company ----
    // A branch already cached keeps its object and everything it holds and takes the record;
    // a new one is added with nothing else loaded.
    BranchRec* PutBranch(const BranchRec& branch);
    bool RemoveBranch(int branchId);
    // Roles are told apart by their record, not their id: a company role may share its id with
    // a built-in one.
    RoleRec* AddRole(const RoleRec& role);
    // The cached role takes the values; false when it is not (any longer) cached.
    bool UpdateRole(const RoleRec* cached, const RoleRec& values);
    bool RemoveRole(const RoleRec* cached);
    void ReplaceRoles(RecordList<RoleRec> roles);
    UserRec* AddUser(const UserRec& user);
    // The cached account takes the values; false when it is not (any longer) cached.
    bool UpdateUser(const UserRec* cached, const UserRec& values);
    void ReplaceRights(RecordList<RightRec> rights);

    // ---- whole maps a load filled afresh: the notice names no ids (everything may have changed) ----
    // A branch that is not loaded takes nothing (false).
    bool ReplaceMembers(int branchId, RecordMap<MemberRec> members);
    bool ReplaceCards(int branchId, RecordMap<MemberCardRec> cards);
    bool ReplaceCardTypes(int branchId, RecordMap<CardTypeRec> types);
    bool ReplaceClassrooms(int branchId, RecordMap<ClassroomRec> rooms);
    // With former, the replaced map moves there instead of being freed here.
    bool ReplaceClassMembers(int branchId, RecordMap<ClassMemberRec> members, RecordMap<ClassMemberRec>* former = nullptr);
    bool ReplaceTrialLessons(int branchId, RecordMap<TrialLessonRec> lessons, RecordMap<TrialLessonRec>* former = nullptr);
    void ReplaceSubjects(RecordMap<SubjectRec> subjects);
    void ReplaceTeachers(RecordMap<TeacherRec> teachers);
    void ReplaceCourses(RecordMap<CourseRec> courses);
    void ReplaceTimeBands(RecordMap<TimeBandRec> bands);
    // A load of a branch's members or cards taken in place: a record already cached keeps its
    // object and takes the loaded values, a new one is added, one no longer loaded leaves
    // (a card only while no cart holds it). False when the branch is not loaded.
    bool RefreshMembers(int branchId, RecordMap<MemberRec> members);
    bool RefreshCards(int branchId, RecordMap<MemberCardRec> cards);
    // The same for a branch's classes.
    bool RefreshClasses(int branchId, RecordMap<ClassRec> classes);
    // A members load taken over a slice at a time (the member list's adoption): the step runs
    // on the cache and says whether the load is all in; then the members' notice goes out, for
    // the branch, or every branch with branchId 0. Returns what the step returned (true without
    // a cache: nothing is left to do).
    bool StepMembers(int branchId, const std::function<bool(AppCache&)>& step);
    // Whether a cart holds the card: it has entries, or its cart is current or parked.
    bool CartHolds(const MemberCardRec& card) const;
    // The loader's and the workers' results (AppCache::AdoptLoad, AdoptBranches, AdoptClasses).
    void AdoptLoad(AppCache&& loaded);
    void AdoptBranches(BranchMap fresh);
    void AdoptClasses(std::map<int, RecordMap<ClassRec>> byBranch);

    // ---- the carts ----
    MemberCardRec* CurrentCard() const { return m_carts.CurrentCard(); }
    std::vector<MemberCardRec*> ParkedCards() const { return m_carts.ParkedCards(); }
    int FindParkedCart(const MemberCardRec* card) const { return m_carts.FindParked(card); }
    int CurrentCartCount() const { return m_carts.CurrentCount(); }
    const CMemberCarts& Carts() const { return m_carts; }

    // Whether a change of the current cart moves the badge (the desks choosing a member), or
    // leaves it to the caller (the main window's own SetCurrentCart).
    enum class Badge { Follows, Stays };
    // Makes the card's cart current (null: none), parking the current one.
    void SetCurrentCart(const MemberCardRec* card, Badge badge = Badge::Follows);
    // The oldest parked cart (or none) becomes current; the badge follows.
    void NextCart();
    // Adds an entry at the end of the card's cart.
    void AddCartItem(MemberCardRec& card, std::unique_ptr<CartItem> item);
    // Takes the entry out of the card's cart and hands it back (null when it is not there).
    std::unique_ptr<CartItem> TakeCartItem(MemberCardRec& card, const CartItem* item);
    // Empties the card's cart; the holds are the caller's (ReleaseCarts gives them back).
    void ClearCart(MemberCardRec& card);
    // Gives the holds of the cards' carts back and empties them (ReleaseCarts), one notice per card.
    void ReleaseCarts(const std::vector<MemberCardRec*>& cards);
    // Forgets which cart is current and the parked ones, without a notice (a new main window).
    void ResetCarts() { m_carts = CMemberCarts(); }

    // ---- the main window ----
    // Whether a main window runs: without one the desks have no carts. Its services count
    // themselves in and out; they also answer the asks among the notices below.
    bool HasMainWindow() const { return m_mainWindows > 0; }
    void MainWindowOpened() { ++m_mainWindows; }
    void MainWindowClosed() { --m_mainWindows; }

private:
    void EmitCurrentCart(bool badgeFollows);

signals:
    void currentBranchChanged(int branchId);
    void membersChanged(int branchId, const QList<int>& memberIds);
    void cardsChanged(int branchId, const QList<int>& cardIds);
    void cardTypesChanged(int branchId, const QList<int>& typeIds);
    void classesChanged(int branchId, const QList<int>& classIds);
    void classMembersChanged(int branchId, const QList<int>& ids);
    void classroomsChanged(int branchId, const QList<int>& roomIds);
    void trialLessonsChanged(int branchId, const QList<int>& lessonIds);
    void subjectsChanged(const QList<int>& subjectIds);
    void teachersChanged(const QList<int>& teacherIds);
    void coursesChanged(const QList<int>& courseIds);
    void timeBandsChanged(const QList<int>& bandIds);
    void publishersChanged();
    // Dictionaries, categories or shelves of the branch.
    void catalogueChanged(int branchId);
    void branchesChanged(const QList<int>& branchIds);
    void rolesChanged();
    void usersChanged();
    void rightsChanged();
    // Branches (with everything they hold) were taken over from a load.
    void branchesReloaded();
    // The entries of the card's cart changed.
    void cartChanged(int branchId, int cardId);
    // Another cart (or none: ids 0) became current; CurrentCard() gives it.
    void currentCartChanged(int branchId, int cardId, bool badgeFollows);
    // A card cancellation changed the current branch's deposits (the deposits page reloads).
    void depositsChanged();
    // The current branch's record was saved by the settings (the top bar's caption follows).
    void companyCaptionChanged();
    // What a page asks of the main window, which answers while it runs: a navigation command
    // (UM_NAV_COMMAND with argument 0), the cart window, the borrowing query run with a filter.
    void navCommandAsked(int code);
    void cartWindowAsked();
    void borrowQueryAsked(const BorrowQueryFilterRec& filter);

private:
    CMemberCarts m_carts;
    QString m_typedPassword;
    int m_mainWindows = 0;
};

// The session of the program: made on first use on the window thread, never freed.
CSession& Session();
