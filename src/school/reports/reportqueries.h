#pragma once
// The school reports' rows as the pages show them: the staff performance of a period, and
// which enrolment rows the type boxes let through. The statements are CSchoolStore's.

#include "data/store/schoolstore.h"
#include "data/companyscope.h"
#include "school/reports/reportperiods.h"

#include <string>
#include <vector>

// Every staff account of the company with its figures of the period in companyBranches (all
// branches of the company, ListCompanyBranchIds). The period gives the predicate of each date
// column, weeks from Sunday.
std::string StaffPerformanceSql(int companyId, const std::vector<int>& companyBranches, SchoolPeriod period,
                                const DayRange& custom = {});

// A row of a type whose box is off stays out (types outside 0..5 always show, trial lines too).
bool EnrolmentRowShown(const EnrolmentReportRow& row, const bool typeShown[6]);
