// Every act asks its operator's right and its records' company, whoever runs it: through its
// module's service a clerk holding every right but the act's own is refused before any money and
// nothing is written; with the right the act goes through; a record of another company handed to
// an act of this company's session is refused and the other company's rows stay as they were.
#include "admin/adminservice.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_org.h"
#include "data/records/records_school.h"
#include "data/records/records_staff.h"
#include "data/store/bookstore.h"
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "data/store/circulationstore.h"
#include "library/desk/netbilllogic.h"
#include "library/libraryservice.h"
#include "members/cards/cardcancel.h"
#include "members/cards/cardlistlogic.h"
#include "members/cards/cardrenew.h"
#include "members/cards/cardstatus.h"
#include "members/memberservice.h"
#include "members/money/rechargelogic.h"
#include "school/students/clsmemacts.h"
#include "school/schoolservice.h"
#include "school/staff/teacherlogic.h"
#include "shell/actrights.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/payment_script.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace actrightstest {

namespace {

// ---- the list of acts ----

// Each act with the right it needs; one that any user may run says why.
struct Listed {
    // Compared through RuleText with the rule the catalogue gives for the same kind, so changing
    // an act's right means changing it in both places. An entry written {} holds a default
    // RightRule, which stands for an act that asks no right.
    RightRule right;
    // Must be set when the catalogue's rule is None, or the listing test fails. It is not looked
    // at for an act that does ask a right.
    const char* anyoneBecause = nullptr;
    // An act that names no record: why it touches no company's row but by ids within the session's.
    const char* noRecordsBecause = nullptr;
};
// The expected side of the listing test, written out by hand and not derived from ActCatalogue(),
// so that a right changed there by mistake does not change here with it. A new act kind needs its
// own entry, otherwise the test stops at it.
const std::map<ActKind, Listed>& Expected()
{
    // Static, so every call returns the same map. The listing test compares the iterator of one
    // call with the end() of another, which is valid only within a single container.
    static const std::map<ActKind, Listed> list = {
        {ActKind::MemberAdd, {NeedsRight(18)}},
        {ActKind::MemberModify, {NeedsRight(19)}},
        {ActKind::MemberDelete, {NeedsRight(20)}},
        {ActKind::MemberPasswordReset, {NeedsRight(17)}},
        {ActKind::MemberMerge, {NeedsRight(108), nullptr, "the merge names its members by id within the session's company"}},
        {ActKind::CardTypeAdd, {NeedsRight(26)}},
        {ActKind::CardTypeModify, {NeedsRight(27)}},
        {ActKind::CardTypeDelete, {NeedsRight(28)}},
        {ActKind::CardTypeImport, {NeedsRight(26)}},
        {ActKind::CardIssue, {NeedsRight(30)}},
        {ActKind::CardEdit, {NeedsRight(31)}},
        {ActKind::CardImport, {NeedsBothRights(18, 30)}},
        {ActKind::CardRenewal, {NeedsRight(34)}},
        {ActKind::CardCancel, {NeedsRight(38)}},
        {ActKind::CardLoss, {NeedsRight(37)}},
        {ActKind::CardSuspend, {NeedsRight(35)}},
        {ActKind::CardEnable, {NeedsRight(36)}},
        {ActKind::CardReplace, {{}, "the card menu's replacement of a lost card asks no right"}},
        {ActKind::Recharge, {NeedsRight(24)}},
        {ActKind::CouponAdd, {NeedsRight(40)}},
        {ActKind::CouponBatch, {NeedsRight(41)}},
        {ActKind::ClassroomAdd, {NeedsRight(46)}},
        {ActKind::ClassroomModify, {NeedsRight(47)}},
        {ActKind::ClassroomDelete, {NeedsRight(48)}},
        {ActKind::SubjectAdd, {{}, "subjects are kept by anyone"}},
        {ActKind::SubjectModify, {{}, "subjects are kept by anyone"}},
        {ActKind::SubjectDelete, {{}, "subjects are kept by anyone"}},
        {ActKind::TimeBandAdd, {{}, "time bands are kept by anyone"}},
        {ActKind::TimeBandModify, {{}, "time bands are kept by anyone"}},
        {ActKind::TimeBandDelete, {{}, "time bands are kept by anyone"}},
        {ActKind::CourseAdd, {NeedsRight(54)}},
        {ActKind::CourseModify, {NeedsRight(55)}},
        {ActKind::CourseDelete, {NeedsRight(56)}},
        {ActKind::TrialAdd, {NeedsRight(66)}},
        {ActKind::TrialModify, {NeedsRight(44)}},
        {ActKind::TrialDelete, {NeedsRight(45)}},
        {ActKind::ConsultationAdd, {NeedsEitherRight(62, 63)}},
        {ActKind::ConsultationModify, {NeedsRight(61)}},
        {ActKind::ConsultationDelete, {NeedsRight(64)}},
        {ActKind::ConsultationSync, {NeedsRight(61)}},
        {ActKind::StudentAdd, {{}, "a new student comes with the enrolment or consultation that asks its own right"}},
        {ActKind::ConsultStudentModify, {NeedsRight(61)}},
        {ActKind::TrialArrange, {NeedsRight(66)}},
        {ActKind::ClassAdd, {NeedsRight(58)}},
        {ActKind::ClassModify, {NeedsRight(59)}},
        {ActKind::ClassDelete, {NeedsRight(60)}},
        {ActKind::ArrivalMark, {{}, "the arrival list is open to everyone"}},
        {ActKind::CheckInDelete, {NeedsRight(92)}},
        {ActKind::TeacherAdd, {NeedsRight(43)}},
        {ActKind::TeacherEdit, {NeedsRight(49)}},
        {ActKind::TeacherDelete, {NeedsRight(50)}},
        {ActKind::TeacherLock, {NeedsRight(51)}},
        {ActKind::TeacherPasswordReset, {NeedsRight(52)}},
        {ActKind::Enrolment, {NeedsRight(70)}},
        {ActKind::ConsultEnrolment, {NeedsRight(70)}},
        {ActKind::EnrolmentImport, {NeedsRight(69)}},
        {ActKind::ArrearsMakeUp, {NeedsRight(69)}},
        {ActKind::StudentStatus, {NeedsRight(69)}},
        {ActKind::Withdrawal, {NeedsRight(72)}},
        {ActKind::LessonTransfer, {NeedsRight(69)}},
        {ActKind::ClassTransfer, {NeedsRight(71)}},
        {ActKind::HourCorrection, {NeedsRight(93)}},
        {ActKind::HistoryUndo, {NeedsRight(106)}},
        {ActKind::HistoryCorrection, {NeedsRight(107)}},
        {ActKind::BaseData, {{}, "the catalogue's base data is kept by anyone"}},
        {ActKind::PublisherWrite, {{}, "the catalogue's base data is kept by anyone", "publishers are shared by every company"}},
        {ActKind::PublisherImport, {{}, "the catalogue's base data is kept by anyone", "publishers are shared by every company"}},
        {ActKind::BookSaveAdd, {NeedsRight(1)}},
        {ActKind::BookSaveModify, {NeedsRight(3)}},
        {ActKind::BookDelete, {NeedsRight(2)}},
        {ActKind::BookRecommend, {NeedsRight(1)}},
        {ActKind::CopyTransfer, {NeedsRight(91)}},
        {ActKind::Checkout, {{}, "the cart's entries were each allowed by their desk"}},
        {ActKind::HoldRelease, {{}, "a hold given back only undoes a desk's own step"}},
        {ActKind::SaleReturn, {NeedsRight(75)}},
        {ActKind::CopyHold, {NeedsRight(8)}},
        {ActKind::ForcedReturn, {NeedsRight(8)}},
        {ActKind::CopyBackOnShelf, {NeedsRight(8)}},
        {ActKind::OnlineHandOut, {NeedsRight(14)}},
        {ActKind::OnlineReturnReceive, {NeedsRight(15)}},
        {ActKind::OnlineForcedRelease, {NeedsRight(15)}},
        {ActKind::OwnPassword, {{}, "every user changes his own password"}},
        {ActKind::BranchAdd, {NeedsRight(88)}},
        {ActKind::BranchEdit, {NeedsRight(88)}},
        {ActKind::BranchDelete, {NeedsRight(88)}},
        {ActKind::CompanyTexts, {NeedsRight(84)}},
        {ActKind::AssetClassWrite, {{}, "the items register is open to everyone"}},
        {ActKind::AssetWrite, {{}, "the items register is open to everyone"}},
        {ActKind::RoleAdd, {NeedsRight(78)}},
        {ActKind::RoleChange, {NeedsRight(79)}},
        {ActKind::RoleDelete, {NeedsRight(80)}},
        {ActKind::UserAdd, {NeedsRight(82)}},
        {ActKind::UserChange, {NeedsRight(82)}},
    };
    return list;
}

// Turns a rule into one string so that a single EXPECT_EQ compares all three of its parts and a
// failure prints both rules readably, for instance "one 18 ..." against "one 19 ...".
std::string RuleText(const RightRule& r)
{
    // Indexed by r.kind, so the words must stand in the order of the RightRule kinds, and a new
    // kind needs its word added here.
    static const char* kinds[] = {"anyone", "one", "both", "either"};
    return std::string(kinds[r.kind]) + " " + std::to_string(r.first) + " " + std::to_string(r.second);
}

// Walks the catalogue and looks up each entry in Expected(). It runs no act; whether a right is
// really enforced is tried by the service tests further down.
TEST(ActRights, EveryActIsListedWithTheRightItNeedsAndOneWithoutARightSaysWhyAnyoneMayRunIt)
{
    for (const ActEntry& entry : ActCatalogue()) {
        SCOPED_TRACE(entry.name);
        const auto listed = Expected().find(entry.kind);
        // ASSERT and not EXPECT, because the iterator is dereferenced on the next line and an
        // unlisted kind would give end().
        ASSERT_NE(listed, Expected().end()) << "an act not listed here";
        EXPECT_EQ(RuleText(entry.right), RuleText(listed->second.right));
        if (entry.right.kind == RightRule::None) {
            EXPECT_NE(listed->second.anyoneBecause, nullptr) << "an act that asks no right";
        }
        // Checked both ways: a kind that may name no record must give its reason, and a kind with
        // a reason here must be marked so in the catalogue. MemberMerge, for example, has a
        // reason, so its entry must have namesNoRecords set.
        EXPECT_EQ(entry.namesNoRecords, listed->second.noRecordsBecause != nullptr)
            << "an act that may name no record says why, and only such an act";
    }
}

// ---- the acts through their services ----

constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kOtherCompany = 2;
constexpr int kOtherBranch = 2;
// The same member id is inserted in both companies, so the id alone never tells whose member a
// record is; the company and branch must be looked at as well.
constexpr int kMember = 5;
constexpr int kBare = 6; // a member with nothing: one a delete or a merge may take
// Has no row in the member table. It appears only as the reader of the bkbrow rows that Company()
// inserts.
constexpr int kOnlineReader = 7;

// Derived from the branch so that the two companies' rows never share an id: 15 for branch 1 and
// 25 for branch 2. The yajin and t_clsmem rows of the branch use the same number.
int CardId(int branch) { return branch * 10 + kMember; }
// 5015 for branch 1 and 5025 for branch 2. The liushui row and the t_baobanhis row of a branch
// both carry it, and the latter also names it in uFkId, which ties the two together.
int HistoryId(int branch) { return branch * 10 + kMember + 5000; }
// 19 for company 1 and 29 for company 2, so neither is the logged-in clerk, whose id is 3.
int TeacherId(int company) { return company * 10 + 9; }
int RoleId(int company) { return 50 + company; }
// 101 for branch 1 and 201 for branch 2. The second copy of a branch is this number plus one, so
// 102 or 202, and the barcode is the letter T before the number.
int CopyId(int branch) { return branch * 100 + 1; }

// The company's role as the roles page lists it, in the session.
const RoleRec* CachedRole(int company)
{
    // Filled with the same values that Company() inserts for the role, so the session's record and
    // the stored row agree before an act changes either of them.
    RoleRec read;
    read.uId = RoleId(company);
    read.uCompId = company;
    read.strName = QStringLiteral("角色%1").arg(company);
    read.strValue = QStringLiteral("0");
    // Hands back the pointer AddRole gives and not the local record, which is gone on return. The
    // role acts take this pointer, or a copy of what it points to.
    return Session().AddRole(read);
}

// Tables whose rows the acts change, every row of them.
const char* const kTables[] = {"member",   "membkcards", "yajin",  "liushui",   "qiankuan", "coupons", "t_clsmem",
                               "t_baobanhis", "t_daka",  "t_teacher", "roles", "libbook", "bkbrow"};

// Lays the same set of rows for two companies, logs a clerk of company 1 in and records the
// message boxes. The tests run an act against it and compare Dump() from before and after to see
// whether anything was written.
class ActRightsTest : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // First, because the inserts and loads below need the store that the base fixture
        // provides.
        RemoteStoreTest::SetUp();
        for (const auto& [company, branch] : {std::pair{kCompany, kBranch}, std::pair{kOtherCompany, kOtherBranch}})
            Company(company, branch);
        // The session knows branch 1 of company 1 and nothing of branch 2, which is what makes the
        // second set of rows foreign to it.
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch});
        // An empty rule takes no right away, so a test starts with a clerk who may do everything.
        // The tests of foreign records depend on this: a refusal there cannot come from a missing
        // right.
        Clerk(RightRule{});
        RecordMap<MemberRec> members;
        ASSERT_EQ(CMemberStore(*store).LoadMembers(members, kBranch), 0);
        // Only this branch's members go into the session, and below them its card. The other
        // company's members and cards reach an act solely as records the test reads from the
        // store.
        for (auto& [id, m] : members) {
            m->ClearPassword();
            Session().PutMember(*m);
        }
        Session().PutCard(Card(kBranch));
    }

    // Called once for each company with its own branch. The ids come from the helpers above, so
    // the two sets differ in id where the helpers derive one and share the member ids 5 and 6.
    void Company(int company, int branch)
    {
        // The rows of member 5 fit together: the t_clsmem and t_baobanhis rows name the same class
        // (branch * 11, so 11 or 22) with the same 10 and 30, and the liushui row carries that 30
        // too. Change one of them and the others must follow, since the withdrawal, undo and
        // correction acts work on this set. Member 6 gets a balance of 0 and no rows in the other
        // tables.
        const std::string sql[] = {
            StrFormat("insert into librarys (lb_uId, lb_uCompId) values (%d,%d)", branch, company),
            StrFormat("insert into member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_dYuE)"
                      " values (%d,%d,%d,'HY%08d','甲',50),(%d,%d,%d,'HY%08d','乙',0)",
                      kMember, company, branch, kMember, kBare, company, branch, kBare),
            StrFormat("insert into memtype (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYouXiaoQi, mt_uHuifei)"
                      " values (1,%d,%d,'月卡',1,0)",
                      branch, company),
            StrFormat("insert into membkcards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, uTypeId, uStatu,"
                      " strExpDate) values (%d,%d,%d,%d,'C5','甲',1,0,'2030-01-01')",
                      CardId(branch), company, branch, kMember),
            StrFormat("insert into yajin (yj_uId, yj_uLibId, yj_uMemId, yj_strMemCid, yj_uYaJin, yj_uStatu)"
                      " values (%d,%d,%d,'C5',100,0)",
                      CardId(branch), branch, kMember),
            StrFormat("insert into liushui (ls_uId, ls_uCompId, ls_uLibId, ls_uMemId, ls_fYuE, ls_strMemo)"
                      " values (%d,%d,%d,%d,30,'报班')",
                      HistoryId(branch), company, branch, kMember),
            StrFormat("insert into t_clsmem (uId, uCompId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes, uXueFei)"
                      " values (%d,%d,%d,%d,%d,10,0,30)",
                      CardId(branch), company, branch, branch * 11, kMember),
            StrFormat("insert into t_baobanhis (uId, uCompId, uLibId, uClsId, uMemId, uTotalKeShi, uXueFei, uFkId)"
                      " values (%d,%d,%d,%d,%d,10,30,%d)",
                      HistoryId(branch), company, branch, branch * 11, kMember, HistoryId(branch)),
            StrFormat("insert into t_teacher (uTeacherId, uCompId, strName, strPhone, uRoleId) values (%d,%d,'丙','1390000000%d',0)",
                      TeacherId(company), company, company),
            StrFormat("insert into roles (uId, uCompId, strName, strValue) values (%d,%d,'角色%d','0')", RoleId(company),
                      company, company),
            // A copy held by a lapsed desk step (status 2), and one lent.
            StrFormat("insert into libbook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu, bk_strName)"
                      " values (%d,%d,%d,'T%d',0,'书'),(%d,%d,%d,'T%d',3,'书')",
                      CopyId(branch), company, branch, CopyId(branch), CopyId(branch) + 1, company, branch,
                      CopyId(branch) + 1),
            // An online order of the shelved copy, and a return of the lent one announced online, by a
            // reader of the online client who holds no card here (the card acts count a member's loans).
            StrFormat("insert into bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                      " bkbor_uBkId, bkbor_strBkName, bkbor_uBkStau) values (%d,%d,%d,%d,%d,%d,'书',2),"
                      " (%d,%d,%d,%d,%d,%d,'书',4)",
                      CopyId(branch), company, branch, branch, kOnlineReader, CopyId(branch), CopyId(branch) + 1,
                      company, branch, branch, kOnlineReader, CopyId(branch) + 1),
        };
        // ASSERT ends this function at the first insert that fails and prints the statement, so
        // the cause is seen and not a later act that misses its row.
        for (const std::string& s : sql)
            ASSERT_EQ(Exec(s), 0) << s;
    }

    // The logged-in clerk: every right but those of rule (none: every right).
    static void Clerk(const RightRule& rule)
    {
        // One character per right, its position being the right's number. The string must be
        // longer than the highest number asked for: with 200 characters the last position is 199,
        // and the highest right listed above is 108.
        QString rights(200, QLatin1Char('1'));
        // A negative number means the rule does not use that slot. NeedsRight(24) clears position
        // 24 alone, while a rule with two rights has both cleared, so an either-or rule is not met
        // through its other half.
        for (const int p : {rule.first, rule.second})
            if (p >= 0)
                rights[p] = QLatin1Char('0');
        // Logs in anew with the changed rights, replacing the clerk from before, so a test calls
        // this before it runs its act. The rights travel in strRoleValue itself; no role row is
        // inserted for role id 2.
        testsupport::LogIn({.user = [&](TeacherRec& u) {
            u.uTeacherId = 3;
            u.uCompId = kCompany;
            u.strName = QStringLiteral("王老师");
            u.uRoleId = 2;
            u.strRoleValue = rights;
        }});
    }

    // Read from the store at each call, so an act gets the card as the row stands at that moment.
    MemberCardRec Card(int branch)
    {
        RecordMap<MemberCardRec> cards;
        // EXPECT, because GoogleTest's ASSERT macros return without a value and so cannot be used
        // in a function that returns a record.
        EXPECT_EQ(CCardStore(*store).LoadCardsBySql(cards, StrFormat("select * from membkcards where uLibId=%d and uId=%d",
                                                                      branch, CardId(branch))),
                  0);
        // When the row is missing the caller gets an empty record and not a dangling reference;
        // the act then runs on that and the test's own checks fail.
        return cards.empty() ? MemberCardRec() : *cards.begin()->second;
    }
    // Needs company and branch beside the id, because both companies have a member 5 and a member
    // 6. Returns an empty record when there is none.
    MemberRec Member(int company, int branch, int id)
    {
        const auto m = CMemberStore(*store).GetMember(company, branch, id);
        return m ? *m : MemberRec();
    }
    // Looked up by HistoryId, so the record is that of the enrolment's history, 5015 for branch 1.
    // HistoryUndo takes it in this form; the acts on the class membership itself need
    // ClassMember() instead.
    ClassMemberRec Membership(int branch)
    {
        const auto rec = CSchoolStore(*store).GetEnrolment(HistoryId(branch));
        return rec ? *rec : ClassMemberRec();
    }
    // n picks the copy by its barcode: for branch 1, 0 gives T101, stored with status 0, and 1
    // gives T102, stored with status 3.
    LibBookRec Copy(int branch, int n = 0)
    {
        std::vector<std::unique_ptr<LibBookRec>> copies;
        EXPECT_EQ(CBookStore(*store).PageCopies(copies, branch, 0, QStringLiteral("T%1").arg(CopyId(branch) + n), 0, 1), 0);
        return copies.empty() ? LibBookRec() : *copies.front();
    }
    // The online orders page's step on the branch's rows of its status, as the page runs it;
    // true when every row was done.
    bool OnlineStepOn(int branch, OnlineStep step)
    {
        // Owns the orders. The rows vector below holds plain pointers into it, so this must stay
        // alive and unchanged until RunOnlineStep has returned.
        std::vector<std::unique_ptr<BorrowRec>> orders;
        EXPECT_EQ(CCirculationStore(*store).ListOnlineOrders(orders, branch), 0);
        std::vector<const BorrowRec*> rows;
        for (const auto& o : orders)
            rows.push_back(o.get());
        // Filled by the service with the rows done and the errors met. The verdict below needs
        // both, because a connection alone does not mean that a row went through.
        OnlineStepOutcome out;
        const bool connected =
            CLibraryService(nullptr, Opener()).RunOnlineStep(step, rows, QStringLiteral("长时间未取书"), out);
        // Shown with the caption 提示. Shown() compares captions too, so these boxes cannot pass for
        // the refusal the tests look for, which must come from the service's own run.
        for (const QString& e : out.errors)
            ShowMessageBox(e, QStringLiteral("提示"), MB_OK);
        // Exactly one row must be done. Company() gives a branch one bkbrow row with status 2 and
        // one with status 4, so a step that took both, or none, counts as failed.
        return connected && out.errors.isEmpty() && out.done.size() == 1;
    }
    ClassMemberRec ClassMember(int branch)
    {
        // The history's record with its uId replaced by that of the t_clsmem row: for branch 1,
        // 5015 becomes 15. Withdrawal, hour correction and arrival marking are given this one, and
        // the history undo is given Membership().
        ClassMemberRec rec = Membership(branch);
        rec.uId = CardId(branch);
        return rec;
    }
    TeacherRec Teacher(int company)
    {
        // Built by hand with the id, company, name and phone that Company() inserts, so it stands
        // for the stored row without being read from it. Changing the insert means changing this
        // as well.
        TeacherRec t;
        t.uTeacherId = TeacherId(company);
        t.uCompId = company;
        t.strName = QStringLiteral("丙");
        t.strPhone = QStringLiteral("1390000000%1").arg(company);
        return t;
    }

    // Every row of the acts' tables, each column quoted.
    std::string Dump()
    {
        // One line per table of kTables: its name and a hash for each of its rows. Two equal dumps
        // mean that no row of these tables was added, removed or changed. A service act that
        // writes to a table outside the list would not be noticed, and its success test would fail
        // at the comparison, so its table must be added there.
        std::string all;
        for (const char* table : kTables) {
            // Column names are asked of the database and not written here, so a column added to a
            // table later is compared as well.
            auto names = store->QueryResult(StrFormat("select column_name from information_schema.columns where"
                                                      " table_schema=database() and table_name='%s'",
                                                      table),
                                            1);
            // Becomes a list such as quote(`a`), quote(`b`). The quoting matters: concat_ws leaves
            // out NULL arguments, so a bare NULL would vanish from the row's text, while quote()
            // turns it into the word NULL and keeps it apart from an empty string.
            std::string columns;
            while (auto row = names ? names->FetchRow() : nullptr)
                columns += (columns.empty() ? "quote(`" : ", quote(`") + row->GetStringAt(0).toStdString() + "`)";
            // The hashes are sorted, because a query without an order may return the same rows in
            // a different sequence from one call to the next, which would look like a change.
            // Equal rows keep one hash each, so a lost duplicate still shows.
            all += std::string(table) + ":" +
                   Scalar(StrFormat("select group_concat(h order by h) from (select md5(concat_ws('|', %s)) as h"
                                    " from %s) r",
                                    columns.c_str(), table)) +
                   "\n";
        }
        return all;
    }

    // The services take a way to connect and not a connection, so an act opens its own one apart
    // from the fixture's store. The returned function holds this, so it must not outlive the
    // fixture.
    CActRunner::StoreOpener Opener()
    {
        return [this] { return Connect(); };
    }

