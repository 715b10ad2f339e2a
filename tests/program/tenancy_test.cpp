// Two companies on one database, each with a member 5 (the stand-alone import keeps the old
// file's ids): every act of the acting company, run through the logic the pages call,
// succeeds on its own member and leaves the other company's rows byte for byte as they were;
// a merge in one company keeps a loan return of the other from waiting.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/remote_txn.h"
#include "data/store/cardstore.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "library/desk/checkout.h"
#include "members/cards/cardcancel.h"
#include "members/members/memberlistlogic.h"
#include "members/members/membermerge.h"
#include "members/money/rechargelogic.h"
#include "school/students/enrolhistory.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tenancy_test {

namespace {

// The other company sorts first on every key (branch 1 before 2): a statement that names a
// member by id alone meets the other company's row first.
constexpr int kOtherCompany = 1;
constexpr int kOtherBranch = 1;
constexpr int kCompany = 2;
constexpr int kBranch = 2;
constexpr int kSecondBranch = 3; // a second branch of the acting company
// The acts work on this member. Its id is the same in both companies, so a statement that leaves
// out company or branch can reach two rows.
constexpr int kMember = 5;
// The member that stays when the pair is merged. In the acting company it starts bare with balance
// 0, so whatever it holds after a merge came from member 5.
constexpr int kKept = 6;

// Every table that names a member, with the column that tells the company's rows.
struct CompanyTable {
    const char* table;
    // The name also picks the value it is compared with: Dump() uses the company id if the name
    // contains "Comp" and the branch id otherwise. So mem_uCompId is matched against kOtherCompany
    // and uLibId against kOtherBranch.
    const char* scope;
};
const CompanyTable kTables[] = {
    {"member", "mem_uCompId"},   {"membkcards", "uLibId"}, {"bkbrow", "bkbor_uLibId"}, {"bksale", "bs_uLibId"},
    {"liushui", "ls_uLibId"},    {"yajin", "yj_uLibId"},   {"qiankuan", "uLibId"},     {"coupons", "co_uCompId"},
    {"t_clsmem", "uLibId"},      {"t_baobanhis", "uLibId"}, {"t_daka", "uLibId"},      {"t_shiting", "uLibId"},
    {"t_zixun", "uLibId"},       {"bkhope", "uLib"},       {"bkfav", "uLibId"},        {"libbook", "lbk_uLibId"},
    {"bkrecycle", "lbk_uLibId"},
};

// Seeds both companies on the server and then fills the session's cache with the acting company
// alone. The acts therefore start as a logged-in desk of company 2, branch 2 would, while the
// other company exists in the database only.
class TwoCompanies : public testsupport::RemoteStoreTest {
protected:
    // The order matters: the base set-up comes first because the rest uses its store, the rows go
    // in before CacheMembers() and Card() read them back, and the branches are logged in before
    // anything is put into their caches.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                                u.uRoleId = 1;
                            }});
        // Branch 1 belongs to company 1, branches 2 and 3 to company 2. The pair (2, 3) lets a
        // test cross branches without leaving the company.
        ASSERT_EQ(Exec(StrFormat("insert into librarys (lb_uId, lb_uCompId) values (%d,%d),(%d,%d),(%d,%d)", kOtherBranch,
                                 kOtherCompany, kBranch, kCompany, kSecondBranch, kCompany)),
                  0);
        // The same file imported into both companies: member 5 with everything, member 6 with
        // everything in the other company and nothing in the acting one.
        Company(kOtherCompany, kOtherBranch, "乙", 60, true);
        // The balances differ on purpose, 60 in the other company and 50 here. A read that meets
        // the wrong member 5 shows up as 60.00 where 50.00 is expected.
        Company(kCompany, kBranch, "甲", 50, false);
        // Branch() and the test with the merged card look up branches 2 and 3 with at(), so both
        // need an entry in the cache before a test body runs.
        for (const int branch : {kBranch, kSecondBranch})
            testsupport::LogIn({.branches = std::vector<int>{branch}});
        CacheMembers(kBranch);
        // Card 25 (2 * 10 + 5) is read back from the server, so the cached card also carries the
        // columns the insert left to their defaults.
        Session().PutCard(Card(kBranch, CardId(kBranch, kMember)));
        // The same type 1 with 30 days that Company() writes to memtype. Checkout takes it from
        // the cache under key 1, so the cached copy has to exist as well as the row.
        auto type = std::make_unique<CardTypeRec>();
        type->mt_uId = 1;
        type->mt_uLibId = kBranch;
        type->mt_uChiShuDay = 30;
        Session().PutCardType(*type);
    }

    // The branch's members into the cache, as the start-up loads them.
    void CacheMembers(int branch)
    {
        // The records are loaded into a local map first and handed to the session one by one, with
        // the password cleared before the session sees them.
        RecordMap<MemberRec> members;
        ASSERT_EQ(CMemberStore(*store).LoadMembers(members, branch), 0);
        for (auto& [id, m] : members) {
            m->ClearPassword();
            Session().PutMember(*m);
        }
    }

    // These helpers give rows ids that differ between the branches although the member ids are
    // equal. Member 5 has card 15 in branch 1 and card 25 in branch 2, which works as long as
    // member ids stay below 10.
    static int CardId(int branch, int member) { return branch * 10 + member; }
    // Company() uses three offsets per member: n = 5 is the plain copy 205, n = 15 the copy locked
    // for the member (215), and n = 55 the copy in bkrecycle (255), all for member 5 in branch 2.
    static int CopyId(int branch, int n) { return branch * 100 + n; }
    // The member id is added on top: the enrolment payment of member 5 in branch 2 is 2001 + 5 =
    // 2006. The history row stores that number in uFkId, which ties it to its liushui row.
    static int PaymentId(int branch) { return branch * 1000 + 1; }
    // The member id is added here too, so each member gets a class of its own: 22 + 5 = 27 for
    // member 5 in branch 2, and 16 and 17 for members 5 and 6 in branch 1.
    static int ClassId(int branch) { return branch * 11; }

    // A member of the branch with the rows a member of the stand-alone file brings along, and
    // the school's; full: also member 6 with all of them (else a bare member 6).
    void Company(int company, int branch, const char* name, double balance, bool full)
    {
        // Member 5 is inserted first and member 6 names it as referrer, in both companies. A merge
        // of 5 into 6 thus also meets a reference from the kept member to the one that goes away.
        for (const int id : {kMember, kKept}) {
            const bool rows = id == kMember || full;
            ASSERT_EQ(Exec(StrFormat("insert into member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                                     " mem_dYuE, uReferrer) values (%d,%d,%d,'HY%08d','%s%d',%s,%d)",
                                     id, company, branch, id, name, id, rows ? MoneyText(balance).c_str() : "0",
                                     id == kKept ? kMember : 0)),
                      0);
            // The bare member 6 ends here with its member row alone. The DeleteChecks act depends
            // on it, since any further row could be a reason to refuse the deletion.
            if (!rows)
                continue;
            // Also the row id in qiankuan, t_clsmem, t_zixun, bkhope, bkfav and bkrecycle, and the
            // coupon's number. Tables such as bkbrow, bksale, yajin and t_daka take the plain
            // member id instead, so there both companies hold a row 5.
            const int card = CardId(branch, id);
            // The card number has no branch in it: C5 exists in both companies, so a lookup by
            // number needs the branch or company beside it.
            const std::string cardNo = StrFormat("C%d", id);
            // Card type 1 is inserted once per member, so for the full company the second insert
            // meets the first; the "on duplicate key" clause turns it into a no-op. Copy and loan
            // have to agree: member 5 has a returned loan and its copy at status 0, member 6 an
            // open loan and its copy at status 3.
            Rows({StrFormat("insert into membkcards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, uTypeId)"
                            " values (%d,%d,%d,%d,'%s','%s',1)",
                            card, company, branch, id, cardNo.c_str(), name),
                  StrFormat("insert into memtype (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uChiShuDay)"
                            " values (%d,%d,%d,'月卡',30) on duplicate key update mt_uId=mt_uId",
                            1, branch, company),
                  StrFormat("insert into libbook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu,"
                            " bk_strName) values (%d,%d,%d,'T%d',%d,'书')",
                            CopyId(branch, id), company, branch, CopyId(branch, id), id == kKept ? 3 : 0),
                  StrFormat("insert into libbook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu,"
                            " lbk_uLockMemId, lbk_tmLockTime, bk_strName) values (%d,%d,%d,'T%d',1,%d,now(),'书')",
                            CopyId(branch, 10 + id), company, branch, CopyId(branch, 10 + id), id),
                  // A returned loan of member 5; member 6's is still out.
                  StrFormat("insert into bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId,"
                            " bkbor_uMemId, bkbor_strMemCId, bkbor_uBkId, bkbor_strBkTiaoMa, bkbor_uBkStau,"
                            " bkbor_strBrowDate, bkbor_strYHuanDate) values (%d,%d,%d,%d,%d,'%s',%d,'T%d',%d,"
                            " '2026-01-01 10:00:00','2026-02-01')",
                            id, company, branch, branch, id, cardNo.c_str(), CopyId(branch, id), CopyId(branch, id),
                            id == kKept ? kBorrowLent : kBorrowReturned),
                  StrFormat("insert into bksale (bs_uId, bs_uCompId, bs_uLibId, bs_uMemId) values (%d,%d,%d,%d)", id,
                            company, branch, id),
                  // The enrolment, paid 30.00 from the balance.
                  StrFormat("insert into liushui (ls_uId, ls_uCompId, ls_uLibId, ls_uMemId, ls_fYuE, ls_strMemo)"
                            " values (%d,%d,%d,%d,30,'报班')",
                            PaymentId(branch) + id, company, branch, id),
                  StrFormat("insert into yajin (yj_uId, yj_uLibId, yj_uMemId, yj_strMemCid, yj_uYaJin, yj_uStatu)"
                            " values (%d,%d,%d,'%s',100,0)",
                            id, branch, id, cardNo.c_str()),
                  StrFormat("insert into qiankuan (id, uCompId, uLibId, uMemId, fQianKuan) values (%d,%d,%d,%d,5)",
                            card, company, branch, id),
                  StrFormat("insert into coupons (co_uId, co_uCompId, co_strSN, co_uCostMemID) values (%d,%d,'V%d',%d)",
                            id, company, card, id),
                  StrFormat("insert into t_clsmem (uId, uCompId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes)"
                            " values (%d,%d,%d,%d,%d,10,0)",
                            card, company, branch, ClassId(branch) + id, id),
                  StrFormat("insert into t_baobanhis (uId, uCompId, uLibId, uClsId, uMemId, uTotalKeShi, uXueFei, uFkId)"
                            " values (%d,%d,%d,%d,%d,10,30,%d)",
                            card + 5000, company, branch, ClassId(branch) + id, id, PaymentId(branch) + id),
                  StrFormat("insert into t_daka (uId, uLibId, uClsId, uMemId) values (%d,%d,%d,%d)", id, branch,
                            ClassId(branch) + id, id),
                  StrFormat("insert into t_shiting (uId, uCompId, uLibId, uMemId) values (%d,%d,%d,%d)", id, company,
                            branch, id),
                  StrFormat("insert into t_zixun (uSeekId, uCompId, uLibId, uMemId) values (%d,%d,%d,%d)", card,
                            company, branch, id),
                  StrFormat("insert into bkhope (uId, uLib, uMemId) values (%d,%d,%d)", card, branch, id),
                  StrFormat("insert into bkfav (uId, uLibId, uMemId) values (%d,%d,%d)", card, branch, id),
                  StrFormat("insert into bkrecycle (rc_uId, lbk_uId, lbk_uCompId, lbk_uLibId, lbk_uLockMemId)"
                            " values (%d,%d,%d,%d,%d)",
                            card, CopyId(branch, 50 + id), company, branch, id)});
        }
    }
    // Stops at the first statement the server refuses and prints its SQL. An ASSERT leaves just
    // the function it stands in, so Company() carries on after a failure here, though the test is
    // already marked failed.
    void Rows(const std::vector<std::string>& statements)
    {
        for (const std::string& sql : statements)
            ASSERT_EQ(Exec(sql), 0) << sql;
    }

    BranchCache& Branch() { return *Session().Cache().branches.at(kBranch); }
    // The id has to be in the branch's cache, since the entry is dereferenced unchecked. SetUp
    // caches members 5 and 6. The result is the cached record itself, so acts that must not alter
    // the cache take a copy.
    MemberRec& Member(int id) { return *Branch().members[id]; }
    // The card as the server holds it, as the card list loads it.
    MemberCardRec Card(int branch, int cardId)
    {
        RecordMap<MemberCardRec> cards;
        // Both branch and card id are in the condition because the test with the merged card uses
        // card id 1 in branch 3, outside the CardId() scheme.
        EXPECT_EQ(CCardStore(*store).LoadCardsBySql(cards, StrFormat("select * from membkcards where uLibId=%d and uId=%d", branch,
                                                          cardId)),
                  0);
        EXPECT_EQ(cards.size(), 1u);
        // EXPECT lets the function continue, so an empty result has to be answered with a blank
        // record; begin() of an empty map must not be dereferenced.
        return cards.empty() ? MemberCardRec() : *cards.begin()->second;
    }

    // The company's rows of every member table: a digest of each row, every column quoted.
    std::string Dump(int company, int branch)
    {
        // One line per table, made of the row count and the sorted row digests. Two dumps are
        // equal when the rows are equal, whatever order the server returns them in, and a
        // difference names the table by its line.
        std::string all;
        for (const CompanyTable& t : kTables) {
            // The columns are read from the schema instead of being listed here, so a column added
            // to a table later is compared without touching this test.
            auto names = store->QueryResult(StrFormat("select column_name from information_schema.columns where"
                                                      " table_schema=database() and table_name='%s'"
                                                      " order by ordinal_position",
                                                      t.table),
                                            1);
            std::string columns;
            // Builds a list such as quote(`uId`), quote(`uLibId`). The quoting matters for NULL:
            // concat_ws skips a NULL argument, while quote() turns it into the word NULL, so a
            // column going from NULL to a value, or back, changes the digest.
            while (auto row = names ? names->FetchRow() : nullptr)
                columns += (columns.empty() ? "quote(`" : ", quote(`") + row->GetStringAt(0).toStdString() + "`)";
            // Tables without a company column are told apart by branch. That is enough because the
            // other company has the single branch 1.
            const int scope = std::string(t.scope).find("Comp") != std::string::npos ? company : branch;
            // Each digest is 32 characters long. The fullest table is libbook with four rows in
            // the other company, about 130 characters, so group_concat has room for the whole
            // list.
            all += std::string(t.table) + ":" +
                   Scalar(StrFormat("select concat(count(*), ':', group_concat(h order by h)) from (select"
                                    " md5(concat_ws('|', %s)) as h from %s where %s=%d) r",
                                    columns.c_str(), t.table, t.scope, scope)) +
                   "\n";
        }
        return all;
    }
    // Reads the server's row, not the cached member, and returns the text as the column prints it,
    // with two decimals such as "50.00".
    std::string Balance(int branch, int member)
    {
        return Scalar(StrFormat("select mem_dYuE from member where mem_uLibId=%d and mem_uId=%d", branch, member));
    }

    testsupport::MsgRecorder msgs;
};

