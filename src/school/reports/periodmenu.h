#pragma once
// The "查询时间" menu button of the school reports and the custom range it asks for.

#include "school/reports/reportperiods.h"

#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QWidget;

// One menu entry: a period, or a separator.
struct PeriodMenuItem {
    SchoolPeriod period = SchoolPeriod::kToday;
    bool separator = false;
};
inline PeriodMenuItem PeriodSeparator() { return {SchoolPeriod::kToday, true}; }

// A menu button whose drop-down lists the periods; each choice calls chosen.
QPushButton* MakePeriodButton(QWidget* parent, const QString& caption, const std::vector<PeriodMenuItem>& items,
                              std::function<void(SchoolPeriod)> chosen);

// Asks the date-range dialog for two days; false when cancelled.
using CustomDaysAsker = std::function<bool(QWidget* parent, DayRange& days)>;
bool AskCustomDays(QWidget* parent, DayRange& days);

// For "自定义": asks for the days and hands them to chosen (nothing on cancel); true when the
// period was "自定义", so the caller's own handling ends there.
bool HandleCustomChoice(SchoolPeriod period, const CustomDaysAsker& ask, QWidget* parent,
                        const std::function<void(const DayRange&)>& chosen);
// The caption of a custom range: the two days "%Y-%m-%d" joined by the separator.
QString CustomRangeCaption(const DayRange& days, const QString& separator);
