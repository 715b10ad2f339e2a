#pragma once
// The periods of the school reports and the SQL predicate each gives for a date column.
// Days are computed here from the settable clock and handed to the server as a half-open
// range on the column itself, so the server can use an index on it and a test can move "now".

#include <QDate>
#include <QString>

#include <string>

enum class SchoolPeriod {
    kToday,
    kYesterday,
    kThisWeek,
    kLastWeek,
    kThisMonth,
    kLastMonth,
    kThisQuarter,
    kLastQuarter,
    kThisYear,
    kLastYear,
    kCustom,
};

// The staff performance counts weeks from Sunday, the other reports from Monday.
enum class WeekStart { kMonday, kSunday };

// The first and last day of a period, both included.
struct DayRange {
    QDate first;
    QDate last;
    bool IsValid() const { return first.isValid() && last.isValid(); }
};

// The days of the period around today; kCustom gives the custom range as it is.
DayRange PeriodDays(SchoolPeriod period, const QDate& today, WeekStart weekStart, const DayRange& custom = {});

// "(column >= 'first' and column < 'day after last')": matches DATE, DATETIME and
// "%Y-%m-%d ..." text columns alike. An invalid range matches nothing.
std::string DayRangePredicate(const char* column, const DayRange& days);

// The predicate of the period on today's date of the settable clock.
std::string SchoolPeriodPredicate(const char* column, SchoolPeriod period, WeekStart weekStart,
                                  const DayRange& custom = {});

// The menu text of the period ("今天" ... "自定义").
QString SchoolPeriodText(SchoolPeriod period);
