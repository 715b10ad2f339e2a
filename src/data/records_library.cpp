/*
 * Reads library copies and loans from server rows and keeps the carts in which such records wait
 * with an action. A cart item owns its own duplicate of one record: a LibBookRec for borrowing or
 * buying, a BorrowRec for returning or renewing. The cart owns its items through unique_ptr;
 * push_back hands ownership in and take hands it out again, so an item has one owner at a time.
 */
#include "data/records_library.h"

#include "data/dbbase.h"

#include <algorithm>

// Cells are matched by column name, and the prefixes differ within one row (lbk_, bk_, bkCls_, ps_
// or none), so the query must deliver them all under these exact names. strAddOperName is not read
// here and keeps its default.
LibBookRec LibBookRec::FromRemoteRow(const dbRow& r)
{
    LibBookRec b;
    b.lbk_uId = r.GetInt("lbk_uId");
    b.lbk_uCompId = r.GetInt("lbk_uCompId");
    b.lbk_uLibId = r.GetInt("lbk_uLibId");
    b.lbk_uPubBkId = r.GetInt("lbk_uPubBkId");
    b.lbk_strTiaoma = r.GetString("lbk_strTiaoma");
    b.lbk_uShuJiaId = r.GetInt("lbk_uShuJiaId");
    b.strShelfName = r.GetString("strShelfName");
    b.lbk_uBkStatu = r.GetInt("lbk_uBkStatu");
    b.bk_strISBN = r.GetString("bk_strISBN");
    b.bk_strName = r.GetString("bk_strName");
    b.bk_strJianPin = r.GetString("bk_strJianPin");
    b.lbk_strBkClsId = r.GetString("lbk_strBkClsId");
    b.bkCls_strName = r.GetString("bkCls_strName");
    b.bk_strTag = r.GetString("bk_strTag");
    b.bk_uGclxId = r.GetInt("bk_uGclxId");
    b.bk_strAuthor = r.GetString("bk_strAuthor");
    b.bk_dPrice = r.GetFloat("bk_dPrice");
    b.bk_uPressId = r.GetInt("bk_uPressId");
    b.ps_strName = r.GetString("ps_strName");
    b.bk_strPubDate = r.GetString("bk_strPubDate");
    b.bk_strKeyWord = r.GetString("bk_strKeyWord");
    b.bk_strCongBian = r.GetString("bk_strCongBian");
    b.bk_uPubBanCi = r.GetInt("bk_uPubBanCi");
    b.bk_strGjISSN = r.GetString("bk_strGjISSN");
    b.bk_strGnCn = r.GetString("bk_strGnCn");
    // The cell is read as an int and cut to eight bits: 0 to 255 survive unchanged, while 256
    // would become 0 and -1 would become 255.
    b.bk_cCbZhouQi = static_cast<std::uint8_t>(r.GetInt("bk_cCbZhouQi"));
    b.bk_strZhuBanDw = r.GetString("bk_strZhuBanDw");
    b.bk_cLanguageId = r.GetInt("bk_cLanguageId");
    b.bk_cKaiBen = r.GetInt("bk_cKaiBen");
    b.bk_strFuJian = r.GetString("bk_strFuJian");
    b.bk_strAddDate = r.GetString("bk_strAddDate");
    b.bk_strJianJie = r.GetString("bk_strJianJie");
    b.bk_cReadAge = static_cast<std::uint8_t>(r.GetInt("bk_cReadAge"));
    b.lbk_uLockMemId = r.GetInt("lbk_uLockMemId");
    b.lbk_tmLockTime = r.GetString("lbk_tmLockTime");
    b.lbk_uBrowTimes = r.GetInt("lbk_uBrowTimes");
    b.lbk_strAddDate = r.GetString("lbk_strAddDate");
    b.lbk_uAddOperId = r.GetInt("lbk_uAddOperId");
    b.lbk_strEditDate = r.GetString("lbk_strEditDate");
    b.lbk_uEditOperId = r.GetInt("lbk_uEditOperId");
    b.lbk_strRemark = r.GetString("lbk_strRemark");
    b.lbk_uTuiJian = r.GetInt("lbk_uTuiJian");
    b.lbk_strTuiJianReason = r.GetString("lbk_strTuiJianReason");
    b.lNum = r.GetInt("lNum");
    b.lbk_fZheKou = r.GetFloat("lbk_fZheKou");
    return b;
}

