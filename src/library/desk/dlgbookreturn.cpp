/*
 * Lists open loans of a member or of a scanned book and moves them into the current cart as
 * returns or renewals. StartLoad hands a copy of the search to a worker, whose answer comes back
 * as a posted event and is taken by OnLoadDone if no newer search was started. The grid mirrors
 * m_loans row for row, and AddToCart takes a loan out of both once it is in the cart. A scan that
 * leaves exactly one loan is entered without a click, and when no member was chosen its borrower
 * is looked up first. TakeCard sets the ids the next load uses, while SetMember only updates what
 * is shown.
 */
#include "library/desk/dlgbookreturn.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/text/textutil.h"
#include "library/desk/deskcart.h"
#include "library/desk/deskcopies.h"
#include "library/desk/desklogic.h"
#include "library/desk/deskpicker.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {

constexpr int kFocusDelayMs = 50;

// The cells must keep the order of the nine columns added in the constructor, since they are
// matched by position. A loan without a card number shows the member id instead, 42 as 00000042.
QStringList LoanTexts(const BorrowRec& loan)
{
    const QString card =
        loan.bkbor_strMemCId.isEmpty() ? QString::asprintf("%08d", loan.bkbor_uMemId) : loan.bkbor_strMemCId;
    return {card,
            loan.bkbor_strMemName,
            LoanCodeText(loan),
            loan.bkbor_strBkName,
            loan.bk_strAuthor,
            loan.ps_strName,
            loan.strShelfName,
            loan.bkbor_strBrowDate,
            loan.bkbor_strYHuanDate};
}

// A snapshot of the search taken on the window's thread, so the worker reads none of the page's
// fields while they may be changing.
struct LoanRequest {
    int memberBranchId = 0;
    int memberId = 0;
    int companyId = 0;
    QString text;
    int generation = 0;
};

// The member's loans, or those of the scanned barcode or ISBN in the member branch (the
// company without one).
std::shared_ptr<DeskLoanLoad> LoadLoans(const LoanRequest& request)
{
    auto load = std::make_shared<DeskLoanLoad>();
    load->generation = request.generation;
    load->rc = CLibraryService().ListOpenLoans(request.memberBranchId, request.memberId, request.companyId, request.text,
                                               load->loans, load->error);
    // A failed read may have filled part of the list, and those loans are dropped so that the
    // answer carries only the code and the error text.
    if (load->rc != 0)
        load->loans.clear();
    return load;
}

} // namespace

