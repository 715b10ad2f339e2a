#pragma once
// Staff performance ("教工业绩"): per staff account, what the person achieved in a period.

#include "school/reports/periodmenu.h"
#include "school/reports/reportqueries.h"

#include <QWidget>

#include <vector>

class CFilterBarGridCtrl;
class QPushButton;

class CDlgQueryYeJi : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQueryYeJi(QWidget* parent = nullptr);

    // A period from the menu ("自定义" asks for the days; cancel changes nothing).
    void ChoosePeriod(SchoolPeriod period);
    void ChooseCustom(const DayRange& days);
    void Export();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QPushButton* PeriodButton() const { return m_btnPeriod; }
    CustomDaysAsker m_askDays = AskCustomDays;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Run(SchoolPeriod period, const DayRange& custom);

    int m_nCompanyId = 0;
    CFilterBarGridCtrl* m_grid;
    QPushButton* m_btnPeriod;
};

// The grid texts of one row, in column order.
QStringList StaffPerformanceTexts(const StaffPerformanceRow& row);
