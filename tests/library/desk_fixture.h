/*
 * Lets desk pages run against the test database with a cached branch and a small main window.
 * SetUp stores the database settings, empties the loan, copy and sale tables, logs a user in,
 * caches the branch with its cards and at last creates the window and registers the pages. Tests
 * add rows with AddCopy and AddLoan, open a page by its code with FakeMainWindow::Open, and check
 * the result through CopyState, the cached cards, or the badge counts and queries the window
 * collected. TearDown waits for the workers before it takes anything apart.
 */
#pragma once
// A branch with two members' cards and a card type in the cache, the suite's database behind
// OpenRemoteStore, and a main window without app/ that keeps the carts.

#include "data/appcache.h"
#include "data/remotesettings.h"
#include "library/librarypages.h"
#include "platform/worker.h"
#include "shell/mainservices.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "widget_support/desk_session.h"

#include <QWidget>

#include <string>
#include <vector>

namespace desktest {

// Receives the pages' calls to the main window and keeps badge counts and loan queries in vectors,
// so that tests can check them after the fact.
class FakeMainWindow : public QWidget, public CMainWindowServices {
public:
    void UpdateCartBadge() override { badges.push_back(CurrentCartCount()); }
    void ShowCartDetail() override {}
    // Takes ownership of the filter and keeps it, so a test can still inspect it when the page
    // that sent it is gone.
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter) override { queries.push_back(std::move(filter)); }
    void UpdateCompanyLabel() override {}
    QWidget* Window() override { return this; }

    // Opens a registered page as a child, as the main window's tabs do.
    QWidget* Open(int code)
    {
        // An unregistered code gives null, not a crash, so a test can check that a page is
        // missing.
        const PageEntry* entry = FindPage(code);
        if (!entry)
            return nullptr;
        const NavRequest request{code, 0, entry->mode};
        QPointer<QWidget>& slot = WindowSlot(*entry);
        // A page is created once and found again through its slot. setParent hands it to this
        // window, which deletes it along with itself.
        if (!slot) {
            slot = entry->create(request).release();
            slot->setParent(this);
        }
        // Runs on every Open, for a page just created as well as for one that existed already.
        if (entry->activated)
            entry->activated(*slot, request);
        return slot;
    }

    std::vector<int> badges;
    std::vector<std::unique_ptr<BorrowQueryFilterRec>> queries;
};

constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kMemberA = 101;
constexpr int kMemberB = 102;

class DeskFixture : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // OpenRemoteStore connects by the saved settings, so they must point to the suite's
        // database before a page opens its own connection.
        ASSERT_TRUE(SaveRemoteSettings(db->Settings()));
        for (const char* table : {"bkbrow", "libBook", "bkSale"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0) << table;
        testsupport::LogIn({.company = kCompany, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 7;
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("馆员");
                            }});
        auto branch = std::make_unique<BranchCache>(kBranch);
        branch->branch = std::make_unique<BranchRec>();
        branch->branch->lb_uId = kBranch;
        branch->branch->lb_strName = QStringLiteral("总馆");
        auto type = std::make_unique<CardTypeRec>();
        type->mt_uId = 1;
        type->mt_uLibId = kBranch;
        type->mt_strName = QStringLiteral("月卡");
        type->mt_uChiShuCount = 5;
        type->mt_uRenewTimes = 1;
        type->mt_fZheKou = 0.8f;
        branch->cardTypes[1] = std::move(type);
        // Card n belongs to member 100 + n and has the number HYn, a rule AddLoan relies on when
        // it derives number and name. Cards 1 and 2 are valid; card 3 is expired both by its date
        // and by its status.
        for (int id : {1, 2, 3}) {
            auto card = std::make_unique<MemberCardRec>();
            card->uId = id;
            card->uLibId = kBranch;
            card->uCompId = kCompany;
            card->uMemId = 100 + id;
            card->strMemCId = QStringLiteral("HY%1").arg(id);
            card->strMemName = QStringLiteral("会员%1").arg(id);
            card->uTypeId = 1;
            card->strExpDate = id == 3 ? QStringLiteral("2000-01-01") : QStringLiteral("2999-01-01");
            card->uStatu = id == 3 ? kCardExpired : kCardNormal; // as a card read from the server
            branch->cards[id] = std::move(card);
        }
        // Hands the finished branch over; the local pointer is empty afterwards, so cards and type
        // have to be added above.
        testsupport::CacheBranch(std::move(branch));
        main = std::make_unique<FakeMainWindow>();
        g_mainDlg = main.get();
        // Entries from an earlier test are dropped first, so the pages are not registered a second
        // time.
        ClearPageRegistry();
        RegisterLibraryPages();
    }

    void TearDown() override
    {
        // A worker may still use the window or the cache, so all of them finish first. The global
        // pointer is cleared before the window is freed, so nothing reaches a dead one; the pages
        // go with their parent.
        WaitForWorkers();
        g_mainDlg = nullptr;
        main.reset();
        ClearPageRegistry();
    }

    MemberCardRec* CardOf(int cardId) const { return g_appCache->FindCachedCard(cardId, kBranch); }

    void AddCopy(int id, const std::string& barcode, int pubId, int status = 0)
    {
        // Name and ISBN follow pubId, not id, so two copies with the same pubId are copies of one
        // title. The barcode is put into the SQL as it stands and may hold no quote.
        ASSERT_EQ(Exec("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_dPrice,"
                       " lbk_uBkStatu, bk_strName, bk_strISBN) VALUES (" +
                       std::to_string(id) + ", 1, 1, '" + barcode + "', " + std::to_string(pubId) + ", 50, " +
                       std::to_string(status) + ", '书" + std::to_string(pubId) + "', 'ISBN" + std::to_string(pubId) +
                       "')"),
                  0);
    }

    // An open (3) or returned (0) loan of the copy to the member, recorded with branch 1.
    void AddLoan(int serial, int member, int copy, const std::string& barcode, int pubId, int status, int renewed = 0)
    {
        // Member 101 becomes HY1 and 会员1. Status 0 gets a return date, any other status NULL. The
        // copy's row is not touched, so a test adds it with a fitting status itself.
        ASSERT_EQ(Exec("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                       " bkbor_strMemCId, bkbor_strMemName, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa,"
                       " bkbor_strBkISBN, bkbor_strBkName, bkbor_uBkStau, bkbor_strBrowDate, bkbor_strRetDate,"
                       " bkbor_uRenewTime) VALUES (" +
                       std::to_string(serial) + ", 1, 1, 1, " + std::to_string(member) + ", 'HY" +
                       std::to_string(member - 100) + "', '会员" + std::to_string(member - 100) + "', " +
                       std::to_string(copy) + ", " + std::to_string(pubId) + ", '" + barcode + "', 'ISBN" +
                       std::to_string(pubId) + "', '书" + std::to_string(pubId) + "', " + std::to_string(status) +
                       ", '2026-01-05 10:00:00', " + (status == 0 ? "'2026-01-20 10:00:00'" : "NULL") + ", " +
                       std::to_string(renewed) + ")"),
                  0);
    }

    std::string CopyState(int id)
    {
        // Status and locking member in one text: a copy held for member 101 reads "1/101".
        return Scalar("SELECT CONCAT(lbk_uBkStatu, '/', lbk_uLockMemId) FROM libBook WHERE lbk_uLibId=1 AND lbk_uId=" +
                      std::to_string(id));
    }

    // Created last in SetUp and owned here; g_mainDlg merely points to it.
    std::unique_ptr<FakeMainWindow> main;
};

} // namespace desktest
