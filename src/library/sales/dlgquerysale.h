#pragma once
// The sales query page "销售账单": the current branch's sales by buyer, book, period and
// whether returned sales are shown; "退书" takes a sold book back through CDlgReturn.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>
#include "ui/pagerow.h"
#include "ui/recordrows.h"

class CCombGrid;
class CFilterBarGridCtrl;
class CPeriodMenuButton;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct PeriodChoice;
struct SaleRec;

// The sale return dialog "退货操作": shows the sale, takes the refund and the reason.
class CDlgReturn : public QDialog {
    Q_OBJECT

public:
    explicit CDlgReturn(const SaleRec& sale, QWidget* parent = nullptr);

    // OK: a refund above the sale price is refused and the dialog stays.
    void accept() override;
    double Refund() const;
    QString Reason() const;
    QDoubleSpinBox* RefundEdit() const { return m_refund; }
    QPlainTextEdit* ReasonEdit() const { return m_reason; }

private:
    float m_salePrice;
    QDoubleSpinBox* m_refund;
    QPlainTextEdit* m_reason;
};

class CDlgQuerySale : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQuerySale(QWidget* parent = nullptr);
    ~CDlgQuerySale() override;

    void RunQuery();
    void OnQuery();       // "查询": the picker's text is the buyer name
    void OnBuyerChosen(); // a card chosen in the picker
    void OnReturn();      // "退书"
    void OnPeriod(const PeriodChoice& choice);

    // Runs the return dialog on the sale; true on OK with its refund and reason. Tests replace it.
    using ReturnAsker = std::function<bool(const SaleRec& sale, double& refund, QString& reason)>;
    void SetReturnAsker(ReturnAsker asker) { m_askReturn = std::move(asker); }

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    CCombGrid* Picker() const { return m_picker; }
    QLineEdit* BookEdit() const { return m_book; }
    QCheckBox* HideReturnedBox() const { return m_hideReturned; }
    CPeriodMenuButton* PeriodButton() const { return m_period; }
    const std::vector<std::unique_ptr<SaleRec>>& Rows() const { return m_rows; }
    // The sale of a grid row, or null.
    const SaleRec* RowSale(int row) const { return m_shown.At(row); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_branchId = 0;
    int m_companyId = 0;
    QString m_buyer;
    QString m_from, m_to;
    CCombGrid* m_picker;
    QLineEdit* m_book;
    CPeriodMenuButton* m_period;
    QPushButton* m_btnQuery;
    QCheckBox* m_hideReturned;
    QPushButton* m_btnReturn;
    QPushButton* m_btnExport;
    CFilterBarGridCtrl* m_grid;
    CPageRow m_topRow;
    std::vector<std::unique_ptr<SaleRec>> m_rows; // behind the grid's rows
    CRecordRows<SaleRec> m_shown{*m_grid};
    ReturnAsker m_askReturn;
};

std::unique_ptr<QWidget> CreateSaleQueryPage();
