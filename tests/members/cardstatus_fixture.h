/*
 * Gives the tests one member on the real server and helpers that add cards with deposits and read
 * the stored rows back as short strings. SetUp fixes the clock, logs in and creates the member
 * before anything else, because StoredCard copies memberId into the card and its deposit. Records
 * are written to the server first and then put into the session, so the cached card carries the
 * ids and dates of its row. The reading helpers query the server and not the cache, which lets a
 * test compare the two.
 */
#pragma once
// A member with cards and their deposit rows on the real server, cached as the card list has them.
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "support/msg_recorder.h"
#include "shell/session.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

namespace cardstatustest {

constexpr int kCompany = 1;
constexpr int kBranch = 1;

class CardStatusStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Time stands at 1 June 2024, 10:00, so an expiry date given to StoredCard is past or
        // future by that day: 2024-05-31 has run out, 2024-06-30 has not.
        SetClock(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                                u.uRoleId = 1;
                            }});
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = kBranch;
        m.mem_strName = QStringLiteral("注销会员");
        m.mem_strPhone = QStringLiteral("13900000020");
        // The insert comes before the copies below because it gives m its id and number; a member
        // cached earlier would sit there without them.
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        memberId = m.mem_uId;
        memberNo = m.mem_strCardId;
        Session().PutMember(m);
    }
    static void SetClock(const QDateTime& now)
    {
        // The lambda holds its own copy of now, so the source outlives the argument, and the time
        // does not move until SetClock is called again.
        SetClockSource([now] { return now; });
    }
    // A cached card of the member expiring on expiry, with a held deposit row (none for 0).
    MemberCardRec& StoredCard(const char* number, const char* expiry, int deposit)
    {
        MemberCardRec card;
        card.uLibId = kBranch;
        card.uCompId = kCompany;
        card.uMemId = memberId;
        card.strMemName = QStringLiteral("注销会员");
        card.strMemCId = QString::fromUtf8(number);
        card.strTpName = QStringLiteral("月卡");
        card.uTypeId = 1;
        card.uValidMonths = 1;
        EXPECT_EQ(CCardStore(*store).AddCard(card), 0) << store->GetLastErrorText().toStdString();
        // This needs the uId that AddCard has just filled in. It replaces the stored dates
        // directly, and the edit date lies a month before the fixed clock, so a later edit stamped
        // by that clock shows.
        EXPECT_EQ(Exec(StrFormat("update memBkCards set strExpDate='%s', strEditDate='2024-05-01 08:00:00' where uId=%d",
                                 expiry, card.uId)),
                  0);
        // The update above went past the record, so the same two values are set here; otherwise
        // the cached card would disagree with its row.
        card.strExpDate = QString::fromUtf8(expiry);
        card.strEditDate = QStringLiteral("2024-05-01 08:00:00");
        if (deposit > 0) {
            DepositRec d;
            d.yj_uLibId = kBranch;
            d.yj_uMemId = memberId;
            // DepositOf finds the row by this card number.
            d.yj_strMemCid = card.strMemCId;
            d.yj_strMemName = card.strMemName;
            d.yj_uYaJin = deposit;
            EXPECT_EQ(CMoneyStore(*store).AddDeposit(d), 0) << store->GetLastErrorText().toStdString();
        }
        // The reference is to the card PutCard returns, not to the local one, which ends with this
        // call.
        return *Session().PutCard(card);
    }
    std::string CardRow(int id)
    {
        // Gives for example "A1|0|2024-06-30". concat_ws skips a NULL column, so a missing value
        // shortens the text instead of emptying it.
        return Scalar(StrFormat("select concat_ws('|', strMemCId, uStatu, strExpDate) from memBkCards where uId=%d", id));
    }
    // "amount|paid back|state" of the card number's deposit rows.
    std::string DepositOf(const char* number)
    {
        return Scalar(StrFormat("select group_concat(concat_ws('|', yj_uYaJin, yj_uPayBack, yj_uStatu)) from yajin"
                                " where yj_strMemCid='%s'",
                                number));
    }
    std::string CashFlows()
    {
        // The number of rows, a '#', then the rows in the order they were written. IFNULL keeps
        // the '#' for an empty table, which reads "0#"; without it concat_ws would skip the NULL
        // and give "0". The whole table is read, whatever the branch.
        return Scalar("select concat_ws('#', count(*), IFNULL(group_concat(concat_ws('|', ls_fXianJin, ls_uAction,"
                      " ls_strMemCId, ls_strMemo) order by ls_uId),'')) from liushui");
    }

    int memberId = 0;
    QString memberNo;
    testsupport::MsgRecorder msgs;
};

} // namespace cardstatustest
