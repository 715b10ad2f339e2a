#pragma once
// "课后消课": the roll call of one class. The user picks the class, moves the students who came
// (regular, trial and make-up students) into the attendance list and confirms; the vendor's
// web API records the attendance and deducts the lessons. Locally only the time of the class's
// last deduction is kept (cfg.ini [DAKA]), for the ten-minute repeat guard. The loads, the
// login and the deduction run on workers; the window files their results on its own thread.

#include "platform/messages.h"
#include "school/rollcall/rollcalllogic.h"

#include <QDialog>
#include <QString>

#include <vector>

class CCombGrid;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class CDlgDaKa : public QDialog {
    Q_OBJECT

public:
    explicit CDlgDaKa(QWidget* parent = nullptr);
    ~CDlgDaKa() override;

    // The class (make-up class) picker's choice of the row with that class id.
    void OnClassChosen(int classId);
    void OnMakeUpClassChosen(int classId);
    void OnConfirm();
    void OnLoadPhoto();
    void Move(bool (RollCallLists::*move)(bool), bool all);

    const RollCallLists& Lists() const { return m_lists; }
    void ShowLists();
    int ClassId() const { return m_classId; }
    bool DeductionPending() const { return m_deductPending; }
    QString LoginCookie() const { return m_cookie; }
    bool LoginDone() const { return m_loginDone; }
    CCombGrid* ClassPicker() const { return m_class; }
    CCombGrid* TeacherPicker() const { return m_teacher; }
    QLineEdit* ContentEdit() const { return m_content; }
    QSpinBox* TimesEdit() const { return m_times; }
    QCheckBox* PushCheck() const { return m_push; }
    QCheckBox* CloseCheck() const { return m_closeOnSuccess; }
    QPushButton* ConfirmButton() const { return m_confirm; }

    void reject() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FillClassPickers();
    void FillTeacherPicker();
    void UpdateButtons();
    void OnDeducted(int classId, const std::string& reply);

    WindowRegistration m_reg{this};
    int m_branchId = 0;
    int m_classId = 0;
    int m_makeUpClassId = 0;
    int m_teacherId = 0;
    qintptr m_classLoad = 0; // sequence of the class load whose rows are wanted
    int m_lastSerial = 0;    // of the list entries made so far
    std::vector<int> m_shown[3]; // serials of the rows of the class, attendance and candidate lists
    QString m_cookie;
    bool m_loginDone = false;
    bool m_deductPending = false;
    QString m_photoPath;
    RollCallLists m_lists;

    CCombGrid* m_class = nullptr;
    CCombGrid* m_teacher = nullptr;
    CCombGrid* m_makeUpClass = nullptr;
    QDateTimeEdit* m_time = nullptr;
    QLineEdit* m_content = nullptr;
    QSpinBox* m_times = nullptr;
    QCheckBox* m_push = nullptr;
    QCheckBox* m_teacherLog = nullptr;
    QCheckBox* m_closeOnSuccess = nullptr;
    QListWidget* m_classList = nullptr;
    QListWidget* m_attendance = nullptr;
    QListWidget* m_candidates = nullptr;
    QLabel* m_photo = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_btnClassOne = nullptr;
    QPushButton* m_btnClassAll = nullptr;
    QPushButton* m_btnBackOne = nullptr;
    QPushButton* m_btnBackAll = nullptr;
    QPushButton* m_btnCandOne = nullptr;
    QPushButton* m_btnCandAll = nullptr;
    QPushButton* m_btnMakeUpOne = nullptr;
    QPushButton* m_btnMakeUpAll = nullptr;
};

// Command 1140: runs the roll call over parent.
void RunRollCall(QWidget* parent);
