/*
 * Shows one member's card number, name and balance and takes an amount and a bonus typed by the
 * user. The constructor fills the form once from the record passed in. accept() turns both texts
 * into Money, then either tells the first refusal and keeps the window open, or stores both values
 * and closes as accepted. The caller therefore reads Amount() and Bonus() only after an accepted
 * result.
 */
#include "members/money/dlgrecharge.h"

#include "data/records/records_members.h"
#include "members/money/paylogic.h"
#include "members/money/rechargelogic.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "ui/qtdialogs.h"
#include "ui/fieldlimits.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgRecharge::CDlgRecharge(const MemberRec& member, QWidget* parent)
    : QDialog(parent), m_amountEdit(new QLineEdit(QStringLiteral("0"), this)),
      m_bonusEdit(new QLineEdit(QStringLiteral("0"), this)), m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setWindowTitle(QStringLiteral("会员充值"));
    ApplyWindowBackground(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员卡号:"), new QLabel(member.mem_strCardId, this));
    form->addRow(QStringLiteral("会员姓名:"), new QLabel(member.mem_strName, this));
    form->addRow(QStringLiteral("当前余额:"), new QLabel(MoneyTextW(member.mem_dYuE), this));
    // Each validator belongs to its field and is freed with it. It only steers typing; accept()
    // still parses and judges the text.
    for (QLineEdit* e : {m_amountEdit, m_bonusEdit}) {
        auto* v = new QDoubleValidator(e);
        v->setDecimals(2);
        v->setNotation(QDoubleValidator::StandardNotation);
        e->setValidator(v);
    }
    form->addRow(QStringLiteral("本次充值:"), m_amountEdit);
    form->addRow(QStringLiteral("本次赠送:"), m_bonusEdit);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(OkCancelRow(this, m_ok));
}

void CDlgRecharge::accept()
{
    Money amount;
    Money bonus;
    // An amount of 0 or less, or no number, is told as the amount that must be above 0.
    const TypedMoney typedAmount = Money::FromTyped(m_amountEdit->text(), amount, true);
    QString refusal = TypedMoneyRefusal(typedAmount, QStringLiteral("本次充值"), m_amountEdit->text());
    // Asked only if the text itself gave no refusal, so the user gets one reason at a time.
    if (refusal.isEmpty())
        refusal = RechargeAmountRefusal(amount);
    // The bonus may be taken back in part: any amount, as long as the total is not below 0.
    const TypedMoney typedBonus = Money::FromTyped(m_bonusEdit->text(), bonus, true);
    // A refusal of the amount wins over one of the bonus.
    if (refusal.isEmpty())
        refusal = TypedMoneyRefusal(typedBonus, QStringLiteral("本次赠送"), m_bonusEdit->text());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("提示"), MB_OK);
        return;
    }
    if (typedBonus != TypedMoney::Amount) {
        ShowMessageBox(QStringLiteral("本次赠送必须是数字"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // Stored only after both fields passed, so a refused attempt leaves the earlier results
    // untouched.
    m_amount = amount;
    m_bonus = bonus;
    QDialog::accept();
}
