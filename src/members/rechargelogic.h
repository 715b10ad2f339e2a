#pragma once
// What a recharge decides: the refusals, the cash-flow row, the posting and the texts.

#include "data/appcache.h"

#include <QString>
#include <QStringList>

class CDBRemote;
struct CashFlowRec;
struct MemberRec;

// The dialog's refusal of the amount paid in, or empty.
QString RechargeAmountRefusal(float amount);
// The refusal of amount plus bonus (a total below 0), or empty.
QString RechargeTotalRefusal(float amount, float bonus);
// "会员充值%.2f " without a bonus, else "会员充值%.2f  赠送%.2f".
QString RechargeMemo(float amount, float bonus);
// The cash-flow row of a recharge by the logged-in user (date: the server's now).
CashFlowRec MakeRechargeFlow(const MemberRec& member, float amount, float bonus);
// Raises the member's balance by amount plus bonus and journals the amount paid in, in one
// transaction; member.mem_dYuE follows and stays as it was after a failure. 0 or the store's code.
int PostRecharge(CDBRemote& store, MemberRec& member, float amount, float bonus);
QString RechargeSuccessText(const MemberRec& member, float amount, float bonus);
// The grid row of a member: number, "name(initials)", phone, balance, date, remark.
QStringList RechargeGridTexts(const MemberRec& member);
// Refreshes the branch's members from loaded ones: records kept in the cache are updated in
// place (carts and pages may point at them), new ones added, ones no longer stored dropped.
void ReplaceBranchMembers(RecordMap<MemberRec>& cached, RecordMap<MemberRec> loaded);
