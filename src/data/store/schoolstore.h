#pragma once
// The school's own statements that are not CDBRemote methods: the reports (consumption,
// enrolments, staff performance), the attendance query, and the rows each gives. Ids go in by
// "%d", texts through EscapeString; every statement names the company or the branch.

#include <QString>

#include <functional>
#include <string>
#include <vector>

class CDBRemote;

// ---- consumption report ----

enum class ReportScope { kBranch, kCompany };

struct ConsumptionRow {
    QString branchName;
    int classId = 0;
    QString className;
    QString teacher;
    int students = 0; // members of the class in status 0 or 1
    int checkIns = 0; // check-ins of the class that day
    QString day;      // "%Y-%m-%d"
};

struct EnrolmentReportRow {
    bool trialOnly = false; // an unconverted trial lesson
    int branchId = 0;
    QString memberName;
    QString className;
    int tuition = 0;
    int lessons = 0;
    int giftLessons = 0;
    QString teacher;
    QString addDate;
    int enrolType = 0;
    QString remark;
    bool trial = false; // a trial lesson of status 1 belongs to it
    QString trialTeacher;
    QString trialDate;
};

struct StaffPerformanceRow {
    int teacherId = 0;
    QString cardId;
    QString name;
    int cardsSold = 0;
    int cardsRenewed = 0;
    int consultations = 0;
    int trialsBrought = 0;
    int enrolments = 0;
    int enrolmentFees = 0;
    int withdrawals = 0;
    double refunds = 0;
    QString trialsTaught; // empty when none
    double trialHours = 0;
    int lessonsTaught = 0;
    double lessonHours = 0;
};

class CSchoolStore {
public:
    explicit CSchoolStore(CDBRemote& db) : m_db(db) {}

    // Per branch, class and day of the check-ins within the period predicate on daKaDate; the
    // company scope reads the check-ins of companyBranches (ListCompanyBranchIds).
    static std::string ConsumptionReportSql(ReportScope scope, int companyId, const std::vector<int>& companyBranches,
                                            int branchId, const std::string& period);
    // 0 with the rows, 1 when the query failed (error text kept).
    int RunConsumptionReport(const std::string& sql, std::vector<ConsumptionRow>& rows);

    // Enrolment history rows of the company added within the predicate on addDate, each with
    // the attended trial lesson of the same student and class.
    static std::string EnrolmentReportSql(int companyId, const std::string& addDatePeriod);
    // Attended trial lessons of the company within the predicate on editDate whose student has
    // no membership of that class.
    static std::string UnconvertedTrialsSql(int companyId, const std::string& editDatePeriod);
    int RunEnrolmentReport(const std::string& sql, bool trials, std::vector<EnrolmentReportRow>& rows);

    // Every staff account of the company with its figures in companyBranches (all branches of
    // the company); when gives the period's predicate on a date column.
    using PeriodPredicate = std::function<std::string(const char* column)>;
    static std::string StaffPerformanceSql(int companyId, const std::vector<int>& companyBranches,
                                           const PeriodPredicate& when);
    int RunStaffPerformance(const std::string& sql, std::vector<StaffPerformanceRow>& rows);

    // The check-ins of the branch for the student and / or class (0: no filter).
    static std::string AttendanceQuerySql(int branchId, int memberId, int classId);

private:
    CDBRemote& m_db;
};
