// Deleting check-ins gives their lessons back exactly once: a repeated or a concurrent delete
// of the same rows gives nothing more, other students' rows stay, and a failed count update
// leaves every check-in in place.
#include "data/text/textutil.h"
#include "school/rollcall/checkindelete.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace checkin_delete_test {

namespace {

constexpr int kBranch = 1;
constexpr int kClass = 10;
constexpr int kStudent = 7;
constexpr int kOther = 8;

class CheckInDelete : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        Reset(10);
    }
    // The student's membership with that many lessons consumed, his check-ins 1..5 and one of
    // another student (6) and of another class (7).
    void Reset(int consumed)
    {
        ASSERT_EQ(Exec("delete from t_daka"), 0);
        ASSERT_EQ(Exec("delete from t_clsmem"), 0);
        ASSERT_EQ(Exec("delete from t_baobanhis"), 0);
        ASSERT_EQ(Exec(StrFormat("insert into t_clsmem (uId, uCompId, uLibId, uClsId, uMemId, strMemName, uTotalKeShi,"
                                 " uCostTimes) values (1, 1, %d, %d, %d, '李雷', 20, %d), (2, 1, %d, %d, %d, '韩梅梅',"
                                 " 20, 4)",
                                 kBranch, kClass, kStudent, consumed, kBranch, kClass, kOther)),
                  0);
        ASSERT_EQ(Exec(StrFormat("insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes,"
                                 " addDate) values (1, %d, %d, %d, 20, %d, now())",
                                 kBranch, kClass, kStudent, consumed)),
                  0);
        for (int id = 1; id <= 7; ++id)
            ASSERT_EQ(Exec(StrFormat("insert into t_daka (uId, uLibId, uClsId, uMemId, daKaDate) values (%d, %d, %d,"
                                     " %d, '2026-12-0%d 10:00:00')",
                                     id, kBranch, id == 7 ? kClass + 1 : kClass, id == 6 ? kOther : kStudent, id)),
                      0);
    }
    static CheckInDeletion Of(std::vector<int> ids) { return {kBranch, kClass, kStudent, std::move(ids)}; }
    std::string Consumed(int member = kStudent)
    {
        return Scalar(StrFormat("select uCostTimes from t_clsmem where uMemId=%d", member));
    }
    std::string CheckIns() { return Scalar("select group_concat(uId order by uId) from t_daka"); }
};

TEST_F(CheckInDelete, LessonsComeBackOnceForTheRowsReallyDeleted)
{
    CheckInDeletionResult r = DeleteCheckIns(*store, Of({2, 4}));
    ASSERT_FALSE(r.Failed()) << r.error.toStdString();
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(r.costTimes, 8);
    EXPECT_EQ(Consumed(), "8");
    EXPECT_EQ(CheckIns(), "1,3,5,6,7");
    // The history follows the membership.
    EXPECT_EQ(Scalar("select uCostTimes from t_baobanhis"), "8");

    // The same rows again, with another student's and another class's check-in among them.
    r = DeleteCheckIns(*store, Of({2, 4, 6, 7}));
    ASSERT_FALSE(r.Failed()) << r.error.toStdString();
    EXPECT_EQ(r.deleted, 0);
    EXPECT_EQ(r.costTimes, 8);
    EXPECT_EQ(Consumed(), "8");
    EXPECT_EQ(Consumed(kOther), "4");
    EXPECT_EQ(CheckIns(), "1,3,5,6,7");
}

TEST_F(CheckInDelete, ConsumedLessonsNeverGoBelowZero)
{
    Reset(1);
    const CheckInDeletionResult r = DeleteCheckIns(*store, Of({1, 2, 3}));
    ASSERT_FALSE(r.Failed()) << r.error.toStdString();
    EXPECT_EQ(r.deleted, 3);
    EXPECT_EQ(r.costTimes, 0);
    EXPECT_EQ(Consumed(), "0");
}

TEST_F(CheckInDelete, AFailedCountUpdateLeavesEveryCheckIn)
{
    ASSERT_EQ(Exec("create trigger refuse_count before update on t_clsmem for each row"
                   " signal sqlstate '45000' set message_text = 'count refused'"),
              0);
    const CheckInDeletionResult r = DeleteCheckIns(*store, Of({1, 2}));
    ASSERT_TRUE(r.Failed());
    EXPECT_EQ(r.failedStep, CheckInDeletionResult::Step::kCount);
    EXPECT_NE(r.error.indexOf(QStringLiteral("count refused")), -1) << r.error.toStdString();
    EXPECT_EQ(CheckIns(), "1,2,3,4,5,6,7");
    EXPECT_EQ(Consumed(), "10");
}

// Two desks delete the same three check-ins at once: the lessons come back three times, not six.
TEST_F(CheckInDelete, ConcurrentDeletesOfTheSameRowsGiveBackOnce)
{
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(first && second);
    constexpr int kRounds = 40;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        Reset(10);
        CheckInDeletionResult a, b;
        std::thread one([&] { a = DeleteCheckIns(*first, Of({1, 2, 3})); });
        std::thread two([&] { b = DeleteCheckIns(*second, Of({3, 2, 1})); });
        one.join();
        two.join();
        ASSERT_FALSE(a.Failed()) << a.error.toStdString();
        ASSERT_FALSE(b.Failed()) << b.error.toStdString();
        if (a.deleted + b.deleted != 3 || Consumed() != "7")
            ++failures;
    }
    EXPECT_EQ(failures, 0) << "of " << kRounds << " rounds";
    EXPECT_EQ(CheckIns(), "4,5,6,7");
}

} // namespace

}  // namespace checkin_delete_test