CDlgBookReturn::CDlgBookReturn(int mode, QWidget* parent) : QWidget(parent), m_nMode(kModeReturn)
{
    SetMode(mode);
    ApplyDeskBackground(this);
    m_nMemberBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_nCompanyId = Session().HasCache() ? Session().Cache().companyId : 0;

    (new QLabel(QStringLiteral("会员:"), this))->setGeometry(8, 8, 40, 22);
    m_picker = new CCombGrid(this);
    m_picker->setGeometry(52, 8, 160, 22);
    m_editName = MakeDeskField(this, QStringLiteral("会员姓名:"), 220, 8, 60, 110);
    m_editSex = MakeDeskField(this, QStringLiteral("性别:"), 400, 8, 40, 40);
    m_editOut = MakeDeskField(this, QStringLiteral("已借数量:"), 490, 8, 60, 60);
    m_editBarcode = MakeDeskField(this, QStringLiteral("图书:"), 8, 38, 40, 200, true);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setGeometry(260, 38, 60, 24);
    refresh->setDefault(true);
    connect(refresh, &QPushButton::clicked, this, &CDlgBookReturn::Refresh);
    connect(m_editBarcode, &QLineEdit::returnPressed, this, &CDlgBookReturn::Refresh);

    m_returnMenu = std::make_unique<QMenu>();
    connect(m_returnMenu->addAction(QStringLiteral("归还本书")), &QAction::triggered, this, &CDlgBookReturn::ReturnSelected);
    connect(m_returnMenu->addAction(QStringLiteral("归还全部")), &QAction::triggered, this, &CDlgBookReturn::ReturnAll);
    m_renewMenu = std::make_unique<QMenu>();
    connect(m_renewMenu->addAction(QStringLiteral("续借本书")), &QAction::triggered, this, &CDlgBookReturn::RenewSelected);
    connect(m_renewMenu->addAction(QStringLiteral("续借全部")), &QAction::triggered, this, &CDlgBookReturn::RenewAll);

    m_grid = new CFilterBarGridCtrl(-1, this);
    m_grid->Create(QRect(8, 70, 600, 300), this, 1);
    const std::pair<const char16_t*, int> columns[] = {{u"会员卡号", 50}, {u"会员姓名", 40}, {u"自编条码", 40},
                                                       {u"图书名称", 80}, {u"作者", 40},     {u"出版社", 40},
                                                       {u"所在书架", 40}, {u"借书日期", 60}, {u"应还日期", 60}};
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);
    // The mode is read at the time of the click, not when the connection is made, so a later
    // change of mode takes effect here and in the menu below.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this,
            [this](int, int row) { AddToCart(row, m_nMode == kModeRenew ? CART_RENEW : CART_RETURN); });
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int row) {
        // The menu commands work on the selected row, so the row under the cursor is selected
        // before the menu opens.
        if (row >= 0)
            m_grid->SelectRow(row);
        (m_nMode == kModeRenew ? m_renewMenu : m_returnMenu)->popup(QCursor::pos());
    });

    FillDeskPicker(*m_picker, DeskPickerKind::Return);
    connect(m_picker, &CCombGrid::selEndOk, this, &CDlgBookReturn::OnMemberPicked);

    MemberCardRec* current = DeskCurrentCard();
    if (current && current->uMemId != -1) {
        // The ids must be taken before the load reads them. The load starts ahead of SetMember so
        // that the worker can already run while the books out are counted.
        TakeCard(current);
        StartLoad();
        SetMember(current);
    }
}

CDlgBookReturn::~CDlgBookReturn()
{
    m_grid->RemoveAll();
    m_loans.clear();
}

// Sets the member and branch for the next load without starting one. Null or the card with member
// id -1 means no member, and the branch falls back to the current one.
void CDlgBookReturn::TakeCard(const MemberCardRec* card)
{
    if (card && card->uMemId != -1) {
        m_nMemberId = card->uMemId;
        // Loans are searched under the member's branch, which the cache finds from the card.
        // Without a cache the card's own branch has to serve.
        m_nMemberBranchId = Session().HasCache() ? Session().Cache().MemberBranchOfCard(*card) : card->uLibId;
        DeskPickerChoose(*m_picker, *card);
    } else {
        m_nMemberId = 0;
        m_nMemberBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    }
}

void CDlgBookReturn::SetMember(MemberCardRec* card)
{
    if (!card || card->uMemId == -1) {
        m_picker->SetText(QString());
        m_picker->m_pSelData = nullptr;
        for (QLineEdit* field : {m_editName, m_editSex, m_editOut})
            field->clear();
        return;
    }
    DeskPickerChoose(*m_picker, *card);
    m_editName->setText(card->strMemName);
    m_editSex->setText(card->strSex.isEmpty() ? SexText(card->uMemSex) : card->strSex);
    // Emptied first, so a failed count shows nothing instead of the number of the member shown
    // before.
    m_editOut->clear();
    int out = 0;
    if (!CLibraryService(this).CountBooksOut(*card, out))
        return;
    m_editOut->setText(QString::number(out));
}

void CDlgBookReturn::OnCartChanged(MemberCardRec* card)
{
    if (m_bPicking)
        return;
    // The page's member follows the current cart, so that loans go into their own borrower's cart.
    TakeCard(card);
    // No load is started, so loans already listed stay in the grid. LoanEntryRefusal then turns
    // down those that belong to a different member than the new cart.
    SetMember(card);
}

