/*
 * Turns rows of the server, the local cache and the older database into card types and members.
 * One column table per record says where each column lives and who may write it, and every reader
 * of the first two sources picks its own subset from that table. Seldom used member texts sit in a
 * separate set that the table reaches through an accessor. The sex as text is not stored but
 * worked out after each read of a member.
 */
#include "data/records/records_members.h"

#include "data/records/columntable.h"
#include "data/dbbase.h"

// Only 0 gives the male text; every other number, 1 as well as -1, gives the female one.
QString SexText(int sex)
{
    return sex == 0 ? QStringLiteral("男") : QStringLiteral("女");
}

// Serves both the server table and the cache table. The operator and the time at the end belong to
// the cache alone, and there the column names differ from the field names.
const ColumnTable<CardTypeRec>& CardTypeColumns()
{
    using R = CardTypeRec;
    static const ColumnTable<R> table("MemType", "memtype", "uAsync",
        {
            Col<&R::mt_uCompId>("mt_uCompId", kEverywhere | kKeyColumn | kOwnerColumn),
            Col<&R::mt_uLibId>("mt_uLibId", kEverywhere | kKeyColumn),
            Col<&R::mt_uId>("mt_uId", kEverywhere | kKeyColumn),
            Col<&R::mt_strName>("mt_strName"),
            Col<&R::mt_uYouXiaoQi>("mt_uYouXiaoQi"),
            Col<&R::mt_uYajin>("mt_uYajin"),
            Col<&R::mt_uHuifei>("mt_uHuifei"),
            Col<&R::mt_uPower>("mt_uPower"),
            Col<&R::mt_uShouFeiMode>("mt_uShouFeiMode"),
            MoneyCol<&R::mt_dFeiYong>("mt_dFeiYong"),
            Col<&R::mt_uTimes>("mt_uTimes"),
            MoneyCol<&R::mt_dChaoQiJs>("mt_dChaoQiJs"),
            // The cache file has the column, but no cache writer fills it: it reads 0 there.
            Col<&R::mt_uChiShuXz>("mt_uChiShuXz", kOnServer),
            Col<&R::mt_uChiShuCount>("mt_uChiShuCount"),
            Col<&R::mt_uRenewTimes>("mt_uRenewTimes"),
            Col<&R::mt_uChiShuDay>("mt_uChiShuDay"),
            RealCol<&R::mt_dLostBei>("mt_dLostBei", 6, 6),
            // The cache keeps the discount to two decimals.
            RealCol<&R::mt_fZheKou>("mt_fZheKou", 6, 2),
            Col<&R::mt_uHoliday>("mt_uHoliday"),
            Col<&R::uOperId>("mt_uOperId", kInCache | kCacheOwn),
            Col<&R::strOperText>("mt_strOperDate", kInCache | kCacheOwn),
        });
    return table;
}

CardTypeRec CardTypeRec::FromRemoteRow(const dbRow& r)
{
    // Leaves out the company, so mt_uCompId keeps its default. ReadCardTypeRow is the reader for
    // rows that should fill it.
    static const ColumnSet<CardTypeRec> read = CardTypeColumns().Select(kOnServer, kOwnerColumn);
    CardTypeRec t;
    read.Read(t, r);
    return t;
}

CardTypeRec ReadCardTypeRow(const dbRow& r)
{
    static const ColumnSet<CardTypeRec> read = CardTypeColumns().Select(kOnServer);
    CardTypeRec t;
    read.Read(t, r);
    return t;
}

// Most columns have older names, but the branch, mt_uPower and mt_uChiShuXz are looked up under
// their present ones, so the query has to deliver them that way. The company and the cache's
// operator fields are not set.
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

// The texts are listed by hand, so one added to the struct must be added here too; otherwise a set
// holding only that text would count as empty. mem_strExpDate is tested although MemberColumns has
// no column for it.
bool MemberRareTexts::IsEmpty() const
{
    for (const QString* text : {&mem_strNickName, &mem_strShenFenz, &mem_strPwd, &mem_strExpDate, &strReferrer,
                                &strInfoFrom, &strLevl, &strSchool, &strPeiTong, &strFather, &strTelDad, &strDadUnit,
                                &strMother, &strTelMom, &strMomUnit})
        if (!text->isEmpty())
            return false;
    return true;
}

// Without a password it returns at once and spares the copying of the set.
void MemberRec::ClearPassword()
{
    if (Rare().mem_strPwd.isEmpty())
        return;
    // The set is changed as a copy and put back whole through SetRare, which keeps the other texts
    // as they were.
    MemberRareTexts texts = Rare();
    texts.mem_strPwd.clear();
    SetRare(std::move(texts));
}

namespace {
// These texts are not direct fields of MemberRec, so Col cannot name them; the accessor takes the
// field inside MemberRareTexts instead.
template <auto F>
using Rare = RareText<MemberRec, F>;
} // namespace

