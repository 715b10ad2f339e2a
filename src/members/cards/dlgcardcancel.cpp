/*
 * Asks for the last confirmations before a member's card is cancelled and hands the cancellation
 * to the member service as one act. The command checks the right, asks a yes/no question and has
 * the service check the card, and only then opens the dialog. The dialog reads the deposit row
 * once while it is built, offers a refund from it, and on OK passes card, row, refund and remark
 * to the act. It closes with IDOK only after the act succeeded; any failure leaves it open for
 * another try.
 */
#include "members/cards/dlgcardcancel.h"

#include "data/appcache.h"
#include "data/records/records_money.h"
#include "shell/loggedinuser.h"
#include "members/cards/cardstatus.h"
#include "members/memberservice.h"
#include "platform/clock.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/businessact.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"
#include "ui/fieldlimits.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

CDlgBKCardLogout::CDlgBKCardLogout(MemberCardRec* card, QWidget* parent) : QDialog(parent), m_card(card)
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("书卡注销"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员卡号:"), new QLabel(card ? card->strMemCId : QString(), this));
    form->addRow(QStringLiteral("会员姓名:"), new QLabel(card ? card->strMemName : QString(), this));
    form->addRow(QStringLiteral("书卡类型:"), new QLabel(card ? card->strTpName : QString(), this));
    m_deposit = new QLabel(this);
    form->addRow(QStringLiteral("押金金额:"), m_deposit);
    // Deposits are whole numbers: the refund is one too, on the row and in the cash flow.
    m_refund = new QSpinBox(this);
    // QSpinBox stops at 99 by default, so the range must be widened before the starting refund is
    // set below; the floor of 0 rules out a negative refund.
    m_refund->setRange(0, std::numeric_limits<int>::max());
    LimitToMoney(m_refund);
    form->addRow(QStringLiteral("押金退款:"), m_refund);
    m_remark = new QLineEdit(this);
    form->addRow(QStringLiteral("备注:"), m_remark);
    m_handedBack = new QCheckBox(QStringLiteral("书卡押金已退"), this);
    form->addRow(m_handedBack);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    // The connection below reports changes only, so the button must start disabled to match the
    // unticked box.
    m_ok->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, m_ok));
    connect(m_handedBack, &QCheckBox::toggled, m_ok, &QPushButton::setEnabled);

    if (card) {
        QString error;
        // A null row with an empty error means there is no deposit to show, which is no failure.
        // After a real error the dialog still opens, with the view made from a null row.
        m_depositRow = CMemberService(this).ReadCardDeposit(*card, error);
        if (!m_depositRow && !error.isEmpty())
            ShowMessageBox(QStringLiteral("获取押金信息出错:") + error, kTipCaption, MB_OK);
    }
    const CardDepositView view = CardCancelDepositView(m_depositRow.get());
    m_deposit->setText(view.amountText);
    m_refund->setValue(view.refundStart);
}

// Defined here because DepositRec is only forward declared in the header, and unique_ptr needs the
// complete type to delete it.
CDlgBKCardLogout::~CDlgBKCardLogout() = default;

int CDlgBKCardLogout::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgBKCardLogout::accept()
{
    // accept is a public slot and can be reached without the OK button, so the tick is tested here
    // as well.
    if (!m_card || !m_handedBack->isChecked())
        return;
    CCardCancelAct act(*m_card, m_depositRow.get(), m_refund->value(), m_remark->text());
    const ActResult result = CMemberService(this).RunQuietly(act);
    if (result.refused) {
        ShowActResult(result);
        return;
    }
    if (result.step == ActStep::Connect) {
        ShowMessageBox(result.message.text, kTipCaption, MB_OK);
        return;
    }
    if (!result.Ok()) {
        // The act takes no money: only the write can fail.
        ShowMessageBox(act.Failure().text, act.Failure().caption, MB_OK);
        return;
    }
    // Brings the dialog's own copy of the row in line once the act is through; a row with id 0 or
    // a status other than 0 stays as it is.
    if (m_depositRow && m_depositRow->yj_uStatu == 0 && m_depositRow->yj_uId != 0)
        m_depositRow->yj_uStatu = 1;
    QDialog::accept();
}

bool CardCancelCommand::Run(MemberCardRec& card, QWidget* parent)
{
    if (!HasRight(kRightCardCancel, true))
        return false;
    const QString question = QStringLiteral("注销操作不可撤销，确认要注销该会员[%1]的书卡吗?").arg(card.strMemName);
    if (ShowMessageBox(question, QStringLiteral("危险操作"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    // The act counts the books out again under the member's lock.
    if (!CMemberService(parent).CheckCardCancel(card))
        return false;
    CDlgBKCardLogout dlg(&card, parent);
    return runDialog(dlg) == IDOK;
}

bool CancelListedCard(MemberCardRec& card, QWidget* page)
{
    return CardCancelCommand().Run(card, page);
}
