#pragma once
// The lesson transfer dialog ("课程转赠"): the giver's history and totals, the receiver and the
// class, the lessons moved out and in. It writes the two linked enrolments itself.

#include "platform/messages.h"
#include "school/students/clsmemmoves.h"

#include <QDialog>

#include <memory>

class CCombGrid;
class CFilterBarGridCtrl;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CDlgClsMemZhuanZeng : public QDialog {
    Q_OBJECT

public:
    CDlgClsMemZhuanZeng(const ClassMemberRec& giver, QWidget* parent = nullptr);

    void accept() override;
    void OnReceiverChosen();
    void OnClassChosen();
    bool Loaded() const { return m_bLoaded; }

    CCombGrid* ReceiverPicker() const { return m_cmbReceiver; }
    CCombGrid* ClassPicker() const { return m_cmbClass; }
    QSpinBox* OutLessonsBox() const { return m_spinOut; }
    QSpinBox* OutGiftBox() const { return m_spinOutGift; }
    QSpinBox* AmountBox() const { return m_spinAmount; }
    QSpinBox* InLessonsBox() const { return m_spinIn; }
    QSpinBox* InGiftBox() const { return m_spinInGift; }
    QPushButton* OkButton() const { return m_btnOk; }
    // After the commit: the two rows written.
    const ClassMemberRec& OutRecord() const { return m_out; }
    const ClassMemberRec& InRecord() const { return m_in; }
    // After OK: the giver's membership as the server holds it now (null when it could not be read).
    std::unique_ptr<ClassMemberRec> TakeGiverMembership() { return std::move(m_giverMembership); }

protected:
    bool event(QEvent* e) override;

private:
    ClassMemberRec m_giver;
    ClassMemberRec m_out;
    ClassMemberRec m_in;
    std::unique_ptr<ClassMemberRec> m_giverMembership;
    LessonTransferForm m_form;
    bool m_bLoaded = false;
    QSpinBox* m_spinPaid;
    QSpinBox* m_spinLessons;
    QSpinBox* m_spinGiven;
    QSpinBox* m_spinOut;
    QSpinBox* m_spinOutGift;
    QSpinBox* m_spinAmount;
    QSpinBox* m_spinStdFee;
    QSpinBox* m_spinStdLessons;
    QSpinBox* m_spinIn;
    QSpinBox* m_spinInGift;
    QLineEdit* m_editMemo;
    CFilterBarGridCtrl* m_gridHistory;
    CCombGrid* m_cmbReceiver;
    CCombGrid* m_cmbClass;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    WindowRegistration m_reg{this};
};
