#pragma once
// The withdrawal dialog ("学员退班"): what the student paid and has used in his class, and the
// refund proposed for the lessons not taken, into his balance or back in cash.

#include "platform/messages.h"
#include "school/students/clsmemmoves.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

class CDlgClsMemTuiBan : public QDialog {
    Q_OBJECT

public:
    CDlgClsMemTuiBan(const ClassMemberRec& rec, QWidget* parent = nullptr);

    // After OK.
    int Refund() const { return m_nRefund; }
    RefundMode Mode() const { return m_mode; }
    // The tuition paid as the history says (the record's until the history is read).
    int Paid() const { return m_nPaid; }
    bool Loaded() const { return m_bLoaded; }
    // The lessons taken that the proposal was made from (the record's until the count is in).
    int Counted() const { return m_nCounted; }

    QSpinBox* RefundBox() const { return m_spinRefund; }
    QSpinBox* TakenBox() const { return m_spinTaken; }
    QComboBox* ModeList() const { return m_cmbMode; }

    void accept() override;

protected:
    bool event(QEvent* e) override;

private:
    ClassMemberRec m_rec;
    int m_nPaid = 0;
    int m_nRefund = 0;
    int m_nCounted = 0;
    RefundMode m_mode = RefundMode::kToBalance;
    bool m_bLoaded = false;
    QSpinBox* m_spinPaid;
    QSpinBox* m_spinTaken;
    QSpinBox* m_spinRefund;
    QComboBox* m_cmbMode;
    WindowRegistration m_reg{this};
};
