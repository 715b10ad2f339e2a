/*
 * Reads card types and members from three kinds of row: the server's, the local cache's and an
 * older local layout with other column names. Helpers read the columns that several layouts share,
 * and each reader adds what only its own layout has. A member's seldom filled texts are gathered
 * in a separate MemberRareTexts and attached with SetRare once complete.
 */
#include "data/records_members.h"

#include "data/dbbase.h"

// The adjacent literals join into one comma-separated list, so each must end with a comma except
// the last, and each continuation starts with a space. mem_strPwd is not listed, so a query built
// from this list alone brings no password text.
const char* const kMemberColumns =
    "mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin, mem_strNickName, mem_strBirth,"
    " mem_uSex, mem_strShenFenz, mem_strPhone, mem_strEmail, mem_uStatu, mem_uReadBkCount, mem_dYuE, fZengSong,"
    " fWuTuo, fWanTuo, mem_strAddDate, mem_uAddOper, mem_strAddOper, mem_strEditDate, mem_uEditOper,"
    " mem_strEditOper, mem_strRemark, strAddr, uReferrer, strReferrer, strInfoFrom, strLevl, strSchool, strPeiTong,"
    " strFather, strTelDad, strDadUnit, strMother, strTelMom, strMomUnit";

// Only 0 gives the first text; every other value, negative ones included, gives the second.
QString SexText(int sex)
{
    return sex == 0 ? QStringLiteral("男") : QStringLiteral("女");
}

// mt_uCompId is not read here. Callers that need it go through ReadCardTypeRow, which adds it to
// this result.
CardTypeRec CardTypeRec::FromRemoteRow(const dbRow& r)
{
    CardTypeRec t;
    t.mt_uId = r.GetInt("mt_uId");
    t.mt_strName = r.GetString("mt_strName");
    t.mt_uLibId = r.GetInt("mt_uLibId");
    t.mt_uYouXiaoQi = r.GetInt("mt_uYouXiaoQi");
    t.mt_uYajin = r.GetInt("mt_uYajin");
    t.mt_uHuifei = r.GetInt("mt_uHuifei");
    t.mt_uPower = r.GetInt("mt_uPower");
    t.mt_uShouFeiMode = r.GetInt("mt_uShouFeiMode");
    t.mt_dFeiYong = r.GetFloat("mt_dFeiYong");
    t.mt_uTimes = r.GetInt("mt_uTimes");
    t.mt_dChaoQiJs = r.GetFloat("mt_dChaoQiJs");
    t.mt_uChiShuXz = r.GetInt("mt_uChiShuXz");
    t.mt_uChiShuCount = r.GetInt("mt_uChiShuCount");
    t.mt_uRenewTimes = r.GetInt("mt_uRenewTimes");
    t.mt_uChiShuDay = r.GetInt("mt_uChiShuDay");
    t.mt_dLostBei = r.GetFloat("mt_dLostBei");
    t.mt_fZheKou = r.GetFloat("mt_fZheKou");
    t.mt_uHoliday = r.GetInt("mt_uHoliday");
    return t;
}

CardTypeRec ReadCardTypeRow(const dbRow& r)
{
    CardTypeRec t = CardTypeRec::FromRemoteRow(r);
    t.mt_uCompId = r.GetInt("mt_uCompId");
    return t;
}

// Maps the older column names to today's fields. Three columns already have their present names:
// mt_uLibId, mt_uPower and mt_uChiShuXz. mt_uCompId is not set and keeps its default.
CardTypeRec CardTypeRec::FromOldLocalRow(const dbRow& r)
{
    CardTypeRec t;
    t.mt_uId = r.GetInt("mem_type_id");
    t.mt_strName = r.GetString("mem_type_mc");
    t.mt_uLibId = r.GetInt("mt_uLibId");
    t.mt_uYouXiaoQi = r.GetInt("mem_type_iyxsj");
    t.mt_uYajin = r.GetInt("mem_type_yajin");
    t.mt_uHuifei = r.GetInt("mem_type_huifei");
    t.mt_uPower = r.GetInt("mt_uPower");
    t.mt_uShouFeiMode = r.GetInt("mem_type_sfmoshi");
    t.mt_dFeiYong = r.GetFloat("mem_type_feiyong");
    t.mt_uTimes = r.GetInt("mem_type_totalCount");
    t.mt_dChaoQiJs = r.GetFloat("mem_type_cqjs");
    t.mt_uChiShuXz = r.GetInt("mt_uChiShuXz");
    t.mt_uChiShuCount = r.GetInt("mem_type_ikjsl");
    t.mt_uRenewTimes = r.GetInt("mem_type_xjcs");
    t.mt_uChiShuDay = r.GetInt("mem_type_cssj");
    t.mt_dLostBei = r.GetFloat("mem_type_fjbs");
    t.mt_fZheKou = r.GetFloat("mem_type_fZheKou");
    t.mt_uHoliday = r.GetInt("mem_type_uHoliday");
    return t;
}

