/*
 * Holds the rules of the borrowing, return and sale desks apart from their windows. For each step
 * a refusal function checks the card, the copy or loan and the cart, and returns the text and
 * caption to show, or an empty refusal when the step is allowed; an append function then puts the
 * entry in the session's cart. Checks run in order and the first one that fails decides the text.
 * The append functions do not check again, so the refusal has to be asked first. Earlier loans,
 * holds and forced returns go to the store, whose result codes are turned into outcomes here.
 */
#include "library/desk/desklogic.h"

#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/store/bookstore.h"
#include "data/store/circulationstore.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/session.h"

#include <cmath>

const QString kDeskNoServer = QStringLiteral("连接服务器失败（可能是网速太慢）");
const QString kDeskTip = QStringLiteral("提示");

namespace {

const QString kRemind = QStringLiteral("提醒");
const QString kInCartAlready = QStringLiteral("图书已经加入当前会员的小推车，不能重复添加");
const QString kNotOnShelf = QStringLiteral("你选择的图书当前全部被借出（售出），请下次再借");

// Card types of lending mode 1 count their uses.
constexpr int kCountedMode = 1;

} // namespace

// ---- the borrowing limit ----

HolidayRaise HolidayRaise::FromCfg()
{
    HolidayRaise raise;
    raise.use = CfgHolidayUse();
    raise.from = CfgHolidayFrom();
    raise.to = CfgHolidayTo();
    raise.bkAdd = CfgHolidayBkAdd();
    raise.mode = CfgHolidayMode();
    return raise;
}

// The number of books a card type allows on the given day, raised only when the configuration
// enables it, the type takes part and the day lies in the holiday window.
int BorrowLimit(const CardTypeRec& type, const HolidayRaise& raise, const QString& day)
{
    const int base = type.mt_uChiShuCount;
    if (!raise.use || type.mt_uHoliday == 0 || !HolidayWindowContains(day, raise.from, raise.to))
        return base;
    // Mode 0 adds a share of the base, any other mode a number of books. A base of 5 with bkAdd
    // 0.5 gives 7.5 in mode 0; with bkAdd 2 in another mode it gives 7.
    const float raised = raise.mode == 0 ? float(base) * (1.0f + raise.bkAdd) : float(base) + raise.bkAdd;
    // Fractions are cut off, not rounded, so 7.5 allows 7 books.
    return int(std::trunc(raised));
}

int BorrowLimit(const CardTypeRec& type)
{
    return BorrowLimit(type, HolidayRaise::FromCfg(), ClockNow().date().toString(QStringLiteral("yyyy-MM-dd")));
}

// ---- texts of the grids ----

QString CopyStatusText(int status)
{
    switch (status) {
    // A held copy reads the same as one on the shelf; the hold only shows when another member's
    // lock is attempted.
    case kDeskCopyOnShelf:
    case kDeskCopyHeld:
        return QStringLiteral("在馆");
    case kDeskCopyLocked:
        return QStringLiteral("锁定");
    case kDeskCopyLent:
        return QStringLiteral("借出");
    case kDeskCopySold:
        return QStringLiteral("售出");
    default:
        return {};
    }
}

QColor CopyStatusColor(int status)
{
    if (status == kDeskCopyLocked || status == kDeskCopyLent)
        return QColor(200, 200, 200);
    if (status == kDeskCopySold)
        return QColor(255, 200, 200);
    return QColor(0, 0, 0);
}

QString CopyCodeText(const LibBookRec& copy)
{
    // A copy without a barcode shows its id padded to eight digits, so id 123 becomes 00000123.
    return copy.lbk_strTiaoma.isEmpty() ? QString::asprintf("%08d", copy.lbk_uId) : copy.lbk_strTiaoma;
}

QString LoanCodeText(const BorrowRec& loan)
{
    return loan.bkbor_strBkTiaoMa.isEmpty() ? QString::asprintf("%08d", loan.bkbor_uBkId) : loan.bkbor_strBkTiaoMa;
}

QColor PickerCardColor(int status)
{
    switch (status) {
    case kCardLost:
        return QColor(0, 0, 255);
    case kCardSuspended:
        return QColor(150, 150, 150);
    case kCardExpired:
        return QColor(255, 0, 0);
    default:
        return QColor(0, 0, 0);
    }
}

// ---- the borrowing desk ----

