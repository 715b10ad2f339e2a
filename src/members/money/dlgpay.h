#pragma once
// The one payment window: splits the amount due of a request over the payment channels.
// It writes nothing to the database; the caller posts the request after it was accepted.

#include "members/money/paylogic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgPay : public QDialog {
    Q_OBJECT

public:
    // The request outlives the dialog; only an accepted dialog writes into it.
    explicit CDlgPay(PaymentRec* pay, QWidget* parent = nullptr);

    // Rejected at once, with a message, when the request has no member.
    int exec() override;
    void accept() override;

    const PayLogic& Logic() const { return m_logic; }
    QCheckBox* ChannelBox(PayChannel ch) const { return m_box[ch]; }
    QLineEdit* ChannelEdit(PayChannel ch) const { return m_edit[ch]; }
    QCheckBox* VoucherBox() const { return m_voucherBox; }
    QLineEdit* VoucherCodeEdit() const { return m_voucherCode; }
    QLineEdit* RoundingEdit() const { return m_rounding; }
    QLabel* ToCollectLabel() const { return m_toCollect; }
    QLabel* ChangeLabel() const { return m_change; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void Build();
    void OnBoxClicked(PayChannel ch, bool ticked);
    void OnAmountEdited(PayChannel ch);
    void OnVoucherClicked(bool ticked);
    // Shows the logic's state; the field being typed into keeps its text.
    void Show(const QLineEdit* typing = nullptr);
    // A field holds an amount that settling refuses (more decimals than cents, negative, too
    // large): OK stays open so that pressing it says why.
    bool HoldsRefusedAmount() const;

    PaymentRec* m_pay;
    PayLogic m_logic;
    bool m_vouchersLoaded = false;
    QLabel* m_cardId = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_rounding = nullptr;
    QLabel* m_payable = nullptr;
    QLabel* m_toCollect = nullptr;
    QLabel* m_change = nullptr;
    QCheckBox* m_box[kPayChannelCount] = {};
    QLineEdit* m_edit[kPayChannelCount] = {};
    QCheckBox* m_voucherBox = nullptr;
    QLineEdit* m_voucherCode = nullptr;
    QLineEdit* m_voucherValue = nullptr;
    QPushButton* m_ok = nullptr;
};
