// The session owner and the business-act runner: the notices its typed updates send, the
// badge that follows the carts by itself, and acts that stop at a failed step with the
// database and the session as they were (on the real server).
#include "data/appcache.h"
#include "data/records/records_library.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "shell/businessact.h"
#include "shell/mainservices.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kBranch = 1;
// The login in SetUp gives the session branch 1 only, so a put for this id finds no cache to go
// into.
constexpr int kUnloadedBranch = 9;

class SessionTest : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as it prepares the test server that the runner's tests
        // connect to. The carts are reset before and after each test because the session is
        // shared, and a cart left behind would change the next test's badge and notices.
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = 1, .branches = std::vector<int>{kBranch}, .current = kBranch});
        Session().ResetCarts();
    }
    void TearDown() override { Session().ResetCarts(); }
    // Dereferences the lookup without a test for null, so it may be used only while branch 1 is
    // cached.
    BranchCache& Branch() { return *Session().Cache().FindBranch(kBranch); }
};

// One kind of record: its notice, and a put and a remove of the record with that id.
struct KindCase {
    const char* name;
    void (CSession::*notice)(int, const QList<int>&);
    std::function<const void*(int branch, int id)> put;
    std::function<bool(int branch, int id)> remove;
    // Plain addresses without a type let one table serve all kinds of record; the tests compare
    // them for identity and do not read through them.
    std::function<const void*(BranchCache&, int id)> cached;
};

// Removing a member takes the id alone, so that entry ignores the branch. Kinds without a finder
// in the cache are looked up in their map directly, with null for a missing id.
std::vector<KindCase> Kinds()
{
    CSession& s = Session();
    return {
        {"member", &CSession::membersChanged,
         [&s](int b, int id) -> const void* { MemberRec r; r.mem_uLibId = b; r.mem_uId = id; return s.PutMember(r); },
         [&s](int, int id) { return s.RemoveMember(id); },
         [](BranchCache& c, int id) -> const void* { return c.FindMember(id); }},
        {"card", &CSession::cardsChanged,
         [&s](int b, int id) -> const void* { MemberCardRec r; r.uLibId = b; r.uId = id; return s.PutCard(r); },
         [&s](int b, int id) { return s.RemoveCard(b, id); },
         [](BranchCache& c, int id) -> const void* { return c.FindCard(id); }},
        {"card type", &CSession::cardTypesChanged,
         [&s](int b, int id) -> const void* { CardTypeRec r; r.mt_uLibId = b; r.mt_uId = id; return s.PutCardType(r); },
         [&s](int b, int id) { return s.RemoveCardType(b, id); },
         [](BranchCache& c, int id) -> const void* { return c.FindCardType(id); }},
        {"class", &CSession::classesChanged,
         [&s](int b, int id) -> const void* { ClassRec r; r.uLibId = b; r.uClassId = id; return s.PutClass(r); },
         [&s](int b, int id) { return s.RemoveClass(b, id); },
         [](BranchCache& c, int id) -> const void* { auto it = c.classes.find(id); return it == c.classes.end() ? nullptr : it->second.get(); }},
        {"class member", &CSession::classMembersChanged,
         [&s](int b, int id) -> const void* { ClassMemberRec r; r.uLibId = b; r.uId = id; return s.PutClassMember(r); },
         [&s](int b, int id) { return s.RemoveClassMember(b, id); },
         [](BranchCache& c, int id) -> const void* { auto it = c.classMembers.find(id); return it == c.classMembers.end() ? nullptr : it->second.get(); }},
        {"classroom", &CSession::classroomsChanged,
         [&s](int b, int id) -> const void* { ClassroomRec r; r.uLibId = b; r.uRoomId = id; return s.PutClassroom(r); },
         [&s](int b, int id) { return s.RemoveClassroom(b, id); },
         [](BranchCache& c, int id) -> const void* { auto it = c.classrooms.find(id); return it == c.classrooms.end() ? nullptr : it->second.get(); }},
        {"trial lesson", &CSession::trialLessonsChanged,
         [&s](int b, int id) -> const void* { TrialLessonRec r; r.uLibId = b; r.uId = id; return s.PutTrialLesson(r); },
         [&s](int b, int id) { return s.RemoveTrialLesson(b, id); },
         [](BranchCache& c, int id) -> const void* { auto it = c.trialLessons.find(id); return it == c.trialLessons.end() ? nullptr : it->second.get(); }},
    };
}

