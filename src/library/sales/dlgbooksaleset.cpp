/*
 * Settles the price of one copy before it is sold. The constructor fills the boxes from the copy
 * and proposes a discount; each edit of the discount recomputes the total through OnDiscountEdited
 * and ShowTotal. OK reads only the total box, so the discount itself is never stored. The dialog
 * works on the caller's record through a plain pointer, so the record must outlive it.
 */
#include "library/sales/dlgbooksaleset.h"

#include "data/appcache.h"
#include "data/records/records_library.h"
#include "data/text/textutil.h"
#include "library/desk/deskcart.h"
#include "library/desk/deskcopies.h"
#include "library/desk/desklogic.h"
#include "platform/msgbox.h"
#include "shell/session.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kNegativeDiscount = QStringLiteral("折扣不能是负数");
} // namespace

CDlgBookSaleSet::CDlgBookSaleSet(LibBookRec* copy, QWidget* parent) : QDialog(parent), m_copy(copy)
{
    setWindowTitle(QStringLiteral("图书购买"));
    ApplyDeskBackground(this);
    resize(330, 220);
    MakeDeskField(this, QStringLiteral("自编条码:"), 8, 8, 70, 220)->setText(CopyCodeText(*copy));
    MakeDeskField(this, QStringLiteral("借阅次数:"), 8, 38, 70, 220)->setText(QString::number(copy->lbk_uBrowTimes));
    MakeDeskField(this, QStringLiteral("图书名称:"), 8, 68, 70, 220)->setText(copy->bk_strName);
    MakeDeskField(this, QStringLiteral("图书定价:"), 8, 98, 70, 220)->setText(MoneyTextW(copy->bk_dPrice));
    m_editDiscount = MakeDeskField(this, QStringLiteral("折扣:"), 8, 128, 70, 80, true);
    m_editTotal = MakeDeskField(this, QStringLiteral("折后总价:"), 168, 128, 60, 70, true);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(150, 180, 80, 26);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setGeometry(240, 180, 80, 26);
    connect(ok, &QPushButton::clicked, this, &CDlgBookSaleSet::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgBookSaleSet::reject);

    const MemberCardRec* card = DeskCurrentCard();
    // Without a current card or a loaded cache the type stays null: the proposal then has only the
    // copy to go by, and the discount box is disabled.
    const CardTypeRec* type = card && Session().HasCache() ? Session().Cache().FindCachedCardTypeOfCard(*card) : nullptr;
    const float discount = ProposedDiscount(*copy, type);
    m_editDiscount->setEnabled(type != nullptr);
    m_editDiscount->setText(QString::asprintf("%.2f", discount));
    ShowTotal(DiscountedTotal(copy->bk_dPrice, discount));
    // Read back from the box, so a refused entry falls back to the two-decimal text shown here.
    m_lastDiscount = m_editDiscount->text();
    // textEdited fires for typing but not for setText, so restoring a box in the handler does not
    // call the handler again.
    connect(m_editDiscount, &QLineEdit::textEdited, this, &CDlgBookSaleSet::OnDiscountEdited);
}

void CDlgBookSaleSet::ShowTotal(float total)
{
    m_editTotal->setText(MoneyTextW(total));
    // Keeps the last computed total; one typed by hand is not recorded here.
    m_lastTotal = m_editTotal->text();
}

void CDlgBookSaleSet::OnDiscountEdited(const QString& text)
{
    // "0.", "-" or nothing is a discount still being typed: the total waits for a number.
    bool number = false;
    const float discount = text.trimmed().toFloat(&number);
    // Typing 0.8 passes through "0" (a total at 0), "0." (skipped, the total stays) and "0.8" (a
    // total at 0.8).
    if (text.endsWith(QLatin1Char('.')) || !number)
        return;
    if (discount < 0) {
        ShowMessageBox(kNegativeDiscount, kDeskTip, MB_OK);
        // Both boxes go back together, so the discount and the total shown still belong to each
        // other.
        m_editDiscount->setText(m_lastDiscount);
        m_editTotal->setText(m_lastTotal);
        return;
    }
    m_lastDiscount = text;
    ShowTotal(DiscountedTotal(m_copy->bk_dPrice, discount));
}

void CDlgBookSaleSet::accept()
{
    Money price;
    const TypedMoney typed = ParsePrice(m_editTotal->text(), price);
    // Returning without QDialog::accept keeps the dialog open and leaves the record's price as it
    // was.
    if (typed != TypedMoney::Amount) {
        ShowMessageBox(typed == TypedMoney::NotANumber || typed == TypedMoney::Negative
                           ? QStringLiteral("折后总价必须是不小于0的数字")
                           : TypedMoneyRefusal(typed, QStringLiteral("折后总价"), m_editTotal->text()),
                       kDeskTip, MB_OK);
        m_editTotal->setFocus();
        return;
    }
    m_copy->fSalePrice = price.ToRecord();
    QDialog::accept();
}
