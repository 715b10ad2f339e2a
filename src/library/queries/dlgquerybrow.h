#pragma once
// The borrowing query page "借阅查询": the current branch's loans by member, book text, borrow
// period and whether returned loans are shown; the desks open it with a filter of their own.

#include <QWidget>

#include <memory>
#include <vector>
#include "ui/pagerow.h"

class CCombGrid;
class CFilterBarGridCtrl;
class CPeriodMenuButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct BorrowQueryFilterRec;
struct BorrowRec;
struct PeriodChoice;

class CDlgQueryBrow : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQueryBrow(QWidget* parent = nullptr);
    ~CDlgQueryBrow() override;

    // Takes the filter over; the one the page had is freed.
    void SetFilter(std::unique_ptr<BorrowQueryFilterRec> filter);
    const BorrowQueryFilterRec& Filter() const { return *m_filter; }
    void RunQuery();

    void OnPeriod(const PeriodChoice& choice);
    void OnMemberChosen();
    void OnQuery();
    void OnHideReturned();
    void OnExport();
    void OnPrint();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    CCombGrid* Picker() const { return m_picker; }
    QLineEdit* BookEdit() const { return m_book; }
    QCheckBox* HideReturnedBox() const { return m_hideReturned; }
    CPeriodMenuButton* PeriodButton() const { return m_period; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_branchId = 0;
    std::unique_ptr<BorrowQueryFilterRec> m_filter;
    CCombGrid* m_picker;
    QLineEdit* m_book;
    CPeriodMenuButton* m_period;
    QPushButton* m_btnQuery;
    QCheckBox* m_hideReturned;
    QPushButton* m_btnExport;
    QPushButton* m_btnPrint;
    CFilterBarGridCtrl* m_grid;
    CPageRow m_topRow;
    std::vector<std::unique_ptr<BorrowRec>> m_rows; // behind the grid's rows
};

std::unique_ptr<QWidget> CreateBorrowQueryPage();