public:
    // Lives as long as the fixture. Tests search it with Shown() and, when a check fails, print
    // all its texts, which usually names the real reason.
    testsupport::MsgRecorder msgs;
};

// One act through its module's service as its page runs it; true when the service said it went.
struct ServiceAct {
    // Becomes the suffix of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Used by the refusal test alone, as the rule whose rights are taken from the clerk. It must
    // name the right the act really asks; another one would leave the clerk allowed and the act
    // would go through.
    RightRule right;
    // Takes the base fixture because the derived one is itself parameterised with this struct and
    // is declared after it. F() casts back to the derived type inside the body.
    std::function<bool(ActRightsTest&)> run;
};

// Runs each entry of kServiceActs through both tests below. The using lines make the protected
// helpers public, since the table's lambdas are not members and could not call them otherwise.
class ActThroughItsService : public ActRightsTest, public ::testing::WithParamInterface<ServiceAct> {
public:
    using ActRightsTest::OnlineStepOn;
    using ActRightsTest::Card;
    using ActRightsTest::ClassMember;
    using ActRightsTest::Member;
    using ActRightsTest::Membership;
    using ActRightsTest::Opener;
    using ActRightsTest::Scalar;
    using ActRightsTest::Teacher;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const ServiceAct& act, std::ostream* os) { *os << act.name; }

