/*
 * Makes and stores the company's vouchers, one with a typed code or a whole batch with drawn
 * codes, and gives the texts for the grid and the workbook. Both the dialogs' data and the
 * session's user flow into a record, which the store then inserts. The batch runs in one
 * transaction, drawing again on a used code and reporting either all vouchers or none.
 */
#include "members/money/couponlogic.h"

#include "data/appcache.h"
#include "data/remote_txn.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/session.h"

#include <mysqld_error.h>
#include <sodium.h>

#include <set>

namespace {
QString DayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
} // namespace

CouponRec MakeCoupon(const CouponIssue& issue, const QString& code)
{
    CouponRec rec;
    rec.co_uCompId = issue.companyId;
    rec.co_strSN = code;
    rec.co_uType = 0;
    rec.co_uValue = issue.value;
    // Both days go into one text field: 1 January to 31 December 2024 is kept as
    // 2024-01-01~2024-12-31.
    rec.co_strValDate = QStringLiteral("%1~%2").arg(DayText(issue.firstDay), DayText(issue.lastDay));
    // The issuer is read from the session at this moment, so a user must be logged in before
    // vouchers are made.
    rec.co_uPubUsrId = Session().User().uTeacherId;
    rec.co_strPubUsrName = Session().User().strName;
    QString today;
    rec.co_strPubDate = NowText(1, today, 0);
    rec.co_strRemark = issue.remark;
    return rec;
}

QString CouponAddRefusal(const QString& code, int value)
{
    if (code.isEmpty())
        return QStringLiteral("代金券编码必须填写");
    if (value <= 0)
        return QStringLiteral("代金券面值必须大于0");
    return {};
}

bool CouponExpiresBeforeToday(const QDate& lastDay)
{
    // Strictly earlier: a voucher whose last day is today does not count as expired.
    return lastDay < ClockNow().date();
}

int LoadCompanyCoupons(CDBRemote& store, int companyId, std::vector<std::unique_ptr<CouponRec>>& list)
{
    return CMemberStore(store).ListCompanyCoupons(companyId, list);
}

QStringList CouponGridTexts(const CouponRec& r)
{
    return {r.co_strSN,         QString::number(r.co_uValue), r.co_strValDate, r.co_strPubUsrName,
            r.co_strPubDate,    r.co_strCostMemName,          r.co_strCostDate, r.co_strRemark};
}

int AddTypedCoupon(CDBRemote& store, CouponRec& rec, QString& caption, QString& message)
{
    const int rc = CMoneyStore(store).AddCoupon(rec);
    if (rc == 0)
        return 0;
    // Caption and message are set only on a failure; after a success they keep the caller's
    // values.
    caption = QStringLiteral("新增失败");
    // A used code is the expected refusal; anything else is the server's own reason.
    message = rc == ER_DUP_ENTRY ? QStringLiteral("请检查代金券编码是否重复") : store.GetLastErrorText();
    return rc;
}

QString CouponCode(const QString& prefix, quint32 number)
{
    // Upper-casing covers the digits alone, the prefix keeps its case: prefix ab with number 431
    // (hexadecimal 1af) gives ab000001AF.
    return prefix + QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')).toUpper();
}

quint32 SecureCouponNumber()
{
    // The static makes sodium_init run once, even with several threads calling, and before the
    // first draw. It returns 1 when the library was already initialised, hence the test for 0 or
    // more.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    // randombytes_uniform's bound is exclusive: every code but FFFFFFFF.
    return randombytes_uniform(0xFFFFFFFFu);
}

CouponBatchResult GenerateCouponBatch(CDBRemote& store, const CouponIssue& issue, const QString& prefix, int count,
                                      const CouponNumberSource& draw)
{
    CouponBatchResult result;
    result.rc = RunTransaction(store, [&] {
        // Emptied inside the body, so that a run of it never starts with vouchers or a reason left
        // from an earlier run.
        result.vouchers.clear();
        result.error.clear();
        std::set<QString> codes;
        // A count of 0 or less skips the loop and succeeds with no vouchers.
        for (int i = 0; i < count; ++i) {
            bool stored = false;
            // Draws that repeat a code of this batch use up attempts too. A source that always
            // returns the same number stores at most one voucher, then fails on the next after 64
            // draws.
            for (int attempt = 0; attempt < kCouponCodeDraws && !stored; ++attempt) {
                const QString code = CouponCode(prefix, draw());
                // The set is keyed in upper case and asked first, which spares the database a code
                // already known to be taken.
                if (codes.count(code.toUpper()))
                    continue;
                CouponRec rec = MakeCoupon(issue, code);
                // A used code undoes only this voucher's insert; the batch goes on with a new draw.
                bool used = false;
                if (const int rc = CMoneyStore(store).AddCouponIfCodeFree(rec, used); rc != 0) {
                    // The text is kept now, before later work on the connection can replace it.
                    result.error = store.GetLastErrorText();
                    return rc;
                }
                if (used) {
                    // Remembered although it was not stored by this batch, so drawing it again
                    // costs no further insert.
                    codes.insert(code.toUpper());
                    continue;
                }
                codes.insert(code.toUpper());
                result.vouchers.push_back(std::move(rec));
                stored = true;
            }
            if (!stored) {
                result.error = QStringLiteral("编码前缀“%1”下找不到未使用的代金券编码").arg(prefix);
                // Any nonzero value fails the transaction; this 1 is no server code, which is why
                // the reason was set just before.
                return 1;
            }
        }
        return 0;
    });
    if (result.rc != 0) {
        // An empty reason means the body reported none, as when the failure lay in the transaction
        // itself; the body's own text is never overwritten.
        if (result.error.isEmpty())
            result.error = store.GetLastErrorText();
        // The records were undone with the transaction, so the caller must not show or export
        // their codes.
        result.vouchers.clear();
    }
    return result;
}

QStringList CouponBatchHeaders()
{
    return {QStringLiteral("代金券编码"), QStringLiteral("代金券面值"), QStringLiteral("发行日期"),
            QStringLiteral("有效期")};
}

std::vector<QStringList> CouponBatchRows(const std::vector<CouponRec>& vouchers)
{
    std::vector<QStringList> rows;
    rows.reserve(vouchers.size());
    // The cell order must match CouponBatchHeaders: code, value, issue date, validity.
    for (const CouponRec& v : vouchers)
        rows.push_back({v.co_strSN, QString::number(v.co_uValue), v.co_strPubDate, v.co_strValDate});
    return rows;
}
