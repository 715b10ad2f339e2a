#pragma once
// Money of a branch: the cash-flow journal (liushui), deposits (yajin), vouchers (coupons),
// arrears (qiankuan), and the payment request a desk books through PostPayment.

#include "data/money.h"

#include <QString>

#include <memory>

class dbRow;
template <class Rec>
class ColumnTable;
struct MemberRec;
struct MemberCardRec;
struct ClassMemberRec;

// Cash-flow kinds (ls_uAction).
enum CashFlowAction : int {
    kCashFlowPayment = 0,
    kCashFlowRecharge = 1,
    kCashFlowCardRefund = 3, // card cancelled, deposit paid back
};

// One money movement: a liushui row.
struct CashFlowRec {
    int ls_uCompId = 0;
    int ls_uLibId = 0;
    int ls_uId = 0;
    int ls_uMemId = 0;
    QString ls_strMemCId;
    QString ls_strMemName;
    QString ls_strMemJianPin;
    int ls_uAction = 0;
    float ls_fXianJin = 0;
    float ls_fYuE = 0;
    float ls_fDaiJinQuan = 0;
    float ls_fZfb = 0;
    float ls_fWx = 0;
    float ls_fXyk = 0;
    float ls_fJjk = 0;
    QString ls_strDaiJinId;
    int ls_uOperId = 0;
    QString ls_strMemo;
    QString ls_strOperName;
    QString ls_strDate;

    // Every column but the company.
    static CashFlowRec FromRemoteRow(const dbRow& row);
};

// Every column of a cash-flow entry, on the server and under the cache's own names.
const ColumnTable<CashFlowRec>& CashFlowColumns();
constexpr unsigned kCashFlowId = 1u << 8;    // the id, which the server gives
constexpr unsigned kCashFlowDated = 1u << 9; // the date: now when the record has none

// One deposit of a member: a yajin row.
struct DepositRec {
    int yj_uLibId = 0;
    int yj_uId = 0;
    int yj_uMemId = 0;
    QString yj_strMemCid;
    QString yj_strMemName;
    int yj_uYaJin = 0;
    int yj_uPayBack = 0;
    int yj_uStatu = 0; // 0 held, 1 paid back
    QString yj_strGetDate;
    QString yj_strPayBkDate;
    int yj_uGetOperId = 0;
    int yj_uPbkOperId = 0;
    QString yj_strMemo;
    // Kept by the pages for themselves; the store neither reads nor writes them.
    QString strGetOperName;
    QString strPbkOperName;
    int nEditState = 0;

    // A deposit row of the older single-machine database joined with its member.
    static DepositRec FromOldLocalRow(const dbRow& row);
};

// The thirteen columns of a yajin row, by name.
std::unique_ptr<DepositRec> ReadDepositRec(const dbRow& row);
// Every column of a deposit (server only).
const ColumnTable<DepositRec>& DepositColumns();

// One voucher of a company: a coupons row.
struct CouponRec {
    int co_uCompId = 0;
    int co_uId = 0;
    QString co_strSN; // unique over the database
    QString co_strChk;
    int co_uType = 0;
    int co_uValue = 0;
    QString co_strValDate;
    int co_uPubUsrId = 0;
    QString co_strPubUsrName;
    QString co_strPubDate;
    int co_uCostMemID = 0; // 0 while unspent
    QString co_strCostMemName;
    QString co_strCostDate;
    QString co_strRemark;
};

// Every column of a coupons row but the edit time, by name.
std::unique_ptr<CouponRec> ReadCouponRec(const dbRow& row);

// Business an arrears row came from (uYwType).
enum ArrearsBusiness : int {
    kArrearsClass = 1,
    kArrearsCard = 2,
};

// Money a member still owes: a qiankuan row, built only to be written.
struct ArrearsRec {
    int id = 0;
    int uCompId = 0;
    int uLibId = 0;
    int uMemId = 0;
    QString strMemName;
    QString strMemPhone;
    Money fQianKuan;
    int uYwType = 0;
    int uYwId = 0;
    QString strQianDate;
    QString strPreDate;
    QString strPayDate;
    int uTeacher = 0;
    int uAllowTeacher = 0;
    int uPayTeacher = 0;
    QString strRemark;
};

// A collected payment as the payment dialog hands it to PostPayment; built on the desk's stack.
struct PaymentRec {
    MemberRec* pMember = nullptr;             // always set; its balance is lowered in memory
    const MemberCardRec* pCard = nullptr;     // the card paid for, or null
    const ClassMemberRec* pClassMember = nullptr;  // the class membership paid for, or null
    Money fYuE;
    Money fXianJin;
    Money fZfb;
    Money fWx;
    Money fXyk;
    Money fJjk;
    Money fQianKuan;
    Money fTotal;
    int uLiuShuiId = 0; // out: the cash-flow row written
    int uQianKuanId = 0; // out: the arrears row written, 0 when none
    QString strCouponSN;
    unsigned int uCouponValue = 0;
    int uCouponId = 0; // 0 for none
    QString strMemo;
    // The caller's transaction has already changed the member's row: it stands and is locked.
    bool bMemberLocked = false;

    // Balance + cash + Alipay + WeChat + credit card + debit card + debt, in cents.
    qint64 NonVoucherCents() const;
    // The non-voucher money plus the voucher's face value, in cents.
    qint64 PaidCents() const;
    // What is still to collect of an amount payable (negative: change to give), in cents.
    qint64 OutstandingCents(Money payable) const;
};
