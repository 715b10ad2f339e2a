#pragma once
// The class transfer dialog ("学员转班"): what the student paid and used, the new class, and
// the amount still to pay (a negative amount is refunded into the balance or in cash).

#include "platform/messages.h"
#include "school/students/clsmemmoves.h"

#include <QDialog>

class CCombGrid;
class CFilterBarGridCtrl;
class QComboBox;
class QLineEdit;
class QSpinBox;

class CDlgClsMemChangeCls : public QDialog {
    Q_OBJECT

public:
    CDlgClsMemChangeCls(const ClassMemberRec& rec, QWidget* parent = nullptr);

    void accept() override;
    void OnClassChosen();
    bool Loaded() const { return m_bLoaded; }
    CFilterBarGridCtrl* HistoryGrid() const { return m_gridHistory; }

    // After OK.
    int NewClassId() const { return m_nClassId; }
    int NewTuition() const { return m_nTuition; }
    int NewMaterial() const { return m_nMaterial; }
    int NewLessons() const { return m_nLessons; }
    int Amount() const { return m_nAmount; }
    RefundMode Mode() const { return m_mode; }
    QString Memo() const { return m_strMemo; }
    int PaidTuition() const { return m_nPaidTuition; }

    CCombGrid* ClassPicker() const { return m_cmbClass; }
    QSpinBox* AmountBox() const { return m_spinAmount; }
    QSpinBox* TakenBox() const { return m_spinTaken; }
    QComboBox* ModeList() const { return m_cmbMode; }

protected:
    bool event(QEvent* e) override;

private:
    // The refund a negative amount may reach: the paid value of the lessons left.
    int MaxRefund() const;

    ClassMemberRec m_rec;
    bool m_bLoaded = false;
    int m_nPaidTuition = 0;
    int m_nPaidMaterial = 0;
    int m_nClassId = 0;
    int m_nTuition = 0;
    int m_nMaterial = 0;
    int m_nLessons = 0;
    int m_nAmount = 0;
    RefundMode m_mode = RefundMode::kToBalance;
    QString m_strMemo;
    QSpinBox* m_spinPaid;
    QSpinBox* m_spinPaidMaterial;
    QSpinBox* m_spinTaken;
    CFilterBarGridCtrl* m_gridHistory;
    CCombGrid* m_cmbClass;
    QSpinBox* m_spinTuition;
    QSpinBox* m_spinMaterial;
    QSpinBox* m_spinLessons;
    QSpinBox* m_spinAmount;
    QComboBox* m_cmbMode;
    QLineEdit* m_editMemo;
    WindowRegistration m_reg{this};
};
