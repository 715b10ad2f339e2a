#pragma once
// Membership cards (table memBkCards): what lets a member borrow.

#include "data/records/records_library.h"

#include "data/records/compacttext.h"
#include "data/records/recordstore.h"

#include <QDate>
#include <QString>

#include <cstdint>

class dbRow;
struct CardTypeRec;
struct MemberRec;
template <class Rec>
class ColumnTable;

// Card status (uStatu).
enum CardStatus : std::uint8_t {
    kCardNormal = 0,
    kCardLost = 1,
    kCardSuspended = 2,
    kCardCancelled = 3,
    kCardDepositUnpaid = 4,
    kCardExpired = 5, // set in memory for a normal card past its expiry day
    kCardClosed = 9,  // cancelled; the active-card load leaves out 9 and above
};

// Today as the card expiry rule compares it: "yyyy-MM-dd" of the settable clock.
QString CardExpiryToday();
// The status as stored: expired is how a normal card past its day reads.
int StoredCardStatus(int status);

// The texts most cards leave empty: the renewal's date and new expiry, and the remark.
struct CardRareTexts {
    QString strNewExpDate; // the expiry a renewal writes
    QString strRenewDate;
    QString strRemark;

    bool IsEmpty() const { return strNewExpDate.isEmpty() && strRenewDate.isEmpty() && strRemark.isEmpty(); }
};

struct MemberCardRec {
    int uId = 0;
    int uLibId = 0;
    int uCompId = 0;
    int uMemId = 0;
    CompactText strMemCId; // card number
    CompactText strMemName;
    CompactText strJianPin;
    CompactText strSex;
    CompactText strMemPhone;
    std::uint8_t uMemSex = 0;
    std::uint8_t uStatu = 0;
    int uTypeId = 0;
    CompactText strTpName;
    int uLeftTimes = 0;
    int uValidMonths = 0; // from the card type: the validity of a new card
    int uBorrowDays = 0;  // set by the checkout from the card type, never read from a row
    int uAddOper = 0;
    CompactText strAddDate;
    CompactText strExpDate;
    CompactText strAddOper;
    CompactText strEditDate;
    int uEditOper = 0;
    int uSaleTeacher = 0;
    int uRenewTeacher = 0;
    CompactText strEditOper;
    // In memory only: the member's cart at the desks, in the order the entries were added.
    CartItems cartItems;

    const CardRareTexts& Rare() const { return rare.Get(); }
    CardRareTexts& EditRare() { return rare.Edit(); }
    // Takes the texts as a whole; all empty, the record keeps no block for them.
    void SetRare(CardRareTexts&& texts) { rare.Set(std::move(texts)); }

    // A company's cache holds them by the ten thousand: slots of a pool, not one allocation each.
    static void* operator new(std::size_t size) { return TakePooledRecord(size); }
    static void operator delete(void* record, std::size_t size) noexcept { GivePooledRecord(record, size); }

    // A normal card whose expiry day lies before today (the settable clock) reads as expired.
    static MemberCardRec FromRemoteRow(const dbRow& row);
    // The same with today given as CardExpiryToday() gives it: readers of many rows take it once.
    static MemberCardRec FromRemoteRow(const dbRow& row, const QString& today);
    // A membkcards row of the company's cache file (the server's columns): the status as
    // stored, without the expiry rule.
    static MemberCardRec FromLocalRow(const dbRow& row);
    // A new card (id 0) of the member with the card type; AddCard asks the server for the expiry.
    static MemberCardRec FromMemberAndType(const MemberRec& member, const CardTypeRec& type);
    // The one card a member of the older single-machine database carried: it takes the member's id.
    static MemberCardRec FromOldMember(const MemberRec& member, const CardTypeRec& type);

private:
    RareFields<CardRareTexts> rare;
};

// Every column of a card: the server's and the cache file's rows carry the same. The subsets:
// what an edit of the card writes, and the row the import writes.
const ColumnTable<MemberCardRec>& CardColumns();
constexpr unsigned kCardEdited = 1u << 8; // the first of the tables' own flags
constexpr unsigned kCardImported = 1u << 9;

// The expiry `months` after base. The day of the month is kept; a day the new month does
// not have runs on into the next month (31 January + 1 month: 3 March, 2 March in a leap
// year). Every renewal date comes from here, not from the server's calendar, which would
// stop at the month's last day.
QDate RenewalExpiry(const QDate& base, int months);
// Whether the text is a day the expiry column holds ("yyyy-MM-dd", up to 9999-12-31).
bool StorableExpiry(const QString& day);
// The refusal of an expiry that months would carry past what the column holds.
QString ExpiryOutOfRangeText(int months);

// What a renewal's page read of the card and what the renewal buys: the expiry, uses and
// status the page decided from, and the months of the periods paid for.
struct RenewalBasis {
    QString expiry;
    int uses = 0;
    int months = 0;
    int status = kCardNormal;
};
// The staged renewal applied to the card as the server holds it: the dialog's date while the
// server still holds the expiry the page showed, else the months counted on from the server's
// expiry (another desk renewed meanwhile: each fee buys its own period); the uses the dialog
// added, on top of the server's.
void RebaseRenewal(MemberCardRec& staged, const MemberCardRec& server, const RenewalBasis& basis);

// The status as the card lists show it: "正常(0)", "挂失(1)" ... "错误" for an unknown one.
QString CardStatusText(int status);
// The status word of a card a desk refuses: "已挂失" (1) to "未缴纳押金" (4), "状态出错" else.
QString CardRefusalStatusText(int status);
