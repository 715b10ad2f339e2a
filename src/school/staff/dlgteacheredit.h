/*
 * Declares the dialog and the state it keeps beside its widgets: the loaded phone, the chosen role
 * and the default branch. Form combines both into the result, and the widget accessors let callers
 * reach single controls.
 */
#pragma once
// The staff account editor "教工编辑": fills a TeacherForm; the page stores it.

#include "school/staff/teacherlogic.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

class CDlgTeacherEdit : public QDialog {
    Q_OBJECT

public:
    // rec null: a new account.
    explicit CDlgTeacherEdit(const TeacherRec* rec, QWidget* parent = nullptr);

    // CheckPhone hands this opener to CSchoolService, so it has to be set before the phone edit is
    // left. RunTeacherEditor sets none and works with the empty default.
    void SetStoreOpener(TeacherStoreOpener open) { m_openStore = std::move(open); }
    TeacherForm Form() const;

    QLineEdit* CardIdEdit() const { return m_cardId; }
    QCheckBox* AutoNumberBox() const { return m_auto; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PhoneEdit() const { return m_phone; }
    QCheckBox* AccountBox() const { return m_account; }
    QComboBox* RoleCombo() const { return m_role; }
    QComboBox* ScopeCombo() const { return m_scope; }
    QListWidget* BranchList() const { return m_branches; }
    QComboBox* DefaultBranchCombo() const { return m_default; }

    // The phone edit lost the focus: empty or already used phones are refused there.
    void CheckPhone();

public slots:
    void accept() override;

private:
    void Build();
    void Load(const TeacherRec& rec);
    void ShowAccountState(); // step 5 of the opening
    void OnRoleChosen(int index);
    void OnScopeChanged();
    void FillDefaultBranches();
    std::vector<int> TickedBranches() const;

    bool m_adding = true;
    QString m_takenPhone;
    // Role id, name and value belong together and are replaced as a set by OnRoleChosen.
    int m_roleId = 0;
    QString m_roleName, m_roleValue;
    // Id of the default branch; 0 when there is no branch to choose from.
    int m_defaultBranch = 0;
    TeacherStoreOpener m_openStore;

    // Null until Build has run. The dialog owns the widgets as their Qt parent, so they must not
    // be deleted separately.
    QLineEdit* m_cardId = nullptr;
    QCheckBox* m_auto = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_sex = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_idCard = nullptr;
    QDateEdit* m_birth = nullptr;
    QComboBox* m_minZu = nullptr;
    QComboBox* m_politics = nullptr;
    QComboBox* m_education = nullptr;
    QDateEdit* m_join = nullptr;
    QLineEdit* m_addr = nullptr;
    QPlainTextEdit* m_remark = nullptr;
    QCheckBox* m_teaches = nullptr;
    QCheckBox* m_account = nullptr;
    QComboBox* m_role = nullptr;
    QComboBox* m_scope = nullptr;
    QListWidget* m_branches = nullptr;
    QComboBox* m_default = nullptr;
};
