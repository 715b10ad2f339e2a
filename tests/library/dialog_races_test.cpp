// The library's writes after a dialog against another desk: the other desk's step lands while
// this desk's dialog is open (after the page read, before the write), and both desks' steps are
// released together for many rounds. The other desk's work is never undone, money moves once,
// and a refused desk is told.
#include "cart_fixture.h"
#include "data/store/catalogstore.h"
#include "data/store/circulationstore.h"

#include "data/dbremote.h"
#include "data/records/records_catalog.h"
#include "data/records/records_library.h"
#include "data/records/records_money.h"
#include "library/desk/checkout.h"
#include "library/desk/desklogic.h"
#include "library/catalogue/foliologic.h"
#include "library/catalogue/publisherimport.h"
#include "library/sales/salequerylogic.h"
#include "library/catalogue/wishlogic.h"
#include "shell/businessact.h"
#include "support/race.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace {

using namespace carttest;

// The tests dereference a case's refusal to see whether one is expected, so it has to point to a
// string and must not be null.
constexpr const char* kNobody = "";

struct EditCase;

// Two connections play two desks: store, from the base fixture, belongs to the desk whose dialog
// is open, and other to the desk that acts meanwhile. The records passed to the writes are what a
// page read beforehand, which is how a write can notice that the row has moved on.
class DialogRaces : public CartStoreTest {
protected:
    void SetUp() override
    {
        CartStoreTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // looked for here before anything builds on it.
        if (HasFatalFailure())
            return;
        other = Connect();
        ASSERT_TRUE(other);
    }
    // Brings the tables back to one known content, whatever the last case or round left. The rows
    // must agree with Shelf, Category, Publisher and Variant below, or an edit would be refused
    // for a difference no desk made. libBook ends up empty, so tests that need a copy add it
    // afterwards.
    void Reset()
    {
        for (const char* table : {"bkShelf", "bkCls", "press", "variants", "bkHope", "bkSale", "libBook", "bkbrow",
                                  "liushui"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0) << table;
        // Each shelf lies in the one before it: 3 in 2, and 2 in 1. Deleting shelf 2 can therefore
        // be seen to move shelf 3 up to parent 1.
        ASSERT_EQ(Exec("INSERT INTO bkShelf (uId, uLibId, uCompId, strName, uPId) VALUES (1, 1, 1, '一楼', 0),"
                       " (2, 1, 1, 'A架', 1), (3, 1, 1, 'A上层', 2)"),
                  0);
        // The same chain for categories: A1 under A, and A under the root '-'.
        ASSERT_EQ(Exec("INSERT INTO bkCls (bkCls_strId, bkCls_strPId, bkCls_strName, bkCls_dZuJin, bkCls_uLibId)"
                       " VALUES ('-', '', '所有分类', 0, 1), ('A', '-', '甲', 0.5, 1), ('A1', 'A', '甲一', 0.5, 1)"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO press (ps_uId, ps_strName, ps_strJianPin, ps_strIsbn, ps_strCity) VALUES"
                       " (5, '中华书局', 'ZHSJ', '101', '北京')"),
                  0);
        ASSERT_EQ(Exec("INSERT INTO variants (var_uId, var_uLibId, var_strName, var_uClsId) VALUES (3, 1, '精装', 1)"),
                  0);
    }

    // The records as the pages read them after Reset.
    static ShelfRec Shelf()
    {
        ShelfRec s;
        s.uId = 3;
        s.uLibId = kBranch;
        s.uCompId = 1;
        s.uPId = 2;
        s.strName = QStringLiteral("A上层");
        return s;
    }
    static BookClsRec Category()
    {
        BookClsRec c;
        c.bkCls_strId = QStringLiteral("A1");
        c.bkCls_strPId = QStringLiteral("A");
        c.bkCls_strName = QStringLiteral("甲一");
        c.bkCls_dZuJin = 0.5f;
        c.bkCls_uLibId = kBranch;
        return c;
    }
    static PublisherRec Publisher()
    {
        PublisherRec p;
        p.ps_uId = 5;
        p.ps_strName = QStringLiteral("中华书局");
        p.ps_strJianPin = QStringLiteral("ZHSJ");
        p.ps_strIsbn = QStringLiteral("101");
        p.ps_strCity = QStringLiteral("北京");
        return p;
    }
    static VariantRec Variant()
    {
        VariantRec v;
        v.var_uId = 3;
        v.var_uLibId = kBranch;
        v.var_uClsId = 1;
        v.var_strName = QStringLiteral("精装");
        return v;
    }
    // Takes the record by value, so the edit touches a copy and the record as read stays as it
    // was. Callers name Rec themselves, because a lambda cannot be deduced as a std::function.
    template <class Rec>
    static Rec With(Rec r, const std::function<void(Rec&)>& edit)
    {
        edit(r);
        return r;
    }
    // Replaces the code alone; name, parent and rent are still those of A1. That is enough to
    // delete by code, while a caller adding a category sets its own parent and name.
    static BookClsRec Deleted(const char* code)
    {
        BookClsRec c = Category();
        c.bkCls_strId = QString::fromUtf8(code);
        return c;
    }

    // The checkout of another desk lending copy 1 to the member.
    int Lend(CDBRemote& desk)
    {
        // A cart with one borrow is all this checkout gets. pay holds only a pointer to payer, so
        // payer has to live until the transaction has returned.
        MemberCardRec card;
        card.uLibId = kBranch;
        card.uMemId = kMember;
        card.cartItems.push_back(CartItem::MakeBorrow(CopyRec(1)));
        MemberRec payer = Member();
        PaymentRec pay;
        pay.pMember = &payer;
        CheckoutFailure failure;
        return RunCheckoutTransaction(desk, card, &Type(), pay, g_curUser, failure);
    }

public:
    // This part is public because case lambdas reach other through a reference to the fixture, and
    // a test class derived from it may not use protected members through a reference to its base.
    void Run(const EditCase& c);

    // The other desk's connection.
    std::unique_ptr<CDBRemote> other;
};

// One page's write after its dialog, the other desk's step inside the dialog, and the row after.
struct EditCase {
    const char* name;
    // Runs on the other desk's connection and must return 0, as a case whose first step failed
    // would prove nothing about the second.
    std::function<int(CDBRemote&)> meanwhile;
    // Runs on this desk's connection, after meanwhile, with the record as it was before meanwhile.
    std::function<int(CDBRemote&)> write;
    const char* refusal; // kNobody: the write stands
    // Read once both steps are over, and compared with row as text.
    const char* query;
    const char* row;
};

// The other desk's step, then this desk's write, then the row.
void DialogRaces::Run(const EditCase& c)
{
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.meanwhile(*other), 0) << other->GetLastErrorText().toStdString();
    const int rc = c.write(*store);
    if (*c.refusal) {
        // A refusal needs both a failing code and the exact text, so an unrelated database error
        // does not pass for one.
        EXPECT_NE(rc, 0);
        EXPECT_EQ(store->GetLastErrorText().toStdString(), c.refusal);
    } else {
        EXPECT_EQ(rc, 0) << store->GetLastErrorText().toStdString();
    }
    // Checked after a refusal too: the refused write must leave the row just as the other desk
    // made it.
    EXPECT_EQ(Scalar(c.query), c.row);
}

