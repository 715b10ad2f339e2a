#pragma once
// Library desk records: a copy of a book in a branch (table libbook), a loan (table bkbrow),
// the borrowing query's filter, and the entries of a member's cart.

#include "data/money.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class dbRow;
struct MemberCardRec;
template <class Rec>
class ColumnTable;

// One copy of a title in a branch, with the names of its shelf, category and publisher.
// Fields marked "old" are filled only from the older single-machine database.
struct LibBookRec {
    int lbk_uId = 0;
    int lbk_uCompId = 0;
    int lbk_uLibId = 0;
    int lbk_uPubBkId = 0;
    QString lbk_strTiaoma; // barcode
    int lbk_uShuJiaId = 0;
    QString strShelfName; // joined
    int lbk_uBkStatu = 0;
    QString bk_strISBN;
    QString bk_strName;
    QString bk_strJianPin;
    QString lbk_strBkClsId;
    QString bkCls_strName; // joined
    QString bk_strTag;
    int bk_uGclxId = 0;
    QString strGclxName; // old
    QString bk_strAuthor;
    float bk_dPrice = 0;
    int bk_uPressId = 0;
    QString ps_strName; // joined
    QString bk_strPubDate;
    QString bk_strKeyWord;
    QString bk_strCongBian;
    int bk_uPubBanCi = 0;
    QString strPubBanCiName; // old
    QString bk_strGjISSN;
    QString bk_strGnCn;
    std::uint8_t bk_cCbZhouQi = 0;
    QString strCbZhouQiName; // old
    QString bk_strZhuBanDw;
    int bk_cLanguageId = 0;
    QString strLanguageName; // old
    int bk_cKaiBen = 0;
    QString strKaiBenName; // old
    int uFuJianTypeId = 0; // old
    QString bk_strFuJian;
    QString bk_strAddDate; // registration date of the title
    QString bk_strJianJie;
    std::uint8_t bk_cReadAge = 0;
    int lbk_uLockMemId = 0;
    QString lbk_tmLockTime;
    int lbk_uBrowTimes = 0;
    QString lbk_strAddDate;
    int lbk_uAddOperId = 0;
    QString strAddOperName; // old
    QString lbk_strEditDate;
    int lbk_uEditOperId = 0;
    QString lbk_strRemark;
    int lbk_hasPic = 0; // never read from a row; set from the title when it is linked
    int lbk_uTuiJian = 0;
    QString lbk_strTuiJianReason;
    // In memory only.
    int uHoldForMemId = 0; // the member a cart hold is taken for
    int lNum = 0;          // copies of the title, from the low-stock query
    float lbk_fZheKou = 0;
    int uSynced = 0;                    // old
    int num = 0, borwnum = 0, selnum = 0; // old: copies, lent and sold copies of the title
    int browTimes = 0;                  // old loan count
    float fSalePrice = 0;               // the price agreed for a cart purchase

    // The libbook columns and the joined names; a missing column reads as 0 or empty.
    static LibBookRec FromRemoteRow(const dbRow& row);
    // Every field of other, but without the recommendation, the added-by name and the
    // title count: the copy that the desks put into carts.
    static LibBookRec CopyFrom(const LibBookRec& other);
    // folder + "<public book id>.jpg", empty while no title is linked.
    QString CoverFileName(const QString& folder) const;
};

// Every column of a copy (server only: the cache file keeps no copies) and the names its
// queries join in. The subsets: what an edit of the copy writes, and the whole row the import
// and the recycle bin write.
const ColumnTable<LibBookRec>& CopyColumns();
constexpr unsigned kCopyEdited = 1u << 8; // the first of the tables' own flags
constexpr unsigned kCopyWhole = 1u << 9;

// The ISBN a barcode carries: the barcode itself when it is 13 digits beginning with "978",
// or, for the copies split from one such copy ("9787111111111-1", "-2"), the part before the
// dash; else empty. Other numbers that merely begin with 978 carry none.
QString IsbnOfBarcode(const QString& barcode);

