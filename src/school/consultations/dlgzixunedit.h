#pragma once
// The consultation editor "咨询编辑": one consultation of a student about a subject. It writes
// nothing but a new student; its caller stores the consultation.

#include "platform/messages.h"
#include "school/consultations/consultlogic.h"

#include <QDialog>

#include <functional>

class CCombGrid;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgZiXunEdit : public QDialog {
    Q_OBJECT

public:
    // seekId: the consultation modified (0 for a new one); a preset student is fixed.
    CDlgZiXunEdit(const ConsultForm& preset, int seekId, QWidget* parent = nullptr);

    // After OK.
    const ConsultForm& Form() const { return m_form; }
    bool Loaded() const { return m_bLoaded; }

    void accept() override;
    void OnStudentChosen();
    void OnNewStudent();

    CCombGrid* StudentPicker() const { return m_cmbStudent; }
    QComboBox* SubjectList() const { return m_cmbSubject; }
    QComboBox* TeacherList() const { return m_cmbTeacher; }
    QComboBox* LevelList() const { return m_cmbLevel; }
    QPlainTextEdit* ContentEdit() const { return m_editContent; }
    QDateEdit* DateEdit() const { return m_date; }

protected:
    bool event(QEvent* e) override;

private:
    void StartLoad();
    void FillLists();
    void TakeStudent(const MemberRec& m);
    bool CreateStudent(const QString& name);

    ConsultForm m_form;
    QDate m_storedDate; // the date of the consultation modified
    int m_nBranchId = 0;
    int m_nCompId = 0;
    bool m_bLoaded = false;
    CCombGrid* m_cmbStudent;
    QPushButton* m_btnAdd;
    QLineEdit* m_editCardId;
    QComboBox* m_cmbSubject;
    QComboBox* m_cmbChannel;
    QComboBox* m_cmbTeacher;
    QComboBox* m_cmbLevel;
    QDateEdit* m_date;
    QDateEdit* m_next;
    QPlainTextEdit* m_editContent;
    QLineEdit* m_editMemo;
    WindowRegistration m_reg{this};
};

// Runs the editor on the preset form; true with the form after OK.
using ConsultEditorRunner = std::function<bool(ConsultForm& form, int seekId, QWidget* parent)>;
bool RunConsultEditor(ConsultForm& form, int seekId, QWidget* parent);
