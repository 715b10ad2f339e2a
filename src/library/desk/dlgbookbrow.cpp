/*
 * Runs the borrowing page, where a member is chosen, copies are looked up and the chosen ones go
 * into that member's cart. A picked card passes the card checks, is shown by SetMember and then
 * becomes the current cart. A copy reaches AddToCart by double click, by the menu or as the single
 * hit of a search, and the entry always goes to the current cart rather than to the picker's
 * choice. SetMember works out m_nRemaining, which AddToCart later uses as the room left, so it
 * must have run for the cart's member first. Forced return is a separate path that works on the
 * copy alone and leaves the cart untouched.
 */
#include "library/desk/dlgbookbrow.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/text/textutil.h"
#include "library/desk/bookview.h"
#include "library/desk/deskcart.h"
#include "library/desk/deskcopies.h"
#include "library/desk/desklogic.h"
#include "library/desk/deskpicker.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Values of the card type's mt_uShouFeiMode. On this page they only decide what the remaining-uses
// field shows and in which colour.
constexpr int kLendingModeFree = 0;
constexpr int kLendingModeCounted = 1;
constexpr int kLendingModeInLibrary = 2;
const QColor kFieldColor(0, 0, 200);
const QColor kInLibraryColor(255, 0, 0);

void SetTextColor(QLineEdit* field, const QColor& color)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}

} // namespace

CDlgBookBrow::CDlgBookBrow(QWidget* parent) : QWidget(parent)
{
    ApplyDeskBackground(this);

    (new QLabel(QStringLiteral("会员:"), this))->setGeometry(8, 8, 40, 22);
    m_picker = new CCombGrid(this);
    m_picker->setGeometry(52, 8, 160, 22);
    m_editName = MakeDeskField(this, QStringLiteral("会员名:"), 220, 8, 50, 110);
    m_editSex = MakeDeskField(this, QStringLiteral("性别:"), 390, 8, 40, 40);
    m_editType = MakeDeskField(this, QStringLiteral("书卡类型:"), 480, 8, 60, 110);
    m_editLimit = MakeDeskField(this, QStringLiteral("可借数量:"), 8, 38, 60, 60);
    m_editOut = MakeDeskField(this, QStringLiteral("已借数量:"), 140, 38, 60, 60);
    m_editLeft = MakeDeskField(this, QStringLiteral("剩余次数:"), 272, 38, 60, 70);
    m_editTitle = MakeDeskField(this, QStringLiteral("书名:"), 414, 38, 40, 180);
    m_finder = new CDeskCopyFinder(this, 68, 50);
    for (QLineEdit* field : {m_editName, m_editSex, m_editLimit, m_editTitle})
        SetTextColor(field, kFieldColor);

    m_rowMenu = std::make_unique<QMenu>();
    connect(m_rowMenu->addAction(QStringLiteral("查看图书详情")), &QAction::triggered, this, &CDlgBookBrow::ShowDetails);
    connect(m_rowMenu->addAction(QStringLiteral("查看持书会员")), &QAction::triggered, this, &CDlgBookBrow::ShowHolders);
    connect(m_rowMenu->addAction(QStringLiteral("借阅本书")), &QAction::triggered, this, &CDlgBookBrow::BorrowSelected);
    connect(m_rowMenu->addAction(QStringLiteral("强制归还")), &QAction::triggered, this,
            &CDlgBookBrow::ForceReturnSelected);

    connect(m_finder, &CDeskCopyFinder::rowClicked, this, &CDlgBookBrow::OnRowClicked);
    connect(m_finder, &CDeskCopyFinder::rowDoubleClicked, this, &CDlgBookBrow::BorrowRow);
    connect(m_finder, &CDeskCopyFinder::rowRightClicked, this, [this] { m_rowMenu->popup(QCursor::pos()); });
    connect(m_finder, &CDeskCopyFinder::loaded, this, &CDlgBookBrow::OnLoaded);

    FillPicker();
    // Connected after the first fill, so nothing FillPicker does to the picker can reach these
    // handlers.
    connect(m_picker, &CCombGrid::selEndOk, this, &CDlgBookBrow::OnMemberPicked);
    // Emptying the edit blanks the display only. The current cart and m_nRemaining stay as they
    // were.
    connect(m_picker, &CCombGrid::editChange, this, [this](const QString& text) {
        if (text.isEmpty())
            for (QLineEdit* field : {m_editName, m_editSex, m_editLimit, m_editOut})
                field->clear();
    });
    MemberCardRec* current = DeskCurrentCard();
    if (current && current->uMemId != -1)
        SetMember(current);
}