// One act of the acting company on its member 5 (or 6): empty when it went through and
// left what it should, else what went wrong.
struct CompanyAct {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Returns the trouble as text instead of asserting, so the test body can compare it with ""
    // and print it in one place.
    std::function<std::string(TwoCompanies&, CDBRemote&)> run;
};

// The acts are lambdas outside the class and could not reach the fixture's protected helpers; the
// using declarations make those public here. Each act casts its TwoCompanies& down to this class,
// which holds because the parameterized test passes itself.
class TwoCompaniesAct : public TwoCompanies, public ::testing::WithParamInterface<CompanyAct> {
public:
    // Friends of the fixture's helpers for the act table.
    using TwoCompanies::Balance;
    using TwoCompanies::Branch;
    using TwoCompanies::CopyId;
    using TwoCompanies::Member;
    using TwoCompanies::Scalar;
};

// GoogleTest finds this by argument lookup when it prints the parameter. Without it the struct
// would be shown as raw bytes.
void PrintTo(const CompanyAct& act, std::ostream* os) { *os << act.name; }

// A match gives an empty string, so an act can add several results together and still return ""
// when all of them hold. Mismatches are strung together, so one failure does not hide the next.
std::string Expect(const std::string& what, const std::string& got, const std::string& wanted)
{
    return got == wanted ? std::string() : what + ": " + got + " (wanted " + wanted + ")";
}