TEST_F(SessionTest, EachKindOfRecordSendsItsOwnNoticeWithTheBranchAndTheId)
{
    const std::vector<KindCase> kinds = Kinds();
    for (const KindCase& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // One spy for each kind, in the order of the table, so that a notice of the wrong kind is
        // noticed too.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const KindCase& other : kinds)
            spies.push_back(std::make_unique<QSignalSpy>(&Session(), other.notice));
        // Finds a spy by the position of its case in kinds. That works only for a reference to an
        // element of the vector itself; a copied case would give a meaningless offset, which is
        // why the loops go by reference.
        auto heard = [&](const KindCase& k) { return spies[&k - kinds.data()]->count(); };

        const void* first = kind.put(kBranch, 5);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(kind.cached(Branch(), 5), first);
        // A second put keeps the object that pages and carts point at.
        EXPECT_EQ(kind.put(kBranch, 5), first);
        EXPECT_TRUE(kind.remove(kBranch, 5));
        EXPECT_EQ(kind.cached(Branch(), 5), nullptr);
        // Nothing to change: no notice.
        EXPECT_FALSE(kind.remove(kBranch, 5));
        EXPECT_EQ(kind.put(kUnloadedBranch, 6), nullptr);

        // The two puts and the removal that worked make three notices. The repeated removal and
        // the put into the branch that is not loaded add none, and the other kinds stay at zero.
        for (const KindCase& other : kinds)
            EXPECT_EQ(heard(other), &other == &kind ? 3 : 0) << other.name;
        const QList<QVariant> args = spies[&kind - kinds.data()]->first();
        EXPECT_EQ(args.at(0).toInt(), kBranch);
        EXPECT_EQ(args.at(1).value<QList<int>>(), QList<int>{5});
    }
}

