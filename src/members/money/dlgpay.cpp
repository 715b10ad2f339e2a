/*
 * Lets the user split the amount due over several payment channels and a voucher, with all sums
 * held by a PayLogic and the widgets only mirroring it. Each user edit goes into the logic first,
 * then Show() writes the logic's state back to the widgets. Nothing reaches the payment request
 * until accept() has passed its checks and calls Fill(). The request must have a member: without
 * one exec() refuses to open and accept() does nothing.
 */
#include "members/money/dlgpay.h"

#include "data/appcache.h"
#include "data/records/records_members.h"
#include "data/text/textutil.h"
#include "members/memberservice.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Indexed by PayChannel value, so the order must follow that enum; the names serve as box captions
// and in the messages of accept().
const char* const kChannelNames[kPayChannelCount] = {"账户余额", "现金", "支付宝", "微信", "信用卡", "借记卡", "欠款"};

// A null colour keeps the default text colour. The label is made without a parent and gets the
// dialog as its parent when it is put into the layout.
QLabel* AmountLabel(const char* colour)
{
    auto* label = new QLabel;
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(20);
    label->setFont(font);
    if (colour)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

} // namespace

// A missing request or member is tolerated here and gives zero amounts and no debt, so the window
// can still be built; exec() is where it is turned away.
CDlgPay::CDlgPay(PaymentRec* pay, QWidget* parent)
    : QDialog(parent),
      m_pay(pay),
      m_logic(pay ? pay->fTotal : Money(), pay && pay->pMember ? Money::FromRecord(pay->pMember->mem_dYuE) : Money(),
              pay && pay->pMember && pay->pMember->bAllowDebt)
{
    setWindowTitle(QStringLiteral("结算"));
    ApplyWindowBackground(this);
    Build();
}

void CDlgPay::Build()
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Shares the running row number with addChannel below, so the order of the calls is the order
    // on screen.
    auto addRow = [&](const QString& caption, QWidget* w) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(w, row, 1, 1, 2);
        ++row;
    };
    m_cardId = new QLabel;
    m_name = new QLabel;
    m_balance = new QLabel;
    addRow(QStringLiteral("会员卡号:"), m_cardId);
    addRow(QStringLiteral("会员姓名:"), m_name);
    addRow(QStringLiteral("当前余额:"), m_balance);
    m_total = AmountLabel(nullptr);
    addRow(QStringLiteral("本次合计:"), m_total);
    m_rounding = new QLineEdit;
    addRow(QStringLiteral("抹零:"), m_rounding);
    m_payable = AmountLabel("rgb(50,150,50)");
    addRow(QStringLiteral("本次应付:"), m_payable);
    m_toCollect = AmountLabel("rgb(255,50,50)");
    addRow(QStringLiteral("待收金额:"), m_toCollect);
    m_change = AmountLabel("rgb(100,100,200)");
    addRow(QStringLiteral("找零:"), m_change);

    // Only numbers can be typed into the amounts.
    const QRegularExpression number(QStringLiteral("-?[0-9]*\\.?[0-9]*"));
    // The pattern also fits unfinished text such as "-" or ".", and amounts such as "-5" or
    // "1.234"; those are dealt with in OnAmountEdited() and accept(). The signals are clicked and
    // textEdited because they fire for the user only: Show() sets boxes and texts itself and would
    // otherwise call back into these handlers.
    auto addChannel = [&](PayChannel ch) {
        m_box[ch] = new QCheckBox(QString::fromUtf8(kChannelNames[ch]));
        m_edit[ch] = new QLineEdit;
        m_edit[ch]->setValidator(new QRegularExpressionValidator(number, m_edit[ch]));
        grid->addWidget(m_box[ch], row, 0);
        grid->addWidget(m_edit[ch], row, 1, 1, 2);
        ++row;
        connect(m_box[ch], &QCheckBox::clicked, this, [this, ch](bool on) { OnBoxClicked(ch, on); });
        connect(m_edit[ch], &QLineEdit::textEdited, this, [this, ch] { OnAmountEdited(ch); });
    };
    addChannel(kPayBalance);
    addChannel(kPayCash);
    m_voucherBox = new QCheckBox(QStringLiteral("代金券"));
    m_voucherCode = new QLineEdit;
    m_voucherCode->setPlaceholderText(QStringLiteral("输入代金券编码"));
    // The face value is the chosen voucher's own.
    m_voucherValue = new QLineEdit;
    m_voucherValue->setReadOnly(true);
    grid->addWidget(m_voucherBox, row, 0);
    grid->addWidget(m_voucherCode, row, 1);
    grid->addWidget(m_voucherValue, row, 2);
    ++row;
    connect(m_voucherBox, &QCheckBox::clicked, this, &CDlgPay::OnVoucherClicked);
    // The code is looked up in the logic at every keystroke, so the sums follow as soon as the
    // code changes.
    connect(m_voucherCode, &QLineEdit::textEdited, this, [this] {
        m_logic.SetVoucherCode(m_voucherCode->text());
        Show(m_voucherCode);
    });
    connect(m_voucherCode, &QLineEdit::editingFinished, this,
            [this] { m_voucherCode->setText(m_voucherCode->text().remove(QLatin1Char(' '))); });
    for (PayChannel ch : {kPayAlipay, kPayWeChat, kPayCredit, kPayDebit, kPayDebt})
        addChannel(ch);

    // The rounding field has no validator, so any text gets this far; accept() is what refuses
    // text that is not a number.
    connect(m_rounding, &QLineEdit::textEdited, this, [this] {
        m_logic.SetRounding(m_rounding->text());
        Show(m_rounding);
    });

    m_ok = new QPushButton(QStringLiteral("结算"), this);
    grid->addLayout(OkCancelRow(this, m_ok), row, 0, 1, 3);

    if (m_pay && m_pay->pMember) {
        const MemberRec& m = *m_pay->pMember;
        m_cardId->setText(m.mem_strCardId);
        m_name->setText(m.mem_strName);
        m_balance->setText(MoneyTextW(m.mem_dYuE));
        // Open() must come before the rounding is read, as the field shows what the logic holds
        // after opening. Show() never writes this field, so this is the one place that fills it
        // from the logic.
        m_logic.Open();
        m_rounding->setText(CentsTextW(m_logic.RoundingCents()));
    }
    Show();
}