using T = ActRightsTest;
// Valid only because the entries of kServiceActs are run with *this of an ActThroughItsService. An
// entry used from another fixture needs that fixture's cast, as G() does for the foreign acts.
ActThroughItsService& F(T& t) { return static_cast<ActThroughItsService&>(t); }

// A page shows a quiet run's refusal in the act's own words.
bool Paid(const ActResult& r) { return ShowActResult(r); }

// Acts are built inside the lambdas, when the test runs, because the store and the session do not
// exist yet while this table is initialised. Services that show their own message use Run; those
// run with RunQuietly pass the result through Paid, so that the refusal reaches the recorder in
// both cases.
const ServiceAct kServiceActs[] = {
    {"Recharge", NeedsRight(24),
     [](T& t) {
         CRechargeAct act(F(t).Member(kCompany, kBranch, kMember), Money::FromYuan(20), Money());
         return CMemberService(nullptr, F(t).Opener()).Run(act);
     }},
    {"Renewal", NeedsRight(34),
     [](T& t) {
         const MemberCardRec card = F(t).Card(kBranch);
         CardTypeRec type;
         type.mt_uId = 1;
         type.mt_uLibId = kBranch;
         type.mt_uYouXiaoQi = 1;
         // A copy is staged so that card stays as it was read: RenewalBasisOf below needs the
         // state before the renewal, while the act gets the staged one to write.
         MemberCardRec staged = card;
         StageCardRenewal(staged, type, 1, RenewalExpiry(QDate::fromString(card.strExpDate, Qt::ISODate), 1), 3);
         CCardRenewalAct act(staged, RenewalBasisOf(card, type, 1), F(t).Member(kCompany, kBranch, kMember), 0);
         return CMemberService(nullptr, F(t).Opener()).Run(act);
     }},
    {"Cancellation", NeedsRight(38),
     [](T& t) {
         CCardCancelAct act(F(t).Card(kBranch), nullptr, 0, QString());
         return Paid(CMemberService(nullptr, F(t).Opener()).RunQuietly(act));
     }},
    {"Loss", NeedsRight(37),
     [](T& t) {
         CCardStatusAct act(F(t).Card(kBranch), *CardStatusChangeOf(CardMenuEntry::ReportLoss), QDateTime::currentDateTime());
         return Paid(CMemberService(nullptr, F(t).Opener()).RunQuietly(act));
     }},
    {"Suspension", NeedsRight(35),
     [](T& t) {
         // The same act class as for the loss above, yet it asks right 35 and not 37: the right
         // follows the status change handed in, so each change needs an entry of its own.
         CCardStatusAct act(F(t).Card(kBranch), *CardStatusChangeOf(CardMenuEntry::Suspend), QDateTime::currentDateTime());
         return Paid(CMemberService(nullptr, F(t).Opener()).RunQuietly(act));
     }},
    {"MemberDelete", NeedsRight(20),
     [](T& t) { return CMemberService(nullptr, F(t).Opener()).DeleteMember(F(t).Member(kCompany, kBranch, kBare)); }},
    {"Merge", NeedsRight(108),
     [](T& t) {
         // Two ids and no records, which is why this kind is among those that may name none. An
         // empty result or a failed one counts as not gone, and of two members exactly one is
         // merged away.
         const auto out = CMemberService(nullptr, F(t).Opener()).MergeMembers({kMember, kBare});
         return out && !out->failed && out->merged == 1;
     }},
    {"VoucherAdd", NeedsRight(40),
     [](T& t) {
         CouponRec rec;
         rec.co_uCompId = kCompany;
         rec.co_strSN = QStringLiteral("V-NEW-1");
         rec.co_uValue = 10;
         return CMemberService(nullptr, F(t).Opener()).AddCoupon(rec);
     }},
    {"VoucherBatch", NeedsRight(41),
     [](T& t) {
         bool connected = true;
         // Captured by reference and raised before use, so the callback yields 1001, then 1002,
         // and no number comes twice within the batch.
         quint32 next = 1000;
         const CouponBatchResult batch = CMemberService(nullptr, F(t).Opener())
                                             .GenerateCoupons({kCompany, 10, QDate(2026, 1, 1), QDate(2027, 1, 1), {}},
                                                              QStringLiteral("B"), 2, [&] { return ++next; }, connected);
         return batch.rc == 0;
     }},
    {"Withdrawal", NeedsRight(72),
     [](T& t) {
         CWithdrawalAct act(F(t).ClassMember(kBranch), 0, 0, RefundMode::kToBalance, Session().User());
         return CSchoolService(nullptr, F(t).Opener()).RunStudentAct(act, QStringLiteral("错误"));
     }},
    {"HistoryUndo", NeedsRight(106),
     [](T& t) {
         // Given the history's record as it was looked up, with uId 5015. The 15 that
         // ClassMember() would put there belongs to the t_clsmem row.
         CHistoryUndoAct act(F(t).Membership(kBranch));
         return CSchoolService(nullptr, F(t).Opener()).RunStudentAct(act, QStringLiteral("错误"));
     }},
    {"HourCorrection", NeedsRight(93),
     [](T& t) {
         CHourCorrectionAct act(F(t).ClassMember(kBranch), 2, 0, QStringLiteral("补课"), Session().User());
         return CSchoolService(nullptr, F(t).Opener()).RunStudentAct(act, QStringLiteral("课时矫正失败"));
     }},
    {"StaffAdd", NeedsRight(43),
     [](T& t) {
         auto rec = std::make_unique<TeacherRec>();
         rec->strName = QStringLiteral("丁");
         rec->strPhone = QStringLiteral("13911112222");
         return StoreNewTeacher(Session(), std::move(rec), F(t).Opener()) != nullptr;
     }},
    {"StaffEdit", NeedsRight(49),
     [](T& t) {
         // The record as read stays untouched beside the edited copy, since the call takes both.
         // The modifying acts further down follow the same pattern.
         const TeacherRec read = F(t).Teacher(kCompany);
         TeacherRec edited = read;
         edited.strName = QStringLiteral("丙二");
         return StoreEditedTeacher(Session(), read, edited, F(t).Opener());
     }},
    {"StaffDelete", NeedsRight(50),
     [](T& t) { return StoreTeacherDeletion(Session(), F(t).Teacher(kCompany), F(t).Opener()); }},
    {"StaffLock", NeedsRight(51),
     [](T& t) { return RunTeacherOp(Session(), TeacherOp::Lock, F(t).Teacher(kCompany), F(t).Opener()); }},
    {"StaffReset", NeedsRight(52),
     [](T& t) { return RunTeacherOp(Session(), TeacherOp::ResetPassword, F(t).Teacher(kCompany), F(t).Opener()); }},
    {"RoleAdd", NeedsRight(78),
     [](T& t) {
         RoleRec role;
         role.uCompId = kCompany;
         role.strName = QStringLiteral("新角色");
         role.strValue = QStringLiteral("0");
         return CAdminService(nullptr, F(t).Opener()).AddRole(role) != nullptr;
     }},
    {"RoleChange", NeedsRight(79),
     [](T& t) {
         const RoleRec* cached = CachedRole(kCompany);
         RoleRec edited = *cached;
         edited.strName = QStringLiteral("角色一");
         // The store is asked only after the service reports success, so a refused run ends at the
         // left side. The right side makes sure the new name reached the row and not just the
         // session.
         return CAdminService(nullptr, F(t).Opener()).ChangeRole(cached, edited) &&
                F(t).Scalar(StrFormat("select strName from roles where uId=%d", RoleId(kCompany))) == "角色一";
     }},
    {"OnlineHandOut", NeedsRight(14), [](T& t) { return F(t).OnlineStepOn(kBranch, OnlineStep::HandOut); }},
    {"OnlineReturnReceive", NeedsRight(15), [](T& t) { return F(t).OnlineStepOn(kBranch, OnlineStep::Receive); }},
    {"OnlineForcedRelease", NeedsRight(15), [](T& t) { return F(t).OnlineStepOn(kBranch, OnlineStep::Release); }},
    {"RoleDelete", NeedsRight(80),
     [](T& t) {
         // The seeded teachers have role id 0, so none of them holds role 51 when it is deleted.
         // The callback passed last simply answers true.
         const RoleRec* cached = CachedRole(kCompany);
         return CAdminService(nullptr, F(t).Opener()).DeleteRole(*cached, kCompany, [] { return true; });
     }},
};

