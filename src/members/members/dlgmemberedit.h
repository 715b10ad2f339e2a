#pragma once
// The member editor: one member's identity, contact data, parents, school, referrer and
// remark, written into the caller's record on OK. While a new member is typed in, it may end
// with an existing member of the same name instead (m_nMemberId non-zero).

#include "data/records/records_members.h"
#include "members/members/memberform.h"

#include <QDialog>
#include <QString>

class CCombGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

class CDlgMemberEdit : public QDialog {
    Q_OBJECT

public:
    // The record must outlive the form; its fields are copied here.
    explicit CDlgMemberEdit(MemberRec* rec, QWidget* parent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();

    void accept() override;

    // Read by the openers after OK.
    int m_nMemberId = 0;
    QString m_strCardId;
    QString m_strName;
    QString m_strPhone;
    QString m_strAddr;

    // The controls, for the tests that drive the form.
    QLineEdit* CardIdEdit() const { return m_editCardId; }
    QCheckBox* AutoNumberBox() const { return m_chkAuto; }
    QLineEdit* NameEdit() const { return m_editName; }
    QLineEdit* PhoneEdit() const { return m_editPhone; }
    QLineEdit* AddrEdit() const { return m_editAddr; }
    QComboBox* SexList() const { return m_cmbSex; }
    QDateEdit* BirthdayEdit() const { return m_dateBirth; }
    CCombGrid* ReferrerPicker() const { return m_cmbReferrer; }

    void OnPhoneFocusLost();
    void OnNameFocusLost();
    void OnReferrerChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillReferrers();
    void ShowForm();
    void ReadForm();

    MemberRec* m_pRec;
    MemberForm m_form;
    int m_nCompId = 0;

    QLineEdit* m_editCardId;
    QCheckBox* m_chkAuto;
    QLineEdit* m_editName;
    QLineEdit* m_editNickName;
    QComboBox* m_cmbSex;
    QDateEdit* m_dateBirth;
    QLineEdit* m_editSchool;
    QLineEdit* m_editShenFenz;
    QComboBox* m_cmbPeiTong;
    QLineEdit* m_editPhone;
    QLineEdit* m_editLevl;
    CCombGrid* m_cmbReferrer;
    QLineEdit* m_editFather;
    QLineEdit* m_editTelDad;
    QLineEdit* m_editDadUnit;
    QLineEdit* m_editMother;
    QLineEdit* m_editTelMom;
    QLineEdit* m_editMomUnit;
    QLineEdit* m_editAddr;
    QLineEdit* m_editEmail;
    QPlainTextEdit* m_editRemark;
};
