// Membership cards against the real server.
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/store/cardstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "statement_count.h"
#include "test_server.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <mysqld_error.h>

#include <functional>

#include <QDate>

#include <thread>
#include <vector>

namespace {

// Counts from the program's clock, not the machine's, so it follows SetClockSource. With the clock
// at 2031-06-15, Day(-1) is "2031-06-14". The result has the form in which the expiry dates are
// stored and read back.
QString Day(int offset)
{
    return ClockNow().date().addDays(offset).toString("yyyy-MM-dd");
}

// Gives each test empty card, member and card type tables and builds the records to issue. The
// tests call CCardStore on the base class's connection and then read the row back with plain SQL,
// so what was stored is checked apart from what the record says.
class CardStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        for (const char* table : {"memBkCards", "member", "MemType"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
    }

    // gtest calls this even when SetUp stopped at a failed assertion, hence the check of store
    // before it is used.
    void TearDown() override
    {
        // The session clock some tests set is the suite's connection's only.
        if (store)
            store->ExecuteUtf8("SET timestamp=DEFAULT");
    }

    // Sex 1 reads as 女 on a card made from this member. An empty number makes AddCard form one
    // from the card's id.
    static MemberRec Member(int branch, int id, const QString& number)
    {
        MemberRec m;
        m.mem_uLibId = branch;
        m.mem_uCompId = 1;
        m.mem_uId = id;
        m.mem_strCardId = number;
        m.mem_strName = "刘洋";
        m.mem_strJianPin = "LY";
        m.mem_uSex = 1;
        m.mem_strPhone = "13512345678";
        return m;
    }

    static CardTypeRec Type(int id, int months, int times)
    {
        CardTypeRec t;
        t.mt_uId = id;
        t.mt_strName = "次卡";
        t.mt_uYouXiaoQi = months;
        t.mt_uTimes = times;
        return t;
    }

    // Member 9 has no number and type 2 gives 10 uses, so only branch and validity vary between
    // tests. The company, the operator and the sale teacher come from neither the member nor the
    // type and are set here, as the issuing desk would.
    static MemberCardRec NewCard(int branch, int months)
    {
        MemberCardRec c = MemberCardRec::FromMemberAndType(Member(branch, 9, ""), Type(2, months, 10));
        c.uCompId = 1;
        c.uAddOper = 3;
        c.strAddOper = "前台";
        c.uSaleTeacher = 5;
        return c;
    }

    // The columns go into the statement as they are, so expressions work too. CONCAT_WS skips a
    // NULL instead of leaving an empty place, which shortens the result; a test that asks about
    // NULL has to use IFNULL or IS NOT NULL.
    std::string Row(int branch, int id, const std::string& columns)
    {
        return Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM memBkCards WHERE uLibId=" +
                      std::to_string(branch) + " AND uId=" + std::to_string(id));
    }
};

TEST_F(CardStore, ANewCardTakesTheMemberAndTheType)
{
    const MemberCardRec c = MemberCardRec::FromMemberAndType(Member(2, 9, "HY00000009"), Type(4, 12, 10));
    // The id stays 0 and the expiry empty until the card is issued. The record carries only the
    // number of months, and AddCard has the server count the date.
    EXPECT_EQ(c.uId, 0);
    EXPECT_EQ(c.uLibId, 2);
    EXPECT_EQ(c.uMemId, 9);
    EXPECT_EQ(c.strMemCId, "HY00000009");
    EXPECT_EQ(c.strMemName, "刘洋");
    EXPECT_EQ(c.strSex, "女");
    EXPECT_EQ(c.uTypeId, 4);
    EXPECT_EQ(c.strTpName, "次卡");
    EXPECT_EQ(c.uLeftTimes, 10);
    EXPECT_EQ(c.uValidMonths, 12);
    EXPECT_EQ(c.uStatu, kCardNormal);
    EXPECT_TRUE(c.strExpDate.isEmpty());
}