CDlgBookBrow::~CDlgBookBrow() = default;

QLineEdit* CDlgBookBrow::BarcodeEdit() const { return m_finder->BarcodeEdit(); }

CFilterBarGridCtrl* CDlgBookBrow::Grid() const { return m_finder->Grid(); }

void CDlgBookBrow::FillPicker() { FillDeskPicker(*m_picker, DeskPickerKind::Borrow); }

void CDlgBookBrow::ClearPicker()
{
    if (m_picker->m_pGrid)
        m_picker->m_pGrid->RemoveAll();
    // The choice is dropped along with the rows, so DeskPickerCard gives null until a card is
    // chosen again.
    m_picker->m_pSelData = nullptr;
}

void CDlgBookBrow::ClearMemberFields()
{
    m_picker->SetText(QString());
    for (QLineEdit* field : {m_editName, m_editSex, m_editType, m_editLimit, m_editOut, m_editLeft})
        field->clear();
    // With the remaining count at 0 the page offers no room for a copy until SetMember succeeds
    // for another card.
    m_nLimit = 0;
    m_nRemaining = 0;
}

void CDlgBookBrow::SetMember(MemberCardRec* card)
{
    // A count that could not be read leaves no room: the limit is never passed on a guess.
    m_nRemaining = 0;
    if (!card || card->uMemId == -1) {
        ClearMemberFields();
        BarcodeEdit()->setFocus();
        return;
    }
    const CardTypeRec* type = Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
    // A type record with id 0 counts as not found. The limit depends on the type, so the page is
    // cleared rather than left with the previous member's figures.
    if (!type || type->mt_uId == 0) {
        ClearMemberFields();
        ShowMessageBox(QStringLiteral("获取书卡类型信息失败"), QStringLiteral("获取书卡类型信息失败"), MB_OK);
        return;
    }
    m_nMemberId = card->uMemId;
    m_picker->SetText(card->strMemCId);
    // The type name stored on the card wins, and the cached type's name is used only when the card
    // has none.
    m_editType->setText(card->strTpName.isEmpty() ? type->mt_strName : card->strTpName);
    m_editName->setText(card->strMemName);
    m_editSex->setText(card->strSex.isEmpty() ? SexText(card->uMemSex) : card->strSex);
    m_nLimit = BorrowLimit(*type);
    m_editLimit->setText(QString::number(m_nLimit));
    // Blanked before the count, so that a failed count leaves an empty field and not the previous
    // member's number.
    m_editOut->clear();
    if (type->mt_uShouFeiMode == kLendingModeFree)
        m_editLeft->setText(QStringLiteral("不限"));
    else if (type->mt_uShouFeiMode == kLendingModeCounted)
        m_editLeft->setText(QString::number(card->uLeftTimes));
    else if (type->mt_uShouFeiMode == kLendingModeInLibrary)
        m_editLeft->setText(QStringLiteral("馆内阅读"));
    else
        m_editLeft->clear();
    // Set in both directions because the field is reused: without the second colour, red from an
    // in-library card would stay for the next member.
    SetTextColor(m_editLeft, type->mt_uShouFeiMode == kLendingModeInLibrary ? kInLibraryColor : palette().color(QPalette::Text));
    int out = 0;
    if (!CLibraryService(this).CountBooksOut(*card, out))
        return;
    m_editOut->setText(QString::number(out));
    // A limit of 5 with 3 books out leaves 2, and a limit that has dropped below the books out
    // gives a negative number. AddToCart does not lower the figure itself; it passes it to
    // BorrowEntryRefusal together with the card.
    m_nRemaining = m_nLimit - out;
    BarcodeEdit()->setFocus();
}