TEST_F(SessionTest, CompanyRecordsAndWholeLoadsSendTheirNotices)
{
    CSession& s = Session();
    struct Case {
        const char* name;
        void (CSession::*notice)(const QList<int>&);
        std::function<bool()> put, remove;
        std::function<void()> replace;
        std::function<size_t()> size;
    };
    // Each entry works on its own map of company records, and size reads that map so that the test
    // sees the change as well as the notice.
    const std::vector<Case> cases = {
        {"subject", &CSession::subjectsChanged, [&] { SubjectRec r; r.uSubId = 4; return s.PutSubject(r) != nullptr; },
         [&] { return s.RemoveSubject(4); }, [&] { s.ReplaceSubjects({}); }, [] { return Session().Cache().subjects.size(); }},
        {"teacher", &CSession::teachersChanged, [&] { TeacherRec r; r.uTeacherId = 4; return s.PutTeacher(r) != nullptr; },
         [&] { return s.RemoveTeacher(4); }, [&] { s.ReplaceTeachers({}); }, [] { return Session().Cache().teachers.size(); }},
        {"course", &CSession::coursesChanged, [&] { CourseRec r; r.uCourseId = 4; return s.PutCourse(r) != nullptr; },
         [&] { return s.RemoveCourse(4); }, [&] { s.ReplaceCourses({}); }, [] { return Session().Cache().courses.size(); }},
        {"time band", &CSession::timeBandsChanged, [&] { TimeBandRec r; r.uBandId = 4; return s.PutTimeBand(r) != nullptr; },
         [&] { return s.RemoveTimeBand(4); }, [&] { s.ReplaceTimeBands({}); }, [] { return Session().Cache().timeBands.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&Session(), c.notice);
        EXPECT_TRUE(c.put());
        EXPECT_EQ(c.size(), 1u);
        EXPECT_TRUE(c.remove());
        EXPECT_FALSE(c.remove());
        EXPECT_TRUE(c.put());
        c.replace();
        EXPECT_EQ(c.size(), 0u);
        // Put, remove, put and replace send one notice each; the failed second removal sends none.
        // The first names id 4, the last has an empty list, so a listener has to take an empty
        // list as "anything may have changed".
        ASSERT_EQ(spy.count(), 4);
        EXPECT_EQ(spy.at(0).at(0).value<QList<int>>(), QList<int>{4});
        EXPECT_TRUE(spy.at(3).at(0).value<QList<int>>().isEmpty()) << "a whole load names no ids";
    }

    // A load of classes tells each loaded branch; a branch not cached takes nothing.
    QSignalSpy classes(&Session(), &CSession::classesChanged);
    std::map<int, RecordMap<ClassRec>> byBranch;
    byBranch[kBranch][8] = std::make_unique<ClassRec>();
    byBranch[kUnloadedBranch][9] = std::make_unique<ClassRec>();
    // Classes for both branches go in, but only branch 1 is cached: it gets its class and its
    // notice, and the part for branch 9 is dropped.
    s.AdoptClasses(std::move(byBranch));
    ASSERT_EQ(classes.count(), 1);
    EXPECT_EQ(classes.at(0).at(0).toInt(), kBranch);
    EXPECT_EQ(Branch().classes.count(8), 1u);

    QSignalSpy reloaded(&Session(), &CSession::branchesReloaded);
    BranchMap fresh;
    fresh[kBranch] = std::make_unique<BranchCache>(kBranch);
    // Replaces the whole set of branches, so pointers into the earlier BranchCache must not be
    // used after this. One notice stands for the whole load.
    s.AdoptBranches(std::move(fresh));
    EXPECT_EQ(reloaded.count(), 1);
}

TEST_F(SessionTest, APutCardKeepsItsCart)
{
    MemberCardRec card;
    card.uLibId = kBranch;
    card.uId = 3;
    MemberCardRec* cached = Session().PutCard(card);
    // The entry goes onto the cached object, while the local card has an empty cart. Putting that
    // card again must bring over the new name and leave the entry alone.
    Session().AddCartItem(*cached, CartItem::MakeBorrow(LibBookRec{}));
    card.strMemName = QStringLiteral("李雷");
    EXPECT_EQ(Session().PutCard(card), cached);
    EXPECT_EQ(cached->strMemName, "李雷");
    EXPECT_EQ(cached->cartItems.size(), 1u);
}

TEST_F(SessionTest, ARefreshInPlaceKeepsTheObjectsAndTheCardsACartHolds)
{
    auto card = [](int id) {
        auto c = std::make_unique<MemberCardRec>();
        c->uLibId = kBranch;
        c->uId = id;
        return c;
    };
    // Cards 1 (loaded again), 2 (an entry in its cart), 3 (the current cart), 4 (parked), 5 (nothing holds it).
    MemberCardRec* kept = nullptr;
    for (int id = 1; id <= 5; ++id) {
        MemberCardRec* cached = Session().PutCard(*card(id));
        if (id == 1)
            kept = cached;
        if (id == 2)
            Session().AddCartItem(*cached, CartItem::MakeBorrow(LibBookRec{}));
    }
    // The order matters: card 4 has to be current first, so that choosing card 3 parks it.
    Session().SetCurrentCart(Branch().FindCard(4));
    Session().SetCurrentCart(Branch().FindCard(3)); // 4 is parked
    // Only cards 1 and 6 are in the new load, so 2 to 5 count as vanished and it is up to the
    // refresh which of them stay.
    RecordMap<MemberCardRec> loaded;
    loaded[1] = card(1);
    loaded[1]->strMemName = QStringLiteral("李雷");
    loaded[6] = card(6);
    QSignalSpy cards(&Session(), &CSession::cardsChanged);
    // Card 1 is updated in place and 6 is added. Cards 2, 3 and 4 stay because an entry, the
    // current cart or the queue still needs them; removing them would lose a cart in progress.
    // Card 5 goes.
    ASSERT_TRUE(Session().RefreshCards(kBranch, std::move(loaded)));
    EXPECT_FALSE(Session().RefreshCards(kUnloadedBranch, {}));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0][0].toInt(), kBranch);
    // A refresh is reported like any whole load, by branch and with no ids.
    EXPECT_TRUE(cards[0][1].value<QList<int>>().isEmpty());
    EXPECT_EQ(Branch().FindCard(1), kept);
    EXPECT_EQ(kept->strMemName, QStringLiteral("李雷"));
    const struct {
        int id;
        bool stays;
    } cases[] = {{2, true}, {3, true}, {4, true}, {5, false}, {6, true}};
    for (const auto& c : cases)
        EXPECT_EQ(Branch().FindCard(c.id) != nullptr, c.stays) << c.id;

    // Members: the same in place, nothing holds a vanished one.
    MemberRec m;
    m.mem_uLibId = kBranch;
    m.mem_uId = 7;
    const MemberRec* member = Session().PutMember(m);
    m.mem_uId = 8;
    Session().PutMember(m);
    RecordMap<MemberRec> members;
    members[7] = std::make_unique<MemberRec>(m);
    // By now m carries id 8 from the second put, so the copy has to be given its own id again to
    // match its key.
    members[7]->mem_uId = 7;
    members[7]->mem_dYuE = 12.5f;
    ASSERT_TRUE(Session().RefreshMembers(kBranch, std::move(members)));
    EXPECT_EQ(Branch().FindMember(7), member);
    // Compared in cents, where 12.5 is exactly 1250, and not as floating-point amounts.
    EXPECT_EQ(ToCents(member->mem_dYuE), 1250);
    EXPECT_EQ(Branch().FindMember(8), nullptr);
}

