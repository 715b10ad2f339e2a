#pragma once
// The online orders page ("网上订单"): the current branch's loans ordered online (status 2)
// and returns announced online (status 4); hands ordered copies out, receives announced
// returns and releases orders never collected. Every step changes only rows that are still
// in the status the page shows.

#include "data/records/records_library.h"
#include "library/desk/netbilllogic.h"
#include "ui/recordrows.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class QComboBox;
class QListWidget;
class QMenu;
class QPushButton;

// "强制解锁(归还)": the titles to release and the reason, which must not be empty.
class CDlgForceReturn : public QDialog {
    Q_OBJECT

public:
    CDlgForceReturn(const QStringList& titles, QWidget* parent = nullptr);

    QString Reason() const;
    QComboBox* ReasonBox() const { return m_reason; }
    QListWidget* Titles() const { return m_titles; }
    // OK: refuses an empty reason with "解锁原因必须填写！" and stays open.
    void accept() override;

private:
    QListWidget* m_titles;
    QComboBox* m_reason;
};

class CDlgNetBill : public QWidget {
    Q_OBJECT

public:
    explicit CDlgNetBill(QWidget* parent = nullptr);
    ~CDlgNetBill() override;

    // Empties the list and reads it again ("刷新").
    void Reload();
    void HandOut();       // "图书出库", "选定出库"
    void Receive();       // "图书入库", "选定入库"
    void ForceRelease();  // "强制入库"

    // Runs the release dialog; exec by default (tests answer it).
    void SetDialogRunner(std::function<int(CDlgForceReturn&)> run) { m_runDialog = std::move(run); }

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    // The order of a grid row, or null.
    const BorrowRec* RowOrder(int row) const { return m_rows.At(row); }
    QPushButton* HandOutButton() const { return m_btnOut; }
    QPushButton* ReceiveButton() const { return m_btnIn; }
    QPushButton* ReleaseButton() const { return m_btnForce; }
    QMenu* RowMenu() const { return m_menu.get(); }
    const std::vector<std::unique_ptr<BorrowRec>>& Orders() const { return m_orders; }
    int BranchId() const { return m_branchId; }
    // Enables the buttons and menu entries by the selected rows.
    void UpdateCommands();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    std::vector<const BorrowRec*> SelectedOrders() const;
    void FillGrid();
    // One step on a connection of its own; the refused rows are told, the done ones dropped.
    void RunStep(OnlineStep step, const std::vector<const BorrowRec*>& rows, const QString& reason);
    // Takes the rows the store moved off the list and the grid.
    void DropDone(const std::vector<const BorrowRec*>& done);

    int m_branchId = 0;
    QPushButton* m_btnOut;
    QPushButton* m_btnIn;
    QPushButton* m_btnForce;
    QPushButton* m_btnRefresh;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<BorrowRec> m_rows{*m_grid};
    std::unique_ptr<QMenu> m_menu;
    QAction* m_actOut = nullptr;
    QAction* m_actIn = nullptr;
    QAction* m_actForce = nullptr;
    std::vector<std::unique_ptr<BorrowRec>> m_orders;
    std::function<int(CDlgForceReturn&)> m_runDialog;
};

std::unique_ptr<QWidget> CreateNetBillPage(QWidget* parent);
