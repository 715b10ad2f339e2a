// Consultations and trial lessons against the real server.
#include "data/dbremote.h"
#include "data/records/records_consult.h"
#include "data/store/moneystore.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how CMoneyStore numbers, writes, marks and deletes consultations and trial lessons, by
// reading the rows back from the server. The two record helpers supply the input, the add calls
// fill in the new ids, and later calls and SQL checks use those ids. SetUp empties both tables, so
// row counts and branch serials start afresh in each test.
class ConsultStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before its store is used to empty the tables. A trial left
        // from another test would shift the serials, which are expected to start at 1.
        RemoteStoreTest::SetUp();
        for (const char* table : {"t_zixun", "t_shiting"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
    }

    static ConsultationRec Consultation(int branch, int member)
    {
        ConsultationRec c;
        c.uCompId = 1;
        c.uLibId = branch;
        c.uMemId = member;
        c.strMemName = "程子睿";
        c.strSubName = "绘本";
        c.strSeekMode = "到店";
        // The single quotes would end an SQL string literal if they went in unescaped, so reading
        // this text back also checks the escaping.
        c.strSkContent = "家长说'周末有空'";
        c.uLevl = 4;
        c.seekDate = "2026-05-01";
        c.uAddOper = 2;
        c.strAddOper = "周明";
        return c;
    }

    // An empty number leaves the numbering to AddTrialLesson; a text passed here is stored as
    // given.
    static TrialLessonRec Trial(int branch, const QString& number = QString())
    {
        TrialLessonRec t;
        t.uCompId = 1;
        t.uLibId = branch;
        t.uClsId = 3;
        t.uMemId = 31;
        t.strMemName = "程子睿";
        t.strClsName = "绘本一班";
        t.strShiTingId = number;
        t.testDate = "2026-05-09";
        t.fHours = 1.5f;
        t.uAddOper = 2;
        t.strAddOper = "周明";
        return t;
    }

    // Gives the status as text, so callers compare it with "0" or "3".
    std::string StatusOf(int seekId)
    {
        return Scalar("SELECT uStatu FROM t_zixun WHERE uSeekId=" + std::to_string(seekId));
    }
};

TEST_F(ConsultStore, TrialNumbersAreTheBranchSerialUnlessThePageGaveOne)
{
    // Going past 9 matters: as text, "9" sorts after "10", so a serial taken from the largest text
    // would give 10 a second time. The twelfth trial must get 12.
    for (int i = 1; i <= 11; ++i) {
        TrialLessonRec t = Trial(1);
        ASSERT_EQ(CMoneyStore(*store).AddTrialLesson(t), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(t.uId, i);
    }
    TrialLessonRec twelfth = Trial(1);
    ASSERT_EQ(CMoneyStore(*store).AddTrialLesson(twelfth), 0);
    EXPECT_EQ(twelfth.strShiTingId, "ST000012");
    // A number from the caller replaces only the text. The row still takes the branch's next
    // serial, 13, and is found under that key in the loaded map.
    TrialLessonRec given = Trial(1, "试听-A");
    given.uSeekId = 5;
    ASSERT_EQ(CMoneyStore(*store).AddTrialLesson(given), 0);
    // Serials are counted per branch, so branch 2 starts at 1 although branch 1 has reached 13.
    TrialLessonRec otherBranch = Trial(2);
    ASSERT_EQ(CMoneyStore(*store).AddTrialLesson(otherBranch), 0);
    EXPECT_EQ(otherBranch.uId, 1);
    EXPECT_EQ(otherBranch.strShiTingId, "ST000001");

    std::map<int, std::unique_ptr<TrialLessonRec>> trials;
    ASSERT_EQ(CMoneyStore(*store).LoadTrialLessons(trials, 1), 0);
    ASSERT_EQ(trials.size(), 13u);
    ASSERT_TRUE(trials.count(12));
    EXPECT_EQ(trials[12]->strShiTingId, "ST000012");
    const TrialLessonRec& g = *trials[13];
    EXPECT_EQ(g.strShiTingId, "试听-A");
    EXPECT_EQ(g.uSeekId, 5);
    EXPECT_EQ(g.strClsName, "绘本一班");
    EXPECT_FLOAT_EQ(g.fHours, 1.5f);
    EXPECT_EQ(g.strAddOper, "周明");
    EXPECT_FALSE(g.addDate.isEmpty());
    EXPECT_FALSE(g.editDate.isEmpty());
}

TEST_F(ConsultStore, DeletesNeedAnIdAndEmptyingIsItsOwnCall)
{
    ConsultationRec a = Consultation(1, 31), b = Consultation(2, 31);
    ASSERT_EQ(CMoneyStore(*store).AddConsultation(a), 0);
    ASSERT_EQ(CMoneyStore(*store).AddConsultation(b), 0);
    TrialLessonRec t1 = Trial(1), t2 = Trial(1), t3 = Trial(2);
    for (TrialLessonRec* t : {&t1, &t2, &t3})
        ASSERT_EQ(CMoneyStore(*store).AddTrialLesson(*t), 0);

    // Id 0 is refused with an error text instead of matching nothing or everything; the counts
    // below show that no row went.
    EXPECT_NE(CMoneyStore(*store).DeleteConsultation(1, 0), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
    EXPECT_NE(CMoneyStore(*store).DeleteTrialLesson(1, 0), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_zixun"), "2");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_shiting"), "3");

    // This leaves t1 in branch 1, so the emptying call further down still has a row to remove.
    ASSERT_EQ(CMoneyStore(*store).DeleteTrialLesson(1, t2.uId), 0);
    ASSERT_EQ(CMoneyStore(*store).DeleteConsultation(2, a.uSeekId), 0); // another branch's id: nothing
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_zixun"), "2");
    ASSERT_EQ(CMoneyStore(*store).DeleteAllTrialLessonsOfBranch(1), 0);
    ASSERT_EQ(CMoneyStore(*store).DeleteAllConsultationsOfBranch(1), 0);
    // A single "2" means exactly one row is left, in branch 2; two rows there would give "2,2".
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(uLibId) FROM t_shiting"), "2");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(uLibId) FROM t_zixun"), "2");
}

