/*
 * Holds the rules of the sales page apart from its widgets. The two refusal functions return an
 * empty string to let a return go on, SaleAfterReturn builds the record to be written, and
 * CSaleReturnAct passes that record to the circulation store.
 */
#include "library/sales/salequerylogic.h"

#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/records/records_teacher.h"
#include "data/store/circulationstore.h"
#include "data/text/textutil.h"

QStringList SaleGridTexts(const SaleRec& s)
{
    return {s.bs_strMemCId,
            s.bs_uMemId == -1 ? QStringLiteral("<非会员>") : s.bs_strMemName,
            s.bs_strTiaoMa,
            s.bs_strBkName,
            QString::fromStdString(MoneyText(s.bs_dSPrice)),
            s.bs_strSaleDate,
            s.strSaleOperName,
            QString::fromStdString(MoneyText(s.bs_dTuiPrice)),
            s.bs_strTuiDate,
            s.strTuiOperName};
}

QString SaleReturnRefusal(const SaleRec* sale)
{
    // The null test must come first, since the next check reads the sale.
    if (!sale)
        return QStringLiteral("请先选中你要退的货（已经购买的图书）");
    if (sale->bs_uStatu == kSaleReturned)
        return QStringLiteral("已经退货的图书不能再次退货");
    return {};
}

QString SaleRefundRefusal(double salePrice, double refund)
{
    // Compared in cents because the price comes from a float: 19.9 is held as about 19.8999996, so
    // a full refund of 19.9 would look too high as a raw double.
    if (ToCents(refund) > ToCents(salePrice))
        return QStringLiteral("退回金额不能大于售出价格");
    return {};
}

SaleRec SaleAfterReturn(const SaleRec& sale, double refund, const QString& reason, const TeacherRec& user,
                        const QDateTime& now)
{
    SaleRec r = sale;
    r.bs_strMemo = reason;
    r.bs_dTuiPrice = static_cast<float>(refund);
    r.bs_uTuiOper = user.uTeacherId;
    r.strTuiOperName = user.strName;
    r.bs_strTuiDate = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    r.bs_uStatu = kSaleReturned;
    return r;
}

int CSaleReturnAct::Write(CDBRemote& store, QString& failure)
{
    const int rc = CCirculationStore(store).RefundBookSale(m_returned);
    // The store's text is fetched only on failure; otherwise the caller's string is left alone.
    if (rc != 0)
        failure = store.GetLastErrorText();
    return rc;
}