DeskRefusal BorrowPickRefusal(const MemberCardRec& card, const CardTypeRec* type, const QString& today)
{
    // Member id -1 is the non-member card, which may buy but not borrow.
    if (card.uMemId == -1)
        return {QStringLiteral("请选择要借书的会员"), QStringLiteral("必须先选择会员"), MB_ICONWARNING};
    // Must come before the counted-mode check below, which reads the type without testing for
    // null.
    if (!type || type->mt_uId == 0)
        return {QStringLiteral("书卡类型关联错误（有可能书卡类型被强制删除)"), kDeskTip, MB_ICONWARNING};
    // Compared as text, which follows the calendar only while both dates have the same zero-padded
    // year-month-day form. The expiry day itself still allows borrowing.
    if (today > card.strExpDate)
        return {QStringLiteral("该账户 超过会员期限 不能借书"), kDeskTip};
    if (card.uStatu != kCardNormal)
        return {QStringLiteral("该账户 ") + CardRefusalStatusText(card.uStatu) + QStringLiteral(" 不能借书"), kDeskTip};
    // Remaining uses matter for counted card types only; other types pass whatever uLeftTimes
    // holds.
    if (type->mt_uShouFeiMode == kCountedMode && card.uLeftTimes <= 0)
        return {QStringLiteral("该账户 借阅次数已经用完，请续费后再借"), kDeskTip};
    return {};
}

DeskRefusal BorrowEntryRefusal(const MemberCardRec* card, const LibBookRec& copy, int remaining, bool inCart)
{
    if (!card || card->uMemId == -1)
        return {QStringLiteral("请选择要借书的会员"), QStringLiteral("必须先选择会员")};
    // Relies on the numeric order of the status constants: locked and everything above it is
    // refused, so a new status must be placed on the right side of kDeskCopyLocked.
    if (copy.lbk_uBkStatu >= kDeskCopyLocked)
        return {kNotOnShelf, kRemind};
    // With 2 remaining, a cart of one entry accepts another and a cart of two refuses.
    if (int(card->cartItems.size()) >= remaining)
        return {QStringLiteral("借书数量已经达到或超过限定的本书，请归还部分书之后再借"), QStringLiteral("数量超限")};
    if (inCart)
        return {kInCartAlready, kRemind};
    return {};
}

EarlierLoan FindEarlierLoan(CDBRemote& store, const MemberCardRec& card, int lendingBranchId, const LibBookRec& copy)
{
    BorrowRec row;
    row.bkbor_uMemId = card.uMemId;
    // The member's loans are recorded with its own branch (after a merge not the card's).
    row.bkbor_uMemLibId = Session().HasCache() ? Session().Cache().MemberBranchOfCard(card) : card.uLibId;
    row.bkbor_uLibId = lendingBranchId;
    row.lbk_uPubBkId = copy.lbk_uPubBkId;
    // Zero marks "no loan found": the row is both the question and the place for the answer, and a
    // number still 0 after the query means the member never had this title here.
    row.bkbor_uLsh = 0;
    EarlierLoan loan;
    // A failed query gets its own kind, so the caller can tell it from a member without an earlier
    // loan.
    if (CCirculationStore(store).GetMemberBorrowOfTitle(row) != 0) {
        loan.kind = EarlierLoan::Failed;
        loan.error = store.GetLastErrorText();
        return loan;
    }
    if (row.bkbor_uLsh == 0)
        return loan;
    loan.kind = row.bkbor_uBkStau != kBorrowReturned ? EarlierLoan::StillOut : EarlierLoan::Returned;
    loan.borrowDate = row.bkbor_strBrowDate;
    loan.returnDate = row.bkbor_strRetDate;
    return loan;
}

DeskRefusal EarlierLoanRefusal()
{
    return {QStringLiteral("当前会员已借过本书且尚未归还，不能再借"), QStringLiteral("重复借阅")};
}

QString EarlierLoanQuestion(const EarlierLoan& loan)
{
    // Both values go into one arg call, which replaces them in a single pass, so a percent sign in
    // the first cannot be taken for a placeholder.
    return QStringLiteral("当前会员已借过本书:\r\n借阅日期：%1 \r\n归还日期：%2 \r\n是否再次借阅？")
        .arg(loan.borrowDate, loan.returnDate);
}

DeskRefusal HoldCopyForMember(CDBRemote& store, const LibBookRec& copy, int memberId)
{
    // The member is written into a copy, so the caller's record does not look held if the lock
    // fails.
    LibBookRec hold = LibBookRec::CopyFrom(copy);
    hold.uHoldForMemId = memberId;
    // Success is 1 here, unlike ReturnLoanByForce, where 1 is the refusal and 0 the success.
    if (CBookStore(store).LockBookCopy(hold) == 1)
        return {};
    // The statement ran and changed nothing: another member's fresh hold, or the copy left the
    // shelf meanwhile. The caption says which when the server said anything.
    const QString error = store.GetLastErrorText();
    return {QStringLiteral("锁定失败，可能因为别的读者先行锁定该图书"), error.isEmpty() ? QStringLiteral("锁定失败") : error,
            MB_ICONWARNING};
}

int ReturnLoanByForce(CDBRemote& store, const BorrowRec& loan, QString& error)
{
    // The return changes only loans still open: 1 is that refusal, any other code a failure.
    const int rc = CCirculationStore(store).ReturnBook(loan);
    if (rc == 1)
        error = ChangedElsewhereText(QStringLiteral("借阅记录"));
    else if (rc != 0)
        error = store.GetLastErrorText();
    // On success the error text is left as the caller passed it, so the code has to be tested, not
    // the text.
    return rc;
}

