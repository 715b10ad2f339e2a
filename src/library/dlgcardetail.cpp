/*
 * Shows the current cart, lets entries be taken out of it, and settles it. RefreshCart remembers
 * the main window's current card by key, and the other methods look it up again through Card(), so
 * they must expect null. Removing entries gives back the holds on copies to be borrowed before the
 * entries are destroyed. Checkout takes the payment, then runs the server transaction, and only on
 * success does FinishCheckout empty the cart and close the window. Amounts depend on the clock, so
 * they are worked out anew for display and for the total.
 */
#include "library/dlgcardetail.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records_cards.h"
#include "data/records_library.h"
#include "data/records_members.h"
#include "data/records_money.h"
#include "data/textutil.h"
#include "platform/clock.h"
#include "shell/carts.h"
#include "shell/mainservices.h"
#include "shell/memberdialogs.h"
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
    // The borrowing question is the starting value, so an action without a case below gets it too.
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
    // Compares addresses without dereferencing shown, which may name an entry that has already
    // been destroyed.
    const auto at = std::find_if(card.cartItems.begin(), card.cartItems.end(),
                                 [shown](const auto& item) { return item.get() == shown; });
    return at == card.cartItems.end() ? nullptr : at->get();
}

} // namespace

CDlgCarDetail::CDlgCarDetail(QWidget* parent) : QDialog(parent)
{
    // Closing destroys the dialog, while hide, as used in Checkout, keeps it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kEmptyCaption));
    ApplyWindowBackground(this);
    resize(520, 360);

    m_btnRemove = new QPushButton(QStringLiteral("删除选中"), this);
    m_btnEmpty = new QPushButton(QStringLiteral("清空推车"), this);
    m_btnCheckout = new QPushButton(QStringLiteral("去结算"), this);
    int x = 8;
    for (QPushButton* b : {m_btnRemove, m_btnEmpty, m_btnCheckout}) {
        b->setGeometry(x, 8, 75, 26);
        // Push buttons in a QDialog are auto-default, so without this the Enter key could press
        // one of them, such as the one that empties the cart.
        b->setAutoDefault(false);
        // 75 pixels of button and a gap of 8: the buttons start at 8, 91 and 174, and the card
        // label at 257.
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
    m_memberName->setGeometry(x + 222, 10, 80, 22);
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
    RefreshCart();
}

CDlgCarDetail::~CDlgCarDetail() = default;

// The flag tells "no cart" apart from a default key. The card is found anew on each call, so no
// pointer to it is kept between events.
MemberCardRec* CDlgCarDetail::Card() const { return m_hasCard ? FindCachedCartCard(m_card) : nullptr; }

const CardTypeRec* CDlgCarDetail::CardType() const
{
    const MemberCardRec* card = Card();
    return card && g_appCache ? g_appCache->FindCachedCardTypeOfCard(*card) : nullptr;
}

MemberRec* CDlgCarDetail::Member()
{
    const MemberCardRec* card = Card();
    if (!card)
        return nullptr;
    // -1 marks the non-member card, which has no member in the cache and needs a record built for
    // it.
    if (card->uMemId != -1)
        return g_appCache ? g_appCache->FindCachedMemberOfCard(*card) : nullptr;
    // The built record is kept in the dialog so that the returned pointer stays valid, and is
    // replaced when the card belongs to another library. The next replacement or FinishCheckout
    // ends its life.
    if (!m_nonMember || m_nonMember->mem_uLibId != card->uLibId)
        m_nonMember = std::make_unique<MemberRec>(NonMemberOfCard(*card));
    return m_nonMember.get();
}

void CDlgCarDetail::SetButtonsEnabled(bool on)
{
    for (QPushButton* b : {m_btnRemove, m_btnEmpty, m_btnCheckout})
        b->setEnabled(on);
}

void CDlgCarDetail::RefreshCart()
{
    // The rows refer to entries of the cart shown before, so they go before another card is taken.
    m_rows->Clear();
    MemberCardRec* card = g_mainDlg ? g_mainDlg->CurrentCard() : nullptr;
    m_hasCard = card != nullptr;
    // Must be set before CardType and Member are called below, as both find the card through this
    // key.
    m_card = card ? CartCardKey{card->uLibId, card->uId} : CartCardKey{};
    if (!card) {
        setWindowTitle(QString::fromUtf8(kEmptyCaption));
        m_cardNumber->clear();
        m_memberName->clear();
        SetButtonsEnabled(false);
        return;
    }
    const CardTypeRec* type = CardType();
    // Comes before the rows are built, so that their amounts are those of the present moment.
    PrepareCartAmounts(*card, type, ClockNow());
    for (const auto& item : card->cartItems) {
        const CartRowTexts row = CartRow(*item, type);
        m_rows->Add(*item, {row.number, row.title, row.action, row.amount});
    }
    const MemberRec* member = Member();
    // Without a member record the name stored on the card is shown.
    const QString name = member ? member->mem_strName : card->strMemName;
    setWindowTitle(QStringLiteral("%1 的小推车(借阅操作请在10分钟内完成)").arg(name));
    m_cardNumber->setText(card->uMemId == -1 ? QStringLiteral("非会员") : card->strMemCId);
    m_memberName->setText(name);
    // An empty cart still shows its member, but there is nothing to remove or settle.
    SetButtonsEnabled(!card->cartItems.empty());
}

float CDlgCarDetail::ReturnFee(BorrowRec* loan)
{
    if (!loan)
        return 0;
    // The leading :: reaches the free function, which this method's name hides. The fee is also
    // left in the loan record.
    loan->fReturnFee = ::ReturnFee(*loan, CardType(), ClockNow());
    return loan->fReturnFee;
}

float CDlgCarDetail::CartTotal()
{
    MemberCardRec* card = Card();
    if (!card)
        return 0;
    PrepareCartAmounts(*card, CardType(), ClockNow());
    // The sum is made in whole cents and divided once at the end: 1250 cents give 12.5.
    return static_cast<float>(static_cast<double>(CartTotalCents(*card)) / 100.0);
}

void CDlgCarDetail::ReleaseHeldCopies(const MemberCardRec& card, const std::vector<const CartItem*>& items)
{
    std::vector<const LibBookRec*> copies;
    // Entries to return, renew or buy are passed over: a cart with one loan and one renewal
    // releases a single copy.
    for (const CartItem* item : items) {
        if (item->Action() == CART_BORROW && item->Copy())
            copies.push_back(item->Copy());
    }
    ReleaseCopyHolds(copies, card.uMemId);
}

void CDlgCarDetail::OnRemoveSelected()
{
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        MsgBox(QStringLiteral("请选中你要移除的图书"), QStringLiteral("提示"), MB_OK);
        return;
    }
    MemberCardRec* card = Card();
    const CartItem* item = card ? FindEntry(*card, m_rows->At(row)) : nullptr;
    // The row no longer matches the cart, so the list is redrawn and nothing is removed.
    if (!item) {
        RefreshCart();
        return;
    }
    if (MsgBox(RemoveQuestion(*item), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The hold goes first, because the copy is reached through the entry. After take the item
    // pointer must not be used.
    ReleaseHeldCopies(*card, {item});
    card->cartItems.take(item);
    RefreshCart();
    if (g_mainDlg)
        g_mainDlg->UpdateCartBadge();
}

void CDlgCarDetail::OnEmptyCart()
{
    if (MsgBox(QStringLiteral("清空小推车 将移除所有已经添加到小推车中的图书，\r\n是否真的要清空？"), QStringLiteral("提醒"),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Looked up after the question, since the message box runs an event loop in which the cart may
    // have gone.
    if (MemberCardRec* card = Card()) {
        std::vector<const CartItem*> items;
        for (const auto& item : card->cartItems)
            items.push_back(item.get());
        // The collected pointers belong to the cart, so the release must come before clear
        // destroys the entries.
        ReleaseHeldCopies(*card, items);
        card->cartItems.clear();
    }
    RefreshCart();
    if (g_mainDlg)
        g_mainDlg->UpdateCartBadge();
}

int CDlgCarDetail::RunCheckoutTransaction(PaymentRec& pay)
{
    // Forgets the failure of an earlier attempt, which Checkout would otherwise report again.
    m_failure = CheckoutFailure{};
    MemberCardRec* card = Card();
    if (!card) {
        m_failure.text = QStringLiteral("小推车已不存在");
        return 1;
    }
    auto store = OpenRemoteStore();
    if (!store) {
        m_failure.text = QStringLiteral("连接服务器失败（可能是网速太慢）");
        return 1;
    }
    const int rc = ::RunCheckoutTransaction(*store, *card, CardType(), pay, m_failure);
    // Only after a successful transaction, and only for a member: the cached record then takes
    // over the balance on the server. A missing cached record does not turn the success into a
    // failure.
    if (rc == 0 && card->uMemId != -1)
        if (MemberRec* cached = g_appCache ? g_appCache->FindCachedMemberOfCard(*card) : nullptr)
            AdoptServerBalance(*store, *cached);
    return rc;
}

void CDlgCarDetail::Checkout()
{
    MemberCardRec* card = Card();
    if (!card || card->cartItems.empty())
        return;
    // The cart shown now is the one settled, whatever becomes current meanwhile.
    const CartCardKey settled = m_card;
    // The window stays hidden during the dialogs, so each way out below that keeps the cart must
    // call show again.
    hide();
    const CardTypeRec* type = CardType();
    // A notice only; the checkout goes on after it.
    if (IsInLibraryReading(type))
        MsgBox(QString::fromUtf8(kInLibraryNote), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
    MemberRec* member = Member();
    if (!member) {
        MsgBox(QStringLiteral("未能根据刷卡找到会员信息"), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        show();
        return;
    }
    // Checked before the payment, so that nobody pays for a cart that is then refused.
    const QString refusal = OverdueRenewalRefusal(*card, type, ClockNow());
    if (!refusal.isEmpty()) {
        MsgBox(refusal, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
        show();
        return;
    }
    // The payment lowers a copy of the member; the cached record takes the server's balance
    // after the commit.
    MemberRec payer = *member;
    PaymentRec pay;
    // pay points at the local payer and at the cached card, so it must not be kept beyond this
    // call.
    pay.pMember = &payer;
    pay.pCard = card;
    pay.fTotal = CartTotal();
    const bool settledPaid = RunPayment(pay, parentWidget());
    // The dialog ran an event loop: the cart shown may have changed, the cart settled has not.
    m_hasCard = true;
    m_card = settled;
    if (!settledPaid) {
        show();
        return;
    }
    if (RunCheckoutTransaction(pay) != 0) {
        // An entry's own failure names the entry and its copy first; the payment's reason
        // (a short balance, say) goes with the failure itself.
        QString text = QStringLiteral("结算失败");
        // Position 2, say, brings two boxes, the entry's text and then the plain failure; without
        // a position the reason is added to the one box.
        if (m_failure.position > 0)
            MsgBox(m_failure.text, QStringLiteral("失败"), MB_OK | MB_ICONERROR);
        else if (!m_failure.text.isEmpty())
            text += QStringLiteral("\r\n") + m_failure.text;
        MsgBox(text, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        // Goes back from the settled key to whichever cart is current now, with fresh amounts.
        RefreshCart();
        show();
        return;
    }
    if (MemberCardRec* paid = Card())
        FinishCheckout(*paid);
}

void CDlgCarDetail::FinishCheckout(MemberCardRec& card)
{
    // The main window must move on while the card still exists, because it may be freed below. If
    // another cart has become current meanwhile, that one stays.
    if (g_mainDlg && g_mainDlg->CurrentCard() == &card)
        g_mainDlg->NextCart();
    // The settled entries are done: nothing is given back on the server.
    card.cartItems.clear();
    // The non-member card lives only for its one sale (any other card is left alone).
    FreeNonMemberCard(&card);
    m_nonMember.reset();
    // Makes Card() return null from now on, so no later event looks for the settled cart.
    m_hasCard = false;
    if (g_mainDlg)
        g_mainDlg->UpdateCartBadge();
    close();
}

void CDlgCarDetail::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The buttons lie at 8 with height 26, so bottom is 33 and the grid starts at 42; a 520 by 360
    // window gives it 504 by 310.
    const int top = m_btnRemove->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateCartWindow() { return std::make_unique<CDlgCarDetail>(); }