// CONCAT_WS skips NULL but keeps empty strings, so the two bars in a row such as B架||2 also show
// that the description is an empty text and not NULL.
const char* kShelfRow = "SELECT CONCAT_WS('|', strName, strDesc, uPId) FROM bkShelf WHERE uLibId=1 AND uId=3";
// A subquery without a row gives NULL, which becomes 'none', so one query serves both the changed
// and the deleted category.
const char* kCategoryRow = "SELECT IFNULL((SELECT CONCAT_WS('|', bkCls_strName, bkCls_strPId, bkCls_dZuJin) FROM bkCls"
                           " WHERE bkCls_uLibId=1 AND bkCls_strId='A1'), 'none')";
const char* kPublisherRow = "SELECT CONCAT_WS('|', ps_strName, ps_strJianPin, ps_strCity) FROM press WHERE ps_uId=5";
const char* kVariantRow =
    "SELECT IFNULL((SELECT var_strName FROM variants WHERE var_uLibId=1 AND var_uId=3), 'none')";

// An edit passes the record as read and as wanted. A change made elsewhere matters only when it
// hits a column this desk is changing too: a new description lets the rename through and gives
// 新上层|靠窗|2, while a new name refuses it and leaves B架||2.
TEST_F(DialogRaces, TheBaseDataEditorsWriteOnlyWhatTheyChangedAndOnlyOverWhatTheyRead)
{
    using S = ShelfRec;
    using C = BookClsRec;
    using P = PublisherRec;
    using V = VariantRec;
    const auto renameShelf = [](CDBRemote& s) { return CCatalogStore(s).EditShelf(Shelf(), With<S>(Shelf(), [](S& r) { r.strName = "新上层"; })); };
    const auto renameCategory = [](CDBRemote& s) {
        return CCatalogStore(s).EditCategory(Category(), With<C>(Category(), [](C& r) { r.bkCls_strName = "甲壹"; }));
    };
    // Changes two columns at once. In the refused case the row keeps ZHSJ beside the other desk's
    // name, so neither half of this edit was written.
    const auto renamePublisher = [](CDBRemote& s) {
        return CCatalogStore(s).EditPress(Publisher(), With<P>(Publisher(), [](P& r) {
                               r.ps_strName = "中华书局出版社";
                               r.ps_strJianPin = "ZHSJCBS";
                           }));
    };
    const auto renameVariant = [](CDBRemote& s) { return CCatalogStore(s).EditVariant(Variant(), With<V>(Variant(), [](V& r) { r.var_strName = "平装"; })); };
    // In the two parent cases the deletion moves the child up, from 2 to 1 for the shelf and from
    // A to '-' for the category. The rename still holds the old parent in its record as read, and
    // must not write it back.
    const EditCase cases[] = {
        {"shelf described at another desk",
         [](CDBRemote& s) { return CCatalogStore(s).EditShelf(Shelf(), With<S>(Shelf(), [](S& r) { r.strDesc = "靠窗"; })); },
         renameShelf, kNobody, kShelfRow, "新上层|靠窗|2"},
        {"shelf's parent deleted at another desk", [](CDBRemote& s) { return CCatalogStore(s).DeleteShelf(kBranch, 2); }, renameShelf,
         kNobody, kShelfRow, "新上层||1"},
        {"shelf renamed at another desk",
         [](CDBRemote& s) { return CCatalogStore(s).EditShelf(Shelf(), With<S>(Shelf(), [](S& r) { r.strName = "B架"; })); },
         renameShelf, "书架已被其他操作修改，请刷新后重试", kShelfRow, "B架||2"},
        {"shelf deleted at another desk", [](CDBRemote& s) { return CCatalogStore(s).DeleteShelf(kBranch, 3); }, renameShelf,
         "书架已被其他操作修改，请刷新后重试", "SELECT COUNT(*) FROM bkShelf WHERE uLibId=1 AND uId=3", "0"},
        {"category's rent changed at another desk",
         [](CDBRemote& s) { return CCatalogStore(s).EditCategory(Category(), With<C>(Category(), [](C& r) { r.bkCls_dZuJin = 0.8f; })); },
         renameCategory, kNobody, kCategoryRow, "甲壹|A|0.8"},
        {"category's parent deleted at another desk", [](CDBRemote& s) { return CCatalogStore(s).DeleteCategory(Deleted("A")); },
         renameCategory, kNobody, kCategoryRow, "甲壹|-|0.5"},
        {"category deleted at another desk", [](CDBRemote& s) { return CCatalogStore(s).DeleteCategory(Category()); }, renameCategory,
         "图书分类已被其他操作修改，请刷新后重试", kCategoryRow, "none"},
        {"publisher's city changed at another desk",
         [](CDBRemote& s) { return CCatalogStore(s).EditPress(Publisher(), With<P>(Publisher(), [](P& r) { r.ps_strCity = "上海"; })); },
         renamePublisher, kNobody, kPublisherRow, "中华书局出版社|ZHSJCBS|上海"},
        {"publisher renamed at another desk",
         [](CDBRemote& s) { return CCatalogStore(s).EditPress(Publisher(), With<P>(Publisher(), [](P& r) { r.ps_strName = "中华"; })); },
         renamePublisher, "出版社已被其他操作修改，请刷新后重试", kPublisherRow, "中华|ZHSJ|北京"},
        {"value renamed at another desk",
         [](CDBRemote& s) { return CCatalogStore(s).EditVariant(Variant(), With<V>(Variant(), [](V& r) { r.var_strName = "线装"; })); },
         renameVariant, "基础参数已被其他操作修改，请刷新后重试", kVariantRow, "线装"},
        {"value deleted at another desk", [](CDBRemote& s) { return CCatalogStore(s).DeleteVariant(kBranch, 3); }, renameVariant,
         "基础参数已被其他操作修改，请刷新后重试", kVariantRow, "none"},
    };
    for (const EditCase& c : cases) {
        // The cases rename and delete the same few rows, so each one has to start from fresh ones.
        Reset();
        Run(c);
    }
}

