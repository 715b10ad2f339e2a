/*
 * Builds records from cash-flow, deposit and voucher rows and adds up a payment in cents. Cash
 * flow and deposits are read through column tables, where flags choose the columns; vouchers and
 * deposits of the older file are copied field by field. The column tables and the sets selected
 * from them are function-local statics, built at the first call and shared afterwards. The payment
 * sums build on each other: the outstanding amount subtracts the paid one, which adds the voucher
 * to the non-voucher money.
 */
#include "data/records/records_money.h"

#include "data/records/columntable.h"
#include "data/dbbase.h"
#include "data/text/textutil.h"

// CachedAs gives a column its second name, the one in the cache; a column flagged kOnServer alone
// has no place there. So the cached journal holds cash, balance and voucher amounts, but not
// ls_fZfb, ls_fWx, ls_fXyk or ls_fJjk.
const ColumnTable<CashFlowRec>& CashFlowColumns()
{
    using R = CashFlowRec;
    // The cache's journal (a stand-alone file's liushui) has names of its own and keeps the
    // amounts to the cent.
    static const ColumnTable<R> table("liushui", "liushui", "uAsync",
        {
            Col<&R::ls_uCompId>("ls_uCompId", kOnServer | kKeyColumn | kOwnerColumn),
            Col<&R::ls_uLibId>("ls_uLibId", kOnServer | kKeyColumn),
            CachedAs("ls_ID", Col<&R::ls_uId>("ls_uId", kEverywhere | kKeyColumn | kCashFlowId)),
            CachedAs("mem_id", Col<&R::ls_uMemId>("ls_uMemId")),
            CachedAs("mem_cid", Col<&R::ls_strMemCId>("ls_strMemCId")),
            CachedAs("mem_name", Col<&R::ls_strMemName>("ls_strMemName")),
            Col<&R::ls_strMemJianPin>("ls_strMemJianPin", kOnServer),
            CachedAs("action", Col<&R::ls_uAction>("ls_uAction")),
            CachedAs("xianjin", MoneyCol<&R::ls_fXianJin>("ls_fXianJin", kEverywhere, 2)),
            CachedAs("zhanghu", MoneyCol<&R::ls_fYuE>("ls_fYuE", kEverywhere, 2)),
            CachedAs("daijinquan", MoneyCol<&R::ls_fDaiJinQuan>("ls_fDaiJinQuan", kEverywhere, 2)),
            MoneyCol<&R::ls_fZfb>("ls_fZfb", kOnServer),
            MoneyCol<&R::ls_fWx>("ls_fWx", kOnServer),
            MoneyCol<&R::ls_fXyk>("ls_fXyk", kOnServer),
            MoneyCol<&R::ls_fJjk>("ls_fJjk", kOnServer),
            CachedAs("daiJinId", Col<&R::ls_strDaiJinId>("ls_strDaiJinId")),
            CachedAs("Oper_id", Col<&R::ls_uOperId>("ls_uOperId")),
            Col<&R::ls_strOperName>("ls_strOperName", kOnServer),
            CachedAs("memo", Col<&R::ls_strMemo>("ls_strMemo")),
            // Stamped by the clock of the engine that writes the row, unless the record has one.
            CachedAs("shijian", Col<&R::ls_strDate>("ls_strDate", kEverywhere | kCashFlowDated)),
        });
    return table;
}

CashFlowRec CashFlowRec::FromRemoteRow(const dbRow& r)
{
    // The second argument takes columns out again: ls_uCompId stays 0 even if the row carries it,
    // and a caller that needs the company sets it.
    static const ColumnSet<CashFlowRec> read = CashFlowColumns().Select(kOnServer, kOwnerColumn);
    CashFlowRec c;
    read.Read(c, r);
    return c;
}

// An empty date goes to the server as NULL, as for a deposit not yet paid back.
const ColumnTable<DepositRec>& DepositColumns()
{
    using R = DepositRec;
    // The cache keeps no deposits of its own (the older file's rows are read joined with their
    // members, FromOldLocalRow).
    static const ColumnTable<R> table("yajin", nullptr, nullptr,
        {
            Col<&R::yj_uLibId>("yj_uLibId", kOnServer | kKeyColumn),
            Col<&R::yj_uId>("yj_uId", kOnServer | kKeyColumn),
            Col<&R::yj_uMemId>("yj_uMemId", kOnServer),
            Col<&R::yj_strMemCid>("yj_strMemCid", kOnServer),
            Col<&R::yj_strMemName>("yj_strMemName", kOnServer),
            Col<&R::yj_uYaJin>("yj_uYaJin", kOnServer),
            Col<&R::yj_uPayBack>("yj_uPayBack", kOnServer),
            Col<&R::yj_uStatu>("yj_uStatu", kOnServer),
            Col<&R::yj_strGetDate>("yj_strGetDate", kOnServer | kNullWhenEmpty),
            Col<&R::yj_strPayBkDate>("yj_strPayBkDate", kOnServer | kNullWhenEmpty),
            Col<&R::yj_uGetOperId>("yj_uGetOperId", kOnServer),
            Col<&R::yj_uPbkOperId>("yj_uPbkOperId", kOnServer),
            Col<&R::yj_strMemo>("yj_strMemo", kOnServer),
        });
    return table;
}

std::unique_ptr<DepositRec> ReadDepositRec(const dbRow& r)
{
    static const ColumnSet<DepositRec> read = DepositColumns().Select(kOnServer);
    auto d = std::make_unique<DepositRec>();
    read.Read(*d, r);
    return d;
}

// Needs a query that joins the member, since number and name come from mem_cId and mem_xm.
// yj_uLibId has no source here and stays 0.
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
    // In the older names s marks the taking and t the paying back, for the dates and the operators
    // alike.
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
    qint64 sum = 0;
    // The debt counts like money received, and fTotal is not a part. Balance 20.00, cash 30.00 and
    // debt 50.00 give 2000 + 3000 + 5000 = 10000.
    for (Money part : {fYuE, fXianJin, fZfb, fWx, fXyk, fJjk, fQianKuan})
        sum += part.Cents();
    return sum;
}

qint64 PaymentRec::PaidCents() const
{
    // The voucher's value is in whole units, so 50 becomes 5000 cents. The cast comes before the
    // multiplication, which would otherwise wrap in 32 bits.
    return NonVoucherCents() + static_cast<qint64>(uCouponValue) * 100;
}

qint64 PaymentRec::OutstandingCents(Money payable) const
{
    // Payable 120.00 with 100.00 cash and a voucher of 10 leaves 12000 - 11000 = 1000; entering
    // 10.00 as debt brings it to 0.
    return payable.Cents() - PaidCents();
}
