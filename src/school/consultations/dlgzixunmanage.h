#pragma once
// The consultation page "咨询管理": each student's latest consultation in the current branch,
// how often and how long ago; the consultations' add, change and delete, and the ways on to a
// trial lesson and to a paid enrolment.

#include "platform/messages.h"
#include "school/consultations/dlgshitingedit.h"
#include "school/consultations/dlgzixunedit.h"
#include "ui/recordrows.h"

#include <QWidget>

#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class QMenu;
class QPushButton;

// Runs the enrolment dialog in new mode with the student preset; true with the order after OK.
using EnrolDialogRunner = std::function<bool(int memberId, EnrolmentOrder& order, QWidget* parent)>;
bool RunEnrolDialogForStudent(int memberId, EnrolmentOrder& order, QWidget* parent);

class CDlgZiXunManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgZiXunManage(QWidget* parent = nullptr);
    ~CDlgZiXunManage() override;

    void SetConsultEditorRunner(ConsultEditorRunner runner) { m_runConsultEditor = std::move(runner); }
    void SetTrialEditorRunner(TrialEditorRunner runner) { m_runTrialEditor = std::move(runner); }
    void SetEnrolDialogRunner(EnrolDialogRunner runner) { m_runEnrolDialog = std::move(runner); }

    void OnNew();
    void OnAddOn();
    void OnModify();
    void OnDelete();
    void OnRefresh();
    void OnSyncState();
    void OnEditStudent();
    void OnArrangeTrial();
    void OnEnrol();
    void OnMerge();

    bool Loading() const { return m_bLoading; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QMenu* ContextMenu() const { return m_menu; }
    // The grid row showing a consultation of the student, or -1.
    int RowOfStudent(int memberId) const;
    ConsultationRec* RowRecord(int row) const;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void ShowRow(int row, const ConsultationRec& rec);
    void UpdateButtons();
    ConsultationRec* Selected() const;
    void AddConsultation(const ConsultForm& form);

    int m_nBranchId = 0;
    bool m_bLoading = false;
    int m_nGeneration = 0;
    std::vector<std::unique_ptr<ConsultationRec>> m_list;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<ConsultationRec> m_rows{*m_grid};
    QMenu* m_menu;
    std::vector<QPushButton*> m_rowButtons;
    ConsultEditorRunner m_runConsultEditor;
    TrialEditorRunner m_runTrialEditor;
    EnrolDialogRunner m_runEnrolDialog;
    WindowRegistration m_reg{this};
};
