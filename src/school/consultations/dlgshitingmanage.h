#pragma once
// The trial lessons page "试听管理": the current branch's trial lessons from the branch cache,
// their add, change and delete.

#include "platform/messages.h"
#include "school/consultations/dlgshitingedit.h"
#include "ui/recordrows.h"

#include <QWidget>

class CFilterBarGridCtrl;

class CDlgShiTingManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgShiTingManage(QWidget* parent = nullptr);
    ~CDlgShiTingManage() override;

    void SetEditorRunner(TrialEditorRunner runner) { m_runEditor = std::move(runner); }

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRefresh();

    bool Loading() const { return m_bLoading; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    // The grid row of a trial lesson, or -1.
    int RowOf(int trialId) const;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void FillGrid();
    // The session's notice: changed lessons of the page's branch are drawn again, new ones
    // added, a removed one or a whole new map redraws the grid; the selected lesson stays selected.
    void OnLessonsChanged(int branchId, const QList<int>& ids);
    void ShowRow(int row, const TrialLessonRec& rec);
    TrialLessonRec* RowRecord(int row) const;
    // The selected trial lesson when the user holds the right; else null (refusal shown).
    TrialLessonRec* SelectedFor(int right, const QString& refusal) const;

    int m_nBranchId = 0;
    int m_nCompId = 0;
    bool m_bLoading = false;
    int m_nGeneration = 0;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<TrialLessonRec> m_rows;
    TrialEditorRunner m_runEditor;
    WindowRegistration m_reg{this};
};