// Searches all recorded boxes, because a run may show others beside the wanted one, as
// OnlineStepOn does. Text and caption must both match exactly, so a changed wording in the program
// has to be changed in the tests too.
bool Shown(const std::vector<testsupport::ShownMessage>& shown, const char* text, const char* caption)
{
    for (const testsupport::ShownMessage& m : shown)
        if (m.text == QString::fromUtf8(text) && m.caption == QString::fromUtf8(caption))
            return true;
    return false;
}

TEST_P(ActThroughItsService, AClerkWithEveryRightButTheActsOwnIsRefusedBeforeAnyMoneyAndNothingIsWritten)
{
    const ServiceAct& act = GetParam();
    bool asked = false;
    // Answers true, so an act that wrongly got as far as the payment would carry on to its write.
    // The flag catches the question and the dump catches the write, separately.
    testsupport::PaymentScript payment([&](PaymentRec&, QWidget*) {
        asked = true;
        return true;
    });
    // After SetUp has read its records with every right and before the act runs. Only the rights
    // of this entry are cleared, so a refusal can be laid to them alone.
    Clerk(act.right);
    const std::string before = Dump();
    EXPECT_FALSE(act.run(*this));
    EXPECT_TRUE(Shown(msgs.Shown(), "你没有权限进行此操作", "权限不足")) << msgs.Texts().join(u'|').toStdString();
    EXPECT_FALSE(asked) << "the payment was asked for";
    EXPECT_EQ(Dump(), before);
}