void CDlgBookBrow::OnCartChanged(MemberCardRec* card)
{
    // While OnMemberPicked switches the cart, the page already shows the card. Without this test
    // the same member would be loaded and counted a second time.
    if (!m_bPicking)
        SetMember(card);
}

void CDlgBookBrow::OnMemberPicked()
{
    MemberCardRec* card = DeskPickerCard(*m_picker);
    if (!card)
        return;
    const CardTypeRec* type = Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
    const DeskRefusal refusal = BorrowPickRefusal(*card, type, ClockNow().date().toString(QStringLiteral("yyyy-MM-dd")));
    if (refusal.Refused()) {
        ShowDeskRefusal(refusal);
        // Only a missing type clears the fields. After another refusal, such as an expired card,
        // they keep the member shown before, and the current cart has not changed either.
        if (!type || type->mt_uId == 0)
            ClearMemberFields();
        return;
    }
    SetMember(card);
    // The flag covers only a notice that arrives during the call, so it must be set directly
    // before and reset directly after it.
    m_bPicking = true;
    DeskMakeCartCurrent(card);
    m_bPicking = false;
    BarcodeEdit()->setFocus();
}

void CDlgBookBrow::OnLoaded()
{
    // A single hit goes into the cart as if it had been chosen.
    if (m_finder->Copies().size() == 1)
        AddToCart(*m_finder->Copies().front());
}

void CDlgBookBrow::BorrowRow(int row)
{
    if (LibBookRec* copy = m_finder->CopyOfRow(row))
        AddToCart(*copy);
}

