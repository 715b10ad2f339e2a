#pragma once
// The cart window: the entries of the current cart with their amounts, removing one or all of
// them, and the checkout (payment dialog, then one transaction for every entry and the payment).
// It follows the main window's current cart; the checkout settles the cart it shows when the
// button is pressed, throughout, whatever becomes current meanwhile.

#include "data/records/records_members.h"
#include "library/desk/checkout.h"
#include "shell/carts.h"
#include "ui/recordrows.h"

#include <QDialog>

#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class CartItem;
class QLineEdit;
class QPushButton;
struct BorrowRec;
struct CardTypeRec;
struct MemberRec;
struct PaymentRec;

class CDlgCarDetail : public QDialog {
    Q_OBJECT

public:
    explicit CDlgCarDetail(QWidget* parent = nullptr);
    ~CDlgCarDetail() override;

    // Rebuilds the rows, caption and fields from the main window's current cart.
    void RefreshCart();
    // The fee of a return entry now, stored in the loan.
    Money ReturnFee(BorrowRec* loan);
    // The amount due for the cart shown.
    Money CartTotal();
    // "去结算": the checkout act on the cart shown, then its result.
    void Checkout();
    // "删除选中" and "清空推车".
    void OnRemoveSelected();
    void OnEmptyCart();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QPushButton* RemoveButton() const { return m_btnRemove; }
    QPushButton* EmptyButton() const { return m_btnEmpty; }
    QPushButton* CheckoutButton() const { return m_btnCheckout; }
    QLineEdit* CardNumberField() const { return m_cardNumber; }
    QLineEdit* MemberNameField() const { return m_memberName; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The card shown, its type and the member paying (the non-member record for member id -1);
    // each looked up again, so that a reload of the cache never leaves a stale pointer here.
    MemberCardRec* Card() const;
    const CardTypeRec* CardType() const;
    const MemberRec* Member() const;
    void SetButtonsEnabled(bool on);
    // The card's borrow entries give their copies back on the server (one connection, which may fail).
    void ReleaseHeldCopies(const MemberCardRec& card, const std::vector<const CartItem*>& items);

    bool m_hasCard = false;
    CartCardKey m_card;
    mutable MemberRec m_nonMember;
    CFilterBarGridCtrl* m_grid = nullptr;
    std::unique_ptr<CRecordRows<CartItem>> m_rows;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnEmpty = nullptr;
    QPushButton* m_btnCheckout = nullptr;
    QLineEdit* m_cardNumber = nullptr;
    QLineEdit* m_memberName = nullptr;
};

// The window the cart command builds (the main window adopts it).
std::unique_ptr<QWidget> CreateCartWindow();
