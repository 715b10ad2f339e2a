/*
 * Builds card records from rows or from a member paired with a card type, and words card states
 * for display. Both row paths share the local reader; the server path then turns a normal card
 * past its expiry day into an expired one, in the record only.
 */
#include "data/records_cards.h"

#include "data/dbbase.h"
#include "data/records_members.h"
#include "platform/clock.h"

QString CardExpiryToday()
{
    // Zero-padded with the year first, so that comparing texts orders them as dates: month 09
    // sorts before 10, while an unpadded 9 would sort after it.
    return ClockNow().date().toString(QStringLiteral("yyyy-MM-dd"));
}

MemberCardRec MemberCardRec::FromLocalRow(const dbRow& r)
{
    MemberCardRec c;
    c.uId = r.GetInt("uId");
    c.uLibId = r.GetInt("uLibId");
    c.uCompId = r.GetInt("uCompId");
    c.uMemId = r.GetInt("uMemId");
    c.strMemCId = r.GetString("strMemCId");
    c.strMemName = r.GetString("strMemName");
    c.strJianPin = r.GetString("strJianPin");
    c.uMemSex = static_cast<std::uint8_t>(r.GetInt("uMemSex"));
    c.strMemPhone = r.GetString("strMemPhone");
    c.uTypeId = r.GetInt("uTypeId");
    c.strTpName = r.GetString("strTpName");
    c.uStatu = static_cast<std::uint8_t>(r.GetInt("uStatu"));
    c.uLeftTimes = r.GetInt("uLeftTimes");
    c.strAddDate = r.GetString("strAddDate");
    c.strExpDate = r.GetString("strExpDate");
    c.uAddOper = r.GetInt("uAddOper");
    c.strAddOper = r.GetString("strAddOper");
    c.strEditDate = r.GetString("strEditDate");
    c.uEditOper = r.GetInt("uEditOper");
    c.strEditOper = r.GetString("strEditOper");
    CardRareTexts rare;
    rare.strRemark = r.GetString("strRemark");
    rare.strRenewDate = r.GetString("strRenewDate");
    c.SetRare(std::move(rare));
    c.uSaleTeacher = r.GetInt("uSaleTeacher");
    c.uRenewTeacher = r.GetInt("uRenewTeacher");
    // Derived from uMemSex, so it has to follow that assignment.
    c.strSex = SexText(c.uMemSex);
    return c;
}

MemberCardRec MemberCardRec::FromRemoteRow(const dbRow& r)
{
    // Formats the date anew on each call. A loop over many rows can compute the text once and pass
    // it to the other overload, which also judges all rows by the same day across midnight.
    return FromRemoteRow(r, CardExpiryToday());
}

// The test compares texts, so an empty strExpDate sorts before today and a normal card with one
// becomes expired. Cards in other states, such as lost or suspended, keep their state whatever the
// date.
MemberCardRec MemberCardRec::FromRemoteRow(const dbRow& r, const QString& today)
{
    // The cache row carries every column the server reader takes, under the same names.
    MemberCardRec c = FromLocalRow(r);
    // The expiry day is still valid; the day after it the card is expired.
    if (today > c.strExpDate && c.uStatu == kCardNormal)
        c.uStatu = kCardExpired;
    return c;
}

// A fresh card: the count and the months of validity come from the type, the holder's details from
// the member. No card id, company id or expiry date is set here.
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

// Here the member record itself acts as the card: its id serves as the card id too, and state,
// remaining count and expiry come from it. The type gives just its id, name and months. Expiry is
// not checked against today.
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
    // Taken from the member's sex text, not mem_uSex; anything but an exact match, an empty text
    // included, gives 1.
    c.uMemSex = m.strSex == QStringLiteral("男") ? 0 : 1;
    c.strSex = SexText(c.uMemSex);
    c.uTypeId = t.mt_uId;
    c.strTpName = t.mt_strName;
    c.uValidMonths = t.mt_uYouXiaoQi;
    return c;
}

// The number is part of each fixed text. Cancelled and closed share one, so a text can't be mapped
// back to a single state.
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
    // Normal, expired and closed cards also end here, so a caller wanting a specific wording for
    // them must choose it before calling.
    default:
        return QStringLiteral("状态出错");
    }
}
