#pragma once
// Issue of a membership card to a new or an existing member, or the edit of a card. Money is
// settled first; only then one transaction writes everything.

#include "data/records/records_cards.h"
#include "members/cards/cardissue.h"

#include <QDialog>

#include <functional>

class CDlgChangeCard;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
struct PaymentRec;

class CDlgBKCardEdit : public QDialog {
    Q_OBJECT

public:
    // card null: issue a new card; else edit that cached card.
    explicit CDlgBKCardEdit(MemberCardRec* card, QWidget* parent = nullptr);

    // IDOK when everything was written.
    int DoModal();

    // The card issued by a successful run (in the cache), else null.
    MemberCardRec* IssuedCard() const { return m_issued; }

    void accept() override;

    // Tests: run in place of the modal make-up dialog; return IDOK to go on.
    void SetChangeRunner(std::function<int(CDlgChangeCard&)> runner) { m_runChange = std::move(runner); }

    // The controls, for the tests that drive the form.
    QComboBox* TypeList() const { return m_cmbType; }
    QLineEdit* CardIdEdit() const { return m_editCardId; }
    QCheckBox* LockBox() const { return m_chkLock; }
    QLineEdit* NameEdit() const { return m_editName; }
    QComboBox* SexList() const { return m_cmbSex; }
    QDateEdit* BirthEdit() const { return m_dateBirth; }
    QLineEdit* PhoneEdit() const { return m_editPhone; }
    QLineEdit* IdNumberEdit() const { return m_editShenFenz; }
    QLineEdit* RemarkEdit() const { return m_editRemark; }
    QComboBox* TeacherList() const { return m_cmbTeacher; }
    QLabel* DepositLabel() const { return m_lblYaJin; }
    QLabel* UsesLabel() const { return m_lblTimes; }

    // What leaving a field does.
    void OnIdNumberLeft();
    void OnNameLeft();
    void OnCardIdLeft();
    void OnPhoneLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillTypes();
    void FillTeachers();
    void ShowCardType();
    void MemberToForm(const MemberRec& member);
    void UpdateLockState();
    CardMemberForm ReadForm() const;
    const CardTypeRec* SelectedType() const;
    int OwnMemberId() const { return m_member ? m_member->mem_uId : 0; }
    bool Locked() const;
    // The member as it is to be written: a copy of the bound one with the form applied when
    // it is not locked, or a new one of the form.
    MemberRec MemberToWrite(const CardMemberForm& form) const;
    bool Issue(CCardIssueAct& act);
    bool Edit(const CardTypeRec& type, const CardMemberForm& form);
    // Shows where a run stopped; true when the act was done.
    bool Shown(const ActResult& result, const CardStepFailure& failure) const;

    MemberCardRec* m_card = nullptr;
    MemberCardRec* m_issued = nullptr;
    const MemberRec* m_member = nullptr; // the cached member the form is bound to, or null
    int m_saleTeacher = 0;
    std::function<int(CDlgChangeCard&)> m_runChange;

    QComboBox* m_cmbType;
    QLabel* m_lblYaJin;
    QLabel* m_lblHuiFei;
    QLabel* m_lblValid;
    QLabel* m_lblDays;
    QLabel* m_lblCount;
    QLabel* m_lblFee;
    QLabel* m_lblOverdue;
    QLabel* m_lblTimes;
    QLineEdit* m_editCardId;
    QCheckBox* m_chkLock;
    QLineEdit* m_editName;
    QComboBox* m_cmbSex;
    QDateEdit* m_dateBirth;
    QLineEdit* m_editPhone;
    QLineEdit* m_editEmail;
    QComboBox* m_cmbTeacher;
    QLineEdit* m_editShenFenz;
    QLineEdit* m_editAddr;
    QLineEdit* m_editRemark;
};
