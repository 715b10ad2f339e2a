#pragma once
// Vouchers of the company: the list, one voucher with a typed code, and a batch with random
// codes that is stored whole or not at all.

#include "data/records/records_money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CDBRemote;

// What the issue dialogs gather for every voucher they make.
struct CouponIssue {
    int companyId = 0;
    int value = 0;
    QDate firstDay;
    QDate lastDay;
    QString remark;
};

// A voucher of the issue with that code, issued today by the logged-in user.
CouponRec MakeCoupon(const CouponIssue& issue, const QString& code);

// The first refusal of the add dialog's entries, or empty.
QString CouponAddRefusal(const QString& code, int value);
// The last day lies before today: the add dialog asks before it accepts.
bool CouponExpiresBeforeToday(const QDate& lastDay);

// The company's vouchers into list; 0 or the store's error.
[[nodiscard]] int LoadCompanyCoupons(CDBRemote& store, int companyId, std::vector<std::unique_ptr<CouponRec>>& list);
// The grid's texts of one voucher.
QStringList CouponGridTexts(const CouponRec& rec);

// Stores one typed voucher; 0, or the caption and text to show.
[[nodiscard]] int AddTypedCoupon(CDBRemote& store, CouponRec& rec, QString& caption, QString& message);

// A voucher code: the prefix and a number as 8 upper-case hexadecimal digits.
QString CouponCode(const QString& prefix, quint32 number);
// A number for a code from the operating system's cryptographic source, over all 8 digits.
quint32 SecureCouponNumber();

using CouponNumberSource = std::function<quint32()>;
struct CouponBatchResult {
    int rc = 0;    // 0: every voucher stored
    QString error; // the reason when rc is not 0
    std::vector<CouponRec> vouchers; // in the order of generation; empty after a failure
};
// Stores count vouchers of the issue in one transaction. A code already used (in the batch or
// the database) is drawn again; after kCouponCodeDraws draws for one voucher, or any other
// failure, nothing of the batch stays stored.
constexpr int kCouponCodeDraws = 64;
CouponBatchResult GenerateCouponBatch(CDBRemote& store, const CouponIssue& issue, const QString& prefix, int count,
                                      const CouponNumberSource& draw = SecureCouponNumber);

// The batch's workbook: headers and one row per voucher.
QStringList CouponBatchHeaders();
std::vector<QStringList> CouponBatchRows(const std::vector<CouponRec>& vouchers);
