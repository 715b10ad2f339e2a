#include "members/cards/cardcancel.h"

#include "data/records/records_money.h"
#include "data/appcache.h"
#include "data/remote_txn.h"
#include "data/store/cardstore.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "members/cards/cardstatus.h"
#include "platform/clock.h"
#include "shell/session.h"

namespace {

constexpr int kDepositHeld = 0;
constexpr int kCashFlowCardCancel = 3;

bool HoldsDeposit(const DepositRec* deposit)
{
    return deposit && deposit->yj_uId != 0 && deposit->yj_uStatu == kDepositHeld;
}

} // namespace

CardDepositView CardCancelDepositView(const DepositRec* deposit)
{
    if (!deposit)
        return {};
    if (deposit->yj_uId == 0)
        return {QStringLiteral("0"), 0, 0};
    if (deposit->yj_uStatu != kDepositHeld)
        return {QStringLiteral("已退还"), 0, 0};
    const int amount = qMax(0, deposit->yj_uYaJin);
    return {QString::number(deposit->yj_uYaJin), amount, amount};
}

QString CardRefundRefusal(const DepositRec* deposit, int refund)
{
    // Nothing goes back that the card does not hold, with or without a row.
    if (refund > CardCancelDepositView(deposit).held)
        return QStringLiteral("退还押金大于用户实际押金 \r\n");
    return {};
}

QString BooksOutRefusal() { return QStringLiteral("该会员尚有未还图书，请归还后再做注销操作"); }

QString CardCancelMemo(int refund)
{
    return QStringLiteral("书卡注销 退押金%1 ").arg(QString::fromStdString(MoneyText(refund)));
}

CardStepFailure WriteCardCancellation(CDBRemote& store, const MemberCardRec& card, const DepositRec* deposit,
                                      int refund, const QString& remark, MemberCardRec& written)
{
    const QString tip = QStringLiteral("提示");
    refund = qMax(0, refund);
    if (const QString refusal = CardRefundRefusal(deposit, refund); !refusal.isEmpty())
        return {1, tip, refusal};
    MemberCardRec closed;
    QString step;
    QString refusal;
    const int rc = RunTransaction(store, [&] {
        refusal.clear();
        // The member's row first, as a loan counts itself on it: a loan at another desk either
        // stands before this count or waits and then finds the card cancelled. The row is
        // written, not only locked: a loan on another cluster node writes it too, and the two
        // then conflict at the commit, where two locks on two nodes would not.
        // The card's member is its company's: after a merge it may live in another branch.
        step = QStringLiteral("注销用户失败：");
        int memberBranch = 0;
        if (const int r = CMemberStore(store).FindMemberBranch(card.uCompId, card.uLibId, card.uMemId, memberBranch); r != 0)
            return r;
        if (const int r = CMemberStore(store).HoldMemberForWrite(memberBranch, card.uMemId); r != 0)
            return r;
        int out = 0;
        step = QStringLiteral("获取会员未还图书情况失败：");
        if (const int r = CCirculationStore(store).CountMemberBooksOut(memberBranch, card.uMemId, out); r != 0)
            return r;
        if (out > 0) {
            refusal = BooksOutRefusal();
            return 1;
        }
        closed = card;
        closed.uStatu = kCardClosed;
        closed.uEditOper = Session().User().uTeacherId;
        closed.strEditOper = Session().User().strName;
        if (const int r = CCardStore(store).CloseCard(closed); r != 0) {
            if (r == 1)
                refusal = store.GetLastErrorText();
            return r;
        }
        if (HoldsDeposit(deposit)) {
            DepositRec back = *deposit;
            // A row kept under the member's number names the card it was paid back for.
            back.yj_strMemCid = card.strMemCId;
            back.yj_uPayBack = refund;
            back.yj_uPbkOperId = Session().User().uTeacherId;
            back.yj_strMemo = remark;
            step = QStringLiteral("退还押金操作失败：");
            if (const int r = CMoneyStore(store).RefundDeposit(back); r != 0)
                return r;
        }
        if (refund > 0) {
            CashFlowRec flow;
            flow.ls_uCompId = card.uCompId;
            flow.ls_uLibId = card.uLibId;
            flow.ls_uMemId = card.uMemId;
            flow.ls_strMemCId = card.strMemCId;
            flow.ls_strMemName = card.strMemName;
            flow.ls_strMemJianPin = card.strJianPin;
            flow.ls_uAction = kCashFlowCardCancel;
            flow.ls_fXianJin = (-Money::FromYuan(refund)).ToRecord();
            flow.ls_uOperId = Session().User().uTeacherId;
            flow.ls_strOperName = Session().User().strName;
            flow.ls_strMemo = CardCancelMemo(refund);
            step = QStringLiteral("流水记录失败：");
            if (const int r = CMoneyStore(store).AddCashFlowEntry(flow); r != 0)
                return r;
        }
        return 0;
    });
    if (!refusal.isEmpty())
        return {rc, QStringLiteral("注销失败"), refusal};
    if (rc != 0)
        return {rc, tip, step + store.GetLastErrorText()};
    written = closed;
    return {};
}

int CCardCancelAct::Write(CDBRemote& store, QString& failure)
{
    m_failure = WriteCardCancellation(store, m_card, m_deposit, m_refund, m_remark, m_written);
    failure = m_failure.text;
    return m_failure.code;
}

void CCardCancelAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    CacheCardStatus(session, m_written, ClockNow());
}

void CCardCancelAct::Notify(CSession& session)
{
    emit session.depositsChanged();
}