// An edit leaves out the balance and the other money columns, the password and the read count, so
// saving a member's details cannot overwrite them. The texts from strLevl down are on the server
// only and are written by an edit but not by the import.
const ColumnTable<MemberRec>& MemberColumns()
{
    using R = MemberRec;
    constexpr unsigned kEdit = kMemberEdited, kImport = kMemberImported, kBoth = kMemberEdited | kMemberImported;
    static const ColumnTable<R> table("member", "member", "uAsync",
        {
            Col<&R::mem_uId>("mem_uId", kEverywhere | kKeyColumn | kImport),
            Col<&R::mem_uCompId>("mem_uCompId", kEverywhere | kKeyColumn | kOwnerColumn | kImport),
            Col<&R::mem_uLibId>("mem_uLibId", kEverywhere | kKeyColumn | kImport),
            Col<&R::mem_strCardId>("mem_strCardId", kEverywhere | kBoth),
            Col<&R::mem_strName>("mem_strName", kEverywhere | kBoth),
            Col<&R::mem_strJianPin>("mem_strJianPin", kEverywhere | kBoth),
            AccessedCol<Rare<&MemberRareTexts::mem_strNickName>>("mem_strNickName", kEverywhere | kEdit),
            Col<&R::mem_strBirth>("mem_strBirth", kEverywhere | kBoth),
            Col<&R::mem_uSex>("mem_uSex", kEverywhere | kBoth),
            AccessedCol<Rare<&MemberRareTexts::mem_strShenFenz>>("mem_strShenFenz", kEverywhere | kBoth),
            Col<&R::mem_strPhone>("mem_strPhone", kEverywhere | kBoth),
            Col<&R::mem_strEmail>("mem_strEmail", kEverywhere | kBoth),
            Col<&R::mem_uStatu>("mem_uStatu", kEverywhere | kBoth),
            // Counted by the cache itself; the server readers leave it out.
            Col<&R::mem_uReadBkCount>("mem_uReadBkCount", kEverywhere | kCacheOwn | kImport),
            MoneyCol<&R::mem_dYuE>("mem_dYuE", kEverywhere | kImport),
            MoneyCol<&R::fZengSong>("fZengSong", kOnServer | kImport),
            MoneyCol<&R::fWuTuo>("fWuTuo", kOnServer),
            MoneyCol<&R::fWanTuo>("fWanTuo", kOnServer),
            // Read when a query selects it; the cache keeps no password.
            AccessedCol<Rare<&MemberRareTexts::mem_strPwd>>("mem_strPwd", kEverywhere | kSecret | kImport),
            Col<&R::mem_strAddDate>("mem_strAddDate", kEverywhere | kNullWhenEmpty | kImport),
            Col<&R::mem_uAddOper>("mem_uAddOper", kEverywhere | kImport),
            Col<&R::mem_strAddOper>("mem_strAddOper"),
            // Written by the server's clock (now()) wherever a server statement writes it.
            Col<&R::mem_strEditDate>("mem_strEditDate"),
            Col<&R::mem_uEditOper>("mem_uEditOper", kEverywhere | kBoth),
            Col<&R::mem_strEditOper>("mem_strEditOper", kEverywhere | kBoth),
            Col<&R::mem_strRemark>("mem_strRemark", kEverywhere | kBoth),
            Col<&R::strAddr>("strAddr", kEverywhere | kBoth),
            Col<&R::uReferrer>("uReferrer", kEverywhere | kBoth),
            AccessedCol<Rare<&MemberRareTexts::strReferrer>>("strReferrer", kEverywhere | kBoth),
            AccessedCol<Rare<&MemberRareTexts::strInfoFrom>>("strInfoFrom", kEverywhere | kBoth),
            AccessedCol<Rare<&MemberRareTexts::strLevl>>("strLevl", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strSchool>>("strSchool", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strPeiTong>>("strPeiTong", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strFather>>("strFather", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strTelDad>>("strTelDad", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strDadUnit>>("strDadUnit", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strMother>>("strMother", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strTelMom>>("strTelMom", kOnServer | kEdit),
            AccessedCol<Rare<&MemberRareTexts::strMomUnit>>("strMomUnit", kOnServer | kEdit),
        });
    return table;
}

namespace {
const std::string& MemberListText()
{
    // Selects without the password, so a query built from this list does not fetch it. The string
    // has to outlive every use of kMemberColumns, which points into it, and must not be changed.
    static const std::string list = MemberColumns().Select(kOnServer, kSecret).List();
    return list;
}
} // namespace

// Calling the function builds the list first, whatever the order of start-up. The pointer itself
// is set during start-up, so static initialisers in other files must not rely on it.
const char* const kMemberColumns = MemberListText().c_str();

MemberRec MemberRec::FromRemoteRow(const dbRow& r)
{
    // Passes over the read count even when the row has it, as it does with kMemberColumns, but
    // takes the password when a query selected it.
    static const ColumnSet<MemberRec> read = MemberColumns().Select(kOnServer, kCacheOwn);
    MemberRec m;
    read.Read(m, r);
    // Has to follow Read, which brings in mem_uSex.
    m.strSex = SexText(m.mem_uSex);
    return m;
}

CardTypeRec CardTypeRec::FromLocalRow(const dbRow& r)
{
    // Takes in the company and the cache's own operator and time. mt_uChiShuXz is not among the
    // cache columns and keeps its default.
    static const ColumnSet<CardTypeRec> read = CardTypeColumns().Select(kInCache);
    CardTypeRec t;
    read.Read(t, r);
    return t;
}

// The password, fZengSong, fWuTuo, fWanTuo and the texts from strLevl to strMomUnit are not read
// from the cache and keep their defaults. Such a record must not be the source of an edit on the
// server, which writes those texts and would blank them.
MemberRec MemberRec::FromLocalRow(const dbRow& r)
{
    // Only the cache's own columns: a local row reads an absent column as -1.
    static const ColumnSet<MemberRec> read = MemberColumns().Select(kInCache, kSecret);
    MemberRec m;
    read.Read(m, r);
    m.strSex = SexText(m.mem_uSex);
    return m;
}