// Duplicates a record except for the recommendation number and its reason, the operator name and
// lNum, which are reset. All other fields, lbk_uId and lbk_strTiaoma among them, still equal the
// source's, so a caller that needs a new identity must set it.
LibBookRec LibBookRec::CopyFrom(const LibBookRec& other)
{
    LibBookRec b = other;
    b.lbk_uTuiJian = 0;
    b.lbk_strTuiJianReason.clear();
    b.strAddOperName.clear();
    b.lNum = 0;
    return b;
}

// One row gives one loan. lbk_uPubBkId is the only column here without the bkbor_ prefix, so a
// query on the loan columns alone does not supply it.
BorrowRec BorrowRec::FromRemoteRow(const dbRow& r)
{
    BorrowRec b;
    b.bkbor_uLsh = r.GetInt("bkbor_uLsh");
    b.bkbor_uLibId = r.GetInt("bkbor_uLibId");
    b.bkbor_uMemId = r.GetInt("bkbor_uMemId");
    b.bkbor_strMemCId = r.GetString("bkbor_strMemCId");
    b.bkbor_strMemName = r.GetString("bkbor_strMemName");
    b.bkbor_uBkId = r.GetInt("bkbor_uBkId");
    b.lbk_uPubBkId = r.GetInt("lbk_uPubBkId");
    b.bkbor_strBkTiaoMa = r.GetString("bkbor_strBkTiaoMa");
    b.bkbor_strBkISBN = r.GetString("bkbor_strBkISBN");
    b.bkbor_strBkName = r.GetString("bkbor_strBkName");
    b.bkbor_strBrowDate = r.GetString("bkbor_strBrowDate");
    b.bkbor_strYHuanDate = r.GetString("bkbor_strYHuanDate");
    b.bkbor_strRetDate = r.GetString("bkbor_strRetDate");
    b.bkbor_uRenewTime = r.GetInt("bkbor_uRenewTime");
    b.bkbor_uBrowOper = r.GetInt("bkbor_uBrowOper");
    b.bkbor_strRenewOper = r.GetString("bkbor_strRenewOper");
    b.bkbor_uRetunOper = r.GetInt("bkbor_uRetunOper");
    b.bkbor_uBkStau = r.GetInt("bkbor_uBkStau");
    b.bkbor_strRemark = r.GetString("bkbor_strRemark");
    b.bkbor_strEditDate = r.GetString("bkbor_strEditDate");
    return b;
}

// ---- member carts ----

CartItem::CartItem(int action, std::unique_ptr<LibBookRec> copy, std::unique_ptr<BorrowRec> loan)
    : m_action(action), m_copy(std::move(copy)), m_loan(std::move(loan))
{
}

// The item gets its own duplicate of the record, so later changes to the caller's record do not
// reach the cart. The loan pointer stays null for this action.
std::unique_ptr<CartItem> CartItem::MakeBorrow(const LibBookRec& copy)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_BORROW, std::make_unique<LibBookRec>(copy), nullptr));
}

std::unique_ptr<CartItem> CartItem::MakeBuy(const LibBookRec& copy)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_BUY, std::make_unique<LibBookRec>(copy), nullptr));
}

// Mirror image of the borrow and buy items: the loan is set and the copy is null. Code that
// handles an item must look at the action before it follows either pointer.
std::unique_ptr<CartItem> CartItem::MakeReturn(const BorrowRec& loan)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_RETURN, nullptr, std::make_unique<BorrowRec>(loan)));
}

std::unique_ptr<CartItem> CartItem::MakeRenew(const BorrowRec& loan)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_RENEW, nullptr, std::make_unique<BorrowRec>(loan)));
}

// Drops whichever record the item holds; resetting the null one does nothing, so a second call is
// harmless. The action stays, so afterwards an item can have an action but no record.
void CartItem::FreeRecord()
{
    m_copy.reset();
    m_loan.reset();
}

// Items still in the cart are destroyed with it, which leaves raw pointers to them dangling.
CartItems::~CartItems() = default;

void CartItems::push_back(std::unique_ptr<CartItem> item)
{
    // A null entry would stop every walk of the cart.
    if (item)
        m_items.push_back(std::move(item));
}

// Removes an item and gives it to the caller. The search compares addresses, not contents, so two
// items for the same book stay distinct. An item that is not in this cart gives null and leaves
// the cart unchanged.
std::unique_ptr<CartItem> CartItems::take(const CartItem* item)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [item](const auto& p) { return p.get() == item; });
    if (it == m_items.end())
        return nullptr;
    // Ownership must move out before the erase, which would otherwise destroy the item along with
    // its slot.
    std::unique_ptr<CartItem> out = std::move(*it);
    m_items.erase(it);
    return out;
}