// One shared title (table pubBook), the same for every company and branch.
struct PubBookRec {
    int bk_uId = 0;
    QString bk_strName;
    QString bk_strJianPin;
    QString bk_strTag;
    int bk_uGclxId = 0;
    QString bk_strAuthor;
    double bk_dPrice = 0.0;
    int bk_uPublishId = 0;
    QString bk_strPubDate;
    QString bk_strKeyWord;
    QString bk_strISBN;
    QString bk_strCongBian;
    int bk_uPubBanCi = 0;
    QString bk_strGjISSN; // travels with the record; pubBook has no column for it
    QString bk_strGnCn;
    QString bk_strCbZhouQi;
    QString bk_strZhuBanDw;
    std::uint8_t bk_cLanguage = 0;
    int bk_uKaiBen = 0;
    QString bk_strFuJian;
    QString bk_strAddDate;
    QString bk_strJianJie;
    QString bk_strRemark;
    QString bk_strReadAge;
    int bk_uSupLib = 0;
    int bk_uBkStatu = 0; // 1: made from copies, later copies may complete it; 0: never changed by a copy
    int bk_hasPic = 0;

    // The title of a copy. The copy itself changes first: a publication date "NULL" becomes
    // empty, and without an ISBN the ISBN its barcode carries (IsbnOfBarcode) becomes its ISBN.
    static PubBookRec FromLibBook(LibBookRec& copy);
    // A pubBook row. An ISBN not beginning with "978" reads as empty; the pinyin initials are not read.
    static PubBookRec FromRemoteRow(const dbRow& row);
    // Fills this record's empty fields from other, only when this status is not 0; true when
    // anything changed.
    bool MergeMissing(const PubBookRec& other);
};

// Loan status (bkbor_uBkStau).
enum BorrowStatus : int {
    kBorrowReturned = 0,
    kBorrowOrderedOnline = 2,
    kBorrowLent = 3,
    kBorrowReturnAnnounced = 4,
};

// One loan or in-library reading.
struct BorrowRec {
    int bkbor_uLsh = 0; // serial, 0 until the row exists
    int bkbor_uLibId = 0; // lending branch
    int bkbor_uCompId = 0;
    int bkbor_uMemId = 0;
    QString bkbor_strMemName;
    QString bkbor_strMemCId;
    QString strMemBirth; // old
    QString strMemPhone; // joined from the cards by the reminder queries
    int uBorrowDays = 0; // days added to the due date by a loan or renewal
    int bkbor_uBkId = 0;
    int lbk_uPubBkId = 0;
    int bkbor_uMemLibId = 0; // the member's own branch
    int uCardLibId = 0;      // in memory: the card's branch, when not the member's (a merged card)
    QString bkbor_strBkTiaoMa;
    QString bkbor_strBkISBN;
    QString bkbor_strBkName;
    QString strJianPin; // old
    QString bkbor_strBrowDate;
    QString bkbor_strYHuanDate;
    QString bkbor_strRetDate;
    int bkbor_uRenewTime = 0;
    int bkbor_uBrowOper = 0;
    QString bkbor_strRenewOper;
    int bkbor_uRetunOper = 0;
    int bkbor_uBkStau = 0;
    QString bkbor_strRemark;
    int days = 0; // overdue days, computed by the reminder queries
    QString bkbor_strEditDate;
    QString strShelfName; // joined
    QString ps_strName;   // joined
    QString bk_strAuthor; // joined
    int cnt = 0;          // rankings
    int val = 0;          // rankings
    Money fReturnFee;     // in memory: the fee of a cart return entry

    // The bkbrow columns of a plain select.
    static BorrowRec FromRemoteRow(const dbRow& row);
    // A new loan of the copy to the card's member, whose own branch is memberBranchId (status 3);
    // the two dates are for display, the server computes the stored ones.
    static BorrowRec FromCartLine(const LibBookRec& copy, const MemberCardRec& card, int memberBranchId,
                                  int operatorId);
    // A row of the older single-machine borrow view.
    static BorrowRec FromOldLocalRow(const dbRow& row);
};

// The reader of every loan list: the bkbrow columns but the edit date, and the joined
// phone, overdue days, author, shelf and publisher names.
BorrowRec ReadBorrowRec(const dbRow& row);
// Every column of a loan (server only), with the names the lists join in.
const ColumnTable<BorrowRec>& LoanColumns();
constexpr unsigned kLoanUnread = 1u << 8;  // written, but left out by the readers
constexpr unsigned kLoanStamped = 1u << 9; // the edit time, set by the server's clock

// Sale status (bs_uStatu).
enum SaleStatus : int {
    kSaleSold = 0,
    kSaleReturned = 1,
};

