/*
 * Shows the current cart as grid rows, removes entries from it and settles it. The dialog keeps
 * only the card's key, and each action looks the card up again through Card(), so a null card has
 * to be handled everywhere. Session signals lead to RefreshCart, which stores the key and rebuilds
 * the rows. Removing entries first gives back the copies held for borrowing, then changes the cart
 * through the session. Checkout fixes the key for its whole run, hides the dialog, and then either
 * shows it again or closes it for good.
 */
#include "library/desk/dlgcardetail.h"

#include "data/appcache.h"
#include "library/desk/deskcart.h"
#include "library/libraryservice.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/carts.h"
#include "shell/loggedinuser.h"
#include "shell/businessact.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace {

constexpr char kEmptyCaption[] = "空小推车";
constexpr char kInLibraryNote[] = "注意:\r\n该会员书卡类型为【馆内阅读】，\r\n图书不可带走，这里做的是借书记录登记";

QString RemoveQuestion(const CartItem& item)
{
    // Borrowing is the fallback text, so an action without a case of its own is asked about as a
    // borrowing.
    const char* text = "是否真的放弃借阅《%1》这本书？";
    switch (item.Action()) {
    case CART_RETURN:
        text = "是否真的暂不归还《%1》这本书？";
        break;
    case CART_RENEW:
        text = "是否真的放弃续借《%1》这本书？";
        break;
    case CART_BUY:
        text = "是否真的放弃购买《%1》这本书？";
        break;
    default:
        break;
    }
    return QString::fromUtf8(text).arg(CartItemTitle(item));
}

// The entry of the cart that a row names, or null (a row left from an earlier rebuild).
const CartItem* FindEntry(const MemberCardRec& card, const CartItem* shown)
{
    // The row's pointer is only compared by address and never dereferenced, because its entry may
    // already have been destroyed.
    const auto at = std::find_if(card.cartItems.begin(), card.cartItems.end(),
                                 [shown](const auto& item) { return item.get() == shown; });
    return at == card.cartItems.end() ? nullptr : at->get();
}

} // namespace

CDlgCarDetail::CDlgCarDetail(QWidget* parent) : QDialog(parent)
{
    // Closing deletes the dialog, while hide() keeps it; Checkout depends on that difference.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kEmptyCaption));
    ApplyWindowBackground(this);

    m_btnRemove = new QPushButton(QStringLiteral("删除选中"), this);
    m_btnEmpty = new QPushButton(QStringLiteral("清空推车"), this);
    m_btnCheckout = new QPushButton(QStringLiteral("去结算"), this);
    int x = 8;
    for (QPushButton* b : {m_btnRemove, m_btnEmpty, m_btnCheckout}) {
        b->setGeometry(x, 8, 75, 26);
        // A push button in a QDialog is auto-default otherwise, and Enter could then press one of
        // these.
        b->setAutoDefault(false);
        x += 83;
    }
    auto* cardLabel = new QLabel(QStringLiteral("会员卡号:"), this);
    cardLabel->setGeometry(x, 12, 60, 20);
    m_cardNumber = new QLineEdit(this);
    m_cardNumber->setReadOnly(true);
    m_cardNumber->setGeometry(x + 62, 10, 90, 22);
    auto* nameLabel = new QLabel(QStringLiteral("会员姓名:"), this);
    nameLabel->setGeometry(x + 160, 12, 60, 20);
    m_memberName = new QLineEdit(this);
    m_memberName->setReadOnly(true);
    // After the three buttons x is 8 + 3 * 83 = 257, so this field starts at 479 and its right()
    // is 558. The width below therefore comes out as 567, not 520.
    m_memberName->setGeometry(x + 222, 10, 80, 22);
    // 520 wide, or as wide as the top row needs.
    resize(std::max(520, m_memberName->geometry().right() + 1 + 8), 360);
    connect(m_btnRemove, &QPushButton::clicked, this, &CDlgCarDetail::OnRemoveSelected);
    connect(m_btnEmpty, &QPushButton::clicked, this, &CDlgCarDetail::OnEmptyCart);
    connect(m_btnCheckout, &QPushButton::clicked, this, &CDlgCarDetail::Checkout);

    m_grid = new CFilterBarGridCtrl(-1, this, this);
    m_grid->Create(QRect(8, m_btnRemove->geometry().bottom() + 1 + 8, 400, 300), this);
    m_grid->AddColumn(QStringLiteral("编号"), 50);
    m_grid->AddColumn(QStringLiteral("图书名称"), 80);
    m_grid->AddColumn(QStringLiteral("行为"), 40);
    m_grid->AddColumn(QStringLiteral("金额"), 40);
    m_grid->EnableColumnAutoSize(true);
    m_rows = std::make_unique<CRecordRows<CartItem>>(*m_grid);
    m_grid->View()->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(61,89,171); color: white; }"));
    // The window follows the current cart and its entries.
    connect(&Session(), &CSession::cartChanged, this, [this] { RefreshCart(); });
    connect(&Session(), &CSession::currentCartChanged, this, [this] { RefreshCart(); });
    RefreshCart();
}