const CompanyAct kActs[] = {
    {"Merge",
     [](TwoCompanies& t, CDBRemote& store) {
         auto& f = static_cast<TwoCompaniesAct&>(t);
         // Member 6 is the one that must remain and member 5 the one that must go, as the checks
         // below demand.
         const MergeOutcome out = MergeMemberList(store, Session(), {kKept, kMember});
         if (out.failed || out.merged != 1)
             return std::string("merge failed: ") + store.GetLastErrorText().toStdString();
         // Member 6 had 0 and takes over 50, so 50.00 is expected; picking up the other company's
         // member 5 would bring 60. The card is selected by branch alone because branch 2 has a
         // single card, number 25.
         return Expect("kept balance", f.Balance(kBranch, kKept), "50.00") +
                Expect("merged member left", f.Scalar(StrFormat("select count(*) from member where mem_uLibId=%d and"
                                                                " mem_uId=%d", kBranch, kMember)), "0") +
                Expect("moved card", f.Scalar(StrFormat("select uMemId from membkcards where uLibId=%d", kBranch)),
                       std::to_string(kKept));
     }},
    {"Recharge",
     [](TwoCompanies& t, CDBRemote& store) {
         auto& f = static_cast<TwoCompaniesAct&>(t);
         // A copy, so the cached member keeps its 50.00 and the check on the record below looks at
         // what PostRecharge itself wrote into it.
         MemberRec m = f.Member(kMember);
         if (PostRecharge(store, m, Money::FromYuan(20), Money()) != 0)
             return "recharge failed: " + store.GetLastErrorText().toStdString();
         // 50 + 20 = 70.00, checked on the server's row and again on the record in hand, because a
         // desk goes on working with the latter.
         return Expect("balance", f.Balance(kBranch, kMember), "70.00") +
                Expect("record", MoneyText(m.mem_dYuE), "70.00");
     }},
    {"PaymentFromBalance",
     [](TwoCompanies& t, CDBRemote& store) {
         auto& f = static_cast<TwoCompaniesAct&>(t);
         MemberRec m = f.Member(kMember);
         PaymentRec pay;
         // The payment holds a pointer to the local copy, so m has to outlive the transaction
         // below.
         pay.pMember = &m;
         pay.fTotal = Money::FromYuan(10);
         // Total and balance part are both 10: the payment is met wholly from the balance and must
         // leave 50 - 10 = 40.00.
         pay.fYuE = Money::FromYuan(10);
         // PostPayment is run inside RunTransaction here, so a failing step makes the whole call
         // return non-zero and the act reports the store's error.
         if (RunTransaction(store, [&] { return PostPayment(store, pay, Session().User()); }) != 0)
             return "payment failed: " + store.GetLastErrorText().toStdString();
         return Expect("balance", f.Balance(kBranch, kMember), "40.00");
     }},
    {"Checkout",
     [](TwoCompanies& t, CDBRemote& store) {
         auto& f = static_cast<TwoCompaniesAct&>(t);
         // The same number as CardId(2, 5) = 25, written out because CardId() is not among the
         // helpers opened to the acts. It is a reference, so the cart line added below lands on
         // the cached card.
         MemberCardRec& card = *f.Branch().cards[kBranch * 10 + kMember];
         LibBookRec copy;
         // Copy 205 with barcode T205, as Company() seeded it. Member 5's earlier loan of it is
         // returned, so the copy can be lent again.
         copy.lbk_uId = f.CopyId(kBranch, kMember);
         copy.lbk_uCompId = kCompany;
         copy.lbk_uLibId = kBranch;
         copy.lbk_strTiaoma = QStringLiteral("T%1").arg(copy.lbk_uId);
         card.cartItems.push_back(CartItem::MakeBorrow(copy));
         // The payer is found through the card, as a desk would do it, and copied so that the
         // balance read below does not touch the cache.
         MemberRec payer = *Session().Cache().FindCachedMemberOfCard(card);
         PaymentRec pay;
         pay.pMember = &payer;
         CheckoutFailure failure;
         if (RunCheckoutTransaction(store, card, f.Branch().cardTypes[1].get(), pay, Session().User(), failure) != 0)
             return "checkout failed: " + failure.text.toStdString();
         // Reads the balance back into the payer. Nothing was paid, so it must still be 50.00; a
         // read by member id alone would meet the other company's row first and give 60.00.
         if (AdoptServerBalance(store, payer) != 0)
             return "balance read failed: " + store.GetLastErrorText().toStdString();
         return Expect("balance read", MoneyText(payer.mem_dYuE), "50.00") +
                Expect("loans counted", f.Scalar(StrFormat("select mem_uReadBkCount from member where mem_uLibId=%d"
                                                           " and mem_uId=%d", kBranch, kMember)), "1");
     }},
    {"Cancellation",
     [](TwoCompanies& t, CDBRemote& store) {
         auto& f = static_cast<TwoCompaniesAct&>(t);
         const MemberCardRec& card = *f.Branch().cards[kBranch * 10 + kMember];
         // Company, branch, member and card number are all passed: both companies hold a deposit
         // for member 5 under card number C5.
         const auto deposit = CMoneyStore(store).GetCardDeposit(card.uCompId, card.uLibId, card.uMemId, card.strMemCId);
         if (!deposit)
             return "no deposit found: " + store.GetLastErrorText().toStdString();
         MemberCardRec written;
         // 100 is the whole deposit as seeded, and the check below expects the same figure in
         // yj_uPayBack.
         const CardStepFailure failed = WriteCardCancellation(store, card, deposit.get(), 100, QString(), written);
         if (failed.Failed())
             return "cancellation failed: " + failed.text.toStdString();
         // Both queries select by branch alone, which gives one row each because only member 5 has
         // a card and a deposit in branch 2.
         return Expect("card", f.Scalar(StrFormat("select uStatu from membkcards where uLibId=%d", kBranch)), "9") +
                Expect("deposit", f.Scalar(StrFormat("select yj_uPayBack from yajin where yj_uLibId=%d", kBranch)),
                       "100");
     }},
    {"EnrolmentUndo",
     [](TwoCompanies& t, CDBRemote& store) {
         auto& f = static_cast<TwoCompaniesAct&>(t);
         // History row 2 * 10 + 5 + 5000 = 5025, following the numbering in Company().
         const auto h = CSchoolStore(store).GetEnrolment(kBranch * 10 + kMember + 5000);
         if (!h)
             return std::string("no history row");
         if (const EnrolStepFailure failed = UndoHistoryRow(store, *h, Session().User()); failed.code != 0)
             return "undo failed: " + failed.text.toStdString();
         // The enrolment took 30 from the balance, so undoing it must give 50 + 30 = 80.00.
         return Expect("balance", f.Balance(kBranch, kMember), "80.00");
     }},
    {"DeleteChecks",
     [](TwoCompanies&, CDBRemote& store) {
         // The acting company's member 6 has nothing; the other company's member 6 has it all.
         const MemberDeleteCheck check = CheckMemberDelete(store, Session().Cache(), kKept, kBranch);
         return check.verdict == MemberDeleteVerdict::Allowed ? std::string()
                                                              : "refused: " + check.text.toStdString();
     }},
    {"StudentMemberRead",
     [](TwoCompanies&, CDBRemote& store) {
         const auto m = CMemberStore(store).GetMember(kCompany, kBranch, kMember);
         if (!m)
             return std::string("not found");
         // Name and balance both tell the companies apart: the other company's member 5 would read
         // 乙5|60.00.
         return Expect("member", m->mem_strName.toStdString() + "|" + MoneyText(m->mem_dYuE), "甲5|50.00");
     }},
};

