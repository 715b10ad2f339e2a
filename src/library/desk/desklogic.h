#pragma once
// What the three desks decide without a window: which card may borrow, how many books, which
// copy or loan may go into the current cart, the lock that keeps a copy out of other carts,
// and the sale's discount and price.

#include "data/money.h"
#include <QColor>
#include <QString>

#include <memory>

class CDBRemote;
struct BorrowRec;
struct CardTypeRec;
struct LibBookRec;
struct MemberCardRec;

// A refusal: the message and its caption (empty text: allowed).
struct DeskRefusal {
    QString text;
    QString caption;
    int icon = 0; // MB_ICON... of the box
    bool Refused() const { return !text.isEmpty(); }
};
// Shows the refusal in a message box (OK only).
void ShowDeskRefusal(const DeskRefusal& refusal);

// Copy status (lbk_uBkStatu) as the desks read it: 0 and 1 are on the shelf.
enum DeskCopyStatus : int {
    kDeskCopyOnShelf = 0,
    kDeskCopyHeld = 1, // in a member's cart
    kDeskCopyLocked = 2,
    kDeskCopyLent = 3,
    kDeskCopyReturnAnnounced = 4,
    kDeskCopySold = 5,
};

// ---- the borrowing limit ----

// cfg.ini [holiday]: the temporary raise of the borrowing limit.
struct HolidayRaise {
    bool use = false;
    QString from; // "yyyy-MM-dd", empty: the day itself
    QString to;   // empty: from
    float bkAdd = 0.5f;
    int mode = 0; // 0 multiplies by 1 + bkAdd, else adds bkAdd
    static HolidayRaise FromCfg();
};

// The books a card of the type may hold on day ("yyyy-MM-dd"): mt_uChiShuCount, raised when
// the raise is on, the type takes it and the day lies in the window; truncated toward zero.
int BorrowLimit(const CardTypeRec& type, const HolidayRaise& raise, const QString& day);
// The same with cfg.ini and today.
int BorrowLimit(const CardTypeRec& type);

// ---- texts of the grids ----

// "在馆" for 0 and 1 (1 is a copy held in a cart), "锁定", "借出", "售出", else empty.
QString CopyStatusText(int status);
// The row colour of that status: grey for 2 and 3, pink for 5, else black.
QColor CopyStatusColor(int status);
// The barcode, or "%08d" of the id when it has none.
QString CopyCodeText(const LibBookRec& copy);
QString LoanCodeText(const BorrowRec& loan);
// The picker's colour of a card status: blue lost, grey suspended, red expired, else black.
QColor PickerCardColor(int status);

// ---- the borrowing desk ----

// The checks of a picked card, in order: its type cached, not past its expiry, status 0, a
// counted card with uses left.
DeskRefusal BorrowPickRefusal(const MemberCardRec& card, const CardTypeRec* type, const QString& today);

// The checks before the store when a copy goes into the current cart: a member's cart, the
// copy on the shelf, room under remaining, not in the cart already.
DeskRefusal BorrowEntryRefusal(const MemberCardRec* card, const LibBookRec& copy, int remaining, bool inCart);

// The member's earlier loan of the copy's title lent by the branch.
struct EarlierLoan {
    enum Kind { None, StillOut, Returned, Failed } kind = None;
    QString borrowDate;
    QString returnDate;
    QString error;
};
EarlierLoan FindEarlierLoan(CDBRemote& store, const MemberCardRec& card, int lendingBranchId, const LibBookRec& copy);
// The refusal of a loan still out, or the question of a returned one.
DeskRefusal EarlierLoanRefusal();
QString EarlierLoanQuestion(const EarlierLoan& loan);

// Holds the copy (barcode and branch) for the member on the server: the same member may hold
// it again, another only after 10 minutes. Refused: the message to show.
DeskRefusal HoldCopyForMember(CDBRemote& store, const LibBookRec& copy, int memberId);

// The forced return of the loan the desk showed in its question: the loan closed and the copy
// back on the shelf. A loan closed meanwhile at another desk is left alone and the desk is told
// "借阅记录已被其他操作修改，请刷新后重试". 0, or the code with the text in error.
[[nodiscard]] int ReturnLoanByForce(CDBRemote& store, const BorrowRec& loan, QString& error);

// Appends a borrow entry of the copy to the card's cart (the session's cart notice follows).
void AppendBorrowEntry(MemberCardRec& card, const LibBookRec& copy);

// ---- the return and renewal desk ----

// The cart holds the loan (by serial) as a return or a renewal entry.
bool CartHoldsLoan(const MemberCardRec& card, const BorrowRec& loan);
// The checks when a loan goes into the current cart with the action (CART_RETURN or
// CART_RENEW): a current cart, the loan of that cart's member, and for a renewal a card type
// whose renewals the loan has not used up.
DeskRefusal LoanEntryRefusal(const MemberCardRec* card, const BorrowRec& loan, int action, const CardTypeRec* type);
// "续借全部" refused at once: no card type, or one without renewals.
DeskRefusal RenewAllRefusal(const CardTypeRec* type);
// Appends a return or renewal entry of the loan to the card's cart (the session's cart notice follows).
void AppendLoanEntry(MemberCardRec& card, const BorrowRec& loan, int action);

// ---- the sale desk ----

DeskRefusal BuyEntryRefusal(const MemberCardRec* card, const LibBookRec& copy, bool inCart);
// The copy's own discount when above 0, else the card type's, else 0.
float ProposedDiscount(const LibBookRec& copy, const CardTypeRec* type);
// price x discount for a discount above 0, else the price.
float DiscountedTotal(float price, float discount);
// A typed price, read by Money::FromTyped; an empty text is no number.
TypedMoney ParsePrice(const QString& text, Money& value);
// Appends a purchase entry at the agreed price (the session's cart notice follows).
void AppendBuyEntry(MemberCardRec& card, const LibBookRec& copy, float price);

// The messages shared by the desks.
extern const QString kDeskNoServer;   // "连接服务器失败（可能是网速太慢）"
extern const QString kDeskTip;        // "提示"
