/*
 * Turns a named period into its first and last day, and those into an SQL condition on a date
 * column. SchoolPeriodPredicate takes today from the clock, PeriodDays does the calendar work
 * through the two helpers, and DayRangePredicate writes the text. Apart from that one clock
 * reading, the results depend on the arguments alone.
 */
#include "school/reports/reportperiods.h"

#include "data/text/textutil.h"
#include "platform/clock.h"

namespace {

// Integer division numbers the quarters 0 to 3: August gives (8 - 1) / 3 = 2, and 2 * 3 + 1 = 7,
// so its quarter starts on 1 July.
QDate QuarterStart(const QDate& day)
{
    return QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
}

// Goes back 0 to 6 days. A Wednesday (3) goes back 2 days to Monday or 3 to Sunday; a Sunday (7)
// goes back 6 days to Monday, or none, as 7 % 7 is 0.
QDate WeekStartOf(const QDate& day, WeekStart weekStart)
{
    // dayOfWeek: 1 Monday ... 7 Sunday.
    const int back = weekStart == WeekStart::kMonday ? day.dayOfWeek() - 1 : day.dayOfWeek() % 7;
    return day.addDays(-back);
}

} // namespace

DayRange PeriodDays(SchoolPeriod period, const QDate& today, WeekStart weekStart, const DayRange& custom)
{
    switch (period) {
    case SchoolPeriod::kToday:
        return {today, today};
    case SchoolPeriod::kYesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case SchoolPeriod::kThisWeek: {
        const QDate first = WeekStartOf(today, weekStart);
        // The whole week, so days after today are included.
        return {first, first.addDays(6)};
    }
    case SchoolPeriod::kLastWeek: {
        const QDate first = WeekStartOf(today, weekStart).addDays(-7);
        return {first, first.addDays(6)};
    }
    case SchoolPeriod::kThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // The day before the next month's first, so QDate settles the month's length: 1 February
        // 2024 gives 1 March, then 29 February.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case SchoolPeriod::kLastMonth: {
        // Starting from the first keeps the day valid in a shorter month; January steps into
        // December of the year before.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    case SchoolPeriod::kThisQuarter: {
        const QDate first = QuarterStart(today);
        return {first, first.addMonths(3).addDays(-1)};
    }
    case SchoolPeriod::kLastQuarter: {
        const QDate first = QuarterStart(today).addMonths(-3);
        return {first, first.addMonths(3).addDays(-1)};
    }
    case SchoolPeriod::kThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case SchoolPeriod::kLastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case SchoolPeriod::kCustom:
        return custom;
    }
    return {};
}

std::string DayRangePredicate(const char* column, const DayRange& days)
{
    if (!days.IsValid())
        return "(1=0)";
    // The single day 2024-05-31 gives >= '2024-05-31' and < '2024-06-01', so a row at 23:59 that
    // day still counts.
    return StrFormat("(%s >= '%s' and %s < '%s')", column, WideToUtf8(days.first.toString("yyyy-MM-dd")).c_str(),
                     column, WideToUtf8(days.last.addDays(1).toString("yyyy-MM-dd")).c_str());
}

std::string SchoolPeriodPredicate(const char* column, SchoolPeriod period, WeekStart weekStart, const DayRange& custom)
{
    return DayRangePredicate(column, PeriodDays(period, ClockNow().date(), weekStart, custom));
}

QString SchoolPeriodText(SchoolPeriod period)
{
    switch (period) {
    case SchoolPeriod::kToday:
        return QStringLiteral("今天");
    case SchoolPeriod::kYesterday:
        return QStringLiteral("昨天");
    case SchoolPeriod::kThisWeek:
        return QStringLiteral("本周");
    case SchoolPeriod::kLastWeek:
        return QStringLiteral("上周");
    case SchoolPeriod::kThisMonth:
        return QStringLiteral("本月");
    case SchoolPeriod::kLastMonth:
        return QStringLiteral("上月");
    case SchoolPeriod::kThisQuarter:
        return QStringLiteral("本季度");
    case SchoolPeriod::kLastQuarter:
        return QStringLiteral("上季度");
    case SchoolPeriod::kThisYear:
        return QStringLiteral("今年");
    case SchoolPeriod::kLastYear:
        return QStringLiteral("去年");
    case SchoolPeriod::kCustom:
        return QStringLiteral("自定义");
    }
    return {};
}
