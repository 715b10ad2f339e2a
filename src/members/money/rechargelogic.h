#pragma once
// What a recharge decides: the refusals, the cash-flow row, the posting and the texts.

#include "data/appcache.h"
#include "data/money.h"
#include "data/records/records_members.h"
#include "shell/businessact.h"

#include <QString>
#include <QStringList>

class CDBRemote;
struct CashFlowRec;
struct MemberRec;

// The dialog's refusal of the amount paid in, or empty.
QString RechargeAmountRefusal(Money amount);
// The refusal of amount plus bonus (a total below 0), or empty.
QString RechargeTotalRefusal(Money amount, Money bonus);
// "会员充值%.2f " without a bonus, else "会员充值%.2f  赠送%.2f".
QString RechargeMemo(Money amount, Money bonus);
// The cash-flow row of a recharge by the logged-in user (date: the server's now).
CashFlowRec MakeRechargeFlow(const MemberRec& member, Money amount, Money bonus);
// Raises the member's balance by amount plus bonus and journals the amount paid in, in one
// transaction; member.mem_dYuE follows and stays as it was after a failure. 0 or the store's code.
[[nodiscard]] int PostRecharge(CDBRemote& store, MemberRec& member, Money amount, Money bonus);
QString RechargeSuccessText(const MemberRec& member, Money amount, Money bonus);
// The grid row of a member: number, "name(initials)", phone, balance, date, remark.
QStringList RechargeGridTexts(const MemberRec& member);

// A recharge as a business act: the refusal of a negative total, the one transaction, then
// the member's balance as the server holds it after the commit into the session.
class CRechargeAct : public CBusinessAct {
public:
    CRechargeAct(const MemberRec& member, Money amount, Money bonus)
        : CBusinessAct(ActKind::Recharge), m_member(member), m_amount(amount), m_bonus(bonus)
    {
    }
    void Records(ActRecords& records) const override { records.Branch(m_member.mem_uCompId, m_member.mem_uLibId); }

    ActMessage Check(const CSession& session) override;
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    // The member with the balance after the recharge.
    const MemberRec& Member() const { return m_member; }

private:
    MemberRec m_member;
    Money m_amount;
    Money m_bonus;
};