TEST_F(CardStore, AddCardNumbersPerBranchAndTheServerCountsTheMonthsAtAMonthEnd)
{
    // The server's clock on this connection: the last day of January of a leap year.
    ASSERT_EQ(store->ExecuteUtf8("SET timestamp=UNIX_TIMESTAMP('2024-01-31 09:30:00')"), 0);
    MemberCardRec a = NewCard(1, 1);
    ASSERT_EQ(CCardStore(*store).AddCard(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(a.uId, 1);
    // One month after January 31 would be February 31, so the server takes the last day of the
    // month, the 29th in a leap year. The 13 months further down end on 2025-02-28 by the same
    // rule.
    EXPECT_EQ(a.strExpDate, "2024-02-29");
    EXPECT_EQ(a.strAddDate, "2024-01-31 09:30:00");
    EXPECT_EQ(a.strMemCId, "HY00001"); // the member has no number
    // No transaction was open before the call, so AddCard opened its own and has to have ended it.
    EXPECT_FALSE(store->InTransaction());

    MemberCardRec b = NewCard(1, 12);
    ASSERT_EQ(CCardStore(*store).AddCard(b), 0);
    EXPECT_EQ(b.uId, 2);
    EXPECT_EQ(b.strExpDate, "2025-01-31");
    MemberCardRec c = NewCard(2, 13);
    ASSERT_EQ(CCardStore(*store).AddCard(c), 0);
    EXPECT_EQ(c.uId, 1); // another branch counts from 1
    EXPECT_EQ(c.strExpDate, "2025-02-28");

    // The record got the full issue time, while the column holds only the day, so strAddDate reads
    // 2024-01-31 here.
    EXPECT_EQ(Row(1, 2, "uCompId, uMemId, strMemCId, strMemName, uMemSex, uTypeId, uStatu, uLeftTimes, strExpDate,"
                        " strAddDate, uAddOper, strAddOper, uSaleTeacher"),
              "1|9|HY00002|刘洋|1|2|0|10|2025-01-31|2024-01-31|3|前台|5");
}

TEST_F(CardStore, ACardNumberUsesFiveDigitsOfTheCardIdOrTheMembersNumber)
{
    // These rows do not come from AddCard, so no counter has seen them. The next id has to follow
    // from the largest one in the table, which makes it 7.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId) VALUES (1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1)"), 0);
    MemberCardRec seventh = NewCard(1, 12);
    ASSERT_EQ(CCardStore(*store).AddCard(seventh), 0);
    EXPECT_EQ(seventh.uId, 7);
    EXPECT_EQ(seventh.strMemCId, "HY00007");

    // A member's own number is taken over as it is: the card gets id 8 but keeps HY00000042. Only
    // a missing number is built from the card's id, padded to five digits.
    MemberCardRec own = MemberCardRec::FromMemberAndType(Member(1, 42, "HY00000042"), Type(2, 12, 0));
    ASSERT_EQ(CCardStore(*store).AddCard(own), 0);
    EXPECT_EQ(own.strMemCId, "HY00000042");
    EXPECT_EQ(Row(1, 8, "strMemCId"), "HY00000042");
}

TEST_F(CardStore, ANormalCardReadsAsExpiredOnlyAfterItsExpiryDay)
{
    // The rule reads the program's clock: a day far from the machine's own.
    SetClockSource([] { return QDateTime(QDate(2031, 6, 15), QTime(9, 0)); });
    // The clock source holds for the whole program. The destructor puts it back even when a failed
    // ASSERT leaves the test early; otherwise later tests would run in 2031.
    struct ClockBack {
        ~ClockBack() { SetClockSource({}); }
    } clockBack;
    struct Case {
        int status;
        int expiresIn; // days from today
        int reads;
    };
    // The expiry day itself still counts as valid: with today at 2031-06-15, a card expiring on
    // the 14th reads as expired and one expiring on the 15th as normal. Only a normal card changes
    // this way; a suspended or lost one keeps its status however long ago it ran out.
    const Case cases[] = {
        {kCardNormal, -1, kCardExpired},
        {kCardNormal, 0, kCardNormal},
        {kCardNormal, 1, kCardNormal},
        {kCardSuspended, -1, kCardSuspended},
        {kCardLost, -30, kCardLost},
    };
    int id = 0;
    for (const Case& c : cases)
        ASSERT_EQ(Exec(StrFormat("INSERT INTO memBkCards (uId, uLibId, uStatu, strExpDate, uMemSex) VALUES"
                                 " (%d, 1, %d, '%s', 0)",
                                 ++id, c.status, Day(c.expiresIn).toUtf8().constData())),
                  0);
    RecordMap<MemberCardRec> cards;
    ASSERT_EQ(CCardStore(*store).LoadCardsBySql(cards, "select * from membkcards"), 0);
    ASSERT_EQ(cards.size(), std::size(cases));
    // The ids were given in the order of the cases, so counting again from 1 pairs each card with
    // its case.
    id = 0;
    for (const Case& c : cases) {
        const MemberCardRec& card = *cards.at(++id);
        EXPECT_EQ(card.uStatu, c.reads) << "status " << c.status << ", expiring in " << c.expiresIn;
        EXPECT_EQ(card.strExpDate, Day(c.expiresIn));
        EXPECT_EQ(card.strSex, "男");
    }
}

TEST_F(CardStore, ActiveCardsLeaveOutTheCancelledAndTheListKeepsThem)
{
    // Type id 1 exists in both branches, so a type looked up by id without its branch would match
    // twice.
    ASSERT_EQ(Exec("INSERT INTO MemType (mt_uId, mt_uLibId, mt_strName) VALUES (1, 1, '月卡'), (1, 2, '别馆月卡')"), 0);
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uLibId, mem_strName, mem_strPwd) VALUES (7, 1, '会员', 'x')"), 0);
    int id = 0;
    // Status 9 and above counts as cancelled here, so 9 and 10 must be missing from the active
    // cards. The expiry in 2999 keeps the card with status 0 from reading as expired.
    for (int status : {0, 1, 2, 3, 4, 5, 9, 10})
        ASSERT_EQ(Exec(StrFormat("INSERT INTO memBkCards (uId, uLibId, uStatu, uTypeId, uMemId, strExpDate) VALUES"
                                 " (%d, 1, %d, 1, 7, '2999-01-01')",
                                 ++id, status)),
                  0);
    // This card has the same id as one in branch 1. The active cards are keyed by card id, so a
    // load that ignored the branch would mix the two up.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, uStatu) VALUES (1, 2, 0)"), 0);

    RecordMap<MemberCardRec> active;
    ASSERT_EQ(CCardStore(*store).LoadActiveCards(active, 1), 0) << store->GetLastErrorText().toStdString();
    std::vector<int> statuses;
    for (const auto& [cardId, card] : active) {
        statuses.push_back(card->uStatu);
        EXPECT_EQ(card->uLibId, 1);
    }
    EXPECT_EQ(statuses, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    std::vector<std::unique_ptr<MemberCardRec>> all;
    ASSERT_EQ(CCardStore(*store).ListCardsBySql(all, "select * from membkcards where uLibId=1 order by uId desc"), 0);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all.front()->uStatu, 10);
    EXPECT_EQ(all.back()->uId, 1);
    // A statement the server refuses is reported through the return value, not as an empty list
    // with success.
    EXPECT_EQ(CCardStore(*store).ListCardsBySql(all, "select * from no_such_table"), 1);
}

TEST_F(CardStore, RenewingACountedCardStoresTheUsesWithTheNewExpiry)
{
    // The card has run out (status 5) with 3 uses left. Renewing adds to those uses and does not
    // replace them: 3 + 2 * 10 = 23.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, uStatu, uLeftTimes, strExpDate, strAddDate, uSaleTeacher)"
                   " VALUES (4, 1, 5, 3, '2024-01-01', '2023-01-01', 8)"),
              0);
    std::vector<std::unique_ptr<MemberCardRec>> cards;
    ASSERT_EQ(CCardStore(*store).ListCardsBySql(cards, "select * from memBkCards"), 0);
    MemberCardRec& card = *cards.at(0);
    // What the renewal dialog sets: two periods of a type of 10 uses.
    card.EditRare().strNewExpDate = "2030-06-30";
    card.uStatu = kCardNormal;
    card.uLeftTimes += 2 * 10;
    card.uRenewTeacher = 6;
    ASSERT_EQ(CCardStore(*store).RenewCard(card), 0) << store->GetLastErrorText().toStdString();
    // The new expiry waits in strNewExpDate and becomes the record's strExpDate only once the
    // server has taken the renewal.
    EXPECT_EQ(card.strExpDate, "2030-06-30");
    // The issue date and the sale teacher still have their inserted values, since a renewal
    // records its own teacher and date beside them.
    EXPECT_EQ(Row(1, 4, "uStatu, uLeftTimes, strExpDate, uRenewTeacher, strAddDate, uSaleTeacher"),
              "0|23|2030-06-30|6|2023-01-01|8");
    // The server compares the date with its own day, so the result does not depend on the clock of
    // the machine running the test.
    EXPECT_EQ(Row(1, 4, "strRenewDate = CURDATE()"), "1");

    // A renewal the server refuses leaves the record's expiry as it was.
    card.EditRare().strNewExpDate = "2030-02-30";
    EXPECT_NE(CCardStore(*store).RenewCard(card), 0);
    EXPECT_EQ(card.strExpDate, "2030-06-30");
    EXPECT_EQ(Row(1, 4, "strExpDate"), "2030-06-30");
}

