/*
 * Builds membership card records and holds the rules for their expiry, renewal and status. Rows
 * are read through the column table of CardColumns(). FromLocalRow keeps the stored status, and
 * FromRemoteRow goes through it and then turns a normal card past its day into an expired one.
 * That status exists in memory only, so StoredCardStatus maps it back. A staged renewal passes
 * through RebaseRenewal, which counts on from the server's current expiry and uses. Days are
 * handled as "yyyy-MM-dd" text, whose alphabetical order is also date order.
 */
#include "data/records/records_cards.h"

#include "data/records/columntable.h"
#include "data/dbbase.h"
#include "data/records/records_members.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>

QString CardExpiryToday()
{
    return ClockNow().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Maps 5 to 0 and passes other values through. If 5 were stored, a renewed card would stay
// expired, because FromRemoteRow turns normal into expired but never back.
int StoredCardStatus(int status)
{
    return status == kCardExpired ? kCardNormal : status;
}

QDate RenewalExpiry(const QDate& base, int months)
{
    // The sum is made in 64 bits so that a huge month count cannot overflow. Narrowing the year
    // later is harmless: the largest int is only about 179 million years of months.
    const qint64 m = static_cast<qint64>(months) + base.month();
    qint64 year = base.year() + m / 12;
    qint64 month = m % 12;
    // December leaves remainder 0 and has already been counted as a full year. 2024-11-15 plus 13
    // months: m = 24 gives year 2026, month 0, corrected to 2025-12-15.
    if (month == 0) {
        month = 12;
        --year;
    }
    // Starting from the 1st keeps the constructed date valid in every month; adding the days
    // afterwards is what lets a 31st run over.
    return QDate(static_cast<int>(year), static_cast<int>(month), 1).addDays(base.day() - 1);
}

bool StorableExpiry(const QString& day)
{
    // Empty text fails here, and so does a year of five digits, which "yyyy" does not accept.
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid();
}

QString ExpiryOutOfRangeText(int months)
{
    return QStringLiteral("书卡有效期超出范围：%1个月").arg(months);
}

// Changes staged in place and must run once per staged renewal: a second run would take the
// rebased uses for the dialog's own and add a wrong difference.
void RebaseRenewal(MemberCardRec& staged, const MemberCardRec& server, const RenewalBasis& basis)
{
    const QString serverExpiry = server.strExpDate.left(10);
    // Only the ten characters of the day count, so a time part on either side makes no difference.
    // With 3 months bought from 2025-03-10 and the server already at 2025-06-10, the new expiry
    // becomes 2025-09-10.
    if (serverExpiry != basis.expiry.left(10)) {
        const QDate base = QDate::fromString(serverExpiry, Qt::ISODate);
        // A null date has year, month and day 0, from which the month arithmetic could still
        // produce a date. When the server's expiry does not parse, the dialog's date stays.
        if (base.isValid())
            staged.EditRare().strNewExpDate = RenewalExpiry(base, basis.months).toString(QStringLiteral("yyyy-MM-dd"));
    }
    staged.strExpDate = server.strExpDate;
    // Page read 5 uses, dialog staged 15, server now holds 3: added is 10 and the result 13. The
    // 64-bit sum is clamped, so it neither drops below 0 nor overflows int.
    const qint64 added = static_cast<qint64>(staged.uLeftTimes) - basis.uses;
    staged.uLeftTimes = static_cast<int>(
        std::clamp<qint64>(static_cast<qint64>(server.uLeftTimes) + added, 0, std::numeric_limits<int>::max()));
}

// Keys carry only the import flag, so an edit does not write them; the same holds for the date and
// operator of adding. Fields without an entry, such as strSex, uValidMonths and strNewExpDate,
// have to be filled by other code.
const ColumnTable<MemberCardRec>& CardColumns()
{
    using R = MemberCardRec;
    constexpr unsigned kImport = kCardImported, kBoth = kCardEdited | kCardImported;
    static const ColumnTable<R> table("memBkCards", "membkcards", "Async",
        {
            Col<&R::uId>("uId", kEverywhere | kKeyColumn | kImport),
            Col<&R::uCompId>("uCompId", kEverywhere | kKeyColumn | kOwnerColumn | kImport),
            Col<&R::uLibId>("uLibId", kEverywhere | kKeyColumn | kImport),
            Col<&R::uMemId>("uMemId", kEverywhere | kBoth),
            Col<&R::strMemCId>("strMemCId", kEverywhere | kBoth),
            Col<&R::strMemName>("strMemName", kEverywhere | kBoth),
            Col<&R::strJianPin>("strJianPin", kEverywhere | kBoth),
            Col<&R::uMemSex>("uMemSex", kEverywhere | kBoth),
            Col<&R::strMemPhone>("strMemPhone", kEverywhere | kBoth),
            Col<&R::uTypeId>("uTypeId", kEverywhere | kBoth),
            Col<&R::strTpName>("strTpName", kEverywhere | kBoth),
            Col<&R::uStatu>("uStatu", kEverywhere | kBoth),
            Col<&R::uLeftTimes>("uLeftTimes", kEverywhere | kBoth),
            Col<&R::strAddDate>("strAddDate", kEverywhere | kNullWhenEmpty | kImport),
            Col<&R::uAddOper>("uAddOper", kEverywhere | kImport),
            Col<&R::strAddOper>("strAddOper"),
            Col<&R::strExpDate>("strExpDate", kEverywhere | kNullWhenEmpty | kBoth),
            Col<&R::uSaleTeacher>("uSaleTeacher"),
            Col<&R::uRenewTeacher>("uRenewTeacher"),
            AccessedCol<RareText<R, &CardRareTexts::strRenewDate>>("strRenewDate", kEverywhere | kNullWhenEmpty),
            // Written by the server's clock (now()) wherever a server statement writes it.
            Col<&R::strEditDate>("strEditDate"),
            Col<&R::uEditOper>("uEditOper", kEverywhere | kBoth),
            Col<&R::strEditOper>("strEditOper", kEverywhere | kBoth),
            AccessedCol<RareText<R, &CardRareTexts::strRemark>>("strRemark", kEverywhere | kBoth),
        });
    return table;
}

MemberCardRec MemberCardRec::FromLocalRow(const dbRow& r)
{
    static const ColumnSet<MemberCardRec> read = CardColumns().Select(kInCache);
    MemberCardRec c;
    read.Read(c, r);
    // The sex text has no column of its own, so it is derived once the code has been read.
    c.strSex = SexText(c.uMemSex);
    return c;
}

MemberCardRec MemberCardRec::FromRemoteRow(const dbRow& r)
{
    return FromRemoteRow(r, CardExpiryToday());
}

// Only status 0 is changed, so a lost card stays lost. An expiry of 2025-03-10 reads as expired
// from 2025-03-11. Empty text sorts before any day, so a normal card without an expiry also reads
// as expired.
MemberCardRec MemberCardRec::FromRemoteRow(const dbRow& r, const QString& today)
{
    // The cache row carries every column the server reader takes, under the same names.
    MemberCardRec c = FromLocalRow(r);
    // The expiry day is still valid; the day after it the card is expired.
    if (today > c.strExpDate && c.uStatu == kCardNormal)
        c.uStatu = kCardExpired;
    return c;
}

// The company and the dates stay at their defaults. The type supplies the starting uses and the
// months of validity.
MemberCardRec MemberCardRec::FromMemberAndType(const MemberRec& m, const CardTypeRec& t)
{
    MemberCardRec c;
    c.uLibId = m.mem_uLibId;
    c.uMemId = m.mem_uId;
    c.strMemName = m.mem_strName;
    c.strJianPin = m.mem_strJianPin;
    c.uMemSex = m.mem_uSex;
    c.strSex = SexText(c.uMemSex);
    c.strMemPhone = m.mem_strPhone;
    c.strMemCId = m.mem_strCardId;
    c.uTypeId = t.mt_uId;
    c.strTpName = t.mt_strName;
    c.uLeftTimes = t.mt_uTimes;
    c.uValidMonths = t.mt_uYouXiaoQi;
    c.uStatu = kCardNormal;
    return c;
}

// Uses, status and expiry come from the member, not the type, and the expiry rule is not applied.
MemberCardRec MemberCardRec::FromOldMember(const MemberRec& m, const CardTypeRec& t)
{
    MemberCardRec c;
    c.uId = m.mem_uId;
    c.uMemId = m.mem_uId;
    c.uLibId = m.mem_uLibId;
    c.uCompId = m.mem_uCompId;
    c.strMemCId = m.mem_strCardId;
    c.strMemName = m.mem_strName;
    c.strJianPin = m.mem_strJianPin;
    c.strMemPhone = m.mem_strPhone;
    c.uStatu = m.mem_uStatu;
    c.strAddDate = m.mem_strAddDate;
    c.uAddOper = m.mem_uAddOper;
    c.strAddOper = m.mem_strAddOper;
    c.strEditDate = m.mem_strEditDate;
    c.uEditOper = m.mem_uEditOper;
    c.strEditOper = m.mem_strEditOper;
    CardRareTexts rare;
    rare.strRemark = m.mem_strRemark;
    c.SetRare(std::move(rare));
    c.uLeftTimes = m.mem_uLeftTimes;
    c.strExpDate = m.Rare().mem_strExpDate;
    // Any text other than "男", empty included, becomes 1. The text is then rebuilt from the code
    // so that the two agree.
    c.uMemSex = m.strSex == QStringLiteral("男") ? 0 : 1;
    c.strSex = SexText(c.uMemSex);
    c.uTypeId = t.mt_uId;
    c.strTpName = t.mt_strName;
    c.uValidMonths = t.mt_uYouXiaoQi;
    return c;
}

// 3 and 9 share one text, so the status cannot be recovered from it.
QString CardStatusText(int status)
{
    switch (status) {
    case kCardNormal:
        return QStringLiteral("正常(0)");
    case kCardLost:
        return QStringLiteral("挂失(1)");
    case kCardSuspended:
        return QStringLiteral("停用(2)");
    case kCardCancelled:
    case kCardClosed:
        return QStringLiteral("注销(9)");
    case kCardDepositUnpaid:
        return QStringLiteral("未交押金(4)");
    case kCardExpired:
        return QStringLiteral("超期(5)");
    default:
        return QStringLiteral("错误");
    }
}

QString CardRefusalStatusText(int status)
{
    switch (status) {
    case kCardLost:
        return QStringLiteral("已挂失");
    case kCardSuspended:
        return QStringLiteral("已停用");
    case kCardCancelled:
        return QStringLiteral("已注销");
    case kCardDepositUnpaid:
        return QStringLiteral("未缴纳押金");
    default:
        return QStringLiteral("状态出错");
    }
}