CDlgCarDetail::~CDlgCarDetail() = default;

MemberCardRec* CDlgCarDetail::Card() const { return m_hasCard ? FindCachedCartCard(m_card) : nullptr; }

const CardTypeRec* CDlgCarDetail::CardType() const
{
    const MemberCardRec* card = Card();
    return card && Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
}

// m_nonMember is mutable because this const method has to hand it to PayingMemberOfCard.
const MemberRec* CDlgCarDetail::Member() const
{
    const MemberCardRec* card = Card();
    return card ? PayingMemberOfCard(*card, m_nonMember) : nullptr;
}

void CDlgCarDetail::SetButtonsEnabled(bool on)
{
    for (QPushButton* b : {m_btnRemove, m_btnEmpty, m_btnCheckout})
        b->setEnabled(on);
}

void CDlgCarDetail::RefreshCart()
{
    m_rows->Clear();
    MemberCardRec* card = DeskCurrentCard();
    // The flag and the key must be set before CardType() and Member() are called below, since both
    // find the card through them.
    m_hasCard = card != nullptr;
    m_card = card ? CartCardKey{card->uLibId, card->uId} : CartCardKey{};
    if (!card) {
        setWindowTitle(QString::fromUtf8(kEmptyCaption));
        m_cardNumber->clear();
        m_memberName->clear();
        SetButtonsEnabled(false);
        return;
    }
    const CardTypeRec* type = CardType();
    // Amounts are worked out for the present moment before the row texts are made; CartTotal
    // prepares them again, as time may have passed since the rows were built.
    PrepareCartAmounts(*card, type, ClockNow());
    for (const auto& item : card->cartItems) {
        const CartRowTexts row = CartRow(*item, type);
        m_rows->Add(*item, {row.number, row.title, row.action, row.amount});
    }
    const MemberRec* member = Member();
    // Without a member record the name written on the card itself is used, for both the caption
    // and the name field.
    const QString name = member ? member->mem_strName : card->strMemName;
    setWindowTitle(QStringLiteral("%1 的小推车(借阅操作请在10分钟内完成)").arg(name));
    m_cardNumber->setText(card->uMemId == -1 ? QStringLiteral("非会员") : card->strMemCId);
    m_memberName->setText(name);
    SetButtonsEnabled(!card->cartItems.empty());
}

Money CDlgCarDetail::ReturnFee(BorrowRec* loan)
{
    // A null loan gives a default Money and stores nothing. The global qualifier below is needed,
    // because the plain name would find this method instead of the free function.
    if (!loan)
        return Money();
    loan->fReturnFee = ::ReturnFee(*loan, CardType(), ClockNow());
    return loan->fReturnFee;
}

Money CDlgCarDetail::CartTotal()
{
    MemberCardRec* card = Card();
    if (!card)
        return Money();
    PrepareCartAmounts(*card, CardType(), ClockNow());
    return Money::FromCents(CartTotalCents(*card));
}