// A main window as the shell sees it: it only records what its badge shows.
class BadgeWindow : public QWidget, public CMainWindowServices {
public:
    // Reads the count at the moment of the call, so the list shows both how often the badge was
    // refreshed and what it showed each time.
    void UpdateCartBadge() override { badges.push_back(CurrentCartCount()); }
    void ShowCartDetail() override {}
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec>) override {}
    void UpdateCompanyLabel() override {}
    QWidget* Window() override { return this; }
    std::vector<int> badges;
};

TEST_F(SessionTest, TheBadgeFollowsTheCartsWithoutAnyoneCallingIt)
{
    // Has to exist before the first cart call, or the badge list below would miss its first
    // values.
    BadgeWindow main;
    MemberCardRec a, b;
    a.uLibId = b.uLibId = kBranch;
    a.uId = 1;
    b.uId = 2;
    MemberCardRec* cardA = Session().PutCard(a);
    MemberCardRec* cardB = Session().PutCard(b);
    QSignalSpy carts(&Session(), &CSession::cartChanged);

    Session().SetCurrentCart(cardA); // a desk chooses the member
    Session().AddCartItem(*cardA, CartItem::MakeBorrow(LibBookRec{}));
    Session().AddCartItem(*cardA, CartItem::MakeBorrow(LibBookRec{}));
    const CartItem* first = cardA->cartItems.begin()->get();
    EXPECT_TRUE(Session().TakeCartItem(*cardA, first));
    EXPECT_FALSE(Session().TakeCartItem(*cardA, first)) << "an entry already gone";
    Session().SetCurrentCart(cardB); // a parked
    Session().NextCart();            // a back
    Session().ClearCart(*cardA);
    // Choosing the first card shows 0, two entries make 1 and 2, taking one leaves 1. The second
    // card's empty cart shows 0, going back shows 1, and clearing gives 0. The take that failed
    // added nothing.
    EXPECT_EQ(main.badges, (std::vector<int>{0, 1, 2, 1, 0, 1, 0}));
    // Only changes to the entries count here: two additions, one take and the clearing. Switching
    // between carts refreshes the badge without this notice.
    ASSERT_EQ(carts.count(), 4);
    EXPECT_EQ(carts.at(0).at(1).toInt(), 1);

    // The main window's own SetCurrentCart leaves the badge to its caller.
    main.SetCurrentCart(cardB);
    EXPECT_EQ(main.badges.size(), 7u);
    EXPECT_EQ(main.CurrentCard(), cardB);
}

