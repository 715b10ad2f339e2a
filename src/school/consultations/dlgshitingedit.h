#pragma once
// The trial lesson editor "试听": number (or made by the store), student, class, day, the
// promoting teacher and a remark. It writes nothing but a new student; its caller stores the
// lesson.

#include "platform/messages.h"
#include "school/consultations/consultlogic.h"

#include <QDialog>

#include <functional>

class CCombGrid;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class CDlgShiTingEdit : public QDialog {
    Q_OBJECT

public:
    explicit CDlgShiTingEdit(const TrialForm& preset, QWidget* parent = nullptr);

    // After OK.
    const TrialForm& Form() const { return m_form; }
    // Loading has ended and the pickers are enabled.
    bool Ready() const { return m_bReady; }

    void accept() override;
    void OnStudentChosen();
    void OnClassChosen();
    void OnTeacherChosen();
    void OnNewStudent();

    CCombGrid* StudentPicker() const { return m_cmbStudent; }
    CCombGrid* ClassPicker() const { return m_cmbClass; }
    CCombGrid* TeacherPicker() const { return m_cmbTeacher; }
    QCheckBox* AutoNumberBox() const { return m_chkAuto; }
    QLineEdit* NumberEdit() const { return m_editNumber; }

protected:
    bool event(QEvent* e) override;

private:
    void StartLoad();
    void FillClasses();
    void FillTeachers();
    void TakeStudent(const MemberRec& m);
    bool CreateStudent(const QString& name);

    TrialForm m_form;
    bool m_bReady = false;
    QLineEdit* m_editNumber;
    QCheckBox* m_chkAuto;
    QLineEdit* m_editCardId;
    CCombGrid* m_cmbStudent;
    QPushButton* m_btnAdd;
    CCombGrid* m_cmbClass;
    QDateEdit* m_date;
    CCombGrid* m_cmbTeacher;
    QLineEdit* m_editRemark;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    WindowRegistration m_reg{this};
};

// Runs the editor on the preset form; true with the form after OK.
using TrialEditorRunner = std::function<bool(TrialForm& form, QWidget* parent)>;
bool RunTrialEditor(TrialForm& form, QWidget* parent);
