#pragma once
// Members (table member) and the card types of a branch (table MemType).

#include "data/records/compacttext.h"
#include "data/records/recordstore.h"

#include <QString>

#include <cstdint>

class dbRow;
template <class Rec>
class ColumnTable;

// One card type of a branch: lending mode, limits, fees.
struct CardTypeRec {
    int mt_uId = 0;
    QString mt_strName;
    int mt_uCompId = 0;
    int mt_uLibId = 0;
    int mt_uYouXiaoQi = 0; // validity in months
    int mt_uYajin = 0;
    int mt_uHuifei = 0;
    int mt_uPower = 0;
    int mt_uShouFeiMode = 0; // 0 包月, 1 次卡, 2 馆内阅读, 3 赠送卡
    float mt_dFeiYong = 0;
    int mt_uTimes = 0;
    float mt_dChaoQiJs = 0;
    int mt_uChiShuXz = 0;
    int mt_uChiShuCount = 0;
    int mt_uRenewTimes = 0;
    int mt_uChiShuDay = 0;
    float mt_dLostBei = 0;
    int mt_uHoliday = 0;
    float mt_fZheKou = 0;
    // Kept by the card-type editor for itself; the store never writes them.
    int uOperId = 0;
    QString strOperText;
    int nEditState = 0;

    // Every server column but the company and the edit time.
    static CardTypeRec FromRemoteRow(const dbRow& row);
    // A card-type row of the older single-machine database (its own column names).
    static CardTypeRec FromOldLocalRow(const dbRow& row);
    // A memtype row of the company's cache file, with the company and the editor's two fields.
    static CardTypeRec FromLocalRow(const dbRow& row);
};

// mt_uShouFeiMode of a gift card type.
constexpr int kGiftCardMode = 3;

// FromRemoteRow plus the company.
CardTypeRec ReadCardTypeRow(const dbRow& row);
// Every column of a card type, on the server and in the cache file.
const ColumnTable<CardTypeRec>& CardTypeColumns();

// The display word of a sex code: "男" for 0, "女" for any other value.
QString SexText(int sex);

// The texts most members leave empty: nickname, ID number, referral, school and family,
// the password and the older database's expiry.
struct MemberRareTexts {
    QString mem_strNickName;
    QString mem_strShenFenz;
    // The typed password before AddNewMember; a bcrypt hash once stored or read.
    QString mem_strPwd;
    QString mem_strExpDate; // members of the older database only
    QString strReferrer;
    QString strInfoFrom;
    QString strLevl;
    QString strSchool;
    QString strPeiTong;
    QString strFather;
    QString strTelDad;
    QString strDadUnit;
    QString strMother;
    QString strTelMom;
    QString strMomUnit;

    bool IsEmpty() const;
};

// The server table of the member records.
constexpr const char* kMemberTable = "member";

// One member of a branch: a reader or a student.
struct MemberRec {
    int mem_uId = 0;
    int mem_uCompId = 0;
    int mem_uLibId = 0;
    std::uint8_t mem_uSex = 0;
    std::uint8_t mem_uStatu = 0;
    CompactText mem_strCardId; // member number, "HY%08d" unless the page gave one
    CompactText mem_strName;
    CompactText mem_strJianPin;
    CompactText mem_strBirth;
    CompactText strSex;
    CompactText mem_strPhone;
    CompactText mem_strEmail;
    int mem_uTypeId = 0; // card type, uses left and expiry: members of the older database only
    int mem_uReadBkCount = 0;
    float mem_dYuE = 0;
    float fZengSong = 0;
    float fWuTuo = 0;
    float fWanTuo = 0;
    int mem_uLeftTimes = 0;
    int mem_uAddOper = 0;
    CompactText mem_strAddDate;
    CompactText mem_strAddOper;
    CompactText mem_strEditDate;
    CompactText mem_strEditOper;
    CompactText mem_strRemark;
    CompactText strAddr;
    int mem_uEditOper = 0;
    int uReferrer = 0;
    // In memory only.
    std::uint8_t bAllowDebt = 1;    // the payment dialog may leave a debt for this member
    std::uint8_t bNameChanged = 0;  // UpdateMember copies the name into the tables that repeat it
    std::uint8_t bMergeChanged = 0; // the member merge changed this record

    const MemberRareTexts& Rare() const { return rare.Get(); }
    MemberRareTexts& EditRare() { return rare.Edit(); }
    // Takes the texts as a whole; all empty, the record keeps no block for them.
    void SetRare(MemberRareTexts&& texts) { rare.Set(std::move(texts)); }
    // The password forgotten (the cache keeps none), with the block when nothing else is in it.
    void ClearPassword();

    // A company's cache holds them by the ten thousand: slots of a pool, not one allocation each.
    static void* operator new(std::size_t size) { return TakePooledRecord(size); }
    static void operator delete(void* record, std::size_t size) noexcept { GivePooledRecord(record, size); }

    // Every column but the loan count; the password only when the query selected it.
    static MemberRec FromRemoteRow(const dbRow& row);
    // A member row of the company's cache file: its columns only (the cache keeps no password);
    // the fields it has no column for keep their defaults.
    static MemberRec FromLocalRow(const dbRow& row);

private:
    RareFields<MemberRareTexts> rare;
};

// Every column of a member, on the server and in the cache file. The subsets: what an edit
// of the member writes, and the row the import writes.
const ColumnTable<MemberRec>& MemberColumns();
constexpr unsigned kMemberEdited = 1u << 8; // the first of the tables' own flags
constexpr unsigned kMemberImported = 1u << 9;

// Every server column of a member but the password, for the SELECTs of lists and loads.
extern const char* const kMemberColumns;