// ---- the runner ----

// An act that notes each step it reaches and writes one member row in its transaction.
class NoteAct : public CBusinessAct {
public:
    // A kind that asks no right: the runner's steps are what this act looks at.
    NoteAct() : CBusinessAct(ActKind::BaseData) {}
    // A record of the session's own branch.
    void Records(ActRecords& records) const override { records.OfBranch(Session().CurBranchId()); }
    std::vector<std::string> steps;
    ActMessage refusal;
    bool takesMoney = false;
    // 0: the write commits; else the code the write returns after its insert.
    int failWith = 0;
    // The write returns its failure from inside a transaction it leaves open.
    bool leaveOpen = false;
    // Reads before the money; readFails: the read's code.
    bool readsFirst = false;
    int readFails = 0;
    // The operator's id the write saw.
    int writtenBy = -1;
    PaymentRec pay;
    MemberRec payer;

    bool ReadsFirst() const override { return readsFirst; }
    // Returns 0 on success, or a code with the reason in failure. The small query needs a working
    // connection, so a success shows that the runner connected before this step.
    int Read(CDBRemote& store, QString& failure) override
    {
        steps.push_back("read");
        QString one;
        if (readFails == 0)
            return store.QueryText("SELECT 1", one);
        failure = QStringLiteral("读取失败");
        return readFails;
    }
    // The runner uses this caption for a failed read as well as for a failed write, as the check
    // in its test shows.
    ActMessage WriteFailure(const QString& reason) const override { return {reason, QStringLiteral("借书")}; }

    ActMessage Check(const CSession&) override
    {
        steps.push_back("check");
        return refusal;
    }
    // Notes the step even if there is nothing to pay, so "money" appears for every act that gets
    // this far. Null means that no payment is asked for. The record and its payer are fields of
    // the act and live as long as it does.
    PaymentRec* Payment() override
    {
        steps.push_back("money");
        pay.pMember = &payer;
        pay.fTotal = Money::FromYuan(5);
        return takesMoney ? &pay : nullptr;
    }
    int Write(CDBRemote& store, QString& failure) override
    {
        steps.push_back("write");
        writtenBy = Operator().uTeacherId;
        auto insert = [&] {
            // The row is really inserted before a failure is reported, so a failing case proves
            // that the insert was undone and not merely that nothing was written.
            const int rc = store.ExecuteUtf8("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) VALUES (70, 1, 1, '韩梅梅')");
            if (rc != 0 || failWith == 0)
                return rc;
            failure = QStringLiteral("写入失败");
            return failWith;
        };
        // Opens a transaction and returns with neither a commit nor a rollback. The row must be
        // gone all the same, though the act did nothing to undo it.
        if (leaveOpen) {
            store.Begin();
            return insert();
        }
        // With 0 from insert the row is committed; with any other code RunTransaction must leave
        // the table without it.
        return RunTransaction(store, insert);
    }
    void Apply(CDBRemote&, CSession& session) override
    {
        steps.push_back("apply");
        // Repeats in the cache what Write put in the table, under the same id 70. Both can then be
        // checked for each case: neither has the member after a failure, both have it after a
        // success.
        MemberRec m;
        m.mem_uId = 70;
        m.mem_uLibId = kBranch;
        session.PutMember(m);
    }
    void Notify(CSession&) override { steps.push_back("notify"); }
};