// The counterpart of the refusal test. It proves that an entry's act does change the dumped tables
// when allowed, without which an unchanged dump after a refusal would say nothing.
TEST_P(ActThroughItsService, WithItsRightTheActGoesThrough)
{
    const ServiceAct& act = GetParam();
    // Agrees to the payment at once, so acts that ask for money can finish without a dialog.
    testsupport::PaymentScript payment([](PaymentRec&, QWidget*) { return true; });
    const std::string before = Dump();
    EXPECT_TRUE(act.run(*this)) << msgs.Texts().join(u'|').toStdString();
    EXPECT_FALSE(Shown(msgs.Shown(), "你没有权限进行此操作", "权限不足"));
    EXPECT_NE(Dump(), before);
}

// Makes one test per entry for each of the two TEST_P bodies above. SetUp runs before every one of
// them, so entries can use the same rows, as MemberDelete and Merge both do with member 6.
INSTANTIATE_TEST_SUITE_P(Acts, ActThroughItsService, ::testing::ValuesIn(kServiceActs),
                         [](const ::testing::TestParamInfo<ServiceAct>& info) { return std::string(info.param.name); });

// ---- another company's record ----

// An act of the session's company handed the other company's record, through its service as its
// page runs it; true when the service said it went.
struct ForeignAct {
    // The test's name suffix, under the same rules as in ServiceAct. There is no right beside it,
    // because the clerk keeps every right in these tests.
    const char* name;
    std::function<bool(ActRightsTest&)> run;
};