TEST_F(CardStore, UpdateCardLeavesTheIssueTheCreditsAndTheRenewalAlone)
{
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, strAddDate, uAddOper, strAddOper, uSaleTeacher, uRenewTeacher,"
                   " strRenewDate) VALUES (1, 1, '2023-01-01', 2, '甲', 3, 4, '2023-06-01')"),
              0);
    MemberCardRec c = NewCard(1, 12);
    c.uId = 1;
    c.strMemCId = "HY00000009";
    c.uStatu = kCardLost;
    c.uLeftTimes = 6;
    c.strExpDate = "2026-03-31";
    c.uEditOper = 7;
    c.strEditOper = "店长";
    // The quote would end the SQL literal if the remark were put in without escaping.
    c.EditRare().strRemark = "it's lost";
    // From here to strRenewDate the record differs from the row in fields that UpdateCard must not
    // write. If one of them got into the statement, a 99 or a date in 2020 would show in the row
    // below.
    c.strAddDate = "2020-01-01";
    c.uAddOper = 99;
    c.uSaleTeacher = 99;
    c.uRenewTeacher = 99;
    c.EditRare().strRenewDate = "2020-01-01";
    ASSERT_EQ(CCardStore(*store).UpdateCard(c), 0) << store->GetLastErrorText().toStdString();
    // The first seven values come from the record, the next six are those of the insert above. The
    // last 1 says that an edit date was set, although the record gave none.
    EXPECT_EQ(Row(1, 1, "strMemCId, uStatu, uLeftTimes, strExpDate, uEditOper, strEditOper, strRemark, strAddDate,"
                        " uAddOper, strAddOper, uSaleTeacher, uRenewTeacher, strRenewDate, strEditDate IS NOT NULL"),
              "HY00000009|1|6|2026-03-31|7|店长|it's lost|2023-01-01|2|甲|3|4|2023-06-01|1");

    // An expiry not known is stored as none, not refused.
    c.strExpDate.clear();
    ASSERT_EQ(CCardStore(*store).UpdateCard(c), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Row(1, 1, "IFNULL(strExpDate, 'none')"), "none");
}

