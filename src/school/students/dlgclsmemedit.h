#pragma once
// The enrolment dialog: a student's enrolment in a class, a renewal, or the correction of one
// history row. It writes nothing but a new student; the caller turns its result into one
// transaction (WriteEnrolment).

#include "platform/messages.h"
#include "school/students/dlgclsmemlogic.h"

#include <QDialog>

class CCombGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CDlgClsMemEdit : public QDialog {
    Q_OBJECT

public:
    // No record: new enrolment; a record with bEdit set: edit; any other record: renewal.
    explicit CDlgClsMemEdit(const ClassMemberRec* rec, QWidget* parent = nullptr);

    ClsMemMode Mode() const { return m_mode; }
    // New mode: the student is chosen before the dialog runs (an enrolment from a
    // consultation); false when the student is not cached.
    bool PresetStudent(int memberId);
    // After OK: the order the caller writes (the student a copy of the cached one).
    bool HasStudent() const { return m_pStudent != nullptr; }
    EnrolmentOrder BuildOrder() const;

    void accept() override;

    // Choices as the pickers report them.
    void OnStudentChosen();
    void OnClassChosen();
    void OnReferrerChosen();
    void OnReferralClassChosen();
    void OnGiftCardChosen();
    void OnNewStudent();

    CCombGrid* StudentPicker() const { return m_cmbStudent; }
    CCombGrid* ClassPicker() const { return m_cmbClass; }
    CCombGrid* ReferrerPicker() const { return m_cmbReferrer; }
    CCombGrid* ReferralClassPicker() const { return m_cmbReferralClass; }
    QComboBox* GiftCardList() const { return m_cmbGiftCard; }
    QSpinBox* LessonsBox() const { return m_spinLessons; }
    QSpinBox* GiftLessonsBox() const { return m_spinGift; }
    QSpinBox* ReferralLessonsBox() const { return m_spinReferralLessons; }
    QSpinBox* DepositBox() const { return m_spinDeposit; }
    QSpinBox* TuitionBox() const { return m_spinXueFei; }

protected:
    bool event(QEvent* e) override;

private:
    void BuildControls();
    void FillClassPicker(CCombGrid* picker);
    void FillStudentPicker(CCombGrid* picker);
    void FillTeachers();
    void FillGiftCards();
    void ApplyControlStates();
    // Chooses the row of the picker whose first-cell value is id; false when none.
    static bool ChooseRow(CCombGrid* picker, qintptr id);
    void TakeStudent(const MemberRec& member);
    void TakeClass(const ClassRec& cls);
    // false when the student already attends the class and the user declined to renew
    // (the dialog is then closed).
    bool CheckExistingEnrolment();
    // Creates the typed student through the member editor; false when it stopped.
    bool CreateStudent(const QString& name);
    void StartLoad();

    ClsMemMode m_mode = ClsMemMode::kNew;
    ClassMemberRec m_enrol;
    ClassMemberRec m_referral;
    ClassMemberRec m_source;
    const MemberRec* m_pStudent = nullptr; // cached
    int m_nReferrerId = 0;
    int m_nTeacherId = 0;
    QString m_strTeacher;
    int m_nGiftTypeId = 0;
    CardTypeRec m_giftType;
    bool m_bHasCard = false;
    MemberCardRec m_giftCard; // the student's card with the renewal staged
    RenewalBasis m_giftBasis; // what the renewal read of it
    int m_nBranchId = 0;
    int m_nCompId = 0;

    QLineEdit* m_editCardId;
    CCombGrid* m_cmbStudent;
    QPushButton* m_btnAdd;
    CCombGrid* m_cmbClass;
    QSpinBox* m_spinXueFei;
    QSpinBox* m_spinShuFei;
    QSpinBox* m_spinLessons;
    QSpinBox* m_spinGift;
    QSpinBox* m_spinMonths;
    QSpinBox* m_spinMaxShunYan;
    QComboBox* m_cmbGiftCard;
    QSpinBox* m_spinDeposit;
    CCombGrid* m_cmbTeacher;
    CCombGrid* m_cmbReferrer;
    CCombGrid* m_cmbReferralClass;
    QSpinBox* m_spinReferralLessons;
    QLineEdit* m_editRemark;
    WindowRegistration m_reg{this};
};