int CDlgPay::exec()
{
    if (!m_pay || !m_pay->pMember) {
        ShowMessageBox(QStringLiteral("账号绑定错误"), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Checks run from the single fields to the whole: rounding, each channel, the logic's own verdict,
// the voucher code, and last the question to the user. Each failure returns with the dialog open
// and the request untouched.
void CDlgPay::accept()
{
    if (!m_pay || !m_pay->pMember || (!m_logic.OkEnabled() && !HoldsRefusedAmount()))
        return;
    // A text that is not a number (a voucher code in "抹零", a lone "-") is refused, never
    // settled as 0; the message names the field, and for "抹零" where a code belongs.
    const QString tip = QStringLiteral("提示");
    // Only receives the parsed value and is not used afterwards; the logic already got the amounts
    // while they were typed.
    Money typed;
    if (!ReadMoneyField(m_rounding, QStringLiteral("抹零"), typed, tip,
                        QStringLiteral("抹零只能输入数字。\r\n代金券请勾选“代金券”后输入编码"
                                       "（账户余额已够支付时，先取消勾选“账户余额”）。")))
        return;
    for (int ch = 0; ch < kPayChannelCount; ++ch)
        if (m_edit[ch] && !ReadMoneyField(m_edit[ch], QString::fromUtf8(kChannelNames[ch]), typed, tip,
                                          QStringLiteral("%1只能输入数字。").arg(QString::fromUtf8(kChannelNames[ch]))))
            return;
    // The first check also lets a refused amount through, just so that the messages above can
    // appear. Settling itself needs the logic's consent.
    if (!m_logic.OkEnabled())
        return;
    // A typed code that found no voucher is never settled as no voucher at all.
    const QString code = m_voucherCode->text().remove(QLatin1Char(' '));
    // Spaces are dropped first, so a code of spaces only counts as empty and does not block
    // settling.
    if (m_logic.VoucherTicked() && !code.isEmpty() && !m_logic.ChosenVoucher()) {
        ShowMessageBox(QStringLiteral("代金券“%1”不存在、已使用或不在有效期内。\r\n请核对编码，或取消勾选“代金券”。").arg(code), tip,
                       MB_OK | MB_ICONWARNING);
        m_voucherCode->setFocus(Qt::OtherFocusReason);
        m_voucherCode->selectAll();
        return;
    }
    if (m_logic.NeedsConfirmation() &&
        ShowMessageBox(QStringLiteral("确认 钱、券都已收妥？"), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The only write to the caller's request, made before the dialog closes so the caller finds it
    // filled.
    m_logic.Fill(*m_pay);
    QDialog::accept();
}

void CDlgPay::OnBoxClicked(PayChannel ch, bool ticked)
{
    m_logic.SetTicked(ch, ticked);
    Show();
}

// Debt has its own setter and its own warning; the other channels share SetAmount(). When the
// logic refuses, Show() is called without a field, which puts the logic's amount back in place of
// the typed one.
void CDlgPay::OnAmountEdited(PayChannel ch)
{
    Money value;
    // The validator lets through only a number or its first characters ("-", "."): those count as 0.
    if (!ParseAmount(m_edit[ch]->text(), value))
        value = Money();
    if (ch == kPayDebt) {
        if (!m_logic.SetDebt(value)) {
            ShowMessageBox(QStringLiteral("欠款大于待付金额"), QStringLiteral("警告"), MB_OK | MB_ICONWARNING);
            Show();
            return;
        }
    } else if (!m_logic.SetAmount(ch, value)) {
        ShowMessageBox(QStringLiteral("账户余额不足"), QStringLiteral("警告"), MB_OK | MB_ICONWARNING);
        Show();
        return;
    }
    // Naming the field keeps its text as typed. Otherwise a half-typed "12." would be replaced by
    // the logic's formatted amount under the user's cursor.
    Show(m_edit[ch]);
}

// Vouchers are read at the first tick and then kept for the life of the dialog. A failed read
// leaves m_vouchersLoaded false, so the box stays usable and the next tick tries again.
void CDlgPay::OnVoucherClicked(bool ticked)
{
    if (ticked && !m_vouchersLoaded) {
        CouponList list;
        const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
        if (!CMemberService(this).LoadUsableCoupons(companyId, ClockNow().date(), list).Ok()) {
            ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("提示"), MB_OK);
        } else {
            m_logic.SetVouchers(std::move(list));
            m_vouchersLoaded = true;
        }
    }
    m_logic.SetVoucherTicked(ticked);
    // A code typed before the box was unticked is still in the field, so ticking again looks it up
    // without retyping.
    if (ticked && !m_voucherCode->text().isEmpty())
        m_logic.SetVoucherCode(m_voucherCode->text());
    Show();
}

// The typing argument protects channel fields only. The rounding and voucher code fields are never
// written here, so passing either of them simply refreshes all channel amounts.
void CDlgPay::Show(const QLineEdit* typing)
{
    m_total->setText(m_logic.Total().Text());
    m_payable->setText(CentsTextW(m_logic.PayableCents()));
    m_toCollect->setText(CentsTextW(m_logic.ToCollectCents()));
    m_change->setText(CentsTextW(m_logic.ChangeCents()));
    for (int i = 0; i < kPayChannelCount; ++i) {
        const auto ch = static_cast<PayChannel>(i);
        m_box[ch]->setChecked(m_logic.Ticked(ch));
        m_box[ch]->setEnabled(m_logic.BoxEnabled(ch));
        m_edit[ch]->setEnabled(m_logic.FieldEnabled(ch));
        if (m_edit[ch] != typing)
            m_edit[ch]->setText(m_logic.Amount(ch).Text());
    }
    // The debt row is always built and only hidden, so the loops over all channels find a widget
    // for it.
    m_box[kPayDebt]->setVisible(m_logic.AllowDebt());
    m_edit[kPayDebt]->setVisible(m_logic.AllowDebt());
    m_voucherBox->setChecked(m_logic.VoucherTicked());
    m_voucherBox->setEnabled(m_logic.VoucherBoxEnabled());
    m_voucherCode->setEnabled(m_logic.VoucherTicked());
    m_voucherValue->setEnabled(m_logic.VoucherTicked());
    m_voucherValue->setText(QString::number(m_logic.VoucherValue()));
    // The two conditions match the first check in accept(); they have to change together, or an
    // enabled button would do nothing when pressed.
    m_ok->setEnabled(m_logic.OkEnabled() || HoldsRefusedAmount());
}

bool CDlgPay::HoldsRefusedAmount() const
{
    const auto refused = [](const QLineEdit* edit) {
        Money typed;
        const TypedMoney read = edit ? Money::FromTyped(edit->text(), typed) : TypedMoney::Amount;
        // NotANumber is left out, so a lone "-" does not open OK by itself, while an amount such
        // as 1.234, with more decimals than cents, does. A null edit reads as Amount and so never
        // counts as refused.
        return read != TypedMoney::Amount && read != TypedMoney::NotANumber;
    };
    if (refused(m_rounding))
        return true;
    for (int ch = 0; ch < kPayChannelCount; ++ch)
        if (refused(m_edit[ch]))
            return true;
    return false;
}
