// The desks' store steps against the real server: the hold that keeps a copy out of other
// carts and the earlier loan of a title.
#include "desk_fixture.h"

#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "library/desk/deskcopies.h"
#include "library/desk/desklogic.h"

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using desktest::DeskFixture;
using desktest::kMemberA;
using desktest::kMemberB;

// CopyState reads a copy back from the server as status/holder, so 1/101 is a copy held for member
// 101. The tests check that row beside the returned refusal, because a refused step must also
// leave the row unchanged.
class DeskStore : public DeskFixture {
protected:
    // Fills a record in memory and writes nothing, so AddCopy has to put the matching row on the
    // server first. Copies given the same pubId count as one title.
    LibBookRec Copy(int id, const char* barcode, int pubId = 901)
    {
        LibBookRec copy;
        copy.lbk_uId = id;
        copy.lbk_uLibId = 1;
        copy.lbk_uCompId = 1;
        copy.lbk_strTiaoma = QString::fromUtf8(barcode);
        copy.lbk_uPubBkId = pubId;
        return copy;
    }
    // Moves the start of the hold back, so the ten minutes pass without waiting. A failed
    // ASSERT_EQ leaves this helper only, not the test that called it.
    void HeldMinutesAgo(int id, int minutes)
    {
        // The server's clock decides, as the hold itself compares with now().
        ASSERT_EQ(Exec("UPDATE libBook SET lbk_tmLockTime = now() - INTERVAL " + std::to_string(minutes) +
                       " MINUTE WHERE lbk_uLibId=1 AND lbk_uId=" + std::to_string(id)),
                  0);
    }
};

TEST_F(DeskStore, AHoldIsTheMembersUntilTenMinutesPass)
{
    AddCopy(1, "T1", 901);
    const LibBookRec copy = Copy(1, "T1");
    EXPECT_FALSE(HoldCopyForMember(*store, copy, kMemberA).Refused());
    EXPECT_EQ(CopyState(1), "1/101");
    // The repeat may store the same holder and second again, for which MySQL counts no changed row
    // unless it is told to count matched ones. It must still count as held.
    EXPECT_FALSE(HoldCopyForMember(*store, copy, kMemberA).Refused()); // the holder again, same second

    const DeskRefusal refused = HoldCopyForMember(*store, copy, kMemberB);
    EXPECT_EQ(refused.text, QStringLiteral("锁定失败，可能因为别的读者先行锁定该图书"));
    EXPECT_FALSE(refused.caption.isEmpty());
    EXPECT_EQ(CopyState(1), "1/101");

    // Nine and eleven minutes lie a full minute either side of the limit, so a slow run cannot tip
    // the result.
    HeldMinutesAgo(1, 9);
    EXPECT_TRUE(HoldCopyForMember(*store, copy, kMemberB).Refused());
    EXPECT_EQ(CopyState(1), "1/101");
    HeldMinutesAgo(1, 11);
    EXPECT_FALSE(HoldCopyForMember(*store, copy, kMemberB).Refused());
    EXPECT_EQ(CopyState(1), "1/102");

    // A lent copy is held by nobody, whoever asks.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uBkStatu=3 WHERE lbk_uId=1"), 0);
    // Member B is still the recorded holder here, so the refusal comes from status 3 and not from
    // the holder.
    EXPECT_TRUE(HoldCopyForMember(*store, copy, kMemberB).Refused());
    EXPECT_EQ(CopyState(1), "3/102");
}