TEST_F(CardStore, DeleteCardNeedsAnIdAndEmptyingABranchIsItsOwnCall)
{
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId) VALUES (1, 1), (2, 1), (1, 2)"), 0);
    // Id 0 is what a card not yet issued carries. DeleteCard refuses it, and the count shows that
    // no row went.
    EXPECT_NE(CCardStore(*store).DeleteCard(1, 0), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM memBkCards"), "3");
    ASSERT_EQ(CCardStore(*store).DeleteCard(1, 2), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(uLibId, ':', uId) ORDER BY uLibId, uId) FROM memBkCards"), "1:1,2:1");
    // Takes all the cards of branch 1 and leaves card 1 of branch 2, which has the same id.
    ASSERT_EQ(CCardStore(*store).DeleteAllCardsOfBranch(1), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(uLibId, ':', uId)) FROM memBkCards"), "2:1");
}

// The server purges a key over a virtual column by opening the table for each row it
// purges; on a cluster node busy applying others' writes that held gigabytes. Every key's
// computed column is stored.
TEST_F(CardStore, NoKeyIsOverAVirtualColumn)
{
    // Lists, as table.column, each virtual column that is part of an index. GROUP_CONCAT over no
    // rows gives NULL, so "none" is the passing answer and a failure names the columns.
    EXPECT_EQ(Scalar("SELECT IFNULL(GROUP_CONCAT(DISTINCT CONCAT(c.TABLE_NAME, '.', c.COLUMN_NAME)), 'none')"
                     " FROM information_schema.COLUMNS c JOIN information_schema.STATISTICS s"
                     " ON s.TABLE_SCHEMA=c.TABLE_SCHEMA AND s.TABLE_NAME=c.TABLE_NAME AND s.COLUMN_NAME=c.COLUMN_NAME"
                     " WHERE c.TABLE_SCHEMA=DATABASE() AND c.EXTRA LIKE 'VIRTUAL%'"),
              "none");
}

