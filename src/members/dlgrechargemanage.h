#pragma once
// The recharge page: the current branch's members with their balances, and their recharge.

#include "data/records_members.h"
#include "ui/recordrows.h"

#include <QWidget>

#include <functional>
#include <memory>

class CDBRemote;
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
    bool HasStore() const { return m_store != nullptr; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    // Tests: runs in place of the modal dialog; returns its result.
    void SetDialogRunner(std::function<int(CDlgRecharge&)> runner) { m_runDialog = std::move(runner); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_branchId = 0;
    QPushButton* m_btnRefresh;
    QPushButton* m_btnRecharge;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<MemberRec> m_rows;
    // The page's own connection, kept until it is destroyed; every recharge runs on it.
    std::unique_ptr<CDBRemote> m_store;
    std::function<int(CDlgRecharge&)> m_runDialog;
};

std::unique_ptr<QWidget> CreateRechargePage(QWidget* parent);
