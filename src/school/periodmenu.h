#pragma once
// The "查询时间" menu button of the school reports and the custom range it asks for.

#include "school/reportperiods.h"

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
