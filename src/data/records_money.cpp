/*
 * Reads cash flow, deposit and coupon rows and does the sums of a payment. The payment methods
 * build on one another: the non-voucher parts are summed first, the coupon is added to give the
 * paid amount, and that is subtracted from the price. All sums are whole cents in 64 bits, so
 * adding float amounts gathers no rounding error.
 */
#include "data/records_money.h"

#include "data/dbbase.h"
#include "data/textutil.h"

CashFlowRec CashFlowRec::FromRemoteRow(const dbRow& r)
{
    CashFlowRec c;
    c.ls_uLibId = r.GetInt("ls_uLibId");
    c.ls_uId = r.GetInt("ls_uId");
    c.ls_uMemId = r.GetInt("ls_uMemId");
    c.ls_strMemCId = r.GetString("ls_strMemCId");
    c.ls_strMemName = r.GetString("ls_strMemName");
    c.ls_strMemJianPin = r.GetString("ls_strMemJianPin");
    c.ls_uAction = r.GetInt("ls_uAction");
    c.ls_fXianJin = r.GetFloat("ls_fXianJin");
    c.ls_fYuE = r.GetFloat("ls_fYuE");
    c.ls_fDaiJinQuan = r.GetFloat("ls_fDaiJinQuan");
    c.ls_fZfb = r.GetFloat("ls_fZfb");
    c.ls_fWx = r.GetFloat("ls_fWx");
    c.ls_fXyk = r.GetFloat("ls_fXyk");
    c.ls_fJjk = r.GetFloat("ls_fJjk");
    c.ls_strDaiJinId = r.GetString("ls_strDaiJinId");
    c.ls_uOperId = r.GetInt("ls_uOperId");
    c.ls_strMemo = r.GetString("ls_strMemo");
    c.ls_strOperName = r.GetString("ls_strOperName");
    c.ls_strDate = r.GetString("ls_strDate");
    return c;
}

// Hands the record to the caller on the heap, while FromOldLocalRow returns the same type by
// value.
std::unique_ptr<DepositRec> ReadDepositRec(const dbRow& r)
{
    auto d = std::make_unique<DepositRec>();
    d->yj_uLibId = r.GetInt("yj_uLibId");
    d->yj_uId = r.GetInt("yj_uId");
    d->yj_uMemId = r.GetInt("yj_uMemId");
    d->yj_strMemCid = r.GetString("yj_strMemCid");
    d->yj_strMemName = r.GetString("yj_strMemName");
    d->yj_uYaJin = r.GetInt("yj_uYaJin");
    d->yj_uPayBack = r.GetInt("yj_uPayBack");
    d->yj_uStatu = r.GetInt("yj_uStatu");
    d->yj_strGetDate = r.GetString("yj_strGetDate");
    d->yj_strPayBkDate = r.GetString("yj_strPayBkDate");
    d->yj_uGetOperId = r.GetInt("yj_uGetOperId");
    d->yj_uPbkOperId = r.GetInt("yj_uPbkOperId");
    d->yj_strMemo = r.GetString("yj_strMemo");
    return d;
}

// The older layout has short column names, such as yj_je for yj_uYaJin and yj_jet for yj_uPayBack.
// yj_uLibId is not read and keeps its default.
DepositRec DepositRec::FromOldLocalRow(const dbRow& r)
{
    DepositRec d;
    d.yj_uId = r.GetInt("yj_id");
    d.yj_uMemId = r.GetInt("mem_id");
    d.yj_strMemCid = r.GetString("mem_cId");
    d.yj_strMemName = r.GetString("mem_xm");
    d.yj_uYaJin = r.GetInt("yj_je");
    d.yj_uPayBack = r.GetInt("yj_jet");
    d.yj_uStatu = r.GetInt("yj_zht");
    d.yj_strGetDate = r.GetString("yj_sdate");
    d.yj_strPayBkDate = r.GetString("yj_tdate");
    d.yj_uGetOperId = r.GetInt("yj_sOper");
    d.yj_uPbkOperId = r.GetInt("yj_tOper");
    d.yj_strMemo = r.GetString("yj_memo");
    return d;
}

std::unique_ptr<CouponRec> ReadCouponRec(const dbRow& r)
{
    auto c = std::make_unique<CouponRec>();
    c->co_uCompId = r.GetInt("co_uCompId");
    c->co_uId = r.GetInt("co_uId");
    c->co_strSN = r.GetString("co_strSN");
    c->co_strChk = r.GetString("co_strChk");
    c->co_uType = r.GetInt("co_uType");
    c->co_uValue = r.GetInt("co_uValue");
    c->co_strValDate = r.GetString("co_strValDate");
    c->co_uPubUsrId = r.GetInt("co_uPubUsrId");
    c->co_strPubUsrName = r.GetString("co_strPubUsrName");
    c->co_strPubDate = r.GetString("co_strPubDate");
    c->co_uCostMemID = r.GetInt("co_uCostMemID");
    c->co_strCostMemName = r.GetString("co_strCostMemName");
    c->co_strCostDate = r.GetString("co_strCostDate");
    c->co_strRemark = r.GetString("co_strRemark");
    return c;
}

qint64 PaymentRec::NonVoucherCents() const
{
    // Each part becomes cents before it is added: 12.5 and 7.25 give 1250 + 725 = 1975. fQianKuan
    // is summed like the others.
    qint64 sum = 0;
    for (float part : {fYuE, fXianJin, fZfb, fWx, fXyk, fJjk, fQianKuan})
        sum += ToCents(part);
    return sum;
}

qint64 PaymentRec::PaidCents() const
{
    // The coupon value is in whole units, hence the factor 100. It is widened before the
    // multiplication so that a large value cannot overflow an int.
    return NonVoucherCents() + static_cast<qint64>(uCouponValue) * 100;
}

// Positive while something is still due, zero when settled, negative when overpaid. For a price of
// 100 with 60 in cash and a coupon of 50 it is 10000 - (6000 + 5000) = -1000.
qint64 PaymentRec::OutstandingCents(double payable) const
{
    return ToCents(payable) - PaidCents();
}
