/*
 * Loads cash-flow rows through the money store and prepares them as grid texts and footer sums. A
 * query drops unwanted rows first and totals the rest, so the footer matches the rows listed. Sums
 * are kept in cents and turned back into amounts only for display.
 */
#include "members/cashflowlogic.h"

#include "data/records_money.h"
#include "data/store/moneystore.h"
#include "data/textutil.h"

namespace {

QString Money(double amount) { return QString::fromStdString(MoneyText(amount)); }
// Dividing by 100.0 gives a double and so picks the overload above: 12345 cents go to MoneyText as
// 123.45.
QString Money(qint64 cents) { return Money(static_cast<double>(cents) / 100.0); }

} // namespace

// Each amount is converted before it is added, so fractions such as 0.1 and 0.2 add up as 10 and
// 20 cents without binary rounding creeping into long sums.
void CashFlowTotals::Add(const CashFlowRec& rec)
{
    xianJin += ToCents(rec.ls_fXianJin);
    daiJinQuan += ToCents(rec.ls_fDaiJinQuan);
    yuE += ToCents(rec.ls_fYuE);
    zfb += ToCents(rec.ls_fZfb);
    wx += ToCents(rec.ls_fWx);
    xyk += ToCents(rec.ls_fXyk);
    jjk += ToCents(rec.ls_fJjk);
}

QStringList CashFlowGridTexts(const CashFlowRec& rec)
{
    return {rec.ls_strMemCId,      rec.ls_strMemName,   Money(rec.ls_fXianJin), Money(rec.ls_fDaiJinQuan),
            Money(rec.ls_fYuE),    Money(rec.ls_fZfb),  Money(rec.ls_fWx),      Money(rec.ls_fXyk),
            Money(rec.ls_fJjk),    rec.ls_strDate,      rec.ls_strOperName,     rec.ls_strMemo};
}

std::vector<CashFlowFooterText> CashFlowFooter(const CashFlowTotals& t)
{
    return {
        {QStringLiteral("现金:"), Money(t.xianJin)},
        {QStringLiteral("代金券:"), Money(t.daiJinQuan)},
        {QStringLiteral("储值抵扣:"), Money(t.yuE)},
        {QStringLiteral("支付宝:"), Money(t.zfb)},
        {QStringLiteral("微信:"), Money(t.wx)},
        {QStringLiteral("银行账号:"),
         QStringLiteral("%1(信用卡%2，借记卡%3)").arg(Money(t.xyk + t.jjk), Money(t.xyk), Money(t.jjk))},
    };
}

// The bounds are compared as text, which follows time only if both are year-first and zero-padded:
// 09 sorts below 10, but 9 does not. Equal bounds and an empty end pass.
QString CashFlowRangeRefusal(const QString& from, const QString& to)
{
    if (!to.isEmpty() && from > to)
        return QStringLiteral("开始时间 大于 结束时间，请重新设置查询时间段！");
    return {};
}

int RunCashFlowQuery(CDBRemote& store, const CashFlowQuery& query, CashFlowResult& out)
{
    std::vector<std::unique_ptr<CashFlowRec>> loaded;
    const int rc = CMoneyStore(store).QueryCashFlow(loaded, query.branchId, query.from, query.to, query.search);
    if (rc != 0)
        return rc;
    CashFlowResult result;
    for (auto& rec : loaded) {
        if (query.hideDeposits && rec->ls_strMemo.contains(QStringLiteral("押金")))
            continue;
        // Add must come before the move, which leaves rec null.
        result.totals.Add(*rec);
        result.rows.push_back(std::move(rec));
    }
    // out is replaced only here, so a failed query leaves the caller's earlier result untouched.
    out = std::move(result);
    return 0;
}
