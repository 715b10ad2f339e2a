// The school report periods against the real server, with the clock moved to a year boundary:
// the days each period's predicate selects from a text, a DATETIME and a DATE column.
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "school/reports/reportperiods.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

namespace {

// A real table holds the same days three ways, so the SQL text built for a period is judged by the
// rows it selects and not by its wording. The clock has to be set before Days is called for a
// period relative to today, because the predicate takes no date of its own.
class ReportPeriods : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_EQ(Exec("create table period_probe (vc VARCHAR(20) NOT NULL, dt DATETIME NULL, d DATE NULL)"), 0);
        // The days sit on both sides of a boundary, such as Sunday 2026-12-27 and Monday
        // 2026-12-28, or 2027-03-31 and 2027-04-01, so a period one day too long or too short
        // changes the list.
        const char* days[] = {"2025-01-15", "2026-01-10", "2026-09-30", "2026-10-01", "2026-12-19", "2026-12-20",
                              "2026-12-21", "2026-12-26", "2026-12-27", "2026-12-28", "2026-12-31", "2027-01-01",
                              "2027-01-02", "2027-01-03", "2027-01-04", "2027-01-05", "2027-01-10", "2027-01-11",
                              "2027-03-31", "2027-04-01"};
        // Each day at its first and its last second.
        for (const char* day : days)
            for (const char* time : {"00:00:00", "23:59:59"})
                ASSERT_EQ(Exec(StrFormat("insert into period_probe values ('%s %s', '%s %s', '%s')", day, time, day,
                                         time, day)),
                          0);
    }

    // The distinct days the predicate on the column selects, and whether each came with both rows.
    std::string Days(const char* column, SchoolPeriod period, WeekStart weekStart, const DayRange& custom = {})
    {
        const std::string where = SchoolPeriodPredicate(column, period, weekStart, custom);
        // The days are read from the text column whichever column is tested, so all three can be
        // held against one expected list. Without ifnull, group_concat over no rows would give
        // NULL in place of an empty string.
        const std::string days = Scalar("select ifnull(group_concat(distinct left(vc, 10) order by vc), '') from"
                                        " period_probe where " + where);
        const std::string rows = Scalar("select count(*) from period_probe where " + where);
        // The number of days is the commas plus one, and a day has two rows: three days hold two
        // commas and need 6 rows. The empty string is set apart because it would otherwise count
        // as one day.
        const std::string expectRows = std::to_string(days.empty() ? 0 : 2 * (std::count(days.begin(), days.end(), ',') + 1));
        // A period that ended at midnight of its last day would still name that day but lose its
        // 23:59:59 row. The count added to the text then makes the comparison fail and shows the
        // number.
        return rows == expectRows ? days : days + " (rows " + rows + ")";
    }
};

struct PeriodCase {
    const char* today;
    SchoolPeriod period;
    WeekStart weekStart;
    const char* days;
};

TEST_F(ReportPeriods, EachPeriodSelectsItsDaysAcrossTheYearBoundary)
{
    const WeekStart mon = WeekStart::kMonday, sun = WeekStart::kSunday;
    const PeriodCase cases[] = {
        // 2027-01-01 is a Friday, 2027-01-05 a Tuesday.
        {"2027-01-01", SchoolPeriod::kToday, mon, "2027-01-01"},
        {"2027-01-01", SchoolPeriod::kYesterday, mon, "2026-12-31"},
        {"2027-01-01", SchoolPeriod::kThisWeek, mon, "2026-12-28,2026-12-31,2027-01-01,2027-01-02,2027-01-03"},
        {"2027-01-01", SchoolPeriod::kLastWeek, mon, "2026-12-21,2026-12-26,2026-12-27"},
        {"2027-01-01", SchoolPeriod::kThisWeek, sun, "2026-12-27,2026-12-28,2026-12-31,2027-01-01,2027-01-02"},
        {"2027-01-01", SchoolPeriod::kLastWeek, sun, "2026-12-20,2026-12-21,2026-12-26"},
        {"2027-01-05", SchoolPeriod::kThisWeek, mon, "2027-01-04,2027-01-05,2027-01-10"},
        {"2027-01-05", SchoolPeriod::kLastWeek, mon, "2026-12-28,2026-12-31,2027-01-01,2027-01-02,2027-01-03"},
        {"2027-01-05", SchoolPeriod::kYesterday, mon, "2027-01-04"},
        {"2027-01-05", SchoolPeriod::kThisMonth, mon, "2027-01-01,2027-01-02,2027-01-03,2027-01-04,2027-01-05,"
                                                      "2027-01-10,2027-01-11"},
        {"2027-01-05", SchoolPeriod::kLastMonth, mon, "2026-12-19,2026-12-20,2026-12-21,2026-12-26,2026-12-27,"
                                                      "2026-12-28,2026-12-31"},
        {"2027-01-05", SchoolPeriod::kThisQuarter, mon, "2027-01-01,2027-01-02,2027-01-03,2027-01-04,2027-01-05,"
                                                        "2027-01-10,2027-01-11,2027-03-31"},
        {"2027-01-05", SchoolPeriod::kLastQuarter, mon, "2026-10-01,2026-12-19,2026-12-20,2026-12-21,2026-12-26,"
                                                        "2026-12-27,2026-12-28,2026-12-31"},
        {"2027-01-05", SchoolPeriod::kThisYear, mon, "2027-01-01,2027-01-02,2027-01-03,2027-01-04,2027-01-05,"
                                                     "2027-01-10,2027-01-11,2027-03-31,2027-04-01"},
        {"2027-01-05", SchoolPeriod::kLastYear, mon, "2026-01-10,2026-09-30,2026-10-01,2026-12-19,2026-12-20,"
                                                     "2026-12-21,2026-12-26,2026-12-27,2026-12-28,2026-12-31"},
        // A quarter of this year only, not the same quarter of every year; before it, last year's.
        {"2026-03-15", SchoolPeriod::kThisQuarter, mon, "2026-01-10"},
        {"2026-03-15", SchoolPeriod::kLastQuarter, mon, ""},
    };
    for (const PeriodCase& c : cases) {
        const QDate today = QDate::fromString(QString::fromUtf8(c.today), "yyyy-MM-dd");
        // The lambda copies the date, so the clock stays valid after this loop variable is gone.
        // At 15:30, a predicate that counted from the present moment instead of from midnight
        // would miss rows.
        SetClockSource([today] { return QDateTime(today, QTime(15, 30)); });
        // All cases share one test, so the label tells which date, period and week start failed.
        const std::string label = std::string(c.today) + " " + SchoolPeriodText(c.period).toStdString() +
                                  (c.weekStart == sun ? " (Sunday weeks)" : "");
        for (const char* column : {"vc", "dt", "d"})
            EXPECT_EQ(Days(column, c.period, c.weekStart), c.days) << label << " on " << column;
    }
}

TEST_F(ReportPeriods, CustomRangeIncludesBothDaysAndAnInvalidOneMatchesNothing)
{
    const DayRange range{QDate(2026, 12, 31), QDate(2027, 1, 2)};
    for (const char* column : {"vc", "dt", "d"})
        EXPECT_EQ(Days(column, SchoolPeriod::kCustom, WeekStart::kMonday, range), "2026-12-31,2027-01-01,2027-01-02")
            << column;
    // An empty range has to select no rows; a predicate that dropped its condition would return
    // all 20 days instead.
    EXPECT_EQ(Days("vc", SchoolPeriod::kCustom, WeekStart::kMonday, {}), "");
}

} // namespace
