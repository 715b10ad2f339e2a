/*
 * Runs the page where a buyer is chosen and copies are put into that buyer's cart for sale. The
 * buyer comes from the picker, the non-member box or a cart change elsewhere, and SetMember shows
 * it in each case. Searches and quick queries go through StartLoad to a worker, whose answer
 * returns through event to OnLoadDone and fills the grid. BuyCopy then checks the row, asks for
 * the price and adds the entry to the current cart. m_copies owns the records the grid rows point
 * at, so rows are always removed before the records.
 */
#include "library/dlgbooksale.h"

#include "data/appcache.h"
#include "data/records_cards.h"
#include "data/records_library.h"
#include "data/records_members.h"
#include "data/textutil.h"
#include "library/bookview.h"
#include "library/deskcart.h"
#include "library/deskcopies.h"
#include "library/desklogic.h"
#include "library/deskpicker.h"
#include "library/dlgbooksaleset.h"
#include "shell/carts.h"
#include "shell/mainservices.h"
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
    // 0 stands for no branch, also when there is no cache yet; StartLoad reads the branch again
    // for each load.
    m_nBranchId = g_appCache ? g_appCache->curBranchId : 0;
    m_nCompanyId = g_appCache ? g_appCache->companyId : 0;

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
    m_editBarcode = MakeDeskField(this, QStringLiteral("图书:"), 8, 68, 40, 200, true);
    auto* search = new QPushButton(QStringLiteral("搜"), this);
    search->setGeometry(260, 68, 40, 24);
    search->setDefault(true);
    m_btnQuick = new QPushButton(QStringLiteral("快速查询"), this);
    m_btnQuick->setGeometry(308, 68, 110, 24);
    m_quickMenu = MakeQuickQueryMenu();
    connect(m_btnQuick, &QPushButton::clicked, this, [this] {
        // A menu closed without a choice returns null, which becomes command 0 and so repeats the
        // last search.
        QAction* chosen = m_quickMenu->exec(m_btnQuick->mapToGlobal(QPoint(0, m_btnQuick->height())));
        QuickQuery(chosen ? chosen->data().toInt() : 0);
    });
    connect(search, &QPushButton::clicked, this, &CDlgBookSale::Search);
    connect(m_editBarcode, &QLineEdit::returnPressed, this, &CDlgBookSale::Search);
    m_rowMenu = std::make_unique<QMenu>();
    connect(m_rowMenu->addAction(QStringLiteral("查看图书详情")), &QAction::triggered, this, &CDlgBookSale::ShowDetails);
    connect(m_rowMenu->addAction(QStringLiteral("查看持书会员")), &QAction::triggered, this, &CDlgBookSale::ShowHolders);
    connect(m_rowMenu->addAction(QStringLiteral("购买本书")), &QAction::triggered, this, &CDlgBookSale::BuySelected);

    m_grid = new CFilterBarGridCtrl(1, this);
    m_grid->Create(QRect(8, 100, 600, 300), this, 1);
    SetupDeskCopyGrid(*m_grid);
    connect(m_grid, &CFilterBarGridCtrl::gridClicked, this, [this](int, int row) {
        if (const LibBookRec* copy = DeskCopyOfRow(*m_grid, row))
            m_editTitle->setText(copy->bk_strName);
    });
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) { BuyCopy(row); });
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int row) {
        // The menu's commands work on the selected row, so the row under the mouse must be
        // selected before the menu opens.
        if (row >= 0)
            m_grid->SelectRow(row);
        m_rowMenu->popup(QCursor::pos());
    });

    FillDeskPicker(*m_picker, DeskPickerKind::Sale);
    connect(m_picker, &CCombGrid::selEndOk, this, &CDlgBookSale::OnMemberPicked);
    connect(m_chkNonMember, &QCheckBox::toggled, this, &CDlgBookSale::OnNonMemberToggled);
    // A page opened while a cart is already current starts with that buyer, without waiting for a
    // cart change.
    if (MemberCardRec* current = DeskCurrentCard()) {
        m_nMemberId = current->uMemId;
        SetMember(current);
    }
}

