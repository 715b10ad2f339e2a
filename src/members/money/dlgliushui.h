#pragma once
// The cash-flow query page: the current branch's journal rows of a time span, optionally of
// one member, with the totals by channel in the grid's footer; exported or printed.

#include <QWidget>

#include <memory>
#include <vector>
#include "ui/pagerow.h"

class CFilterBarGridCtrl;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
struct CashFlowRec;

class CDlgQueryLiushui : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQueryLiushui(QWidget* parent = nullptr);
    ~CDlgQueryLiushui() override;

    void OnQuery();
    void OnExport();
    void OnPrint();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QDateTimeEdit* FromEdit() const { return m_from; }
    QDateTimeEdit* ToEdit() const { return m_to; }
    QLineEdit* SearchEdit() const { return m_search; }
    QCheckBox* HideDepositsBox() const { return m_hideDeposits; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ClearRows();

    int m_branchId = 0;
    QDateTimeEdit* m_from;
    QDateTimeEdit* m_to;
    QLineEdit* m_search;
    QCheckBox* m_hideDeposits;
    QPushButton* m_btnQuery;
    QPushButton* m_btnExport;
    QPushButton* m_btnPrint;
    CFilterBarGridCtrl* m_grid;
    CPageRow m_topRow;
    // The records behind the grid's rows (row data points at them).
    std::vector<std::unique_ptr<CashFlowRec>> m_rows;
};

std::unique_ptr<QWidget> CreateCashFlowPage(QWidget* parent);