// True only when all the listed texts are empty; the first filled one ends the search.
bool MemberRareTexts::IsEmpty() const
{
    // The list holds pointers, so no text is copied. A text field added to the struct must be
    // added here as well, or a record with only that field filled would count as empty.
    for (const QString* text : {&mem_strNickName, &mem_strShenFenz, &mem_strPwd, &mem_strExpDate, &strReferrer,
                                &strInfoFrom, &strLevl, &strSchool, &strPeiTong, &strFather, &strTelDad, &strDadUnit,
                                &strMother, &strTelMom, &strMomUnit})
        if (!text->isEmpty())
            return false;
    return true;
}

void MemberRec::ClearPassword()
{
    // Without a password there is nothing to change, and the copy and replacement of the rare
    // texts are skipped.
    if (Rare().mem_strPwd.isEmpty())
        return;
    // The texts are changed in a copy and then put back whole through SetRare, so the other rare
    // texts survive the clearing.
    MemberRareTexts texts = Rare();
    texts.mem_strPwd.clear();
    SetRare(std::move(texts));
}

namespace {
// The columns the server row and the cache row share.
void ReadSharedMemberColumns(MemberRec& m, MemberRareTexts& rare, const dbRow& r)
{
    // Fills two targets from one row: common fields go straight into m, the rare texts into the
    // caller's rare, which the caller must attach itself.
    m.mem_uId = r.GetInt("mem_uId");
    m.mem_uCompId = r.GetInt("mem_uCompId");
    m.mem_uLibId = r.GetInt("mem_uLibId");
    m.mem_strCardId = r.GetString("mem_strCardId");
    m.mem_strName = r.GetString("mem_strName");
    m.mem_strJianPin = r.GetString("mem_strJianPin");
    rare.mem_strNickName = r.GetString("mem_strNickName");
    m.mem_strBirth = r.GetString("mem_strBirth");
    m.mem_uSex = static_cast<std::uint8_t>(r.GetInt("mem_uSex"));
    // Derived from the stored eight-bit value, not from the cell, so the text agrees with the
    // field: a cell of -1 is stored as 255 and gives the text for non-zero values.
    m.strSex = SexText(m.mem_uSex);
    rare.mem_strShenFenz = r.GetString("mem_strShenFenz");
    m.mem_strPhone = r.GetString("mem_strPhone");
    m.mem_strEmail = r.GetString("mem_strEmail");
    m.mem_uStatu = static_cast<std::uint8_t>(r.GetInt("mem_uStatu"));
    m.mem_dYuE = r.GetFloat("mem_dYuE");
    m.mem_strAddDate = r.GetString("mem_strAddDate");
    m.mem_uAddOper = r.GetInt("mem_uAddOper");
    m.mem_strAddOper = r.GetString("mem_strAddOper");
    m.mem_strEditDate = r.GetString("mem_strEditDate");
    m.mem_uEditOper = r.GetInt("mem_uEditOper");
    m.mem_strEditOper = r.GetString("mem_strEditOper");
    m.mem_strRemark = r.GetString("mem_strRemark");
    m.strAddr = r.GetString("strAddr");
    m.uReferrer = r.GetInt("uReferrer");
    rare.strReferrer = r.GetString("strReferrer");
    rare.strInfoFrom = r.GetString("strInfoFrom");
}
} // namespace

MemberRec MemberRec::FromRemoteRow(const dbRow& r)
{
    MemberRec m;
    MemberRareTexts rare;
    ReadSharedMemberColumns(m, rare, r);
    // These three amounts, the password and the school and family texts are read from the server
    // row only; FromLocalRow leaves them at their defaults.
    m.fZengSong = r.GetFloat("fZengSong");
    m.fWuTuo = r.GetFloat("fWuTuo");
    m.fWanTuo = r.GetFloat("fWanTuo");
    rare.mem_strPwd = r.GetString("mem_strPwd");
    rare.strLevl = r.GetString("strLevl");
    rare.strSchool = r.GetString("strSchool");
    rare.strPeiTong = r.GetString("strPeiTong");
    rare.strFather = r.GetString("strFather");
    rare.strTelDad = r.GetString("strTelDad");
    rare.strDadUnit = r.GetString("strDadUnit");
    rare.strMother = r.GetString("strMother");
    rare.strTelMom = r.GetString("strTelMom");
    rare.strMomUnit = r.GetString("strMomUnit");
    // Must come after the last assignment to rare, because the texts are moved into the record
    // here.
    m.SetRare(std::move(rare));
    return m;
}

CardTypeRec CardTypeRec::FromLocalRow(const dbRow& r)
{
    // The cache keeps the server's column names.
    CardTypeRec t = ReadCardTypeRow(r);
    // The cache adds these two operator columns to the server's. The text comes from
    // mt_strOperDate, although the field is called strOperText.
    t.uOperId = r.GetInt("mt_uOperId");
    t.strOperText = r.GetString("mt_strOperDate");
    return t;
}

MemberRec MemberRec::FromLocalRow(const dbRow& r)
{
    // Only the cache's own columns: a local row reads an absent column as -1.
    MemberRec m;
    // The same two steps as for a server row: collect the rare texts while reading, then attach
    // them.
    MemberRareTexts rare;
    ReadSharedMemberColumns(m, rare, r);
    m.mem_uReadBkCount = r.GetInt("mem_uReadBkCount");
    m.SetRare(std::move(rare));
    return m;
}