CDlgBookSale::~CDlgBookSale()
{
    // The rows hold raw addresses of records in m_copies, so they go first.
    m_grid->RemoveAll();
    m_copies.clear();
}

void CDlgBookSale::SetMember(MemberCardRec* card)
{
    // Setting the box below would otherwise emit toggled and run OnNonMemberToggled, which asks
    // for a new non-member card and calls back here.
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
        const CardTypeRec* type = g_appCache ? g_appCache->FindCachedCardTypeOfCard(*card) : nullptr;
        // The type name stored on the card wins; the cached card type fills in only when that name
        // is empty.
        m_editType->setText(card->strTpName.isEmpty() && type ? type->mt_strName : card->strTpName);
        // Always two decimals, so 0.9 shows as 0.90; a card without a cached type shows no
        // discount.
        m_editDiscount->setText(type ? QString::asprintf("%.2f", type->mt_fZheKou) : QString());
        DeskPickerChoose(*m_picker, *card);
    } else {
        m_chkNonMember->setChecked(false);
        m_picker->setEnabled(true);
        m_picker->SetText(QString());
        // Clearing the text alone would leave the previous choice's data pointer in the picker.
        m_picker->m_pSelData = nullptr;
        for (QLineEdit* field : {m_editName, m_editSex, m_editType, m_editDiscount})
            field->clear();
    }
    m_editBarcode->setFocus();
}

void CDlgBookSale::OnCartChanged(MemberCardRec* card)
{
    // OnMemberPicked and OnNonMemberToggled have already shown the card when they make its cart
    // current, so the notice they cause is ignored.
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
    // Holds only around the call that changes the cart; left set, it would make the page ignore
    // later cart changes from elsewhere.
    m_bPicking = true;
    DeskMakeCartCurrent(card);
    m_bPicking = false;
    m_editBarcode->setFocus();
}

void CDlgBookSale::OnNonMemberToggled(bool ticked)
{
    if (!ticked) {
        m_picker->setEnabled(true);
        m_picker->SetText(QString());
        return;
    }
    m_picker->setEnabled(false);
    // Reached when the user ticks the box: SetMember's own ticking is blocked from emitting the
    // signal. The card must exist before its cart can become current.
    MemberCardRec* card = NewNonMemberCard(m_nCompanyId, m_nBranchId);
    m_nMemberId = card->uMemId;
    SetMember(card);
    m_bPicking = true;
    DeskMakeCartCurrent(card);
    m_bPicking = false;
}

void CDlgBookSale::Search()
{
    // Keeps the text as it was when searched, so a repeat by QuickQuery ignores what has been
    // typed since.
    m_strSearch = m_editBarcode->text();
    StartLoad(kLoadSearch);
}

void CDlgBookSale::QuickQuery(int command)
{
    // Starts from the present caption because QuickQueryKind leaves it alone for a command it does
    // not know.
    QString caption = m_btnQuick->text();
    const int kind = QuickQueryKind(command, caption);
    m_btnQuick->setText(caption);
    StartLoad(kind);
}

void CDlgBookSale::StartLoad(int kind)
{
    // Rows before records, as in the destructor; the list is empty from here until the answer
    // arrives.
    m_grid->RemoveAll();
    m_copies.clear();
    // Raised before the branch check below, so that even a request that is not sent makes older
    // answers stale.
    ++m_nGeneration;
    m_nBranchId = g_appCache ? g_appCache->curBranchId : 0;
    // The branch's recent and most borrowed copies need a branch.
    if (m_nBranchId == 0 && (kind == kLoadRecent || kind == kLoadMostBorrowed))
        return;
    DeskCopyLoadRequest request;
    request.kind = kind;
    request.branchId = m_nBranchId;
    request.companyId = m_nCompanyId;
    request.text = m_strSearch;
    request.mostBorrowedTitles = kMostBorrowedTitles;
    request.generation = m_nGeneration;
    // The worker gets the window's handle and a copy of the request, not a pointer to the page.
    StartDeskCopyLoad(m_reg.Handle(), request);
}

