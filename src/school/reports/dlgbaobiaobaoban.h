#pragma once
// The enrolment report ("报班报表"): the company's enrolments of a period with the trial lesson
// that led to each, then the trial lessons of the period that led to none.

#include "platform/messages.h"
#include "school/reports/periodmenu.h"
#include "school/reports/reportqueries.h"

#include <QWidget>

#include <string>
#include <vector>

class CFilterBarGridCtrl;
class QCheckBox;
class QPushButton;

class CDlgBaoBiaoBaoBan : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBaoBiaoBaoBan(QWidget* parent = nullptr);

    void ChoosePeriod(SchoolPeriod period);
    void ChooseCustom(const DayRange& days);
    // Runs both queries again on a worker thread.
    void Refresh();
    void Export();
    // Queries started and not yet handed back.
    int Running() const { return m_nRunning; }

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QPushButton* PeriodButton() const { return m_btnPeriod; }
    // The type boxes 0 "新报" ... 5 "转出".
    QCheckBox* TypeBox(int type) const { return m_typeBoxes[type]; }
    CustomDaysAsker m_askDays = AskCustomDays;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildSql(SchoolPeriod period, const DayRange& custom);
    void FillGrid();

    std::string m_enrolSql;
    std::string m_trialSql;
    std::vector<EnrolmentReportRow> m_enrolments;
    std::vector<EnrolmentReportRow> m_trials;
    int m_nGeneration = 0;
    int m_nRunning = 0;
    CFilterBarGridCtrl* m_grid;
    QPushButton* m_btnPeriod;
    QCheckBox* m_typeBoxes[6] = {};
    WindowRegistration m_reg{this};
};