void CDlgBookReturn::OnMemberPicked()
{
    MemberCardRec* card = DeskPickerCard(*m_picker);
    if (!card)
        return;
    TakeCard(card);
    SetMember(card);
    // The page has taken the card already, so the cart notice sent during the call is ignored
    // instead of counting the books out again.
    m_bPicking = true;
    DeskMakeCartCurrent(card);
    m_bPicking = false;
    m_strSearch = m_editBarcode->text();
    if (!m_strSearch.isEmpty() || m_nMemberId != 0)
        StartLoad();
}

void CDlgBookReturn::Refresh()
{
    // A typed text that names no chosen card counts as no member.
    const MemberCardRec* card = m_picker->GetText().isEmpty() ? nullptr : DeskPickerCard(*m_picker);
    m_nMemberId = card ? card->uMemId : 0;
    if (card)
        m_nMemberBranchId = Session().HasCache() ? Session().Cache().MemberBranchOfCard(*card) : card->uLibId;
    m_strSearch = m_editBarcode->text().trimmed();
    // With neither a member nor a search text there is nothing to ask for, and the present list
    // stays.
    if (m_nMemberId != 0 || !m_strSearch.isEmpty())
        StartLoad();
}

void CDlgBookReturn::StartLoad()
{
    // The old rows go at once, so no loan of the previous search can be put into the cart while
    // the new one is running.
    m_grid->RemoveAll();
    m_loans.clear();
    LoanRequest request;
    request.memberBranchId = m_nMemberBranchId;
    request.memberId = m_nMemberId;
    request.companyId = m_nCompanyId;
    request.text = m_strSearch;
    // Each search gets the next number and OnLoadDone accepts only the latest. If searches 4 and 5
    // overlap, answer 4 is dropped even when it arrives last.
    request.generation = ++m_nGeneration;
    // The worker gets the window's handle and the copied request, not the page itself, so its
    // result can reach the page only as a posted event.
    const WindowHandle owner = m_reg.Handle();
    StartWorker([owner, request] {
        auto load = LoadLoans(request);
        PostUm(owner, UM_LOAD_DONE, load->rc == 0 ? kDeskLoadDone : kDeskLoadFailed, 0, load);
    });
}

bool CDlgBookReturn::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE) {
        if (const auto* load = um.PayloadAs<std::shared_ptr<DeskLoanLoad>>(); load && *load)
            OnLoadDone(int(um.WParam()), **load);
    } else if (um.Msg() == UM_FOCUS_BARCODE) {
        m_editBarcode->setFocus();
        m_editBarcode->end(false);
    }
    // Posted messages of this event type end here, also those with a number the page does not
    // know. Other events went to QWidget above.
    return true;
}

void CDlgBookReturn::OnLoadDone(int stage, DeskLoanLoad& load)
{
    if (load.generation != m_nGeneration)
        return;
    // Counts the answers accepted as current, failed ones included; outdated answers are not
    // counted.
    ++m_nAnswered;
    // An empty list from a failed read is not a member without loans.
    if (stage != kDeskLoadDone) {
        ShowMessageBox(load.error, QStringLiteral("错误"), MB_OK);
        return;
    }
    const MemberCardRec* cart = DeskCurrentCard();
    // A loan already in the current cart is left out, so that it cannot be entered twice. The test
    // for a single loan below therefore sees the rest: 3 loans with 2 in the cart count as one.
    for (auto& loan : load.loans)
        if (!cart || !CartHoldsLoan(*cart, *loan))
            m_loans.push_back(std::move(loan));
    ShowLoans();
    if (m_loans.size() != 1)
        return;
    // A book was scanned without a member, so the borrower is looked for among the picker's cards.
    // If none is cached, the row is -1, no card is found and the current cart stays as it was.
    if (m_nMemberId == 0) {
        const int row = DeskPickerRowOfMember(*m_picker, m_loans.front()->bkbor_uMemId);
        if (MemberCardRec* card = DeskPickerRowCard(*m_picker, row)) {
            TakeCard(card);
            SetMember(card);
            // Same guard as in OnMemberPicked. The cart must be switched before the loan is
            // entered below, because LoanEntryRefusal compares the loan with the cart's member.
            m_bPicking = true;
            DeskMakeCartCurrent(card);
            m_bPicking = false;
        }
    }
    // Only a scan is entered by itself. A member who merely has a single loan left is listed and
    // waits for the clerk. The search text is cleared even when the entry was refused, leaving the
    // field ready for the next scan.
    if (!m_strSearch.isEmpty() && DeskCurrentCard()) {
        AddToCart(0, m_nMode == kModeRenew ? CART_RENEW : CART_RETURN);
        m_editBarcode->clear();
        m_strSearch.clear();
        // The focus is requested twice, by an event handled after this function has returned and
        // again 50 ms later, so the barcode field gets it back if something else took it in
        // between.
        PostUm(this, UM_FOCUS_BARCODE, 0, 0);
        QTimer::singleShot(kFocusDelayMs, this, &CDlgBookReturn::FocusBarcode);
    }
}

