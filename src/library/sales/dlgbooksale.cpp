/*
 * Runs the sale desk, where the buyer and the current cart have to stay in step. A buyer comes
 * from the picker, the non-member box or a cart change from outside; each path fills the fields
 * through SetMember, and the first two also make that buyer's cart current. Copies come from the
 * finder, and BuyCopy puts one into the current cart once the entry rules and the purchase dialog
 * have agreed. The m_bPicking flag keeps the desk from reacting to cart changes it causes itself.
 */
#include "library/sales/dlgbooksale.h"

#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/text/textutil.h"
#include "library/desk/bookview.h"
#include "library/desk/deskcart.h"
#include "library/desk/deskcopies.h"
#include "library/desk/desklogic.h"
#include "library/desk/deskpicker.h"
#include "library/sales/dlgbooksaleset.h"
#include "platform/msgbox.h"
#include "shell/carts.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/dlgremind.h"
#include "ui/filterbargrid.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>

namespace {
// The sale desk lists more of the most borrowed titles than the borrowing desk.
constexpr int kMostBorrowedTitles = 100;
} // namespace

CDlgBookSale::CDlgBookSale(QWidget* parent) : QWidget(parent)
{
    ApplyDeskBackground(this);
    m_chkNonMember = new QCheckBox(QStringLiteral("非会员"), this);
    m_chkNonMember->setGeometry(8, 8, 70, 22);
    (new QLabel(QStringLiteral("会员:"), this))->setGeometry(80, 8, 40, 22);
    m_picker = new CCombGrid(this);
    m_picker->setGeometry(124, 8, 160, 22);
    m_editName = MakeDeskField(this, QStringLiteral("姓名:"), 290, 8, 40, 110);
    m_editSex = MakeDeskField(this, QStringLiteral("性别:"), 448, 8, 40, 40);
    m_editType = MakeDeskField(this, QStringLiteral("书卡类型:"), 8, 38, 60, 110);
    m_editDiscount = MakeDeskField(this, QStringLiteral("买书折扣:"), 190, 38, 60, 60);
    m_editTitle = MakeDeskField(this, QStringLiteral("书名:"), 322, 38, 40, 180);
    m_finder = new CDeskCopyFinder(this, 68, kMostBorrowedTitles);
    m_finder->SetBranchOnlyQuickQueries(true);
    // A copy the current cart holds to borrow or buy is not offered again.
    m_finder->SetKeepFilter([](const LibBookRec& copy) { return !DeskCartsBorrowOrBuy(copy); });
    // The menu has no parent widget, so the unique_ptr is its only owner.
    m_rowMenu = std::make_unique<QMenu>();
    connect(m_rowMenu->addAction(QStringLiteral("查看图书详情")), &QAction::triggered, this, &CDlgBookSale::ShowDetails);
    connect(m_rowMenu->addAction(QStringLiteral("查看持书会员")), &QAction::triggered, this, &CDlgBookSale::ShowHolders);
    connect(m_rowMenu->addAction(QStringLiteral("购买本书")), &QAction::triggered, this, &CDlgBookSale::BuySelected);

    // A single click only shows the title; the check covers a row without a copy.
    connect(m_finder, &CDeskCopyFinder::rowClicked, this, [this](int row) {
        if (const LibBookRec* copy = m_finder->CopyOfRow(row))
            m_editTitle->setText(copy->bk_strName);
    });
    connect(m_finder, &CDeskCopyFinder::rowDoubleClicked, this, &CDlgBookSale::BuyCopy);
    connect(m_finder, &CDeskCopyFinder::rowRightClicked, this, [this] { m_rowMenu->popup(QCursor::pos()); });

    FillDeskPicker(*m_picker, DeskPickerKind::Sale);
    connect(m_picker, &CCombGrid::selEndOk, this, &CDlgBookSale::OnMemberPicked);
    connect(m_chkNonMember, &QCheckBox::toggled, this, &CDlgBookSale::OnNonMemberToggled);
    // Done after the picker was filled, because SetMember selects the card in it. A desk opened
    // while a cart is current starts with that cart's buyer.
    if (MemberCardRec* current = DeskCurrentCard()) {
        m_nMemberId = current->uMemId;
        SetMember(current);
    }
}

CDlgBookSale::~CDlgBookSale() = default;

QLineEdit* CDlgBookSale::BarcodeEdit() const { return m_finder->BarcodeEdit(); }

CFilterBarGridCtrl* CDlgBookSale::Grid() const { return m_finder->Grid(); }

