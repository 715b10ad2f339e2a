/*
 * Turns a branch's journal rows into what the cash-flow page shows: the listed rows, their grid
 * texts and totals per payment channel. The query loads rows from the store, filters them, and
 * adds each kept row to the totals in the same pass, from which the footer texts are then made.
 */
#include "members/money/cashflowlogic.h"

#include "data/records/records_money.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"

void CashFlowTotals::Add(const CashFlowRec& rec)
{
    // Each amount becomes whole cents before it is added: three rows of 0.10 give 10 + 10 + 10 =
    // 30, with no float sum in between.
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
    return {rec.ls_strMemCId,        rec.ls_strMemName,       MoneyTextW(rec.ls_fXianJin), MoneyTextW(rec.ls_fDaiJinQuan),
            MoneyTextW(rec.ls_fYuE), MoneyTextW(rec.ls_fZfb), MoneyTextW(rec.ls_fWx),      MoneyTextW(rec.ls_fXyk),
            MoneyTextW(rec.ls_fJjk), rec.ls_strDate,          rec.ls_strOperName,          rec.ls_strMemo};
}

std::vector<CashFlowFooterText> CashFlowFooter(const CashFlowTotals& t)
{
    // The bank item joins two channels: xyk 12000 and jjk 3000 cents show as the sum 15000, with
    // both parts in brackets.
    return {
        {QStringLiteral("现金:"), CentsTextW(t.xianJin)},
        {QStringLiteral("代金券:"), CentsTextW(t.daiJinQuan)},
        {QStringLiteral("储值抵扣:"), CentsTextW(t.yuE)},
        {QStringLiteral("支付宝:"), CentsTextW(t.zfb)},
        {QStringLiteral("微信:"), CentsTextW(t.wx)},
        {QStringLiteral("银行账号:"),
         QStringLiteral("%1(信用卡%2，借记卡%3)").arg(CentsTextW(t.xyk + t.jjk), CentsTextW(t.xyk), CentsTextW(t.jjk))},
    };
}

QString CashFlowRangeRefusal(const QString& from, const QString& to)
{
    // Plain text comparison orders the times correctly because the format runs from year to second
    // with fixed widths. Equal ends pass.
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
        // Skipped before the totals are touched, so the footer always sums exactly the rows
        // listed.
        if (query.hideDeposits && rec->ls_strMemo.contains(QStringLiteral("押金")))
            continue;
        result.totals.Add(*rec);
        result.rows.push_back(std::move(rec));
    }
    // Assigned only after success; on an error out keeps what the caller had in it.
    out = std::move(result);
    return 0;
}
