/*
 * Builds the period button shared by the report windows and handles the custom choice, for which
 * the days must be asked before a report can run.
 */
#include "school/reports/periodmenu.h"

#include "ui/dlgfromto.h"

#include <QMenu>
#include <QPushButton>

QPushButton* MakePeriodButton(QWidget* parent, const QString& caption, const std::vector<PeriodMenuItem>& items,
                              std::function<void(SchoolPeriod)> chosen)
{
    auto* button = new QPushButton(caption, parent);
    // Parented to the button, since setMenu does not take ownership.
    auto* menu = new QMenu(button);
    for (const PeriodMenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        // Copied along with the callback, because the action fires long after items is gone.
        const SchoolPeriod period = item.period;
        menu->addAction(SchoolPeriodText(period), button, [chosen, period] { chosen(period); });
    }
    button->setMenu(menu);
    return button;
}

bool AskCustomDays(QWidget* parent, DayRange& days)
{
    return AskDayRange(parent, days.first, days.last);
}

bool HandleCustomChoice(SchoolPeriod period, const CustomDaysAsker& ask, QWidget* parent,
                        const std::function<void(const DayRange&)>& chosen)
{
    if (period != SchoolPeriod::kCustom)
        return false;
    DayRange days;
    // Cancelling skips the callback but still returns true, so the caller stops as well.
    if (ask && ask(parent, days))
        chosen(days);
    return true;
}

QString CustomRangeCaption(const DayRange& days, const QString& separator)
{
    return days.first.toString("yyyy-MM-dd") + separator + days.last.toString("yyyy-MM-dd");
}
