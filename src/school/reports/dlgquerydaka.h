#pragma once
// The attendance query ("上课记录"): a student's memberships with their lessons, the check-ins
// of a student and class in the current branch, and the deletion of wrong check-ins.

#include "data/appcache.h"
#include "platform/messages.h"

#include <QWidget>

class CCombGrid;
class CFilterBarGridCtrl;
class QPushButton;

class CDlgQueryDaKa : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQueryDaKa(QWidget* parent = nullptr);

    void FillMemberPicker();
    // A member chosen in the picker: his memberships of every branch are loaded.
    void ChooseMember(int memberId);
    // A click in the summary grid on that row (-1: none): export mode and class filter.
    void OnSummaryClick(int row);
    void OnDetailClick();
    void Query();
    void Export();
    void DeleteSelected();
    // Loads started and not yet handed back.
    int Running() const { return m_nRunning; }

    CCombGrid* MemberPicker() const { return m_cmbMember; }
    CFilterBarGridCtrl* SummaryGrid() const { return m_gridSummary; }
    CFilterBarGridCtrl* DetailGrid() const { return m_gridDetail; }
    QPushButton* ExportButton() const { return m_btnExport; }
    int ClassFilter() const { return m_nClassId; }
    const RecordMap<ClassMemberRec>& Memberships() const { return m_memberships; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FillSummary();
    void FillDetails();

    int m_nBranchId = 0;
    int m_nMemberId = 0;
    int m_nClassId = 0;
    int m_nExportMode = 0; // 0 none, 1 details, 2 summary
    int m_nGeneration = 0;
    int m_nRunning = 0;
    RecordMap<ClassMemberRec> m_memberships;
    RecordList<AttendanceRec> m_attendances;

    CCombGrid* m_cmbMember;
    QPushButton* m_btnQuery;
    QPushButton* m_btnExport;
    QPushButton* m_btnDelete;
    CFilterBarGridCtrl* m_gridSummary;
    CFilterBarGridCtrl* m_gridDetail;
    class QLabel* m_lblDetail;
    WindowRegistration m_reg{this};
};
