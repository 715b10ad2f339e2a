#pragma once
// The recharge page: the current branch's members with their balances, and their recharge.

#include "data/records/records_members.h"
#include "shell/businessact.h"
#include "ui/recordrows.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class CFilterBarGridCtrl;
class CDlgRecharge;
class QPushButton;

class CDlgRechargeManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgRechargeManage(QWidget* parent = nullptr);
    ~CDlgRechargeManage() override;

    void OnRefresh();
    void OnRecharge();
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    // Tests: runs in place of the modal dialog; returns its result.
    void SetDialogRunner(std::function<int(CDlgRecharge&)> runner) { m_runDialog = std::move(runner); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The rows of the members the notice names (all of them for none).
    void ShowMembers(int branchId, const QList<int>& ids);

    int m_branchId = 0;
    QPushButton* m_btnRefresh;
    QPushButton* m_btnRecharge;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<const MemberRec> m_rows;
    std::function<int(CDlgRecharge&)> m_runDialog;
};

std::unique_ptr<QWidget> CreateRechargePage(QWidget* parent);