void CDlgCarDetail::ReleaseHeldCopies(const MemberCardRec& card, const std::vector<const CartItem*>& items)
{
    std::vector<const LibBookRec*> copies;
    for (const CartItem* item : items) {
        // Only borrow entries that have a copy are passed on; return, renewal and purchase entries
        // are left out of the release.
        if (item->Action() == CART_BORROW && item->Copy())
            copies.push_back(item->Copy());
    }
    ReleaseCopyHolds(copies, card.uMemId);
}

void CDlgCarDetail::OnRemoveSelected()
{
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请选中你要移除的图书"), QStringLiteral("提示"), MB_OK);
        return;
    }
    MemberCardRec* card = Card();
    const CartItem* item = card ? FindEntry(*card, m_rows->At(row)) : nullptr;
    // A row that no longer matches an entry removes nothing; the rows are rebuilt from the current
    // cart instead.
    if (!item) {
        RefreshCart();
        return;
    }
    if (ShowMessageBox(RemoveQuestion(*item), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The release reads the entry, so it has to come before the entry is taken out of the cart.
    ReleaseHeldCopies(*card, {item});
    Session().TakeCartItem(*card, item);
}

void CDlgCarDetail::OnEmptyCart()
{
    if (ShowMessageBox(QStringLiteral("清空小推车 将移除所有已经添加到小推车中的图书，\r\n是否真的要清空？"), QStringLiteral("提醒"),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The card is looked up after the question is answered, because the message box runs an event
    // loop in which the cache or the current cart may change.
    if (MemberCardRec* card = Card()) {
        std::vector<const CartItem*> items;
        for (const auto& item : card->cartItems)
            items.push_back(item.get());
        // The entry pointers belong to the cart, so they are used here before ClearCart empties
        // it.
        ReleaseHeldCopies(*card, items);
        Session().ClearCart(*card);
    }
    RefreshCart();
}

void CDlgCarDetail::Checkout()
{
    MemberCardRec* card = Card();
    if (!card || card->cartItems.empty())
        return;
    // The cart shown now is the one settled, whatever becomes current meanwhile.
    const CartCardKey settled = m_card;
    // Hidden rather than closed, because a refused, cancelled or failed checkout shows this same
    // dialog again, and closing would delete it.
    hide();
    if (IsInLibraryReading(CardType()))
        ShowMessageBox(QString::fromUtf8(kInLibraryNote), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
    const CheckoutOutcome outcome = CLibraryService(parentWidget()).Checkout(settled);
    const ActResult& result = outcome.result;
    // The payment dialog ran an event loop: the cart shown may have changed, the cart settled has not.
    m_hasCard = true;
    m_card = settled;
    // A refusal at the check step brings its own text, caption and flags, and the window returns
    // with its rows as they are.
    if (result.step == ActStep::Check) {
        ShowMessageBox(result.message.text, result.message.caption, result.message.flags);
        show();
        return;
    }
    // Cancelling is not an error, so the window comes back without a message.
    if (result.Cancelled()) {
        show();
        return;
    }
    if (!result.Ok()) {
        // An entry's own failure names the entry and its copy first; the payment's reason
        // (a short balance, say) goes with the failure itself.
        QString text = QStringLiteral("结算失败");
        // With a position above 0 there are two boxes, first the entry's own text and then the
        // bare failure line. With position 0 the reason, if there is one, is added to that line in
        // a single box.
        if (outcome.failure.position > 0)
            ShowMessageBox(outcome.failure.text, QStringLiteral("失败"), MB_OK | MB_ICONERROR);
        else if (!result.message.text.isEmpty())
            text += QStringLiteral("\r\n") + result.message.text;
        ShowMessageBox(text, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        // Goes back to following the current cart, which may differ from the key restored above.
        RefreshCart();
        show();
        return;
    }
    // With the flag off Card() returns null, so a call arriving before the deferred deletion finds
    // no cart to act on.
    m_hasCard = false;
    close();
}

// Qt holds back the resize event of a hidden widget until it is shown, so the resize() made in the
// constructor before m_grid exists does not arrive here too early.
void CDlgCarDetail::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int top = m_btnRemove->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

// The dialog deletes itself on close, so whoever takes it must release the pointer from the
// unique_ptr, or it would be deleted twice.
std::unique_ptr<QWidget> CreateCartWindow() { return std::make_unique<CDlgCarDetail>(); }
