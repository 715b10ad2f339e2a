#pragma once
// The deposits page ("押金管理"): the current branch's deposits with their state, read only,
// and their export.

#include "data/records/records_money.h"
#include "platform/messages.h"

#include <QWidget>

#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class QPushButton;

class CDlgYaJinManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgYaJinManage(QWidget* parent = nullptr);
    ~CDlgYaJinManage() override;

    // Frees the records and empties the grid.
    void ClearList();
    // Clears the list, takes the current branch and starts a loader (on opening, "刷新" and
    // after a card cancellation).
    void Reload();
    void OnExport();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    int BranchId() const { return m_branchId; }
    // Loads started and loads whose result was shown (tests wait for them to meet).
    int LoadsStarted() const { return m_loadSerial; }
    int LoadsShown() const { return m_shownSerial; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FillGrid();

    int m_branchId = 0;
    QPushButton* m_btnExport;
    QPushButton* m_btnRefresh;
    CFilterBarGridCtrl* m_grid;
    std::vector<std::unique_ptr<DepositRec>> m_list;
    // Each load fills its own list; only the newest one is shown.
    int m_loadSerial = 0;
    int m_shownSerial = 0;
    WindowRegistration m_reg{this};
};

std::unique_ptr<QWidget> CreateDepositsPage(QWidget* parent);
