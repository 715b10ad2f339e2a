#pragma once
// The consumption report ("消课报表"): check-ins per branch, class and day of a period.

#include "school/reports/periodmenu.h"

#include <QWidget>

#include <optional>
#include <string>

class CFilterBarGridCtrl;
class QComboBox;
class QPushButton;

class CDlgBaoBiaoXiaoKe : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBaoBiaoXiaoKe(QWidget* parent = nullptr);

    // A period from the menu ("自定义" asks for the days first; cancel changes nothing).
    void ChoosePeriod(SchoolPeriod period);
    // "自定义" with the days given.
    void ChooseCustom(const DayRange& days);
    // The scope combo: 0 the current branch, 1 the whole company.
    void SetScope(int index);
    void Refresh();
    void Export();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QPushButton* PeriodButton() const { return m_btnPeriod; }
    QComboBox* ScopeCombo() const { return m_cmbScope; }
    QPushButton* RefreshButton() const { return m_btnRefresh; }
    QPushButton* ExportButton() const { return m_btnExport; }
    const std::string& Sql() const { return m_sql; }
    CustomDaysAsker m_askDays = AskCustomDays;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Run();
    void PlaceButtons();

    std::optional<SchoolPeriod> m_period;
    DayRange m_custom;
    std::string m_sql;
    CFilterBarGridCtrl* m_grid;
    QComboBox* m_cmbScope;
    QPushButton* m_btnPeriod;
    QPushButton* m_btnRefresh;
    QPushButton* m_btnExport;
};