// Two desks' edits of one record released together: changes of different columns both stand,
// and a new category's code is taken once.
TEST_F(DialogRaces, TwoDesksEditingOneBaseRecordAtOnceLoseNothing)
{
    using S = ShelfRec;
    using C = BookClsRec;
    using P = PublisherRec;
    struct Case {
        const char* name;
        // a runs on the first connection and b on the second, at the same time.
        std::function<int(CDBRemote&)> a, b;
        int stand; // how many of the two go through
        const char* query;
        // One entry means that the outcome does not depend on who came first. With two entries the
        // first belongs to a winning and the second to b winning.
        std::vector<std::string> rows; // the row after, whichever won
    };
    // Both desks insert code B under the root with different names, so the name left in the table
    // tells whose insert won.
    const auto addCategory = [](const char* name) {
        return [name](CDBRemote& s) {
            BookClsRec c = Deleted("B");
            c.bkCls_strPId = "-";
            c.bkCls_strName = QString::fromUtf8(name);
            return CCatalogStore(s).AddCategory(c);
        };
    };
    const Case cases[] = {
        {"shelf name and description",
         [](CDBRemote& s) { return CCatalogStore(s).EditShelf(Shelf(), With<S>(Shelf(), [](S& r) { r.strName = "新上层"; })); },
         [](CDBRemote& s) { return CCatalogStore(s).EditShelf(Shelf(), With<S>(Shelf(), [](S& r) { r.strDesc = "靠窗"; })); }, 2,
         kShelfRow, {"新上层|靠窗|2"}},
        {"category name and rent",
         [](CDBRemote& s) { return CCatalogStore(s).EditCategory(Category(), With<C>(Category(), [](C& r) { r.bkCls_strName = "甲壹"; })); },
         [](CDBRemote& s) { return CCatalogStore(s).EditCategory(Category(), With<C>(Category(), [](C& r) { r.bkCls_dZuJin = 0.8f; })); },
         2, kCategoryRow, {"甲壹|A|0.8"}},
        {"publisher code and city",
         [](CDBRemote& s) { return CCatalogStore(s).EditPress(Publisher(), With<P>(Publisher(), [](P& r) { r.ps_strIsbn = "102"; })); },
         [](CDBRemote& s) { return CCatalogStore(s).EditPress(Publisher(), With<P>(Publisher(), [](P& r) { r.ps_strCity = "上海"; })); },
         2, "SELECT CONCAT_WS('|', ps_strIsbn, ps_strCity) FROM press WHERE ps_uId=5", {"102|上海"}},
        {"one new category code at two desks", addCategory("乙"), addCategory("丙"), 1,
         "SELECT GROUP_CONCAT(bkCls_strName) FROM bkCls WHERE bkCls_uLibId=1 AND bkCls_strId='B'", {"乙", "丙"}},
    };
    constexpr int kRounds = 20;
    std::unique_ptr<CDBRemote> desks[2] = {Connect(), Connect()};
    ASSERT_TRUE(desks[0] && desks[1]);
    for (const Case& c : cases) {
        // Bad rounds are counted instead of stopping the loop, so a failure also tells how often
        // the race goes wrong.
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            Reset();
            const auto [a, b] = testsupport::RaceTogether([&] { return c.a(*desks[0]) == 0; },
                                                          [&] { return c.b(*desks[1]) == 0; });
            const std::string row = Scalar(c.query);
            // With one winner the row is the winner's.
            const std::string expected = c.rows.size() == 1 ? c.rows[0] : c.rows[a ? 0 : 1];
            // Both checks are needed: a lost update would report two successes, a + b == 2, and
            // still keep only one of the changes in the row.
            if (a + b != c.stand || row != expected)
                ++wrong;
        }
        std::cout << "[race] " << c.name << ": " << kRounds << " rounds, " << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// ---- the sale return ----

class SaleReturnRaces : public DialogRaces {
protected:
    // Copy 1 sold for 25.50 as sale 1.
    SaleRec Sold()
    {
        // EXPECT is used because this function returns a value, and a fatal assertion may only
        // stand in a function returning void.
        for (const char* table : {"bkSale", "libBook", "liushui"})
            EXPECT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        AddCopy(1, 5);
        EXPECT_EQ(Exec("INSERT INTO bkSale (bs_uId, bs_uCompId, bs_uLibId, bs_uBkId, bs_strTiaoMa, bs_strBkName, bs_uMemId,"
                       " bs_strMemName, bs_strMemCId, bs_dSPrice, bs_uStatu) VALUES (1, 1, 1, 1, 'T1', '书1', 7, '李雷',"
                       " 'HY00000007', 25.50, 0)"),
                  0);
        // The sale as a page read it, matching the inserted row. Tests keep this record while the
        // other desk acts.
        SaleRec s;
        s.bs_uId = 1;
        s.bs_uCompId = 1;
        s.bs_uLibId = kBranch;
        s.bs_uBkId = 1;
        s.bs_strTiaoMa = QStringLiteral("T1");
        s.bs_strBkName = QStringLiteral("书1");
        s.bs_uMemId = kMember;
        s.bs_strMemName = QStringLiteral("李雷");
        s.bs_dSPrice = 25.5f;
        return s;
    }
    // The return as the sales page runs it, through a runner on a connection of its own.
    static ActResult Return(const SaleRec& sale, double refund, const char* reason)
    {
        // The refund and the reason go into the record first; the act then carries that record to
        // the database.
        CSaleReturnAct act(SaleAfterReturn(sale, refund, QString::fromUtf8(reason), g_curUser, kNow));
        // Every call opens a connection of its own, so two returns can run on two threads without
        // sharing one. If opening fails, the runner gets a null pointer instead of a connection.
        CActRunner runner(nullptr, [] {
            auto own = std::make_unique<CDBRemote>(db->Settings());
            return own->Open() == 0 ? std::move(own) : nullptr;
        });
        return runner.Run(act);
    }
    // Refunds are booked as negative ls_fXianJin, so the negated sum is the money paid out:
    // refunds of 20 and 10 together would show as 30.00. Without any booking SUM is NULL, which
    // IFNULL turns into 0.
    std::string Paid() { return Scalar("SELECT IFNULL(-SUM(ls_fXianJin), 0) FROM liushui"); }
    std::string SaleRow() { return Scalar("SELECT CONCAT_WS('|', bs_uStatu, bs_dTuiPrice, bs_strMemo) FROM bkSale"); }
};

TEST_F(SaleReturnRaces, AReturnWritesOnlyTheReturnAndOnlyOfASaleStillSold)
{
    struct Case {
        const char* name;
        std::function<int(SaleReturnRaces&, const SaleRec&)> meanwhile;
        const char* refusal;
        const char* paid;
        const char* sale;
        const char* copy; // status and remark
    };
    // In the first case 10 has already been refunded, so the request for 20 is refused and 10.00
    // with its reason stays. In the second the return touches only the copy's status: the remark
    // 缺页 entered meanwhile survives, and the reason 破损 goes into the sale.
    const Case cases[] = {
        {"returned at another desk",
         [](SaleReturnRaces&, const SaleRec& s) { return Return(s, 10, "污损").Ok() ? 0 : 1; },
         "销售记录已被其他操作修改，请刷新后重试", "10.00", "1|10.00|污损", "0|旧"},
        {"copy's remark edited at another desk",
         [](SaleReturnRaces& t, const SaleRec&) {
             return t.other->ExecuteUtf8("UPDATE libBook SET lbk_strRemark='缺页' WHERE lbk_uLibId=1 AND lbk_uId=1");
         },
         kNobody, "20.00", "1|20.00|破损", "0|缺页"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the other desk acts. A record read afterwards would already show the
        // return, and there would be no conflict left to test.
        const SaleRec read = Sold();
        ASSERT_EQ(c.meanwhile(*this, read), 0);
        const ActResult r = Return(read, 20, "破损");
        EXPECT_EQ(r.Ok(), !*c.refusal) << r.message.text.toStdString();
        if (*c.refusal) {
            EXPECT_EQ(r.message.text.toStdString(), c.refusal);
        }
        // Money, sale and copy are checked in the refused case as well, where a partly completed
        // return would show up.
        EXPECT_EQ(Paid(), c.paid);
        EXPECT_EQ(SaleRow(), c.sale);
        EXPECT_EQ(Copy(1, "lbk_uBkStatu, lbk_strRemark"), c.copy);
    }
}

TEST_F(SaleReturnRaces, TwoDesksReturningOneSaleRefundOnceAndTheLoserIsTold)
{
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        const SaleRec read = Sold();
        // Each thread assigns its own result, and both are read only after RaceTogether has
        // returned.
        ActResult ra, rb;
        const auto [a, b] = testsupport::RaceTogether([&] { return (ra = Return(read, 20, "破损")).Ok(); },
                                                      [&] { return (rb = Return(read, 10, "污损")).Ok(); });
        // If both or neither went through, this picks one of them regardless; a == b already makes
        // the round wrong. The refunds differ, so the amount paid also names the winner.
        const ActResult& lost = a ? rb : ra;
        if (a == b || Paid() != (a ? "20.00" : "10.00") || Copy(1, "lbk_uBkStatu") != "0" ||
            lost.message.text != QStringLiteral("销售记录已被其他操作修改，请刷新后重试"))
            ++wrong;
    }
    std::cout << "[race] two returns of one sale: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// ---- the desk: forced return, hold ----

TEST_F(DialogRaces, AForcedReturnClosesOnlyTheLoanItShowed)
{
    struct Case {
        const char* name;
        // The loan comes by value, so the operator the other desk enters does not leak into the
        // record this desk uses afterwards.
        std::function<int(DialogRaces&, BorrowRec)> meanwhile;
        const char* refusal;
        const char* copy;
        const char* open; // loans still open
    };
    // The second case is the hard one. The copy is out again to the same member with status 3,
    // exactly as this desk saw it, and only the loan number differs. The forced return of loan 4
    // must leave loan 5 open and the copy at 3.
    const Case cases[] = {
        {"returned at another desk",
         [](DialogRaces& t, BorrowRec loan) {
             loan.bkbor_uRetunOper = 4;
             return CCirculationStore(*t.other).ReturnBook(loan);
         },
         "借阅记录已被其他操作修改，请刷新后重试", "0", ""},
        {"returned and lent again at another desk",
         [](DialogRaces& t, BorrowRec loan) {
             loan.bkbor_uRetunOper = 4;
             if (const int rc = CCirculationStore(*t.other).ReturnBook(loan); rc != 0)
                 return rc;
             if (const int rc = t.other->ExecuteUtf8("UPDATE libBook SET lbk_uBkStatu=3 WHERE lbk_uLibId=1 AND lbk_uId=1"))
                 return rc;
             return t.other->ExecuteUtf8("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemId,"
                                         " bkbor_uBkId, bkbor_uBkStau) VALUES (5, 1, 1, 7, 1, 3)");
         },
         "借阅记录已被其他操作修改，请刷新后重试", "3", "5"},
        {"nothing meanwhile", [](DialogRaces&, BorrowRec) { return 0; }, kNobody, "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        BorrowRec loan = AddLoan(4, 1, "2024-03-10 09:00:00", "2024-04-01");
        ASSERT_EQ(c.meanwhile(*this, loan), 0) << other->GetLastErrorText().toStdString();
        // Operator 3 marks this desk and 4 the other one, so a stored return shows who made it.
        loan.bkbor_uRetunOper = 3;
        QString error;
        const int rc = ReturnLoanByForce(*store, loan, error);
        EXPECT_EQ(rc == 0, !*c.refusal);
        EXPECT_EQ(error.toStdString(), c.refusal);
        EXPECT_EQ(Copy(1, "lbk_uBkStatu"), c.copy);
        // Lists the loans with status 3, the open ones. GROUP_CONCAT gives NULL when there are
        // none, which is turned into a plain text for the comparison.
        EXPECT_EQ(Scalar("SELECT IFNULL(GROUP_CONCAT(bkbor_uLsh), '') FROM bkbrow WHERE bkbor_uBkStau=3"), c.open);
    }
}

TEST_F(DialogRaces, AForcedReturnAndTheMembersReturnAtOnceCloseTheLoanOnce)
{
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Reset();
        BorrowRec loan = AddLoan(4, 1, "2024-03-10 09:00:00", "2024-04-01");
        QString error;
        const auto [forced, returned] = testsupport::RaceTogether(
            [&] {
                // Each thread fills in the operator on its own copy; writing it into the shared
                // loan would be a data race and could record the wrong operator.
                BorrowRec mine = loan;
                mine.bkbor_uRetunOper = 3;
                return ReturnLoanByForce(*store, mine, error) == 0;
            },
            [&] {
                BorrowRec theirs = loan;
                theirs.bkbor_uRetunOper = 4;
                return CCirculationStore(*other).ReturnBook(theirs) == 0;
            });
        const std::string oper = Loan(4, "bkbor_uBkStau, bkbor_uRetunOper");
        // The loan must be closed once, by the winner: operator 3 when the forced return came
        // first, otherwise 4. The message is checked only when the forced return lost, since the
        // other side reports through its return code alone.
        if (forced == returned || oper != StrFormat("%d|%d", kBorrowReturned, forced ? 3 : 4) || Copy(1, "lbk_uBkStatu") != "0" ||
            (!forced && error != QStringLiteral("借阅记录已被其他操作修改，请刷新后重试")))
            ++wrong;
    }
    std::cout << "[race] forced return against the member's return: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

TEST_F(DialogRaces, AHoldTakesTheCopyOnlyWhileNoOtherDeskHasIt)
{
    struct Case {
        const char* name;
        const char* meanwhile; // the other desk's statement
        bool held;
        const char* copy; // status and holder after
    };
    // The hold looks at status and holder, not at the whole record: a new title does not stop it,
    // and the copy ends as 1|7. A refused hold leaves the other desk's 1|8 or 3|0 in place.
    const Case cases[] = {
        {"held for another member", "UPDATE libBook SET lbk_uBkStatu=1, lbk_uLockMemId=8, lbk_tmLockTime=now() WHERE lbk_uLibId=1 AND lbk_uId=1", false,
         "1|8"},
        {"lent at another desk", "UPDATE libBook SET lbk_uBkStatu=3 WHERE lbk_uLibId=1 AND lbk_uId=1", false, "3|0"},
        {"renamed at another desk", "UPDATE libBook SET bk_strName='新书名' WHERE lbk_uLibId=1 AND lbk_uId=1", true, "1|7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Reset has emptied libBook, so the copy has to be added again before the other desk's
        // statement can change it.
        AddCopy(1);
        ASSERT_EQ(other->ExecuteUtf8(c.meanwhile), 0);
        const DeskRefusal refusal = HoldCopyForMember(*store, CopyRec(1), kMember);
        EXPECT_EQ(!refusal.Refused(), c.held);
        if (!c.held) {
            EXPECT_EQ(refusal.text, QStringLiteral("锁定失败，可能因为别的读者先行锁定该图书"));
        }
        EXPECT_EQ(Copy(1, "lbk_uBkStatu, lbk_uLockMemId"), c.copy);
    }
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Reset();
        AddCopy(1);
        const auto [mine, theirs] = testsupport::RaceTogether(
            [&] { return !HoldCopyForMember(*store, CopyRec(1), kMember).Refused(); },
            [&] { return !HoldCopyForMember(*other, CopyRec(1), 8).Refused(); });
        // Member 7 asks through store and member 8 through other, so the stored holder has to be
        // the one whose call reported success.
        if (mine == theirs || Copy(1, "lbk_uLockMemId") != (mine ? "7" : "8"))
            ++wrong;
    }
    std::cout << "[race] two members holding one copy: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// ---- purchase wishes ----

TEST_F(DialogRaces, AWishMovesOnlyFromTheStatusThePageShowed)
{
    // Puts a single wish with status 0 back and returns the record as a page would have read it,
    // so each round starts from the same state.
    const auto wish = [this] {
        EXPECT_EQ(Exec("DELETE FROM bkHope"), 0);
        EXPECT_EQ(Exec("INSERT INTO bkHope (uId, uLib, uMemId, strBkName, uStatu) VALUES (1, 1, 7, '围城', 0)"), 0);
        PurchaseWishRec w;
        w.uId = 1;
        w.uLib = kBranch;
        w.strBkName = QStringLiteral("围城");
        return w;
    };
    const QString moved = QStringLiteral("《围城》的希望书单状态已被其他人改变，本条没有修改，请刷新后再试");
    PurchaseWishRec read = wish();
    PurchaseWishRec theirs = read;
    QString error;
    ASSERT_EQ(ChangeWishStatus(*other, theirs, kWishBuying, QStringLiteral("赵"), error), 0);
    // Both desks start from status 0. The other has moved the wish to 2, so moving it to 1 is
    // refused with result 1, and both the status and the operator 赵 stay.
    EXPECT_EQ(ChangeWishStatus(*store, read, kWishRegistered, QStringLiteral("王"), error), 1);
    EXPECT_EQ(error, moved);
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', uStatu, strEditOper) FROM bkHope"), "2|赵");

    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each side gets its own copy of the same read, as two open pages would have.
        PurchaseWishRec a = wish(), b = a;
        QString errorA, errorB;
        const auto [doneA, doneB] = testsupport::RaceTogether(
            [&] { return ChangeWishStatus(*store, a, kWishRegistered, QStringLiteral("王"), errorA) == 0; },
            [&] { return ChangeWishStatus(*other, b, kWishBuying, QStringLiteral("赵"), errorB) == 0; });
        // The status names the winner, 1 for the first desk and 2 for the second, and the error
        // text is taken from whichever side lost.
        if (doneA == doneB || Scalar("SELECT uStatu FROM bkHope") != (doneA ? "1" : "2") ||
            (doneA ? errorB : errorA) != moved)
            ++wrong;
    }
    std::cout << "[race] two moves of one wish: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// ---- the publishers' import ----

WbImportRow PublisherRow(const char* name)
{
    // The keys are column headings, and only these two columns are filled. The import tests use
    // the same name and code each time, so any second row is a duplicate.
    WbImportRow row;
    row.row = 1;
    row.texts[QStringLiteral("名称")] = QString::fromUtf8(name);
    row.texts[QStringLiteral("出版社代码")] = QStringLiteral("5447");
    return row;
}

TEST_F(DialogRaces, APublisherAddedElsewhereSinceTheImportBeganIsNotAddedAgain)
{
    Reset();
    PublisherImporter importer;
    QString error;
    ASSERT_TRUE(importer.Begin(error)) << error.toStdString();
    // Inserted after Begin, so nothing the importer learned at its start can include this
    // publisher; ImportRow has to notice it when it adds. The row has a name but not the code
    // 5447, so the name is what matches.
    ASSERT_EQ(other->ExecuteUtf8("INSERT INTO press (ps_strName) VALUES ('译林出版社')"), 0);
    EXPECT_EQ(importer.ImportRow(PublisherRow("译林出版社")), "出版社已经存在");
    importer.End();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM press WHERE ps_strName='译林出版社'"), "1");

    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Reset();
        PublisherImporter a, b;
        ASSERT_TRUE(a.Begin(error) && b.Begin(error)) << error.toStdString();
        QString resultA, resultB;
        // The success flags are not used. The texts are kept instead, because the loser has to say
        // that the publisher exists and not merely fail.
        testsupport::RaceTogether([&] { return (resultA = a.ImportRow(PublisherRow("译林出版社"))) == "导入成功"; },
                                  [&] { return (resultB = b.ImportRow(PublisherRow("译林出版社"))) == "导入成功"; });
        a.End();
        b.End();
        const QStringList results{resultA, resultB};
        // Both the table and the messages are checked: one row, one success and one duplicate,
        // whichever import was first.
        if (Scalar("SELECT COUNT(*) FROM press WHERE ps_strName='译林出版社'") != "1" ||
            results.count(QStringLiteral("导入成功")) != 1 || results.count(QStringLiteral("出版社已经存在")) != 1)
            ++wrong;
    }
    std::cout << "[race] two imports of one publisher: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// ---- the book list's delete ----

// The delete confirmed on the book list and a checkout of the copy at another desk, released
// together: the copy is either deleted with no loan open or lent and still there.
TEST_F(DialogRaces, ACopyDeletedFromTheListIsNeverOneLentMeanwhile)
{
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Reset();
        AddCopy(1);
        LibBookRec listed = CopyRec(1);
        const auto [deleted, lent] = testsupport::RaceTogether(
            [&] {
                // The callback agrees whenever it is asked, so it is never what keeps the copy
                // from being deleted.
                const FolioDeleteOutcome out =
                    DeleteCopies(*store, {&listed}, [](const LibBookRec&, const BorrowRec&) { return true; });
                // The copy must also be in the deleted list, so a run that ended with rc 0 but
                // left the copy out does not count as a delete.
                return out.rc == 0 && out.deleted.size() == 1;
            },
            [&] { return Lend(*other) == 0; });
        const std::string copies = Count("libBook");
        const std::string open = Scalar("SELECT COUNT(*) FROM bkbrow WHERE bkbor_uBkStau=3");
        // Two outcomes are right: deleted, with 0 copies and 0 open loans, or lent, with 1 and 1.
        // A copy gone while its loan is open, or both sides reporting success, makes the round
        // wrong.
        if (deleted == lent || copies != (deleted ? "0" : "1") || open != (lent ? "1" : "0"))
            ++wrong;
    }
    std::cout << "[race] a delete from the book list against a loan: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

// ---- the book list's recommendation ----

// The recommendation written after its dialog only over the flag and reason the list showed: a
// recommendation another desk wrote meanwhile stays, and of two at once exactly one stands.
TEST_F(DialogRaces, ARecommendationWritesOnlyOverWhatTheListShowed)
{
    // Gives back a function that takes the connection, so the same write can serve as either
    // desk's step, in the cases and in the race.
    const auto recommend = [this](const char* reason) {
        return [this, reason](CDBRemote& s) {
            LibBookRec shown = CopyRec(1);
            QString error;
            return WriteRecommendation(s, shown, true, QString::fromUtf8(reason), error);
        };
    };
    const char* row = "SELECT CONCAT_WS('|', lbk_uTuiJian, lbk_strTuiJianReason, lbk_strRemark) FROM libBook"
                      " WHERE lbk_uLibId=1 AND lbk_uId=1";
    // Only the flag and the reason are compared. A new remark does not get in the way and survives
    // as 1|好书|新, while a recommendation written first refuses the second and stays as 1|经典|旧.
    const EditCase cases[] = {
        {"copy's remark changed at another desk",
         [this](CDBRemote& s) { return s.ExecuteUtf8("UPDATE libBook SET lbk_strRemark='新' WHERE lbk_uId=1"); },
         recommend("好书"), kNobody, row, "1|好书|新"},
        {"copy recommended at another desk", recommend("经典"), recommend("好书"), "图书已被其他操作修改，请刷新后重试",
         row, "1|经典|旧"},
        {"copy deleted at another desk",
         [](CDBRemote& s) { return s.ExecuteUtf8("DELETE FROM libBook WHERE lbk_uId=1"); }, recommend("好书"),
         "图书已被其他操作修改，请刷新后重试", "SELECT COUNT(*) FROM libBook", "0"},
    };
    for (const EditCase& c : cases) {
        Reset();
        AddCopy(1);
        Run(c);
    }
    // Two desks recommending it with their own reasons at once: one stands, the row is its.
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Reset();
        AddCopy(1);
        const auto [mine, theirs] = testsupport::RaceTogether([&] { return recommend("好书")(*store) == 0; },
                                                              [&] { return recommend("经典")(*other) == 0; });
        // The reasons differ, so the stored one tells who won, and it has to belong to the side
        // that reported success.
        if (mine == theirs || Scalar(row) != (mine ? "1|好书|旧" : "1|经典|旧"))
            ++wrong;
    }
    std::cout << "[race] two desks recommending one copy: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

} // namespace