void CDlgBookReturn::FocusBarcode()
{
    m_editBarcode->setFocus();
    m_editBarcode->end(false);
}

// Rebuilds the rows in the order of m_loans, because AddToCart uses the grid's row number as the
// index into that list. It has to run after each change of the list.
void CDlgBookReturn::ShowLoans()
{
    m_grid->RemoveAll();
    for (const auto& loan : m_loans)
        m_grid->AddRow(LoanTexts(*loan));
}

void CDlgBookReturn::AddToCart(int row, int action)
{
    if (row < 0 || row >= int(m_loans.size()))
        return;
    MemberCardRec* card = DeskCurrentCard();
    const CardTypeRec* type = card && Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
    // A missing cart is refused here, and the code below relies on that when it dereferences card.
    const DeskRefusal refusal = LoanEntryRefusal(card, *m_loans[row], action, type);
    if (refusal.Refused()) {
        ShowDeskRefusal(refusal);
        return;
    }
    // The entry is built from the listed loan, so it must be appended before the loan is erased. A
    // cart notice may run OnCartChanged meanwhile, but that does not touch m_loans, so row still
    // names the same loan.
    AppendLoanEntry(*card, *m_loans[row], action);
    m_loans.erase(m_loans.begin() + row);
    ShowLoans();
}

void CDlgBookReturn::ReturnSelected() { AddToCart(m_grid->GetCurSelRow(), CART_RETURN); }

void CDlgBookReturn::RenewSelected() { AddToCart(m_grid->GetCurSelRow(), CART_RENEW); }

void CDlgBookReturn::AddAll(int action)
{
    // Runs from the last row down because an accepted loan is erased. Counting up, erasing row 0
    // of 3 would move the second loan to row 0 and the loop would skip it. Refused loans stay
    // listed, each with its own message.
    for (int row = int(m_loans.size()) - 1; row >= 0; --row)
        AddToCart(row, action);
}

void CDlgBookReturn::ReturnAll() { AddAll(CART_RETURN); }

void CDlgBookReturn::RenewAll()
{
    MemberCardRec* card = DeskCurrentCard();
    if (!card) {
        ShowMessageBox(QStringLiteral("请先选择会员！"), kDeskTip, MB_OK);
        return;
    }
    // A missing type or one without renewals concerns the whole list, so it is refused once here
    // instead of once per loan. Whether a single loan has used up its renewals is still checked in
    // AddToCart.
    const DeskRefusal refusal = RenewAllRefusal(Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr);
    if (refusal.Refused()) {
        ShowDeskRefusal(refusal);
        return;
    }
    AddAll(CART_RENEW);
}

void CDlgBookReturn::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect's bottom() is the last row inside the field, so 1 leads to the first free row and 8 is
    // the gap.
    const int top = m_editBarcode->geometry().bottom() + 1 + 8;
    // The grid keeps a margin of 8 on both sides, so a page 616 wide gives it 600. The lower bound
    // of 0 keeps a very small page from producing a negative size.
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateReturnDesk(int mode, QWidget* parent)
{
    return std::make_unique<CDlgBookReturn>(mode, parent);
}