bool CDlgBookSale::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    // The payload is checked for its type and for null before use. Other desk messages are
    // swallowed too, as the function returns true for every UmEvent.
    if (um.Msg() == UM_LOAD_DONE)
        if (const auto* load = um.PayloadAs<DeskCopyLoadPtr>(); load && *load)
            OnLoadDone(int(um.WParam()), **load);
    return true;
}

void CDlgBookSale::OnLoadDone(int stage, DeskCopyLoad& load)
{
    // If load 4 was started before the answer to load 3 came, m_nGeneration is 4 and answer 3 is
    // dropped, so late results cannot mix into the newer list.
    if (load.generation != m_nGeneration)
        return;
    // Failed loads count as answered too; stale ones do not.
    ++m_nAnswered;
    if (stage != kDeskLoadDone)
        return;
    // Leaves out copies that already lie in a cart to be borrowed or bought. The others are moved
    // out of the load, so its list holds null pointers afterwards.
    for (auto& copy : load.copies)
        if (!g_mainDlg || !g_mainDlg->IsInCartToBorrowOrBuy(copy.get()))
            m_copies.push_back(std::move(copy));
    // The rows take the address of each record, not of its unique_ptr, so growth of the vector
    // does not disturb them.
    for (const auto& copy : m_copies)
        AddDeskCopyRow(*m_grid, *copy);
}

LibBookRec* CDlgBookSale::SelectedCopy() const { return DeskCopyOfRow(*m_grid, m_grid->GetCurSelRow()); }

void CDlgBookSale::BuySelected() { BuyCopy(m_grid->GetCurSelRow()); }

void CDlgBookSale::BuyCopy(int row)
{
    LibBookRec* copy = DeskCopyOfRow(*m_grid, row);
    if (!copy) {
        MsgBox(QStringLiteral("请先选中要购买的图书"), QStringLiteral("没有选中要购买的图书"), MB_OK);
        return;
    }
    MemberCardRec* card = DeskCurrentCard();
    // The card may be null here, and it is dereferenced further down without another check, so
    // BuyEntryRefusal has to refuse a null card.
    const DeskRefusal refusal = BuyEntryRefusal(card, *copy, g_mainDlg && g_mainDlg->IsInCartToBorrowOrBuy(copy));
    if (refusal.Refused()) {
        MsgBox(refusal.text, refusal.caption, MB_OK);
        return;
    }
    CDlgBookSaleSet dialog(copy, this);
    // A runner set through SetDialogRunner replaces exec and must return the same codes; anything
    // but Accepted leaves cart and row unchanged.
    if ((m_runDialog ? m_runDialog(dialog) : dialog.exec()) != QDialog::Accepted)
        return;
    // The price is read after the dialog, which was given this same record to work on.
    AppendBuyEntry(*card, *copy, copy->fSalePrice);
    DeskCartGrew();
    CDlgRemind::Show(kDeskTip, QStringLiteral("已加入小推车"), this);
    m_editBarcode->clear();
    // Marks the page's own record, so the row stays listed but takes the text and colour of the
    // new status at once.
    copy->lbk_uBkStatu = kDeskCopySold;
    ShowDeskCopyRow(*m_grid, row, *copy);
}

void CDlgBookSale::ShowDetails()
{
    if (LibBookRec* copy = SelectedCopy())
        ShowBookDetails(copy, this);
}

void CDlgBookSale::ShowHolders()
{
    if (const LibBookRec* copy = SelectedCopy())
        DeskShowHolders(*copy);
}

void CDlgBookSale::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect::bottom is the last row inside the rectangle, hence the + 1: a field at 68 with height
    // 22 has bottom 89, so the grid starts at 98.
    const int top = m_editBarcode->geometry().bottom() + 1 + 8;
    // The limits keep the size from going negative while the page is smaller than its margins.
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateSaleDesk(QWidget* parent) { return std::make_unique<CDlgBookSale>(parent); }