// A database whose card-number key stands over a virtual column gets the column stored: its
// cards stay as they were, and the key still refuses a second live card of a number.
TEST_F(CardStore, AVirtualNumberKeyIsStoredWhenTheSchemaIsLoadedAgain)
{
    ASSERT_EQ(Exec("ALTER TABLE memBkCards DROP INDEX card_number, DROP COLUMN strNumberKey"), 0);
    // The column has the number only for a live card (status below 9) that has one, and NULL
    // otherwise. A unique key accepts any number of NULLs, so cancelled cards and cards without a
    // number never collide.
    ASSERT_EQ(Exec("ALTER TABLE memBkCards ADD COLUMN strNumberKey VARCHAR(30)"
                   " AS (IF(uStatu < 9, NULLIF(strMemCId, ''), NULL)) VIRTUAL,"
                   " ADD UNIQUE KEY card_number (uLibId, strNumberKey)"),
              0);
    // Cards 1 and 2 share number A, which is allowed because card 2 is cancelled. Cards 3 and 4
    // have no number. Branch 2 may use A as well, because the key begins with the branch.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, strMemCId, uStatu) VALUES"
                   " (1, 1, 'A', 0), (2, 1, 'A', 9), (3, 1, '', 0), (4, 1, '', 0), (1, 2, 'A', 0)"),
              0);
    // The first load converts the column. The second finds it already stored and has to leave the
    // column and the cards as they are.
    for (int load = 1; load <= 2; ++load) {
        ASSERT_EQ(LoadSchemaAgain(), "") << load;
        EXPECT_EQ(Scalar("SELECT EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE()"
                         " AND TABLE_NAME='memBkCards' AND COLUMN_NAME='strNumberKey'"),
                  "STORED GENERATED")
            << load;
        EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(uLibId, ':', uId, ':', IFNULL(strNumberKey, '-'))"
                         " ORDER BY uLibId, uId) FROM memBkCards"),
                  "1:1:A,1:2:-,1:3:-,1:4:-,2:1:A")
            << load;
    }
    // Number A is live on card 1 of this branch, so the rebuilt key must refuse it. Exec returns
    // the server's error number.
    EXPECT_EQ(Exec("INSERT INTO memBkCards (uId, uLibId, strMemCId, uStatu) VALUES (5, 1, 'A', 0)"), ER_DUP_ENTRY);
}