// Puts a copy into the current cart, cheapest checks first: the local refusals, then the earlier
// loan of the title, then the clerk's answer, then the hold on the server. The hold comes last of
// these so that a refusal or a "no" leaves nothing held. Each step that fails returns before the
// cart is changed.
void CDlgBookBrow::AddToCart(LibBookRec& copy)
{
    MemberCardRec* card = DeskCurrentCard();
    // This check also covers a missing cart: the code below dereferences card and relies on null
    // having been refused here.
    const DeskRefusal refusal =
        BorrowEntryRefusal(card, copy, m_nRemaining, DeskCartsBorrow(copy));
    if (refusal.Refused()) {
        ShowDeskRefusal(refusal);
        return;
    }
    // Taken from the cart's card, since the hold must be in the name of the member whose cart
    // receives the copy.
    m_nMemberId = card->uMemId;
    CLibraryService service(this);
    // The copy's own branch lends it (the current branch, or the branch a company-wide
    // search found it in).
    const EarlierLoan earlier = service.FindEarlierLoan(*card, copy.lbk_uLibId, copy);
    if (earlier.kind == EarlierLoan::Failed) {
        ShowMessageBox(earlier.error, QStringLiteral("错误"), MB_OK);
        return;
    }
    if (earlier.kind == EarlierLoan::StillOut) {
        ShowDeskRefusal(EarlierLoanRefusal());
        return;
    }
    if (earlier.kind == EarlierLoan::Returned &&
        ShowMessageBox(EarlierLoanQuestion(earlier), QStringLiteral("重复借阅"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // An entry is appended only after the hold succeeded, so this path never puts a copy into the
    // cart that the server did not hold for the member.
    if (!service.HoldCopy(copy, m_nMemberId))
        return;
    AppendBorrowEntry(*card, copy);
    BarcodeEdit()->clear();
    // Only the page's own record is marked, so that the row turns grey and a second try is refused
    // as not on the shelf. The held status would not do, because its text is still "在馆".
    copy.lbk_uBkStatu = kDeskCopyLent;
    m_finder->Redraw(copy);
    m_editTitle->clear();
    BarcodeEdit()->setFocus();
}

void CDlgBookBrow::OnRowClicked(int row)
{
    const LibBookRec* copy = m_finder->CopyOfRow(row);
    if (!copy)
        return;
    m_editTitle->setText(copy->bk_strName);
    // A copy without a barcode puts its padded id here, for example 00000042 for id 42.
    BarcodeEdit()->setText(CopyCodeText(*copy));
}

void CDlgBookBrow::ShowDetails() { m_finder->ShowDetailsOfSelected(); }

void CDlgBookBrow::ShowHolders() { m_finder->ShowHoldersOfSelected(); }

void CDlgBookBrow::BorrowSelected()
{
    LibBookRec* copy = m_finder->SelectedCopy();
    if (!copy) {
        ShowMessageBox(QStringLiteral("请先选中要借的图书"), QStringLiteral("没有选中要借的图书"), MB_OK);
        return;
    }
    AddToCart(*copy);
}

void CDlgBookBrow::ForceReturnSelected()
{
    LibBookRec* copy = m_finder->SelectedCopy();
    if (!copy) {
        ShowMessageBox(QStringLiteral("请先选中图书"), QStringLiteral("没有选中图书"), MB_OK);
        return;
    }
    // Tested against the status in the page's list, which may be older than the server's. The
    // service calls below decide on the actual change.
    if (copy->lbk_uBkStatu != kDeskCopyLent && copy->lbk_uBkStatu != kDeskCopyReturnAnnounced) {
        ShowMessageBox(QStringLiteral("本书不是【借出】状态，不能强制归还！"), QStringLiteral("错误操作"), MB_OK);
        return;
    }
    const QString failed = QStringLiteral("强制归还失败");
    CLibraryService service(this);
    std::unique_ptr<BorrowRec> loan;
    // A nonzero code is a failed read, while 0 with a null loan means that no open loan was found.
    // The two must stay apart, because the second leads to the path that resets the copy's status
    // without closing a loan.
    if (QString error; service.FindOpenLoanOfCopy(copy->lbk_uLibId, copy->lbk_uId, loan, error) != 0) {
        ShowMessageBox(error, failed, MB_OK);
        return;
    }
    if (loan) {
        const QString question =
            QStringLiteral("借阅信息\r\n\r\n会员卡号：%1\r\n会员姓名：%2\r\n借书日期：%3\r\n借阅图书：%4\r\n\r\n"
                           "系统中尚未归还图书，是否强制归还？")
                .arg(loan->bkbor_strMemCId, loan->bkbor_strMemName, loan->bkbor_strBrowDate, loan->bkbor_strBkName);
        if (ShowMessageBox(question, QStringLiteral("是否强制归还图书"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The copy back on the shelf and the loan closed, as one change.
        loan->bkbor_uRetunOper = Session().User().uTeacherId;
        // The listed copy is changed only after the service reports success, so a loan already
        // closed at another desk leaves the row as it was.
        if (!service.ReturnLoanByForce(*loan, failed))
            return;
        copy->lbk_uBkStatu = kDeskCopyOnShelf;
        m_finder->Redraw(*copy);
        ShowMessageBox(QStringLiteral("强制归还成功"), kDeskTip, MB_OK);
        return;
    }
    // The copy reads as lent but has no open loan, so there is nothing to close. The clerk is
    // asked again because no borrower can be named.
    if (ShowMessageBox(QStringLiteral("获取借书信息失败,确认强制归还本书？"), QStringLiteral("错误"), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // Only the status, and only while it is still the one shown: the rest of the row is not the
    // page's to write back.
    if (!service.PutCopyBackOnShelf(*copy, failed))
        return;
    copy->lbk_uBkStatu = kDeskCopyOnShelf;
    m_finder->Redraw(*copy);
}

void CDlgBookBrow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The finder arranges its own controls, so it is told once the widget has its new size.
    m_finder->Layout();
}

std::unique_ptr<QWidget> CreateBorrowDesk(QWidget* parent) { return std::make_unique<CDlgBookBrow>(parent); }