// Only shows the buyer: it changes neither m_nMemberId nor the current cart, which the callers
// handle themselves. The non-member test comes first because such a card is not null either and
// would otherwise be shown as a member's.
void CDlgBookSale::SetMember(MemberCardRec* card)
{
    // Without the blocker, setChecked would emit toggled and run OnNonMemberToggled, which creates
    // another non-member card and calls SetMember again.
    const QSignalBlocker quiet(m_chkNonMember);
    if (IsNonMemberCard(card)) {
        m_chkNonMember->setChecked(true);
        m_picker->setEnabled(false);
        m_editName->setText(QStringLiteral("非会员"));
        m_editType->setText(QStringLiteral("非会员"));
        m_editSex->clear();
        m_editDiscount->clear();
        m_picker->SetText(QString());
    } else if (card) {
        m_chkNonMember->setChecked(false);
        m_picker->setEnabled(true);
        m_editName->setText(card->strMemName);
        m_editSex->setText(card->strSex.isEmpty() ? SexText(card->uMemSex) : card->strSex);
        // The type is null when no cache is loaded or the card's type is not found; the discount
        // then stays blank.
        const CardTypeRec* type = Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
        // The type name stored on the card is preferred, and the cached type only fills in for an
        // empty one.
        m_editType->setText(card->strTpName.isEmpty() && type ? type->mt_strName : card->strTpName);
        m_editDiscount->setText(type ? QString::asprintf("%.2f", type->mt_fZheKou) : QString());
        DeskPickerChoose(*m_picker, *card);
    } else {
        m_chkNonMember->setChecked(false);
        m_picker->setEnabled(true);
        m_picker->SetText(QString());
        // Clearing the text is not relied on to drop the selected record, so the pointer is reset
        // too.
        m_picker->m_pSelData = nullptr;
        m_editName->clear();
        m_editDiscount->clear();
    }
    // Whoever the buyer is, the next input is expected in the barcode box.
    BarcodeEdit()->setFocus();
}

void CDlgBookSale::OnCartChanged(MemberCardRec* card)
{
    // While the desk itself makes a cart current, the buyer is already set and shown, so a notice
    // arriving in that time is ignored.
    if (m_bPicking)
        return;
    m_nMemberId = card ? card->uMemId : 0;
    SetMember(card);
}

void CDlgBookSale::OnMemberPicked()
{
    MemberCardRec* card = DeskPickerCard(*m_picker);
    if (!card) {
        SetMember(nullptr);
        return;
    }
    m_nMemberId = card->uMemId;
    SetMember(card);
    // The flag must enclose the call, since OnCartChanged may be reached from within it; it is
    // lowered right after so that later changes from outside are followed again.
    m_bPicking = true;
    DeskMakeCartCurrent(card);
    m_bPicking = false;
    BarcodeEdit()->setFocus();
}

void CDlgBookSale::OnNonMemberToggled(bool ticked)
{
    if (!ticked) {
        m_picker->setEnabled(true);
        m_picker->SetText(QString());
        return;
    }
    m_picker->setEnabled(false);
    // Company and branch fall back to 0 when the session has no cache.
    MemberCardRec* card = NewNonMemberCard(Session().HasCache() ? Session().Cache().companyId : 0, Session().HasCache() ? Session().Cache().curBranchId : 0);
    m_nMemberId = card->uMemId;
    SetMember(card);
    // Same guard as in OnMemberPicked: the new card is already shown when its cart becomes
    // current.
    m_bPicking = true;
    DeskMakeCartCurrent(card);
    m_bPicking = false;
}

// The row menu passes no row, so this takes the grid's selected one; a double click calls BuyCopy
// with its row directly.
void CDlgBookSale::BuySelected() { BuyCopy(Grid()->GetCurSelRow()); }

void CDlgBookSale::BuyCopy(int row)
{
    LibBookRec* copy = m_finder->CopyOfRow(row);
    if (!copy) {
        ShowMessageBox(QStringLiteral("请先选中要购买的图书"), QStringLiteral("没有选中要购买的图书"), MB_OK);
        return;
    }
    // The buyer is the card of the current cart, not what the fields show. It is dereferenced
    // further down, so BuyEntryRefusal has to refuse a null card.
    MemberCardRec* card = DeskCurrentCard();
    const DeskRefusal refusal = BuyEntryRefusal(card, *copy, DeskCartsBorrowOrBuy(*copy));
    if (refusal.Refused()) {
        ShowMessageBox(refusal.text, refusal.caption, MB_OK);
        return;
    }
    // The dialog gets the finder's own record, not a duplicate, and the price is read from that
    // record after acceptance.
    CDlgBookSaleSet dialog(copy, this);
    // A replacement runner must return QDialog::Accepted for the purchase to go on; with any other
    // result nothing is added to the cart.
    if ((m_runDialog ? m_runDialog(dialog) : dialog.exec()) != QDialog::Accepted)
        return;
    AppendBuyEntry(*card, *copy, copy->fSalePrice);
    CDlgRemind::Show(kDeskTip, QStringLiteral("已加入小推车"), this);
    BarcodeEdit()->clear();
    // Marked only after the entry was added, so a refused or cancelled purchase leaves the status
    // alone. The redraw follows because it has to show the new status.
    copy->lbk_uBkStatu = kDeskCopySold;
    m_finder->Redraw(*copy);
}

void CDlgBookSale::ShowDetails() { m_finder->ShowDetailsOfSelected(); }

void CDlgBookSale::ShowHolders() { m_finder->ShowHoldersOfSelected(); }

void CDlgBookSale::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The constructor places its widgets by coordinates, so the finder must be told to arrange
    // itself again whenever the desk changes size.
    m_finder->Layout();
}

// With a parent given, the widget has two owners: the caller must destroy it or release the
// pointer before the parent is destroyed, or it would be deleted twice.
std::unique_ptr<QWidget> CreateSaleDesk(QWidget* parent) { return std::make_unique<CDlgBookSale>(parent); }
