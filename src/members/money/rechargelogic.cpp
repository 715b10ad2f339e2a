#include "members/money/rechargelogic.h"

#include "data/text/pinyin.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "shell/session.h"

namespace {
qint64 TotalCents(float amount, float bonus) { return ToCents(amount) + ToCents(bonus); }
} // namespace

QString RechargeAmountRefusal(float amount)
{
    return ToCents(amount) > 0 ? QString() : QStringLiteral("充值金额必须大于0");
}

QString RechargeTotalRefusal(float amount, float bonus)
{
    return TotalCents(amount, bonus) < 0 ? QStringLiteral("充值不能为负数") : QString();
}

QString RechargeMemo(float amount, float bonus)
{
    if (ToCents(bonus) == 0)
        return QStringLiteral("会员充值%1 ").arg(CentsTextW(ToCents(amount)));
    return QStringLiteral("会员充值%1  赠送%2").arg(CentsTextW(ToCents(amount)), CentsTextW(ToCents(bonus)));
}

CashFlowRec MakeRechargeFlow(const MemberRec& member, float amount, float bonus)
{
    CashFlowRec flow;
    flow.ls_uCompId = member.mem_uCompId;
    flow.ls_uLibId = member.mem_uLibId;
    flow.ls_uMemId = member.mem_uId;
    flow.ls_strMemCId = member.mem_strCardId;
    flow.ls_strMemName = member.mem_strName;
    flow.ls_uAction = kCashFlowRecharge;
    flow.ls_fXianJin = amount;
    flow.ls_uOperId = Session().User().uTeacherId;
    // The cash-flow query shows the operator's name, as for a payment.
    flow.ls_strOperName = Session().User().strName;
    flow.ls_strMemo = RechargeMemo(amount, bonus);
    return flow;
}

int PostRecharge(CDBRemote& store, MemberRec& member, float amount, float bonus)
{
    CashFlowRec flow = MakeRechargeFlow(member, amount, bonus);
    return CMoneyStore(store).RechargeMember(member, flow, Money::FromCents(TotalCents(amount, bonus)));
}

QString RechargeSuccessText(const MemberRec& member, float amount, float bonus)
{
    return QStringLiteral("%1 成功充值%2 \r\n 当前账户余额为%3")
        .arg(member.mem_strName, CentsTextW(TotalCents(amount, bonus)), CentsTextW(ToCents(member.mem_dYuE)));
}

QStringList RechargeGridTexts(const MemberRec& m)
{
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
    if (refusal.isEmpty())
        return {};
    return {refusal, QStringLiteral("提示"), MB_OK};
}

int CRechargeAct::Write(CDBRemote& store, QString& /*failure*/)
{
    return PostRecharge(store, m_member, m_amount, m_bonus);
}

void CRechargeAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // The posting read the balance back after its commit; the rest of the cached record stays.
    const MemberRec* cached = session.Cache().FindCachedMember(m_member.mem_uId);
    if (!cached)
        return;
    MemberRec member = *cached;
    member.mem_dYuE = m_member.mem_dYuE;
    session.PutMember(member);
}
