#pragma once
// The renewal dialog "会员续期" and the card list's renewal command, which checks the card,
// runs the dialog and the payment, and stores the renewal.

#include "members/cards/cardrenew.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;

class CDlgBKCardXuQi : public QDialog {
    Q_OBJECT

public:
    // The type is the current branch's cached type of the card.
    explicit CDlgBKCardXuQi(MemberCardRec* card, QWidget* parent = nullptr);
    // The given type (a renewal as a gift card of another type).
    CDlgBKCardXuQi(MemberCardRec* card, const CardTypeRec* type, QWidget* parent = nullptr);

    int DoModal();
    // "续费金额" after OK.
    int Amount() const;

    QSpinBox* PeriodsSpin() const { return m_periods; }
    QSpinBox* AmountSpin() const { return m_amount; }
    QDateEdit* ExpiryPicker() const { return m_expiry; }
    QComboBox* TeacherCombo() const { return m_teacher; }
    QLabel* BaseDateLabel() const { return m_baseLabel; }

public slots:
    void accept() override;

private:
    void Build();
    // The new expiry and the amount for the periods; asks about a long-expired card first.
    void Recompute();
    // The months the periods chosen buy.
    int Months() const;

    MemberCardRec* m_card;
    const CardTypeRec* m_type;
    QDate m_base;
    QLabel* m_baseLabel = nullptr;
    QComboBox* m_teacher = nullptr;
    QSpinBox* m_periods = nullptr;
    QSpinBox* m_amount = nullptr;
    QDateEdit* m_expiry = nullptr;
};

// The renewal command of the card list's menu, with a seam for the dialog.
class CardRenewalCommand {
public:
    std::function<int(CDlgBKCardXuQi& dlg)> runDialog = [](CDlgBKCardXuQi& dlg) { return dlg.DoModal(); };

    // True when the cached card was renewed.
    bool Run(MemberCardRec& card, QWidget* parent);
};

bool RenewListedCard(MemberCardRec& card, QWidget* page);