TEST_P(TwoCompaniesAct, TheActingCompanysActStandsAndTheOtherCompanysRowsStayAsTheyWere)
{
    // Taken after SetUp and before the act, so what it holds is the seeded state. The second dump
    // is compared even if the act failed, since a failed act must not touch the other company
    // either.
    const std::string before = Dump(kOtherCompany, kOtherBranch);
    EXPECT_EQ(GetParam().run(*this, *store), "");
    EXPECT_EQ(Dump(kOtherCompany, kOtherBranch), before);
}

INSTANTIATE_TEST_SUITE_P(Acts, TwoCompaniesAct, ::testing::ValuesIn(kActs),
                         [](const ::testing::TestParamInfo<CompanyAct>& info) { return std::string(info.param.name); });

// A member of a second branch merged into one whose home branch is the first: its card stays in
// its branch and lends, and the loan is counted once, on the kept member in its own branch.
TEST_F(TwoCompanies, AMergedCardOfAnotherBranchLendsAndCountsOnTheKeptMember)
{
    // An id the seeded members do not use, so the member is recognisable in branch 3 and cannot be
    // confused with 5 or 6.
    constexpr int kMoved = 8;
    ASSERT_EQ(Exec(StrFormat("insert into member (mem_uId, mem_uCompId, mem_uLibId, mem_strName) values (%d,%d,%d,'丙')",
                             kMoved, kCompany, kSecondBranch)),
              0);
    Rows({StrFormat("insert into membkcards (uId, uCompId, uLibId, uMemId, strMemCId, uTypeId) values (1,%d,%d,%d,'C8',1)",
                    kCompany, kSecondBranch, kMoved),
          StrFormat("insert into libbook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, bk_strName)"
                    " values (901,%d,%d,'T901','书')",
                    kCompany, kSecondBranch)});
    // Member and card go into the cache before the merge, because the checks afterwards read the
    // cached card and expect the merge to have moved it along with the row.
    CacheMembers(kSecondBranch);
    Session().PutCard(Card(kSecondBranch, 1));
    const MergeOutcome out = MergeMemberList(*store, Session(), {kKept, kMoved});
    ASSERT_FALSE(out.failed) << store->GetLastErrorText().toStdString();

    MemberCardRec& card = *Session().Cache().branches.at(kSecondBranch)->cards[1];
    ASSERT_EQ(card.uMemId, kKept);
    // The card is in branch 3 and its member in branch 2, so a lookup confined to the card's own
    // branch would come back empty.
    const MemberRec* cached = Session().Cache().FindCachedMemberOfCard(card);
    ASSERT_NE(cached, nullptr);
    MemberRec payer = *cached;
    LibBookRec copy;
    copy.lbk_uId = 901;
    copy.lbk_uCompId = kCompany;
    copy.lbk_uLibId = kSecondBranch;
    copy.lbk_strTiaoma = QStringLiteral("T901");
    card.cartItems.push_back(CartItem::MakeBorrow(copy));
    PaymentRec pay;
    pay.pMember = &payer;
    CheckoutFailure failure;
    CardTypeRec type;
    type.mt_uChiShuDay = 30;
    ASSERT_EQ(RunCheckoutTransaction(*store, card, &type, pay, Session().User(), failure), 0) << failure.text.toStdString();
    // The query has no company or branch condition on purpose: it lists every member with a count,
    // so a loan counted twice or on a wrong row shows up. The one entry expected is 2:6:1.
    EXPECT_EQ(Scalar(StrFormat("select group_concat(concat_ws(':', mem_uLibId, mem_uId, mem_uReadBkCount)) from member"
                               " where mem_uReadBkCount>0")),
              StrFormat("%d:%d:1", kBranch, kKept));
    // The loan belongs to the card's branch and names the member's branch separately, so branch 3
    // comes first and branch 2 second, followed by member 6 and the lent status.
    EXPECT_EQ(Scalar("select concat_ws(':', bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau) from bkbrow"
                     " where bkbor_uBkId=901"),
              StrFormat("%d:%d:%d:%d", kSecondBranch, kBranch, kKept, kBorrowLent));
}