TEST_F(DeskStore, TwoDesksHoldingOneCopyAtOnceGiveItToOne)
{
    AddCopy(1, "T1", 901);
    // One connection per thread leaves the decision between the desks to the server.
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(first && second);
    const LibBookRec copy = Copy(1, "T1");
    constexpr int kRounds = 200;
    int bothHeld = 0, noneHeld = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Without this reset the winner of the last round would still hold the copy, and the other
        // member would be refused for ten minutes.
        ASSERT_EQ(store->ExecuteUtf8("UPDATE libBook SET lbk_uBkStatu=0, lbk_uLockMemId=0, lbk_tmLockTime=NULL"), 0);
        // Neither thread goes on until both have arrived, so one hold cannot finish before the
        // other thread has started.
        std::latch start(2);
        bool heldA = false, heldB = false;
        std::thread a([&] {
            start.arrive_and_wait();
            heldA = !HoldCopyForMember(*first, copy, kMemberA).Refused();
        });
        std::thread b([&] {
            start.arrive_and_wait();
            heldB = !HoldCopyForMember(*second, copy, kMemberB).Refused();
        });
        a.join();
        b.join();
        bothHeld += heldA && heldB;
        noneHeld += !heldA && !heldB;
    }
    EXPECT_EQ(bothHeld, 0) << "of " << kRounds << " rounds";
    EXPECT_EQ(noneHeld, 0) << "of " << kRounds << " rounds";
}

TEST_F(DeskStore, EarlierLoanOfTheTitle)
{
    AddCopy(1, "T1", 901);
    AddCopy(2, "T2", 901); // a second copy of the same title
    const MemberCardRec& card = *CardOf(1);
    // The question is about copy 2 while the loans below are of copy 1, so a match can come only
    // through title 901.
    EXPECT_EQ(FindEarlierLoan(*store, card, 1, Copy(2, "T2")).kind, EarlierLoan::None);

    AddLoan(1, kMemberA, 1, "T1", 901, 0);
    const EarlierLoan returned = FindEarlierLoan(*store, card, 1, Copy(2, "T2"));
    EXPECT_EQ(returned.kind, EarlierLoan::Returned);
    EXPECT_EQ(EarlierLoanQuestion(returned),
              QStringLiteral("当前会员已借过本书:\r\n借阅日期：2026-01-05 10:00:00 \r\n归还日期：2026-01-20 10:00:00 \r\n是否再次借阅？"));

    // An open loan outranks the returned one; another member's loan counts for nobody else.
    AddLoan(2, kMemberA, 1, "T1", 901, 3);
    EXPECT_EQ(FindEarlierLoan(*store, card, 1, Copy(2, "T2")).kind, EarlierLoan::StillOut);
    EXPECT_EQ(FindEarlierLoan(*store, *CardOf(2), 1, Copy(2, "T2")).kind, EarlierLoan::None);
    // Loans lent by another branch are that branch's.
    EXPECT_EQ(FindEarlierLoan(*store, card, 2, Copy(2, "T2")).kind, EarlierLoan::None);
}

TEST_F(DeskStore, AScannedBarcodeFindsItsCopyAnyOtherTextSearches)
{
    AddCopy(1, "T1", 901);
    AddCopy(2, "T10", 902);
    AddCopy(3, "X3", 903);
    struct Case {
        const char* text;
        std::vector<int> copies;
    };
    // T1 is also the start of barcode T10, yet it finds copy 1 alone, because a full barcode wins
    // over the search. T is no copy's barcode, so it searches and finds both. Q finds nothing and
    // still loads with rc 0.
    for (const Case& c : {Case{"T1", {1}}, Case{"T", {1, 2}}, Case{"书90", {1, 2, 3}}, Case{"ISBN903", {3}},
                          Case{"Q", {}}}) {
        SCOPED_TRACE(c.text);
        DeskCopyLoadRequest request;
        request.branchId = 1;
        request.companyId = 1;
        request.text = QString::fromUtf8(c.text);
        const DeskCopyLoadPtr load = LoadDeskCopies(request);
        ASSERT_EQ(load->rc, 0) << load->error.toStdString();
        std::vector<int> found;
        for (const auto& copy : load->copies)
            found.push_back(copy->lbk_uId);
        // The order of the hits is not under test, so the ids are sorted before the comparison.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.copies);
    }
}

} // namespace
