#pragma once
// The student page ("报名管理"): the class members of one class or of one student, their
// check-ins and enrolment history beside the list, and the student commands.

#include "data/appcache.h"
#include "platform/messages.h"
#include "school/students/dlgclsmemlogic.h"
#include "ui/recordrows.h"

#include <QWidget>

class CClsMemAct;
class CCombGrid;
class CFilterBarGridCtrl;
class QPushButton;

// Menu commands of the page.
enum ClsMemCommand : int {
    kCmdClsMemHistory = 32942,
    kCmdClsMemAttendances = 32926,
    kCmdClsMemRenew = 32940,
    kCmdClsMemGiveLessons = 32946,
    kCmdClsMemTransfer = 32850,
    kCmdClsMemWithdraw = 32851,
    kCmdClsMemPause = 32929,
    kCmdClsMemResume = 32930,
    kCmdClsMemFinish = 32948,
    kCmdClsMemPayArrears = 32952,
    kCmdClsMemCorrectHours = 32932,
    kCmdHistoryDelete = 32956,
    kCmdHistoryEdit = 32955,
    kCmdClsMemDeleteAttendances = 32960,
};
constexpr int kMenuClsMem = 230;
constexpr int kMenuEnrolHistory = 314;
constexpr int kMenuAttendance = 322;
// Registers the page's three menus.
void RegisterClsMemMenus();

class CDlgClsMemManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgClsMemManage(QWidget* parent = nullptr);
    ~CDlgClsMemManage() override;

    // Refilled after the user switches the current branch.
    void FillClassPicker();
    void FillStudentPicker();

    void LoadByClass(int classId);
    void LoadByStudent(int memberId);
    void Refresh();
    // True while a load runs.
    bool Loading() const { return m_nLoadsRunning > 0; }

    void RunCommand(int command);
    void OnEnrol();
    void OnRenew();
    void OnStatusCommand(StatusCommand command);
    void OnPayArrears();
    void OnShowAttendances(bool showPanel);
    void OnShowHistory();
    void OnDeleteHistory();
    void OnEditHistory();
    void OnWithdraw();
    void OnGiveLessons();
    void OnTransferClass();
    void OnCorrectHours();
    // The hidden "导入": past enrolments from a workbook.
    void OnImport();
    // "删除打卡历史": the selected check-ins go and their lessons come back (clsmemcheckins.cpp).
    void OnDeleteAttendances();
    // The payment and the one transaction of an enrolment or a renewal; true after the commit.
    bool CommitOrder(EnrolmentOrder& order);

    CFilterBarGridCtrl* MemberGrid() const { return m_gridMembers; }
    CFilterBarGridCtrl* AttendanceGrid() const { return m_gridAttend; }
    CFilterBarGridCtrl* HistoryGrid() const { return m_gridHistory; }
    CCombGrid* StudentPicker() const { return m_cmbStudent; }
    CCombGrid* ClassPicker() const { return m_cmbClass; }
    // The record of the grid's selected row, or null.
    ClassMemberRec* SelectedRecord() const;
    const RecordMap<ClassMemberRec>& Members() const { return m_members; }
    // The record of the history grid's selected row, or null.
    ClassMemberRec* SelectedHistory() const;
    const RecordList<ClassMemberRec>& History() const { return m_history; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void FillMemberGrid();
    void ShowMemberRow(int row, const ClassMemberRec& rec);
    int RowOf(int memberRowId) const;
    void RedrawRecord(const ClassMemberRec& rec);
    void Layout();
    // Whether the list as loaded (its class, or its student) holds the membership.
    bool Listed(const ClassMemberRec& rec) const;
    // The session's notice of class members: the list follows it, its selection kept.
    void OnClassMembersChanged(int branchId, const QList<int>& ids);
    // Runs one of the page's own acts through the school service.
    bool RunAct(CClsMemAct& act, const QString& connectCaption);
    // A copy of the student: the cached one, else read from the store and cached; false with
    // the store's text shown under the caption.
    bool StudentCopy(CDBRemote& store, const ClassMemberRec& rec, MemberRec& out, const QString& caption);
    void FillHistoryGrid();
    // The selected record of the member grid (or of the history grid); null after showing
    // noRow when no row is selected, or noRecord when the row has no record.
    ClassMemberRec* ChosenRecord(bool history, const char* noRow, const char* noRecord, const QString& caption);
    // The selected record of the member grid when it is normal; null after showing noRow
    // ("提示") or notNormal (its caption).
    ClassMemberRec* NormalSelected(const char* noRow, const char* notNormal, const QString& notNormalCaption);

    RecordMap<ClassMemberRec> m_members;
    RecordList<AttendanceRec> m_attendances;
    RecordList<ClassMemberRec> m_history;
    int m_nCurrentId = 0;
    bool m_bByClass = true;
    int m_nClassId = 0;
    int m_nMemberId = 0;
    int m_nBranchId = 0;
    int m_nLoadGeneration = 0;
    int m_nLoadsRunning = 0;
    bool m_bAttendPanel = false;
    bool m_bHistoryPanel = false;
    bool m_bOwnAct = false; // one of the page's own acts is running

    QPushButton* m_btnAdd;
    QPushButton* m_btnOperate;
    QPushButton* m_btnRefresh;
    QPushButton* m_btnImport;
    CCombGrid* m_cmbStudent;
    CCombGrid* m_cmbClass;
    CFilterBarGridCtrl* m_gridMembers;
    CFilterBarGridCtrl* m_gridAttend;
    CFilterBarGridCtrl* m_gridHistory;
    std::unique_ptr<CRecordRows<ClassMemberRec>> m_historyRows; // over m_history
    WindowRegistration m_reg{this};
};