TEST_F(CardStore, ACardOfTheOlderDatabaseIsReplacedUnderItsMembersId)
{
    MemberRec old = Member(1, 12, "A-12");
    // Member() set the sex code to 1, yet the card gets 0: FromOldMember goes by the word 男, not
    // by the code.
    old.strSex = "男";
    old.mem_uStatu = kCardSuspended;
    old.mem_strAddDate = "2019-05-01 10:11:12";
    old.EditRare().mem_strExpDate = "2020-05-01";
    old.mem_uLeftTimes = 3;
    old.mem_uAddOper = 2;
    old.mem_strAddOper = "老板";
    old.mem_strRemark = "旧卡";
    const MemberCardRec c = MemberCardRec::FromOldMember(old, Type(3, 6, 0));
    // In the older data the member's row was the card, so the card takes over the member's id
    // instead of a new number from the branch. Loading the same member again therefore meets the
    // same key.
    EXPECT_EQ(c.uId, 12);
    EXPECT_EQ(c.uMemId, 12);
    EXPECT_EQ(c.uMemSex, 0);
    EXPECT_EQ(c.uValidMonths, 6);
    ASSERT_EQ(CCardStore(*store).ReplaceCard(c), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(CCardStore(*store).ReplaceCard(c), 0); // once more: still one row
    // Expiry and remaining uses are the old record's, 2020-05-01 and 3, not counted anew from the
    // type's 6 months and 0 uses.
    EXPECT_EQ(Row(1, 12, "COUNT(*), uMemId, strMemCId, uMemSex, uTypeId, uStatu, uLeftTimes, strExpDate, strAddDate,"
                         " uAddOper, strRemark"),
              "1|12|A-12|0|3|2|3|2020-05-01|2019-05-01|2|旧卡");
}

TEST_F(CardStore, TwoWorkstationsIssuingCardsAtOnceNeverShareAnId)
{
    // The first workstation's card is not committed when the second one takes its number: the
    // second waits for the branch's number and takes the next id, whatever the isolation (were
    // the same id computed, the key would turn it into an error).
    struct Case {
        const char* isolation;
        bool secondIssued;
    };
    // Under REPEATABLE READ the second card must be issued with id 2. Under READ COMMITTED a
    // duplicate-key error is accepted too, as long as it leaves one row and no open transaction.
    for (const auto [isolation, secondIssued] : {Case{"REPEATABLE READ", true}, Case{"READ COMMITTED", false}}) {
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM memBkCards"), 0);
        auto other = Connect();
        ASSERT_TRUE(other);
        ASSERT_EQ(other->ExecuteUtf8(std::string("SET SESSION TRANSACTION ISOLATION LEVEL ") + isolation), 0);
        // With a transaction already open, AddCard does not commit, so the branch's number stays
        // locked until the Commit further down.
        ASSERT_EQ(store->Begin(), 0);
        MemberCardRec first = NewCard(1, 12);
        ASSERT_EQ(CCardStore(*store).AddCard(first), 0);

        MemberCardRec second = NewCard(1, 12);
        int secondRc = -1;
        // Read before the thread starts, because from then on the racer is using that connection
        // and two threads must not share one.
        const unsigned long otherId = testsupport::ConnectionId(*other);
        std::thread racer([&] { secondRc = CCardStore(*other).AddCard(second); });
        // Committed only once the second insert waits on the first one's locks.
        EXPECT_TRUE(testsupport::WaitUntilWaitingOnLock(otherId, "insert into serials")) << isolation;
        ASSERT_EQ(store->Commit(), 0);
        // The racer writes secondRc and second, so they may be read only after the join.
        racer.join();

        EXPECT_EQ(first.uId, 1);
        if (secondIssued) {
            EXPECT_EQ(secondRc, 0) << isolation;
            EXPECT_EQ(second.uId, 2) << isolation;
            EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(uId ORDER BY uId) FROM memBkCards WHERE uLibId=1"), "1,2");
        } else if (secondRc == 0) {
            // The server may also re-read the largest id once the first commits: then it is 2.
            EXPECT_EQ(second.uId, 2) << isolation;
            EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(uId ORDER BY uId) FROM memBkCards WHERE uLibId=1"), "1,2");
        } else {
            EXPECT_EQ(secondRc, 1062) << isolation; // duplicate key: an error, never a twin
            // AddCard opened this transaction itself, so on failure it also has to close it.
            // Otherwise the workstation would go on holding locks.
            EXPECT_FALSE(other->InTransaction());
            EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(uId ORDER BY uId) FROM memBkCards WHERE uLibId=1"), "1");
        }
    }
}

TEST_F(CardStore, ManyWorkstationsIssuingAtOnceLeaveOneRowPerId)
{
    constexpr int kStations = 4;
    constexpr int kCardsEach = 10;
    // Each thread gets its own connection, since one connection cannot carry statements from
    // several threads at once.
    std::vector<std::unique_ptr<CDBRemote>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(Connect());
        ASSERT_TRUE(stations.back());
    }
    // Each thread counts in its own element, so no lock is needed. The counts are read only after
    // all the threads have joined.
    std::vector<int> issued(kStations, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStations; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < kCardsEach; ++n) {
                MemberCardRec c = NewCard(1, 12);
                if (CCardStore(*stations[i]).AddCard(c) == 0)
                    ++issued[i];
            }
        });
    for (std::thread& t : threads)
        t.join();
    int total = 0;
    for (int n : issued)
        total += n;
    // An issue may fail under this load, so the total can stay below 4 * 10 = 40. What has to hold
    // is that rows, distinct ids and reported successes are the same number.
    EXPECT_GT(total, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM memBkCards WHERE uLibId=1"), std::to_string(total));
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT uId) FROM memBkCards WHERE uLibId=1"), std::to_string(total));
    // A failed issue leaves nothing behind: every stored card was completed.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM memBkCards WHERE uLibId=1 AND (strExpDate IS NULL OR uMemId<>9)"), "0");
}