TEST_F(ConsultStore, EnrolmentMarksOnlyTheMembersLatestConsultationInTheBranch)
{
    // The records are added in this order, so latest is the newer of member 31's two in branch 1.
    // The other two differ from it in member or in branch alone.
    ConsultationRec older = Consultation(1, 31), latest = Consultation(1, 31), otherMember = Consultation(1, 32),
                    otherBranch = Consultation(2, 31);
    for (ConsultationRec* c : {&older, &latest, &otherMember, &otherBranch})
        ASSERT_EQ(CMoneyStore(*store).AddConsultation(*c), 0) << store->GetLastErrorText().toStdString();
    // Added later in another branch: the largest id overall, yet not this branch's.
    ConsultationRec laterElsewhere = Consultation(2, 31);
    ASSERT_EQ(CMoneyStore(*store).AddConsultation(laterElsewhere), 0);

    ASSERT_EQ(CMoneyStore(*store).SetLatestConsultationEnrolled(1, 31), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(StatusOf(older.uSeekId), "0");
    EXPECT_EQ(StatusOf(latest.uSeekId), "3");
    EXPECT_EQ(StatusOf(otherMember.uSeekId), "0");
    EXPECT_EQ(StatusOf(otherBranch.uSeekId), "0");
    EXPECT_EQ(StatusOf(laterElsewhere.uSeekId), "0");
    // A member without consultations changes nothing.
    ASSERT_EQ(CMoneyStore(*store).SetLatestConsultationEnrolled(1, 99), 0);
    // The one row counted is latest, marked 3 above; the call for member 99 succeeded without
    // adding another.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_zixun WHERE uStatu<>0"), "1");
}

TEST_F(ConsultStore, ConsultationIsWrittenWholeAndArrangingATrialMarksIt)
{
    ConsultationRec c = Consultation(2, 31);
    ASSERT_EQ(CMoneyStore(*store).AddConsultation(c), 0) << store->GetLastErrorText().toStdString();
    ASSERT_NE(c.uSeekId, 0);
    // Same branch and member as the first, so the subquery below counts 2 for both rows.
    ConsultationRec second = Consultation(2, 31);
    second.seekDate.clear(); // no contact day yet
    ASSERT_EQ(CMoneyStore(*store).AddConsultation(second), 0) << store->GetLastErrorText().toStdString();
    // The call updates the record in memory as well as its row, and moves the contact day from
    // 2026-05-01 to the server's current day.
    ASSERT_EQ(CMoneyStore(*store).SetConsultationInTrial(c), 0);
    EXPECT_EQ(c.uStatu, kConsultInTrial);
    EXPECT_EQ(Scalar("SELECT seekDate=CURDATE() FROM t_zixun WHERE uSeekId=" + std::to_string(c.uSeekId)), "1");

    std::vector<std::unique_ptr<ConsultationRec>> list;
    ASSERT_EQ(CMoneyStore(*store).ListConsultationsBySql(
                  list, "select z.*, (select count(*) from t_zixun y where y.uLibId=z.uLibId and y.uMemId=z.uMemId)"
                        " as uZxCnt from t_zixun z where z.uLibId=2 order by z.uSeekId"),
              0);
    ASSERT_EQ(list.size(), 2u);
    const ConsultationRec& r = *list[0];
    EXPECT_EQ(r.uZxCnt, 2);
    EXPECT_EQ(r.uStatu, kConsultInTrial);
    EXPECT_EQ(r.strSkContent, "家长说'周末有空'");
    EXPECT_EQ(r.strAddOper, "周明");
    EXPECT_EQ(r.uLevl, 4);
    // The cleared date reads back as empty text, so a consultation without a contact day can be
    // told from a dated one.
    EXPECT_EQ(list[1]->seekDate, QString());
    // Without the count column the record keeps 1.
    list.clear();
    ASSERT_EQ(CMoneyStore(*store).ListConsultationsBySql(list, "select * from t_zixun where uLibId=2"), 0);
    ASSERT_FALSE(list.empty());
    // The member still has two consultations here, so 1 shows that the count comes from the
    // query's uZxCnt column and is not worked out by the store.
    EXPECT_EQ(list[0]->uZxCnt, 1);
}

} // namespace