// One sold copy (table bkSale).
struct SaleRec {
    int bs_uId = 0; // serial per branch
    int bs_uCompId = 0;
    int bs_uLibId = 0;
    int bs_uBkId = 0; // copy id
    int bs_uPubId = 0;
    QString bs_strTiaoMa;
    QString bs_strIsbn;
    QString bs_strBkName;
    QString bs_strBkJianPin;
    int bs_uMemId = 0; // -1: a buyer who is no member
    QString bs_strMemName;
    QString bs_strMemCId;
    float bs_dSPrice = 0;
    int bs_uStatu = 0;
    QString bs_strSaleDate;
    int bs_uSaleOper = 0;
    QString strSaleOperName; // joined (soper)
    float bs_dTuiPrice = 0;
    QString bs_strTuiDate;
    int bs_uTuiOper = 0;
    QString strTuiOperName; // joined (toper); also the operator name of a refund
    QString bs_strMemo;

    // The bkSale columns; the joined names are the lists' business.
    static SaleRec FromRemoteRow(const dbRow& row);
};

// Every column of a sale (server only). The subsets: what an edit writes, the serial, and the
// sale's date.
const ColumnTable<SaleRec>& SaleColumns();
constexpr unsigned kSaleEdited = 1u << 8;
constexpr unsigned kSaleSerial = 1u << 9;
constexpr unsigned kSaleDated = 1u << 10;

// What the borrowing query looks for; the page that holds it owns it.
struct BorrowQueryFilterRec {
    int uBkId = 0;       // 0: any copy
    QString strTiaoma;   // empty: any barcode
    int uMemId = 0;      // 0: any member
    int nStatus = -1;    // -1 any; 4 states 3 and 4; another value that state
    QString strSearch;   // empty: none
    QString strFrom;     // empty: open
    QString strTo;       // empty: open
    int nReserved1 = 0;  // not read by the query
    int nReserved2 = 0;
};

// ---- member carts ----

// What a cart entry asks the checkout to do.
enum CartAction : int {
    CART_BORROW = 0,
    CART_RETURN = 1,
    CART_RENEW = 2,
    CART_BUY = 3,
};

// One entry of a member's cart: a copy to borrow or buy, or a loan to return or renew.
// The entry owns its record.
class CartItem {
public:
    static std::unique_ptr<CartItem> MakeBorrow(const LibBookRec& copy);
    // copy.fSalePrice carries the agreed price.
    static std::unique_ptr<CartItem> MakeBuy(const LibBookRec& copy);
    static std::unique_ptr<CartItem> MakeReturn(const BorrowRec& loan);
    static std::unique_ptr<CartItem> MakeRenew(const BorrowRec& loan);

    [[nodiscard]] int Action() const { return m_action; }
    // The copy of a borrow or buy entry, else null.
    LibBookRec* Copy() const { return m_copy.get(); }
    // The loan of a return or renew entry, else null.
    BorrowRec* Loan() const { return m_loan.get(); }

    // Frees the record now; the entry's own end frees it anyway.
    void FreeRecord();

private:
    CartItem(int action, std::unique_ptr<LibBookRec> copy, std::unique_ptr<BorrowRec> loan);

    int m_action;
    std::unique_ptr<LibBookRec> m_copy;
    std::unique_ptr<BorrowRec> m_loan;
};

// The ordered entries of one card's cart. A cart belongs to one card object: a copy of a
// card record starts with an empty cart, and assigning a card record to another leaves the
// target's cart as it was. Moving a card record moves its cart.
class CartItems {
    using List = std::vector<std::unique_ptr<CartItem>>;

public:
    using value_type = List::value_type;
    using iterator = List::iterator;
    using const_iterator = List::const_iterator;
    using size_type = List::size_type;

    CartItems() = default;
    ~CartItems();
    CartItems(const CartItems&) noexcept {}
    CartItems& operator=(const CartItems&) noexcept { return *this; }
    CartItems(CartItems&&) noexcept = default;
    CartItems& operator=(CartItems&&) noexcept = default;

    iterator begin() { return Items().begin(); }
    iterator end() { return Items().end(); }
    const_iterator begin() const { return Items().begin(); }
    const_iterator end() const { return Items().end(); }
    size_type size() const { return m_items ? m_items->size() : 0; }
    bool empty() const { return !m_items || m_items->empty(); }
    const value_type& operator[](size_type i) const { return (*m_items)[i]; }
    const value_type& front() const { return m_items->front(); }
    const value_type& back() const { return m_items->back(); }

    void push_back(std::unique_ptr<CartItem> item);
    iterator erase(const_iterator at) { return m_items->erase(at); }
    // Removes and returns the entry, or null when it is not in this cart.
    std::unique_ptr<CartItem> take(const CartItem* item);
    void clear() { m_items.reset(); }

private:
    // Most cards never hold a cart: the list is made by the first entry.
    List& Items() const;
    std::unique_ptr<List> m_items;
};