TEST_F(CardStore, AValidityTheCalendarCannotHoldIsRefusedAndTheCardIsOneInsert)
{
    // 100000 months are more than 8333 years, which ends after year 9999, the last one a DATE can
    // hold. AddCard has to refuse this without leaving a row, an open transaction or an id in the
    // record.
    MemberCardRec never = NewCard(1, 100000);
    EXPECT_EQ(CCardStore(*store).AddCard(never), 1);
    EXPECT_TRUE(store->GetLastErrorText().contains("有效期")) << store->GetLastErrorText().toStdString();
    EXPECT_FALSE(store->InTransaction());
    EXPECT_EQ(never.uId, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM memBkCards"), "0");

    // Begin, the branch's number (its lock and its largest id), the insert that gives back id,
    // number, expiry and time, the act's token, commit; the number and the insert alone in the
    // desk's transaction.
    MemberCardRec card = NewCard(1, 12);
    // Taking the branch's number is two statements, so the sum is begin, two for the number,
    // insert, token and commit: six. In the desk's own transaction, begin, token and commit fall
    // away and three remain.
    EXPECT_EQ(StatementsSent(*store, [&] { ASSERT_EQ(CCardStore(*store).AddCard(card), 0); }), 6);
    EXPECT_EQ(card.strMemCId, QString("HY%1").arg(card.uId, 5, 10, QChar('0')));
    // The server counts the expected date as well, so month ends and the server's day cannot make
    // the two differ.
    EXPECT_EQ(card.strExpDate.toStdString(), Scalar("SELECT DATE_ADD(CURDATE(), INTERVAL 12 MONTH)"));
    EXPECT_TRUE(QDateTime::fromString(card.strAddDate, "yyyy-MM-dd HH:mm:ss").isValid()) << card.strAddDate.toStdString();
    ASSERT_EQ(store->Begin(), 0);
    MemberCardRec inDesk = NewCard(1, 12);
    EXPECT_EQ(StatementsSent(*store, [&] { ASSERT_EQ(CCardStore(*store).AddCard(inDesk), 0); }), 3);
    ASSERT_EQ(store->Commit(), 0);
}

} // namespace

// The list word and the refusal word come from separate functions, and the table holds both for
// each status. Neither needs a database, so this is a plain TEST without the fixture.
TEST(CardStatusWords, ListAndRefusalWordsOfEveryStatus)
{
    struct Case {
        int status;
        const char* list;
        const char* refusal;
    };
    // Statuses 3 and 9 show the same list word but different refusals, so the two cannot be merged
    // without changing what the desk reads. Status 7 stands for a value that neither function
    // knows: the list says 错误 and the refusal falls back to 状态出错.
    const Case cases[] = {
        {0, "正常(0)", "状态出错"},  {1, "挂失(1)", "已挂失"},     {2, "停用(2)", "已停用"},
        {3, "注销(9)", "已注销"},    {4, "未交押金(4)", "未缴纳押金"}, {5, "超期(5)", "状态出错"},
        {9, "注销(9)", "状态出错"},  {7, "错误", "状态出错"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardStatusText(c.status), QString::fromUtf8(c.list)) << c.status;
        EXPECT_EQ(CardRefusalStatusText(c.status), QString::fromUtf8(c.refusal)) << c.status;
    }
}
