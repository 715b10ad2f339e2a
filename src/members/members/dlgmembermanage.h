#pragma once
// The member list page: the current branch's cached members, their adding, editing, deletion
// and password reset, the reload of every branch's members from the server, and the way to
// the member merge.

#include "data/records/records_members.h"
#include "platform/messages.h"
#include "ui/recordrows.h"
#include "ui/slicedwork.h"

#include <QWidget>

#include <memory>

class CFilterBarGridCtrl;
class QPushButton;
struct MemberRec;

class CDlgMemberManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgMemberManage(QWidget* parent = nullptr);
    ~CDlgMemberManage() override;

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnResetPassword();
    void OnRefresh();
    void OnMerge();

    bool IsLoading() const { return m_loading; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void TakeLoadPart(const UmEvent& um);
    void EndLoad();
    void FillList();
    // Starts the list's fill; FillSome adds up to count rows and is true once all are in.
    void StartFill();
    bool FillSome(std::size_t count);
    void ShowRow(int row, const MemberRec& member);
    // The session's notice: the named members' rows drawn again, added or dropped; a notice
    // without ids lists the branch afresh. The selected member stays selected.
    void OnMembersChanged(int branchId, const QList<int>& memberIds);
    void Relist();
    // The member of the branch listed, or null.
    MemberRec* ListedMember(int memberId) const;

    int m_branchId = 0;
    int m_companyId = 0;
    bool m_loading = false;
    QPushButton* m_btnRefresh;
    CFilterBarGridCtrl* m_grid;
    // The rows hold member ids; a row's member is looked up in the branch listed.
    CRecordRows<MemberRec> m_rows;
    // The load's adoption, grid fill and card copy, a slice at a time.
    SlicedWork m_work;
    // The fill in progress: the next member id and the last one to list.
    bool m_filling = false;
    int m_fillNext = 0;
    int m_fillLast = 0;
    WindowRegistration m_registration{this};
};

std::unique_ptr<QWidget> CreateMemberListPage(QWidget* parent);