// The same arrangement as ActThroughItsService, with Copy() opened as well for the acts on a
// single copy.
class ActOnAnotherCompanysRecord : public ActRightsTest, public ::testing::WithParamInterface<ForeignAct> {
public:
    using ActRightsTest::OnlineStepOn;
    using ActRightsTest::Card;
    using ActRightsTest::ClassMember;
    using ActRightsTest::Copy;
    using ActRightsTest::Member;
    using ActRightsTest::Membership;
    using ActRightsTest::Opener;
    using ActRightsTest::Teacher;
};

void PrintTo(const ForeignAct& act, std::ostream* os) { *os << act.name; }

// The counterpart of F() for entries of kForeignActs, valid only when they are run from this
// fixture.
ActOnAnotherCompanysRecord& G(T& t) { return static_cast<ActOnAnotherCompanysRecord&>(t); }

// An entry must return false and cause the foreign-record message, whatever the reason its act
// would have had to fail otherwise. Acts that ask no right, such as Replacement, SubjectModify and
// ArrivalMark, belong here too: being open to anyone does not open them to another company's
// records.
const ForeignAct kForeignActs[] = {
    {"Recharge",
     [](T& t) {
         // Member 5 also exists in company 1 and is in the session, so the refusal has to come
         // from the record's company or branch and not from an unknown id.
         CRechargeAct act(G(t).Member(kOtherCompany, kOtherBranch, kMember), Money::FromYuan(20), Money());
         return Paid(CMemberService(nullptr, G(t).Opener()).RunQuietly(act));
     }},
    {"MemberDelete",
     [](T& t) {
         return CMemberService(nullptr, G(t).Opener()).DeleteMember(G(t).Member(kOtherCompany, kOtherBranch, kBare));
     }},
    {"Renewal",
     [](T& t) {
         const MemberCardRec card = G(t).Card(kOtherBranch);
         CardTypeRec type;
         type.mt_uId = 1;
         type.mt_uLibId = kOtherBranch;
         type.mt_uYouXiaoQi = 1;
         MemberCardRec staged = card;
         StageCardRenewal(staged, type, 1, RenewalExpiry(QDate::fromString(card.strExpDate, Qt::ISODate), 1), 3);
         CCardRenewalAct act(staged, RenewalBasisOf(card, type, 1), G(t).Member(kOtherCompany, kOtherBranch, kMember), 10);
         return CMemberService(nullptr, G(t).Opener()).Run(act);
     }},
    {"Cancellation",
     [](T& t) {
         CCardCancelAct act(G(t).Card(kOtherBranch), nullptr, 0, QString());
         return Paid(CMemberService(nullptr, G(t).Opener()).RunQuietly(act));
     }},
    {"Loss",
     [](T& t) {
         CCardStatusAct act(G(t).Card(kOtherBranch), *CardStatusChangeOf(CardMenuEntry::ReportLoss),
                            QDateTime::currentDateTime());
         return Paid(CMemberService(nullptr, G(t).Opener()).RunQuietly(act));
     }},
    {"Replacement",
     [](T& t) {
         CCardReplaceAct act(G(t).Card(kOtherBranch), QStringLiteral("C9"));
         return Paid(CMemberService(nullptr, G(t).Opener()).RunQuietly(act));
     }},
    {"Withdrawal",
     [](T& t) {
         CWithdrawalAct act(G(t).ClassMember(kOtherBranch), 0, 0, RefundMode::kToBalance, Session().User());
         return CSchoolService(nullptr, G(t).Opener()).RunStudentAct(act, QStringLiteral("错误"));
     }},
    {"HistoryUndo",
     [](T& t) {
         CHistoryUndoAct act(G(t).Membership(kOtherBranch));
         return CSchoolService(nullptr, G(t).Opener()).RunStudentAct(act, QStringLiteral("错误"));
     }},
    {"HourCorrection",
     [](T& t) {
         CHourCorrectionAct act(G(t).ClassMember(kOtherBranch), 2, 0, QStringLiteral("补课"), Session().User());
         return CSchoolService(nullptr, G(t).Opener()).RunStudentAct(act, QStringLiteral("课时矫正失败"));
     }},
    {"StaffEdit",
     [](T& t) {
         const TeacherRec read = G(t).Teacher(kOtherCompany);
         TeacherRec edited = read;
         edited.strName = QStringLiteral("丙二");
         return StoreEditedTeacher(Session(), read, edited, G(t).Opener());
     }},
    {"StaffLock",
     [](T& t) { return RunTeacherOp(Session(), TeacherOp::Lock, G(t).Teacher(kOtherCompany), G(t).Opener()); }},
    {"CopyHold", [](T& t) { return CLibraryService(nullptr, G(t).Opener()).HoldCopy(G(t).Copy(kOtherBranch), kMember); }},
    // Records of the other company as its pages would list them: refused before any statement.
    {"MemberModify",
     [](T& t) {
         const MemberRec read = G(t).Member(kOtherCompany, kOtherBranch, kMember);
         MemberRec edited = read;
         edited.mem_strName = QStringLiteral("甲二");
         return CMemberService(nullptr, G(t).Opener()).ModifyMember(read, edited);
     }},
    {"CouponAdd",
     [](T& t) {
         CouponRec rec;
         rec.co_uCompId = kOtherCompany;
         rec.co_strSN = QStringLiteral("V-FOREIGN-1");
         rec.co_uValue = 10;
         return CMemberService(nullptr, G(t).Opener()).AddCoupon(rec);
     }},
    {"SubjectModify",
     [](T& t) {
         // Company() inserts no subject, so this record has no row behind it. That does not
         // matter, because the refusal comes from the company it names. The classroom, branch and
         // user records below are filled in by hand in the same way.
         SubjectRec read;
         read.uSubId = 1;
         read.uCompId = kOtherCompany;
         SubjectRec edited = read;
         edited.strName = QStringLiteral("美术");
         return CSchoolService(nullptr, G(t).Opener()).ModifySubject(read, edited);
     }},
    {"ClassroomModify",
     [](T& t) {
         ClassroomRec read;
         read.uRoomId = 1;
         // A classroom is named by its branch and no company is set, so here the refusal must
         // follow from branch 2 not being one of the session's.
         read.uLibId = kOtherBranch;
         ClassroomRec edited = read;
         edited.strName = QStringLiteral("一号教室");
         return CSchoolService(nullptr, G(t).Opener()).ModifyClassroom(read, edited);
     }},
    {"ClassDelete",
     [](T& t) {
         ClassRec read;
         // 22, the class that the other company's seeded member attends.
         read.uClassId = kOtherBranch * 11;
         read.uCompId = kOtherCompany;
         read.uLibId = kOtherBranch;
         return CSchoolService(nullptr, G(t).Opener()).DeleteClass(read);
     }},
    {"ArrivalMark",
     [](T& t) {
         ClassMemberRec rec = G(t).ClassMember(kOtherBranch);
         return CSchoolService(nullptr, G(t).Opener()).MarkArrival(rec, 0, QStringLiteral("标记失败"));
     }},
    {"BranchEdit",
     [](T& t) {
         BranchRec read;
         read.lb_uId = kOtherBranch;
         read.lb_uCompId = kOtherCompany;
         BranchRec edited = read;
         edited.lb_strName = QStringLiteral("分馆");
         return CAdminService(nullptr, G(t).Opener()).EditBranch(read, edited, QStringLiteral("修改失败"));
     }},
    {"UserChange",
     [](T& t) {
         UserRec read;
         read.uId = 1;
         read.uCompId = kOtherCompany;
         UserRec edited = read;
         edited.strName = QStringLiteral("乙");
         return CAdminService(nullptr, G(t).Opener()).SaveUserChange(read, edited);
     }},
    {"SaleReturn",
     [](T& t) {
         SaleRec sale;
         sale.bs_uCompId = kOtherCompany;
         sale.bs_uLibId = kOtherBranch;
         return Paid(CLibraryService(nullptr, G(t).Opener()).ReturnSale(sale));
     }},
    {"ForcedReturn",
     [](T& t) {
         BorrowRec loan;
         loan.bkbor_uCompId = kOtherCompany;
         loan.bkbor_uLibId = kOtherBranch;
         // Copy 202, the one stored as lent; its neighbour 201 is on the shelf.
         loan.bkbor_uBkId = CopyId(kOtherBranch) + 1;
         return CLibraryService(nullptr, G(t).Opener()).ReturnLoanByForce(loan, QStringLiteral("强制归还失败"));
     }},
    {"OnlineHandOut", [](T& t) { return G(t).OnlineStepOn(kOtherBranch, OnlineStep::HandOut); }},
    {"OnlineReturnReceive", [](T& t) { return G(t).OnlineStepOn(kOtherBranch, OnlineStep::Receive); }},
    {"OnlineForcedRelease", [](T& t) { return G(t).OnlineStepOn(kOtherBranch, OnlineStep::Release); }},
    {"RoleChange",
     [](T& t) {
         // Puts the other company's role into the session on purpose: being found there must not
         // be enough to let the change through.
         const RoleRec* cached = CachedRole(kOtherCompany);
         RoleRec edited = *cached;
         edited.strName = QStringLiteral("角色二");
         return CAdminService(nullptr, G(t).Opener()).ChangeRole(cached, edited);
     }},
    {"RoleDelete",
     [](T& t) {
         const RoleRec* cached = CachedRole(kOtherCompany);
         // The company passed along is the session's own while the role belongs to company 2, so
         // the refusal has to come from the role record itself.
         return CAdminService(nullptr, G(t).Opener()).DeleteRole(*cached, kCompany, [] { return true; });
     }},
    {"CopyBackOnShelf",
     [](T& t) {
         return CLibraryService(nullptr, G(t).Opener()).PutCopyBackOnShelf(G(t).Copy(kOtherBranch, 1), QStringLiteral("错误"));
     }},
};

