/*
 * Builds the staff performance statement by giving CSchoolStore a callback that turns a column
 * name into the period's predicate, and decides which enrolment rows are shown.
 */
#include "school/reports/reportqueries.h"

std::string StaffPerformanceSql(int companyId, const std::vector<int>& companyBranches, SchoolPeriod period,
                                const DayRange& custom)
{
    return CSchoolStore::StaffPerformanceSql(companyId, companyBranches, [&](const char* column) {
        return SchoolPeriodPredicate(column, period, WeekStart::kSunday, custom);
    });
}

bool EnrolmentRowShown(const EnrolmentReportRow& row, const bool typeShown[6])
{
    // Tested first, because the type is the index into the six flags below.
    if (row.trialOnly || row.enrolType < 0 || row.enrolType > 5)
        return true;
    return typeShown[row.enrolType];
}
