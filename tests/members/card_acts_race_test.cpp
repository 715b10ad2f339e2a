// The card list's acts with another desk's step inside this desk's dialog, on the real server:
// the page read the card, the other desk renewed or cancelled it, then this desk's act runs as
// the page runs it. It writes only what it means to change, over what the page read, or
// refuses and writes nothing.
#include "cardstatus_fixture.h"

#include "members/cardcancel.h"
#include "members/cardissue.h"
#include "members/cardlistlogic.h"
#include "members/cardrenew.h"
#include "members/cardstatus.h"
#include "shell/businessact.h"

#include <functional>
#include <memory>

namespace cardstatustest {
namespace {

class CardActsMeanwhile : public CardStatusStore {
protected:
    void SetUp() override
    {
        CardStatusStore::SetUp();
        if (HasFatalFailure())
            return;
        other = Connect();
        ASSERT_TRUE(other);
    }
    // A renewal of one month at the other desk, from the card as the page read it.
    bool RenewMeanwhile(const MemberCardRec& page)
    {
        CardTypeRec type;
        type.mt_uId = 1;
        type.mt_uLibId = kBranch;
        type.mt_uYouXiaoQi = 1;
        type.mt_uHuifei = 50;
        MemberCardRec staged = page;
        StageCardRenewal(staged, type, 1, RenewalExpiry(QDate::fromString(page.strExpDate, Qt::ISODate), 1), 0);
        CCardRenewalAct renewal(staged, RenewalBasisOf(page, type, 1), *g_appCache->FindCachedMember(memberId), 50);
        renewal.Payment()->fXianJin = 50;
        QString failure;
        return renewal.Write(*other, failure) == 0;
    }
    bool CancelMeanwhile(const MemberCardRec& page)
    {
        CCardCancelAct cancel(page, nullptr, 0, QString());
        QString failure;
        return cancel.Write(*other, failure) == 0;
    }

public:
    // This desk's act as the page runs it, on a connection of its own.
    ActResult Run(CBusinessAct& act)
    {
        return CActRunner(nullptr, [this] { return Connect(); }).Run(act);
    }

    std::unique_ptr<CDBRemote> other;
};

TEST_F(CardActsMeanwhile, EachCardActWritesOnlyWhatItChangesOverWhatThePageRead)
{
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    const CardStatusChange& loss = *CardStatusChangeOf(CardMenuEntry::ReportLoss);
    struct Case {
        const char* name;
        bool renewed; // the other desk's step: a renewal, else a cancellation
        std::function<ActResult(CardActsMeanwhile&, const MemberCardRec&)> act;
        const char* message; // the refusal, or empty when the act stands
        const char* row;     // status|expiry after both
    };
    const Case cases[] = {
        {"report loss after a renewal", true,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardStatusAct act(page, loss, now);
             return t.Run(act);
         },
         "", "1|2024-07-30"},
        {"cancellation after a renewal", true,
         [](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardCancelAct act(page, nullptr, 0, QString());
             return t.Run(act);
         },
         "", "9|2024-07-30"},
        {"remark edit after a renewal", true,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             CardEdit edit;
             edit.card = page;
             edit.member = *g_appCache->FindCachedMember(memberId);
             edit.remark = QStringLiteral("改备注");
             CCardEditAct act(std::move(edit));
             return t.Run(act);
         },
         "", "0|2024-07-30"},
        {"report loss after a cancellation", false,
         [&](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardStatusAct act(page, loss, now);
             return t.Run(act);
         },
         "挂失 失败，原因：书卡已被其他操作修改，请刷新后重试", "9|2024-06-30"},
        // Cancelled already: it stays so, and nothing is paid twice.
        {"cancellation after a cancellation", false,
         [](CardActsMeanwhile& t, const MemberCardRec& page) {
             CCardCancelAct act(page, nullptr, 0, QString());
             return t.Run(act);
         },
         "", "9|2024-06-30"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = StrFormat("K-%d", ++n);
        const MemberCardRec page = StoredCard(number.c_str(), "2024-06-30", 0);
        ASSERT_TRUE(c.renewed ? RenewMeanwhile(page) : CancelMeanwhile(page));
        const std::string flows = CashFlows();
        const ActResult r = c.act(*this, page);
        EXPECT_EQ(r.Ok(), *c.message == 0) << r.message.text.toStdString();
        if (*c.message) {
            EXPECT_EQ(r.message.text.toStdString(), c.message);
        }
        EXPECT_EQ(CardRow(page.uId), number + "|" + c.row);
        EXPECT_EQ(CashFlows(), flows);
    }
}

} // namespace
} // namespace cardstatustest