// The clerk has every right here, so the refusal can only concern the record. Money must not be
// asked for either, since a payment taken before the check would have to be given back.
TEST_P(ActOnAnotherCompanysRecord, IsRefusedAndTheOtherCompanysRowsStayAsTheyWere)
{
    bool asked = false;
    testsupport::PaymentScript payment([&](PaymentRec&, QWidget*) {
        asked = true;
        return true;
    });
    const std::string before = Dump();
    EXPECT_FALSE(GetParam().run(*this));
    // A different text and caption from the missing-right refusal, so the two checks cannot be
    // mistaken for one another.
    EXPECT_TRUE(Shown(msgs.Shown(), "该记录不属于当前登录的公司，不能操作", "错误")) << msgs.Texts().join(u'|').toStdString();
    EXPECT_FALSE(asked) << "the payment was asked for";
    EXPECT_EQ(Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(Acts, ActOnAnotherCompanysRecord, ::testing::ValuesIn(kForeignActs),
                         [](const ::testing::TestParamInfo<ForeignAct>& info) { return std::string(info.param.name); });

// Whatever its kind, an act handed a record of another company (by its company, or by a branch
// of it) is refused before its write, and so is one that names no record unless its kind may.
TEST_F(ActRightsTest, EveryKindRefusesAnotherCompanysRecordAndAnActThatNamesNone)
{
    // One way of naming records to an act. An empty function means the act names nothing at all,
    // and ours says whether the records named all belong to the session's company.
    struct Named {
        const char* what;
        std::function<void(ActRecords&)> records;
        bool ours;
    };
    const Named named[] = {
        {"another company", [](ActRecords& r) { r.Company(kOtherCompany); }, false},
        {"another company's branch", [](ActRecords& r) { r.OfBranch(kOtherBranch); }, false},
        {"this company and another", [](ActRecords& r) {
             // The session's own company comes first, so a check that was content with the first
             // record, or with one good record among several, would be caught.
             r.Company(kCompany);
             r.Company(kOtherCompany);
         }, false},
        {"nothing", {}, false},
        {"this company", [](ActRecords& r) { r.Company(kCompany); }, true},
        {"this company's branch", [](ActRecords& r) { r.OfBranch(kBranch); }, true},
    };
    // Covers every kind of the catalogue with all the ways of naming, so a newly added kind is
    // tried here without a line of its own.
    for (const ActEntry& entry : ActCatalogue()) {
        for (const Named& n : named) {
            SCOPED_TRACE(std::string(entry.name) + " naming " + n.what);
            bool written = false;
            CStoreWriteAct act(entry.kind, [&](CDBRemote&) {
                written = true;
                return 0;
            });
            // Touches is left out altogether for the empty case, so that the act truly names
            // nothing and no empty function is handed over to be called.
            if (n.records)
                act.Touches(n.records);
            const ActResult r = CActRunner(nullptr, Opener()).Run(act);
            // MemberAdd naming nothing is refused, while MemberMerge naming nothing goes through
            // because its entry allows it. The exemption reaches no further: MemberMerge naming
            // company 2 is refused like the rest.
            const bool allowed = n.ours || (!n.records && entry.namesNoRecords);
            EXPECT_EQ(r.Ok(), allowed) << r.message.text.toStdString();
            EXPECT_EQ(written, allowed);
            if (!allowed) {
                // Refused is asked for separately from Ok(), to tell an act turned away by the
                // checks from one whose write failed.
                EXPECT_TRUE(r.refused);
                EXPECT_EQ(r.message.caption.toStdString(), "错误");
            }
        }
    }
}

// A record of the company's other branch, handed to an act of the current branch.
TEST_F(ActRightsTest, AnActOfTheBranchRefusesARecordOfAnotherBranchOfTheCompany)
{
    // A member id names one member of its company: the branch's own members of those ids leave first.
    ASSERT_EQ(Exec(StrFormat("delete from member where mem_uLibId=%d", kBranch)), 0);
    // Moves the members of branch 2 into company 1, which leaves them with the right company but
    // not the current branch. It has to follow the delete, otherwise company 1 would hold two
    // members with id 5.
    ASSERT_EQ(Exec(StrFormat("update member set mem_uCompId=%d where mem_uLibId=%d", kCompany, kOtherBranch)), 0);
    // Taken after the two statements above, so that their own changes do not count as the act's.
    const std::string before = Dump();
    CRechargeAct act(Member(kCompany, kOtherBranch, kMember), Money::FromYuan(20), Money());
    // Run quietly, so the refusal is read from the result itself and no box is shown.
    const ActResult r = CMemberService(nullptr, Opener()).RunQuietly(act);
    EXPECT_TRUE(r.refused);
    // This text names the branch and tells the user to switch to it, unlike the one for another
    // company. Comparing it proves that the branch check refused the act and not the company
    // check.
    EXPECT_EQ(r.message.text.toStdString(), "该记录不属于当前校区，请切换到它所在的校区后再操作");
    EXPECT_EQ(Dump(), before);
}

} // namespace

} // namespace actrightstest
