/*
 * Sets up one known state for cart tests and keeps it twice, as rows in the test database and as
 * records in the application's cache. SetUp empties the tables, fixes the clock, logs a user in,
 * caches the branches and then adds the card type, the member and the card. Tests add rows with
 * AddCopy and AddLoan, and put the matching in-memory records from CopyRec and AddLoan into cart
 * items. Copy, Loan and Count read the tables back as text, so a test can compare the server's
 * state with the cache.
 */
#pragma once
// A branch with one card type, one member with a balance and his card in the cache, and the
// copies and loans of a cart on the real server; the clock stands at 2024-03-14 10:00.

#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_org.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <QDateTime>

#include <string>

namespace carttest {

constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;
constexpr int kMember = 7;
constexpr int kCard = 1;
// Fixed so that fees and overdue checks give the same result on any day; the loan dates in the
// tests are chosen around it.
inline const QDateTime kNow(QDate(2024, 3, 14), QTime(10, 0));

class CartStoreTest : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Count has no WHERE clause and the ids are constants, so rows left by another test would
        // change the counts or clash with the inserts.
        for (const char* table : {"bkbrow", "bkSale", "libBook", "bkRecycle", "member", "memBkCards", "liushui", "qiankuan"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
        SetClockSource([] { return kNow; });
        // Company 1 and kBranch are also the numbers written into the member, card, copy and loan
        // data below; they have to stay in step.
        testsupport::LogIn({.company = 1, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("王老师");
                            }});
        for (const auto& [id, name] : {std::pair{kBranch, "总馆"}, std::pair{kOtherBranch, "分馆"}}) {
            auto cache = std::make_unique<BranchCache>(id);
            cache->branch = std::make_unique<BranchRec>();
            cache->branch->lb_uId = id;
            cache->branch->lb_strShortName = QString::fromUtf8(name);
            testsupport::CacheBranch(std::move(cache));
        }
        // Id 1 ties three places together: this record, the card's uTypeId and the lookup in
        // Type().
        auto type = std::make_unique<CardTypeRec>();
        type->mt_uId = 1;
        type->mt_uLibId = kBranch;
        type->mt_dFeiYong = 0.5f;
        type->mt_dChaoQiJs = 1.0f;
        type->mt_uChiShuDay = 30;
        Session().PutCardType(*type);
        // The member goes into the table and into the cache with the same balance of 100. A test
        // that changes just one side imitates a change made at another desk.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName,"
                                 " mem_dYuE) VALUES (%d, 1, %d, 'HY00000007', '李雷', 100)",
                                 kMember, kBranch)),
                  0);
        auto member = std::make_unique<MemberRec>();
        member->mem_uId = kMember;
        member->mem_uCompId = 1;
        member->mem_uLibId = kBranch;
        member->mem_strCardId = QStringLiteral("HY00000007");
        member->mem_strName = QStringLiteral("李雷");
        member->mem_dYuE = 100;
        Session().PutMember(*member);
        // The card is put into the cache alone; no memBkCards row is inserted for it.
        auto card = std::make_unique<MemberCardRec>();
        card->uId = kCard;
        card->uLibId = kBranch;
        card->uCompId = 1;
        card->uMemId = kMember;
        card->strMemCId = QStringLiteral("C001");
        card->strMemName = QStringLiteral("李雷");
        card->uTypeId = 1;
        Session().PutCard(*card);
    }

    // The four accessors return references into the cache, so a write such as
    // Card().cartItems.push_back acts on the cached record itself. They dereference without a
    // check and need a finished SetUp.
    BranchCache& Branch() { return *g_appCache->branches[kBranch]; }
    MemberCardRec& Card() { return *Branch().cards[kCard]; }
    CardTypeRec& Type() { return *Branch().cardTypes[1]; }
    MemberRec& Member() { return *Branch().members[kMember]; }

    // A copy "书<id>" with barcode "T<id>" in the branch; status 1 is a hold of the member.
    void AddCopy(int id, int status = 0, int branch = kBranch, double price = 20)
    {
        // For id 5 this writes barcode T5, title number 45 and name 书5. The locking member is set
        // for status 1 alone, otherwise it is 0. The lock time comes from the server's now(), not
        // from kNow.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                                 " bk_dPrice, lbk_uBkStatu, lbk_uLockMemId, lbk_tmLockTime, bk_strName, bk_strISBN,"
                                 " lbk_strRemark) VALUES (%d, 1, %d, 'T%d', %d, %.2f, %d, %d, now(), '书%d', 'ISBN%d', '旧')",
                                 id, branch, id, 40 + id, price, status, status == 1 ? kMember : 0, id, id)),
                  0);
    }
    // Builds the record by hand, without reading the row, so the caller passes the same status to
    // both: AddCopy(1, 1) goes with CopyRec(1, 1). Branch and price are fixed at kBranch and 20,
    // whatever AddCopy was given.
    LibBookRec CopyRec(int id, int status = 0) const
    {
        LibBookRec c;
        c.lbk_uId = id;
        c.lbk_uCompId = 1;
        c.lbk_uLibId = kBranch;
        c.lbk_uPubBkId = 40 + id;
        c.lbk_strTiaoma = QStringLiteral("T%1").arg(id);
        c.bk_strName = QStringLiteral("书%1").arg(id);
        c.bk_strISBN = QStringLiteral("ISBN%1").arg(id);
        c.bk_dPrice = 20;
        c.lbk_uBkStatu = status;
        c.uHoldForMemId = kMember;
        return c;
    }
    // An open loan of the copy to the member (the copy is added lent).
    BorrowRec AddLoan(int serial, int copy, const char* borrowed, const char* due, int status = kBorrowLent)
    {
        // Inserts the copy itself, so a test must not call AddCopy for the same id in kBranch
        // first.
        AddCopy(copy, 3);
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Exec(StrFormat("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId,"
                                 " bkbor_uMemId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa, bkbor_strBkName,"
                                 " bkbor_uBkStau, bkbor_strBrowDate, bkbor_strYHuanDate) VALUES (%d, 1, %d, %d, %d, %d,"
                                 " %d, 'T%d', '书%d', %d, '%s', '%s')",
                                 serial, kBranch, kBranch, kMember, copy, 40 + copy, copy, copy, status, borrowed, due)),
                  0);
        BorrowRec loan;
        loan.bkbor_uLsh = serial;
        loan.bkbor_uLibId = kBranch;
        loan.bkbor_uMemLibId = kBranch;
        loan.bkbor_uMemId = kMember;
        loan.bkbor_uBkId = copy;
        loan.bkbor_strBkTiaoMa = QStringLiteral("T%1").arg(copy);
        loan.bkbor_strBkName = QStringLiteral("书%1").arg(copy);
        loan.bkbor_strBrowDate = QString::fromUtf8(borrowed);
        loan.bkbor_strYHuanDate = QString::fromUtf8(due);
        loan.bkbor_uBkStau = status;
        return loan;
    }

    // CONCAT_WS joins the columns with '|' and skips NULLs: a NULL column leaves no empty place,
    // and the values after it move up.
    std::string Copy(int id, const std::string& columns, int branch = kBranch)
    {
        return Scalar(StrFormat("SELECT CONCAT_WS('|', %s) FROM libBook WHERE lbk_uLibId=%d AND lbk_uId=%d",
                                columns.c_str(), branch, id));
    }
    std::string Loan(int serial, const std::string& columns)
    {
        return Scalar(StrFormat("SELECT CONCAT_WS('|', %s) FROM bkbrow WHERE bkbor_uLibId=%d AND bkbor_uLsh=%d",
                                columns.c_str(), kBranch, serial));
    }
    std::string Count(const char* table)
    {
        std::string sql = "SELECT COUNT(*) FROM ";
        sql += table;
        return Scalar(sql);
    }
};

} // namespace carttest
