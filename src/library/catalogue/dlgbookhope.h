#pragma once
// The purchase wishes page ("希望书单"): the wishes of the branch current when it opened,
// moved through their statuses from the grid's menu. Neither creates nor deletes wishes.

#include "data/records/records_catalog.h"
#include "ui/recordrows.h"

#include <QWidget>

#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class QAction;
class QMenu;

class CDlgBookHope : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBookHope(QWidget* parent = nullptr);
    ~CDlgBookHope() override;

    // The selected wishes take the new status ("登记选定" 1, "采购选定" 2, "采购失败" 3, "上架标识" 4).
    void SetStatus(int status);
    // Enables the menu entries by the selected wishes.
    void UpdateMenu();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QMenu* Menu() const { return m_menu.get(); }
    // The menu entry that sets the status (1..4).
    QAction* StatusAction(int status) const;
    const std::vector<std::unique_ptr<PurchaseWishRec>>& Wishes() const { return m_wishes; }
    int BranchId() const { return m_branchId; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Load();
    std::vector<int> SelectedRows() const;

    int m_branchId = 0;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<PurchaseWishRec> m_rows{*m_grid};
    std::unique_ptr<QMenu> m_menu;
    QAction* m_actions[4] = {};
    std::vector<std::unique_ptr<PurchaseWishRec>> m_wishes;
};

std::unique_ptr<QWidget> CreateBookHopePage(QWidget* parent);