TEST_F(SessionTest, TheRunnerStopsAtTheFailedStepAndLeavesTheDatabaseAndTheSessionAsTheyWere)
{
    // The cases count all rows of the table, so it has to be empty at the start.
    ASSERT_EQ(store->ExecuteUtf8("DELETE FROM member"), 0);
    bool settle = true;
    int payments = 0;
    // Stands in for the payment dialog: it counts the requests and answers with settle. It refers
    // to local variables, so the earlier runner is put back at the end of the test.
    const PaymentRunner previous = SetPaymentRunner([&](PaymentRec&, QWidget*) {
        ++payments;
        return settle;
    });
    struct Case {
        const char* name;
        std::function<void(NoteAct&)> setUp;
        bool server;
        ActStep stopsAt;
        std::vector<std::string> steps;
        QString text;
    };
    // The steps show when the server is needed. An act that reads first connects right after its
    // check, so a missing server or a failed read stops it before any money is asked for; other
    // acts connect only after the money step.
    const std::vector<Case> cases = {
        {"refused", [](NoteAct& a) { a.refusal = {QStringLiteral("不行")}; }, true, ActStep::Check, {"check"}, "不行"},
        {"payment cancelled", [&](NoteAct& a) { a.takesMoney = true; settle = false; }, true, ActStep::Money, {"check", "money"}, ""},
        {"no server", [](NoteAct&) {}, false, ActStep::Connect, {"check", "money"}, "连接服务器失败（可能是网速太慢）"},
        {"write fails", [](NoteAct& a) { a.failWith = 3; }, true, ActStep::Write, {"check", "money", "write"}, "写入失败"},
        {"write fails inside its transaction", [](NoteAct& a) { a.failWith = 4; a.leaveOpen = true; }, true, ActStep::Write,
         {"check", "money", "write"}, "写入失败"},
        {"read fails: no money asked", [](NoteAct& a) { a.readsFirst = true; a.readFails = 5; a.takesMoney = true; }, true,
         ActStep::Read, {"check", "read"}, "读取失败"},
        {"no server for the read", [](NoteAct& a) { a.readsFirst = true; a.takesMoney = true; }, false, ActStep::Connect,
         {"check"}, "连接服务器失败（可能是网速太慢）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cancelled payment sets this to false, so it is set back before the next case.
        settle = true;
        NoteAct act;
        c.setUp(act);
        QSignalSpy members(&Session(), &CSession::membersChanged);
        // A null from this function stands for a server that cannot be reached.
        CActRunner runner(nullptr, [&]() -> std::unique_ptr<CDBRemote> { return c.server ? Connect() : nullptr; });
        const ActResult result = runner.Run(act);
        EXPECT_EQ(result.step, c.stopsAt);
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.message.text, c.text);
        if (result.step == ActStep::Write || result.step == ActStep::Read) {
            EXPECT_EQ(result.message.caption, QStringLiteral("借书"));
        }
        EXPECT_EQ(act.steps, c.steps);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM member"), "0");
        EXPECT_EQ(Branch().FindMember(70), nullptr);
        EXPECT_EQ(members.count(), 0);
    }
    // Only the cancelled case got as far as paying. Both cases that read first also want money,
    // but they stop earlier.
    EXPECT_EQ(payments, 1);

    // Every step passes: the write is committed, then the session changes and is told.
    NoteAct act;
    act.takesMoney = true;
    act.readsFirst = true;
    QSignalSpy members(&Session(), &CSession::membersChanged);
    const ActResult result = CActRunner().Run(act);
    EXPECT_TRUE(result.Ok());
    // The full order: the session changes only after the write is committed, and listeners are
    // told last.
    EXPECT_EQ(act.steps, (std::vector<std::string>{"check", "read", "money", "write", "apply", "notify"}));
    EXPECT_EQ(act.writtenBy, Session().User().uTeacherId);
    EXPECT_EQ(Scalar("SELECT mem_strName FROM member WHERE mem_uId=70"), "韩梅梅");
    EXPECT_NE(Branch().FindMember(70), nullptr);
    // One notice, from the PutMember in Apply.
    EXPECT_EQ(members.count(), 1);
    SetPaymentRunner(previous);
}

} // namespace
