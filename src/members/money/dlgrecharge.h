#pragma once
// The recharge window: the amount paid in and the bonus on top for one member. Writes nothing.

#include "data/money.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
struct MemberRec;

class CDlgRecharge : public QDialog {
    Q_OBJECT

public:
    explicit CDlgRecharge(const MemberRec& member, QWidget* parent = nullptr);

    void accept() override;
    // Valid after IDOK.
    Money Amount() const { return m_amount; }
    Money Bonus() const { return m_bonus; }
    QLineEdit* AmountEdit() const { return m_amountEdit; }
    QLineEdit* BonusEdit() const { return m_bonusEdit; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLineEdit* m_amountEdit;
    QLineEdit* m_bonusEdit;
    QPushButton* m_ok;
    Money m_amount;
    Money m_bonus;
};