// While a merge of the acting company holds its transaction open, a desk of the other company
// takes back a loan of its own member 6 (the same ids as the merged pair) and pays: it finishes
// without waiting.
TEST_F(TwoCompanies, ALoanReturnInTheOtherCompanyDoesNotWaitForAMerge)
{
    // The other desk needs a connection of its own, because a transaction and its locks belong to
    // one connection.
    auto other = Connect();
    ASSERT_TRUE(other);
    const unsigned long otherId = testsupport::ConnectionId(*other);
    ASSERT_NE(otherId, 0u);
    // Copy 106 (1 * 100 + 6), the loan Company() left open for the other company's member 6.
    auto loan = CCirculationStore(*other).GetOpenBorrowOfBook(kOtherBranch, CopyId(kOtherBranch, kKept));
    ASSERT_TRUE(loan);
    MemberCardRec card = Card(kOtherBranch, CardId(kOtherBranch, kKept));
    card.cartItems.push_back(CartItem::MakeReturn(*loan));
    // The map owns the payer record and the thread uses a bare pointer into it, so it has to stay
    // alive until the join.
    RecordMap<MemberRec> members;
    ASSERT_EQ(CMemberStore(*other).LoadMembers(members, kOtherBranch), 0);
    MemberRec* payer = members[kKept].get();
    ASSERT_TRUE(payer);
    CardTypeRec type;

    // The merge needs the kept member as it was and as it will be, so the original is set aside
    // before TakeOverMemberValues changes the working copy.
    const MemberRec before = Member(kKept);
    MemberRec kept = before;
    const MemberRec merged = Member(kMember);
    TakeOverMemberValues(kept, merged);
    QString caption;
    // The transaction is opened by hand and the merge's row step called directly, so that the test
    // decides when the commit comes. Everything the other desk needed to load was read before this
    // point.
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(MergeMemberRows(*store, before, kept, merged, caption), 0) << store->GetLastErrorText().toStdString();
    // The merge's locks are held until the commit below.
    std::atomic<bool> done{false};
    // Neither this nor the failure below is atomic. The thread writes them and the test reads them
    // after the join, while done is the one value both sides look at meanwhile.
    int returned = -1;
    CheckoutFailure failure;
    std::thread desk([&] {
        PaymentRec pay;
        pay.pMember = payer;
        returned = RunCheckoutTransaction(*other, card, &type, pay, Session().User(), failure);
        done = true;
    });
    // Watches the other desk's connection for a lock wait. The callback lets the watch end once
    // the desk has finished.
    const bool waited = testsupport::WaitUntilWaitingOnLock(otherId, "/* no statement */", [&] { return done.load(); });
    // Taken before the commit: afterwards a desk that had been blocked could finish as well, and
    // the flag would no longer tell the two cases apart.
    const bool finishedWhileOpen = done.load();
    EXPECT_FALSE(waited) << "the return waited on the merge";
    EXPECT_TRUE(finishedWhileOpen);
    ASSERT_EQ(store->Commit(), 0);
    // Has to come before returned and failure are read, and before the locals the thread refers to
    // go out of scope.
    desk.join();
    EXPECT_EQ(returned, 0) << failure.text.toStdString();
    EXPECT_EQ(Scalar(StrFormat("select bkbor_uBkStau from bkbrow where bkbor_uLibId=%d and bkbor_uLsh=%d", kOtherBranch,
                               kKept)),
              std::to_string(kBorrowReturned));
    // The merge must have gone through too: member 6 of the acting company now holds 0 + 50 =
    // 50.00.
    EXPECT_EQ(Balance(kBranch, kKept), "50.00");
}

} // namespace

}  // namespace tenancy_test
