/*
 * Holds the rules, texts and records of a recharge and wraps them as a business act. Check refuses
 * a negative total, Write posts the balance change with its cash-flow row, and Apply carries the
 * new balance into the session's cache. The act's own member copy links the last two: the posting
 * updates its balance, and Apply and the success text read it from there.
 */
#include "members/money/rechargelogic.h"

#include "data/text/pinyin.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "shell/session.h"

QString RechargeAmountRefusal(Money amount)
{
    return amount > Money() ? QString() : QStringLiteral("充值金额必须大于0");
}

QString RechargeTotalRefusal(Money amount, Money bonus)
{
    // A negative bonus may cancel the amount but not exceed it: 50 with -50 passes, 50 with -60 is
    // refused.
    return amount + bonus < Money() ? QStringLiteral("充值不能为负数") : QString();
}

QString RechargeMemo(Money amount, Money bonus)
{
    if (bonus == Money())
        return QStringLiteral("会员充值%1 ").arg(amount.Text());
    return QStringLiteral("会员充值%1  赠送%2").arg(amount.Text(), bonus.Text());
}

CashFlowRec MakeRechargeFlow(const MemberRec& member, Money amount, Money bonus)
{
    CashFlowRec flow;
    flow.ls_uCompId = member.mem_uCompId;
    flow.ls_uLibId = member.mem_uLibId;
    flow.ls_uMemId = member.mem_uId;
    flow.ls_strMemCId = member.mem_strCardId;
    flow.ls_strMemName = member.mem_strName;
    flow.ls_uAction = kCashFlowRecharge;
    // Only the money paid in counts as cash. For 100 with a bonus of 20 the row holds 100 while
    // the balance rises by 120; the bonus appears in the memo alone.
    flow.ls_fXianJin = amount.ToRecord();
    flow.ls_uOperId = Session().User().uTeacherId;
    // The cash-flow query shows the operator's name, as for a payment.
    flow.ls_strOperName = Session().User().strName;
    flow.ls_strMemo = RechargeMemo(amount, bonus);
    return flow;
}

int PostRecharge(CDBRemote& store, MemberRec& member, Money amount, Money bonus)
{
    CashFlowRec flow = MakeRechargeFlow(member, amount, bonus);
    return CMoneyStore(store).RechargeMember(member, flow, amount + bonus);
}

QString RechargeSuccessText(const MemberRec& member, Money amount, Money bonus)
{
    return QStringLiteral("%1 成功充值%2 \r\n 当前账户余额为%3")
        .arg(member.mem_strName, (amount + bonus).Text(), CentsTextW(ToCents(member.mem_dYuE)));
}

QStringList RechargeGridTexts(const MemberRec& m)
{
    // The order must match the columns the recharge page adds, since its rows are filled by
    // position.
    return {m.mem_strCardId,
            QStringLiteral("%1(%2)").arg(m.mem_strName, PinyinInitials(m.mem_strName)),
            m.mem_strPhone,
            CentsTextW(ToCents(m.mem_dYuE)),
            m.mem_strAddDate,
            m.mem_strRemark};
}

ActMessage CRechargeAct::Check(const CSession& /*session*/)
{
    const QString refusal = RechargeTotalRefusal(m_amount, m_bonus);
    // An empty message means no objection.
    if (refusal.isEmpty())
        return {};
    return {refusal, QStringLiteral("提示"), MB_OK};
}

int CRechargeAct::Write(CDBRemote& store, QString& /*failure*/)
{
    // Passes m_member itself, not a copy, so the balance after the posting is kept for Apply and
    // Member().
    return PostRecharge(store, m_member, m_amount, m_bonus);
}

void CRechargeAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // The posting read the balance back after its commit; the rest of the cached record stays.
    const MemberRec* cached = session.Cache().FindCachedMember(m_member.mem_uId);
    // A member no longer cached has nothing to update; the posting itself stands.
    if (!cached)
        return;
    // Starts from the cached record, because m_member was copied when the act was built and its
    // other fields may be older by now.
    MemberRec member = *cached;
    member.mem_dYuE = m_member.mem_dYuE;
    session.PutMember(member);
}