void AppendBorrowEntry(MemberCardRec& card, const LibBookRec& copy)
{
    // The entry names the member its hold was taken for, so whoever gives the copy back (the
    // cart window, the close of the program) releases that member's hold.
    LibBookRec entry = LibBookRec::CopyFrom(copy);
    entry.uHoldForMemId = card.uMemId;
    Session().AddCartItem(card, CartItem::MakeBorrow(entry));
}

// ---- the return and renewal desk ----

bool CartHoldsLoan(const MemberCardRec& card, const BorrowRec& loan)
{
    // Return and renewal entries both count, so one loan cannot be returned and renewed in the
    // same cart. The loan number is compared together with the branch, as one alone is not taken
    // to identify a loan.
    for (const auto& item : card.cartItems)
        if ((item->Action() == CART_RETURN || item->Action() == CART_RENEW) && item->Loan() &&
            item->Loan()->bkbor_uLsh == loan.bkbor_uLsh && item->Loan()->bkbor_uLibId == loan.bkbor_uLibId)
            return true;
    return false;
}

DeskRefusal LoanEntryRefusal(const MemberCardRec* card, const BorrowRec& loan, int action, const CardTypeRec* type)
{
    if (!card)
        return {QStringLiteral("请先选择会员！"), kDeskTip};
    // A loan goes only into its own borrower's cart: the checkout settles the cart's member.
    if (card->uMemId != loan.bkbor_uMemId)
        return {QStringLiteral("该图书由其他会员（%1）借阅，不能加入当前会员的小推车").arg(loan.bkbor_strMemName), kDeskTip};
    if (CartHoldsLoan(*card, loan))
        return {kInCartAlready, kRemind};
    if (action == CART_RENEW) {
        if (!type)
            return {QStringLiteral("获取书卡类型信息失败"), QStringLiteral("获取书卡类型信息失败")};
        // A loan renewed once under a limit of 2 passes, one renewed twice is refused. The
        // comparison is unsigned, so a negative renewal count turns into a huge number and is
        // refused, while a negative limit lets practically any count through.
        if (unsigned(loan.bkbor_uRenewTime) >= unsigned(type->mt_uRenewTimes))
            return {QStringLiteral("续借次数越限"), kDeskTip};
    }
    return {};
}

DeskRefusal RenewAllRefusal(const CardTypeRec* type)
{
    if (!type)
        return {QStringLiteral("获取书卡类型信息失败"), QStringLiteral("获取书卡类型信息失败")};
    // Catches only a type that allows no renewals at all; how often a single loan was renewed is
    // checked in LoanEntryRefusal.
    if (type->mt_uRenewTimes == 0)
        return {QStringLiteral("续借次数越限"), kDeskTip};
    return {};
}

void AppendLoanEntry(MemberCardRec& card, const BorrowRec& loan, int action)
{
    // Any action other than CART_RENEW makes a return entry.
    Session().AddCartItem(card, action == CART_RENEW ? CartItem::MakeRenew(loan) : CartItem::MakeReturn(loan));
}

// ---- the sale desk ----

DeskRefusal BuyEntryRefusal(const MemberCardRec* card, const LibBookRec& copy, bool inCart)
{
    // Only a missing card is refused; unlike borrowing, id -1 passes, so a non-member can buy.
    if (!card)
        return {QStringLiteral("请选择要购书的会员"), QStringLiteral("必须先选择会员")};
    if (copy.lbk_uBkStatu >= kDeskCopyLocked)
        return {kNotOnShelf, kRemind};
    if (inCart)
        return {kInCartAlready, kRemind};
    return {};
}

float ProposedDiscount(const LibBookRec& copy, const CardTypeRec* type)
{
    // The copy's own discount wins over the card type's, and 0 means none. A copy with 0.9 keeps
    // 0.9 even if the type has 0.8.
    if (copy.lbk_fZheKou > 0)
        return copy.lbk_fZheKou;
    if (type && type->mt_fZheKou > 0)
        return type->mt_fZheKou;
    return 0;
}

// The discount is the factor that remains to be paid: 50 at 0.8 costs 40. With 0 the price stays
// whole instead of becoming nothing.
float DiscountedTotal(float price, float discount) { return discount > 0 ? price * discount : price; }

TypedMoney ParsePrice(const QString& text, Money& value)
{
    // Blank input is answered before the parser runs, so value stays untouched in that case.
    return text.trimmed().isEmpty() ? TypedMoney::NotANumber : Money::FromTyped(text, value);
}

void AppendBuyEntry(MemberCardRec& card, const LibBookRec& copy, float price)
{
    // The agreed price goes into a copy, leaving the record behind the desk's grid unchanged.
    LibBookRec bought = LibBookRec::CopyFrom(copy);
    bought.fSalePrice = price;
    Session().AddCartItem(card, CartItem::MakeBuy(bought));
}

void ShowDeskRefusal(const DeskRefusal& refusal)
{
    ShowMessageBox(refusal.text, refusal.caption, MB_OK | refusal.icon);
}
