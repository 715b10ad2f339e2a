/*
 * Builds the SQL for a school's reports, class memberships, consultations, trial lessons, roll
 * call and enrolment import, and runs it on the MySQL connection held in m_db. Each large report
 * is split in two: one method returns the statement as text, and a matching Run method executes
 * that text and appends the rows to the caller's vector, so the two must agree on columns. The
 * Lock and Hold methods take row locks, but no transaction is begun or committed here. They
 * therefore protect a later write only when the caller already has a transaction open around both.
 */
#include "data/store/schoolstore.h"

#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/records/records_consult.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"

#include <mysql.h>

namespace {

// Keeps the date part of a "yyyy-mm-dd hh:mm:ss" text. Text shorter than ten characters comes back
// whole, so an empty value stays empty.
QString Day(const QString& dateTime)
{
    return dateTime.left(10);
}

} // namespace

// ---- consumption report ----

std::string CSchoolStore::ConsumptionReportSql(ReportScope scope, int companyId, const std::vector<int>& companyBranches,
                                 int branchId, const std::string& period)
{
    // The scope is applied twice, because the statement reads two tables: students are limited by
    // company or branch id, check-ins by branch. In company scope the subquery's own
    // m.uLibId=d.uLibId still narrows the count to the branch of the reported row.
    const std::string members = scope == ReportScope::kCompany ? StrFormat("m.uCompId=%d", companyId)
                                                               : StrFormat("m.uLibId=%d", branchId);
    // The branch list follows "in" directly, so BranchIdList has to supply the parentheses. The
    // period is spliced between "and" and "group by", so it must be a complete condition; an empty
    // one would make the statement invalid.
    const std::string checkIns = scope == ReportScope::kCompany
                                     ? "d.uLibId in " + BranchIdList(companyBranches)
                                     : StrFormat("d.uLibId=%d", branchId);
    // The current students are counted per reported class (by their class's key, once per class
    // through the server's subquery cache), not for every class of the scope.
    return "select l.lb_strShortName, d.uClsId, d.strClsName, d.strTeacher, (select count(*) from t_clsmem m where " +
           members +
           " and m.uLibId=d.uLibId and m.uClsId=d.uClsId and m.uStatu<2) as num, count(*) as cnt,"
           " left(min(d.daKaDate), 10) as daKaDate from t_daka d"
           " left join librarys l on l.lb_uId=d.uLibId where " +
           checkIns + " and " + period +
           " group by d.uLibId, d.uClsId, to_days(d.daKaDate);";
}

// Reads the columns by position, so the order of the select list in ConsumptionReportSql must not
// change without changing the indexes here. A failed query returns 1 and leaves rows as it was;
// otherwise new rows are added behind those already there.
int CSchoolStore::RunConsumptionReport(const std::string& sql, std::vector<ConsumptionRow>& rows)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    rows.reserve(rows.size() + static_cast<size_t>(result->nRows));
    while (auto row = result->FetchRow()) {
        ConsumptionRow r;
        r.branchName = row->GetStringAt(0);
        r.classId = row->GetIntAt(1);
        r.className = row->GetStringAt(2);
        r.teacher = row->GetStringAt(3);
        // The statement groups by branch, class and day, while the student count belongs to the
        // class. A class of 12 current students with check-ins on three days gives three rows of
        // 12 each, so adding this column up over days would give 36.
        r.students = row->GetIntAt(4);
        r.checkIns = row->GetIntAt(5);
        r.day = row->GetStringAt(6);
        rows.push_back(std::move(r));
    }
    return 0;
}

// ---- enrolment report ----

std::string CSchoolStore::EnrolmentReportSql(int companyId, const std::string& addDatePeriod)
{
    // The trials are joined per enrolment of the period (through their company key) and grouped
    // by enrolment, so that the cost follows the period's enrolments and not the company's trials.
    return StrFormat("select b.uLibId, b.uClsId, b.uMemId, b.strMemName, b.strClsName, b.uXueFei, b.uTotalKeShi,"
                     " b.uZengSongKeci, b.strTeacher, b.addDate, b.uBaoBanType, b.strRemark, max(s.uMemId) as uMid,"
                     " max(s.uClsId) as cid, max(s.strMemName) as memName, max(s.strCuCheng) as teacher,"
                     " max(s.uStatu) as bShiTing, max(s.editDate) as indt from t_baobanhis b"
                     " left join t_shiting s on s.uCompId=%d and s.uStatu=1 and s.uMemId=b.uMemId and s.uClsId=b.uClsId"
                     " where b.uCompId=%d and ",
                     companyId, companyId) +
           addDatePeriod + " group by b.uId order by b.uLibId, b.uMemId;";
}

// Finds trials without a membership by a left join that keeps just the rows where the join found
// nothing (m.cid is null). The match is on class and student together: a trial in class 5 stays
// listed when the student joined class 7. The subquery does not look at the membership's status,
// so a withdrawn membership also takes the trial off the list. Repeated trials of one student in
// one class collapse into one row, with max() taken for each column separately.
std::string CSchoolStore::UnconvertedTrialsSql(int companyId, const std::string& editDatePeriod)
{
    return StrFormat("select s.uLibId, s.uClsId, max(s.strClsName) as strClsName, s.uMemId,"
                     " max(s.strMemName) as strMemName, max(s.uStatu) as bShiting, max(s.strCuCheng) as teacher,"
                     " max(s.editDate) as indt from t_shiting s"
                     " left join (select uClsId as cid, uMemId as mid from t_clsmem where uCompId=%d) m"
                     " on m.cid=s.uClsId and m.mid=s.uMemId"
                     " where s.uCompId=%d and s.uStatu=1 and m.cid is null and ",
                     companyId, companyId) +
           editDatePeriod +
           " group by s.uLibId, s.uMemId, s.uClsId order by s.uLibId, s.uMemId;";
}

// One reader serves both statements, and trials must say which one sql holds: true for
// UnconvertedTrialsSql, false for EnrolmentReportSql. The flag decides which columns are asked for
// by name, and it is stored in trialOnly so that both kinds can share one list. Rows are appended;
// 1 means that the query failed.
int CSchoolStore::RunEnrolmentReport(const std::string& sql, bool trials, std::vector<EnrolmentReportRow>& rows)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        EnrolmentReportRow r;
        r.trialOnly = trials;
        r.branchId = row->GetInt("uLibId");
        r.memberName = row->GetString("strMemName");
        r.className = row->GetString("strClsName");
        if (trials) {
            // The alias is bShiting in this statement and bShiTing in the enrolment one, so each
            // branch has to use its own spelling.
            r.trial = row->GetString("bShiting") == QLatin1String("1");
        } else {
            // The trial statement does not select these enrolment columns, so they are read in
            // this branch alone and keep their initial values for trial rows.
            r.tuition = row->GetInt("uXueFei");
            r.lessons = row->GetInt("uTotalKeShi");
            r.giftLessons = row->GetInt("uZengSongKeci");
            r.teacher = row->GetString("strTeacher");
            r.addDate = Day(row->GetString("addDate"));
            r.enrolType = row->GetInt("uBaoBanType");
            r.remark = row->GetString("strRemark");
            r.trial = row->GetString("bShiTing") == QLatin1String("1");
        }
        // Both statements provide these two aliases. In the enrolment report they come from a left
        // join and are null when the student had no matching trial in that class.
        r.trialTeacher = row->GetString("teacher");
        r.trialDate = Day(row->GetString("indt"));
        rows.push_back(std::move(r));
    }
    return 0;
}

// ---- staff performance ----

std::string CSchoolStore::StaffPerformanceSql(int companyId, const std::vector<int>& companyBranches,
                                             const PeriodPredicate& when)
{
    // The leading space separates this text from a condition that ends in "and" when the two are
    // put side by side in the figure tables.
    const std::string branches = " uLibId in " + BranchIdList(companyBranches);
    // One figure table: grouped by the staff column, filtered by branch and period.
    auto figures = [&](const char* select, const char* table, const char* condition, const char* dateColumn,
                       const char* staffColumn, const char* alias) {
        // Each table is grouped to one row per staff member before it is joined. Joining the raw
        // tables would multiply them: 3 consultations and 4 check-ins of one teacher would give 12
        // rows and wrong counts for both. A non-empty condition must end in "and", since the
        // branch filter follows it. The consultation call, for example, yields "left join (select
        // uTeacher as tid, count(*) as zxNum from t_zixun where ... group by uTeacher) zx on
        // zx.tid=t.uTeacherId".
        return StrFormat(" left join (select %s as tid, %s from %s where %s%s and %s group by %s) %s on %s.tid=t.uTeacherId",
                         staffColumn, select, table, condition, branches.c_str(), when(dateColumn).c_str(),
                         staffColumn, alias, alias);
    };
    // Every prefix used here (sc, rc, zx, stc, bb, tb, stt, dk) must be the alias of one of the
    // figure tables added below, or the server rejects the statement. Their order does not matter.
    // As they are left joins, staff without any activity still get a row, with null figures.
    std::string sql =
        "select t.uTeacherId, t.strCardId, t.strName, sc.bkCardSaleCount, rc.bkCardRenewCount, zx.zxNum,"
        " stc.stCuCheng, bb.bBanNum, bb.bbXueFei, tb.uTuiNum, tb.uTuiFei, stt.stTeach, stt.stHours, dk.skNum,"
        " dk.skHours from t_teacher t";
    sql += figures("count(*) as zxNum", "t_zixun", "", "seekDate", "uTeacher", "zx");
    sql += figures("count(*) as skNum, sum(fHours) as skHours", "t_daka", "", "daKaDate", "uTeacher", "dk");
    // The same trial table is used twice. This figure goes to the person in uCuCheng and counts
    // trials of any status; the next goes to uTeacher and counts status 1 alone, so one trial can
    // count for two people.
    sql += figures("count(*) as stCuCheng", "t_shiting", "", "addDate", "uCuCheng", "stc");
    sql += figures("count(*) as stTeach, sum(fHours) as stHours", "t_shiting", "uStatu=1 and", "addDate", "uTeacher",
                   "stt");
    // A finished enrolment (its lessons all consumed) was still brought about.
    sql += figures("count(*) as bBanNum, sum(uXueFei) as bbXueFei", "t_baobanhis", "uStatu in (0,4) and", "addDate",
                   "uTeacher", "bb");
    // A withdrawal leaves its membership in status 6.
    sql += figures("count(*) as uTuiNum, sum(uTuiFei) as uTuiFei", "t_clsmem", "uStatu=6 and", "addDate", "uTeacher",
                   "tb");
    // Sales and renewals come from the same card rows but use different date and staff columns. A
    // card sold by one teacher before the period and renewed by another within it counts just for
    // the second.
    sql += figures("count(*) as bkCardSaleCount", "membkcards", "", "strAddDate", "uSaleTeacher", "sc");
    sql += figures("count(*) as bkCardRenewCount", "membkcards", "", "strRenewDate", "uRenewTeacher", "rc");
    // The staff are chosen by company, and the branch list limits just the figures.
    sql += StrFormat(" where t.uCompId = %d;", companyId);
    return sql;
}

// Reads by column name, so the aliases of StaffPerformanceSql are the contract between the two
// methods. Rows are appended, and 1 is returned when the query failed.
int CSchoolStore::RunStaffPerformance(const std::string& sql, std::vector<StaffPerformanceRow>& rows)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        StaffPerformanceRow r;
        r.teacherId = row->GetInt("uTeacherId");
        r.cardId = row->GetString("strCardId");
        r.name = row->GetString("strName");
        r.cardsSold = row->GetInt("bkCardSaleCount");
        r.cardsRenewed = row->GetInt("bkCardRenewCount");
        r.consultations = row->GetInt("zxNum");
        r.trialsBrought = row->GetInt("stCuCheng");
        r.enrolments = row->GetInt("bBanNum");
        r.enrolmentFees = row->GetInt("bbXueFei");
        r.withdrawals = row->GetInt("uTuiNum");
        r.refunds = row->GetString("uTuiFei").toDouble();
        r.trialsTaught = row->GetString("stTeach");
        r.trialHours = row->GetString("stHours").toDouble();
        r.lessonsTaught = row->GetInt("skNum");
        r.lessonHours = row->GetString("skHours").toDouble();
        rows.push_back(std::move(r));
    }
    return 0;
}

// ---- attendance query ----

std::string CSchoolStore::AttendanceQuerySql(int branchId, int memberId, int classId)
{
    // A member or class id of 0 means no filter on it. Branch 3, member 0 and class 8 give "where
    // uLibId=3  and uClsId=8 order by uId;". Each piece ends in a space so that the next one can
    // follow directly.
    std::string sql = StrFormat("select * from t_daka where uLibId=%d ", branchId);
    if (memberId != 0)
        sql += StrFormat(" and uMemId=%d ", memberId);
    if (classId != 0)
        sql += StrFormat(" and uClsId=%d ", classId);
    return sql + "order by uId;";
}

// ---- class memberships ----

namespace {

// The first row of the query taken: 0, 1 when there is none, -1 when the query failed.
template <typename Take>
int TakeFirstRow(CDBRemote& db, const std::string& sql, Take take)
{
    auto result = db.QueryResult(sql, 1);
    if (!result)
        return -1;
    // The take function runs only when a row was fetched, so with results 1 and -1 the caller's
    // output variables keep their old values.
    auto row = result->FetchRow();
    if (!row)
        return 1;
    take(*row);
    return 0;
}

} // namespace

int CSchoolStore::LinkEnrolmentPayment(int historyId, int paymentId)
{
    return m_db.ExecuteUtf8(StrFormat("update t_baobanhis set uFkId=%d where uId=%d;", paymentId, historyId));
}

int CSchoolStore::MarkMembershipOwing(int branchId, int membershipId, int owingStatus)
{
    return m_db.ExecuteUtf8(
        StrFormat("update t_clsmem set uStatu=%d where uLibId=%d and uId=%d;", owingStatus, branchId, membershipId));
}

// The condition repeats what the caller based its decision on, so a row changed in between no
// longer matches. If it was read with status 0 and someone else has since set 2, the update finds
// no row and does not overwrite the newer status. With whenFinished the test is instead that the
// consumed lessons equal the total, and readStatus is ignored.
int CSchoolStore::SetMembershipStatus(int branchId, int membershipId, int newStatus, bool whenFinished, int readStatus,
                                      int operId, const QString& operName)
{
    const std::string condition = whenFinished ? std::string("uCostTimes=uTotalKeShi") : StrFormat("uStatu=%d", readStatus);
    return m_db.ExecuteOnOneRow(
        StrFormat("update t_clsmem set uStatu=%d, editDate=now(), uEditOper=%d, strEditOper='%s' where uLibId=%d"
                  " and uId=%d and %s;",
                  newStatus, operId, m_db.EscapeString(operName).c_str(), branchId, membershipId, condition.c_str()),
        ChangedElsewhereText(QStringLiteral("学员状态")));
}

// An empty strPayDate marks arrears as unpaid, and the lowest id is taken first. With unpaid rows
// 11 and 15 this finds 11, and 15 once MarkArrearsPaid has dealt with 11. Returns 0 when found, 1
// when nothing is owed and -1 when the query failed.
int CSchoolStore::FindUnpaidClassArrears(int branchId, int membershipId, int memberId, int& arrearsId, Money& amount,
                                         QString& remark)
{
    // Only the class business: a card's arrears of the same member may carry the same id.
    return TakeFirstRow(m_db,
                        StrFormat("select id, fQianKuan, strRemark from qiankuan where uLibId=%d and uYwType=%d and"
                                  " uYwId=%d and uMemId=%d and strPayDate='' order by id limit 1;",
                                  branchId, kArrearsClass, membershipId, memberId),
                        [&](auto& row) {
                            arrearsId = row.GetInt("id");
                            amount = Money::FromColumnText(row.GetString("fQianKuan"));
                            remark = row.GetString("strRemark");
                        });
}

// Testing for the empty date again inside the update makes a second payment of the same arrears
// match no row, so the first payment's date and teacher are kept.
int CSchoolStore::MarkArrearsPaid(int arrearsId, int operId)
{
    return m_db.ExecuteOnOneRow(
        StrFormat("update qiankuan set strPayDate=now(),uPayTeacher=%d where id=%d and strPayDate='';", operId,
                  arrearsId),
        QStringLiteral("该欠费已经补交过了"));
}

// Call this after MarkArrearsPaid, because the subquery must no longer find the debt just paid.
// With two unpaid debts on the membership, paying the first changes nothing here and paying the
// second restores the normal status. A membership in a status other than arrears is left alone.
int CSchoolStore::ClearMembershipOwingWhenPaid(int branchId, int membershipId, int memberId, int classId)
{
    return m_db.ExecuteUtf8(StrFormat(
        "update t_clsMem set uStatu=%d where uMemId=%d and uClsId=%d and uId=%d and uStatu=%d and not exists"
        " (select 1 from qiankuan where uLibId=%d and uYwType=%d and uYwId=%d and uMemId=%d and strPayDate='');",
        kClsMemNormal, memberId, classId, membershipId, kClsMemArrears, branchId, kArrearsClass, membershipId,
        memberId));
}

int CSchoolStore::ReadMembershipStatus(int membershipId, QString& status)
{
    return m_db.QueryText(StrFormat("select uStatu from t_clsMem where uId=%d;", membershipId), status);
}

int CSchoolStore::ListMemberAttendances(int branchId, int classId, int memberId,
                                        std::vector<std::unique_ptr<AttendanceRec>>& list)
{
    return CSchoolStore(m_db).ListAttendancesBySql(
        list, StrFormat("select * from t_daka where uLibId=%d and uClsId=%d and uMemId=%d;", branchId, classId, memberId));
}

// The rows come from the enrolment history but are returned in the membership record type, so such
// a record describes a t_baobanhis row and not a t_clsmem row.
int CSchoolStore::ListEnrolmentHistory(int classId, int memberId, std::vector<std::unique_ptr<ClassMemberRec>>& list)
{
    return CSchoolStore(m_db).ListClassMembersBySql(
        list, StrFormat("select * from t_baobanhis where  uClsId=%d and uMemId=%d;", classId, memberId));
}

// A plain read without a lock: the row may change before the caller acts on it. A failed query
// gives -1 here, while the Lock methods report 2.
int CSchoolStore::FindMembership(int branchId, int classId, int memberId, ClassMemberRec& found)
{
    return TakeFirstRow(
        m_db, StrFormat("select * from t_clsMem where uLibId=%d and uClsId=%d and uMemId=%d;", branchId, classId, memberId),
        [&](auto& row) { found = ClassMemberRec::FromRemoteRow(row); });
}

// Reads the membership and keeps its row locked until the transaction ends, so decisions made from
// fresh still hold when the change is written.
int CSchoolStore::LockMembership(int branchId, int membershipId, ClassMemberRec& fresh)
{
    const int rc = TakeFirstRow(
        m_db, StrFormat("select * from t_clsmem where uLibId=%d and uId=%d for update;", branchId, membershipId),
        [&](auto& row) { fresh = ClassMemberRec::FromRemoteRow(row); });
    // Turns the -1 of TakeFirstRow into 2, so callers see 0 for locked, 1 for no such membership
    // and 2 for a failed query.
    return rc < 0 ? 2 : rc;
}

int CSchoolStore::LockMembershipOfClass(int classId, int memberId, ClassMemberRec& fresh)
{
    const int rc = TakeFirstRow(
        m_db, StrFormat("select * from t_clsMem where uClsId=%d and uMemId=%d for update;", classId, memberId),
        [&](auto& row) { fresh = ClassMemberRec::FromRemoteRow(row); });
    return rc < 0 ? 2 : rc;
}

int CSchoolStore::DeleteCheckIn(int branchId, int classId, int memberId, int checkInId, int& deleted)
{
    // The row lock makes a second desk deleting the same row wait and then find nothing.
    const int rc = m_db.ExecuteUtf8(StrFormat("delete from t_daka where uLibId=%d and uClsId=%d and uMemId=%d and uId=%d;",
                                              branchId, classId, memberId, checkInId));
    // The count belongs to the last statement on the connection, so it must be read before
    // anything else is executed. A result of 0 with deleted at 0 means that the row was already
    // gone; callers have to check both before they act on the deletion.
    deleted = rc == 0 ? static_cast<int>(mysql_affected_rows(m_db.Handle())) : 0;
    return rc;
}

// The server does the subtraction on the stored value, so no earlier read is needed and a change
// made by another desk is not overwritten. GREATEST sets the floor of the consumed count at 0.
int CSchoolStore::GiveBackLessons(int classId, int memberId, int count)
{
    return m_db.ExecuteUtf8(StrFormat("update t_clsMem set uCostTimes=GREATEST(uCostTimes-%d,0) where uClsId=%d and"
                                      " uMemId=%d;",
                                      count, classId, memberId));
}

// The difference may be negative: -3 produces "uTotalKeShi+ -3" and lowers the total. No lower
// bound is applied.
int CSchoolStore::AddMembershipLessons(int classId, int memberId, int diff)
{
    return m_db.ExecuteUtf8(
        StrFormat("update t_clsMem set uTotalKeShi=uTotalKeShi+ %d where uMemId=%d and uClsId=%d;", diff, memberId, classId));
}

// The unlocked counterpart of LockMembershipOfClass, with the same filter but -1 instead of 2 for
// a failed query.
int CSchoolStore::ReadMembershipOfClass(int classId, int memberId, ClassMemberRec& found)
{
    return TakeFirstRow(m_db, StrFormat("select * from t_clsMem where uClsId=%d and uMemId=%d;", classId, memberId),
                        [&](auto& row) { found = ClassMemberRec::FromRemoteRow(row); });
}

// The record's uId must be the id of a t_baobanhis row. A record read from t_clsmem carries a
// membership id and would address a different enrolment.
int CSchoolStore::WriteEnrolmentHistoryRow(const ClassMemberRec& row)
{
    // The remark is written too: the dialog edits it.
    return m_db.ExecuteUtf8(StrFormat("update t_baobanhis set uXueFei=%d,uShuFei=%d,uFkId=%d , uClsMonths=%d,"
                                      "uMaxShunYan=%d,uMode=%d,uTotalKeShi=%d,uZengSongKeci=%d,strRemark='%s'"
                                      " where uId=%d",
                                      row.uXueFei, row.uShuFei, row.uFkId, row.uClsMonths, row.uMaxShunYan, row.uMode,
                                      row.uTotalKeShi, row.uZengSongKeci, m_db.EscapeString(row.strRemark).c_str(),
                                      row.uId));
}

int CSchoolStore::SetClassesOfCourse(int companyId, int courseId,
                                     const std::vector<std::pair<const char*, std::string>>& values)
{
    // Without this return an empty list would produce "set  where", which is not valid SQL.
    if (values.empty())
        return 0;
    std::string set;
    std::vector<std::string> texts;
    for (const auto& [column, text] : values) {
        // The values are bound, but the column names become part of the statement, so they must be
        // fixed names from the code and never user input. Two columns a and b give "a=?, b=?".
        set += (set.empty() ? "" : ", ") + std::string(column) + "=?";
        texts.push_back(text);
    }
    // Parameters are matched to the question marks by position, so the company and course ids have
    // to follow the column values, in the order of the where clause.
    texts.push_back(std::to_string(companyId));
    texts.push_back(std::to_string(courseId));
    return m_db.ExecuteBound("update t_class set " + set + " where uCompId=? and uCourseId=?;", texts);
}

int CSchoolStore::ListCompanyClasses(int companyId, std::map<int, std::unique_ptr<ClassRec>>& classes)
{
    return CSchoolStore(m_db).ListClassesBySql(classes, StrFormat("select * from t_class where uCompId=%d;", companyId));
}

// ---- locks of the set-up rows ----

int CSchoolStore::HoldSubject(int companyId, int subjectId)
{
    // A shared lock lets several transactions rely on the same subject at once, while an update or
    // delete of it waits until they end. This is the counterpart of LockForDelete, whose exclusive
    // lock conflicts with it.
    return m_db.HoldRow(StrFormat("select uSubId from t_subject where uCompId=%d and uSubId=%d lock in share mode;",
                                  companyId, subjectId),
                        QStringLiteral("科目"));
}

int CSchoolStore::HoldCourse(int companyId, int courseId)
{
    return m_db.HoldRow(StrFormat("select uCourseId from t_course where uCompId=%d and uCourseId=%d lock in share mode;",
                                  companyId, courseId),
                        QStringLiteral("课程"));
}

int CSchoolStore::HoldClass(int branchId, int classId)
{
    return m_db.HoldRow(StrFormat("select uClassId from t_class where uLibId=%d and uClassId=%d lock in share mode;",
                                  branchId, classId),
                        QStringLiteral("班级"));
}

// Table and column names are written into the statement as they are, so they must be constants.
// For example, t_class, uLibId, 3, uClassId and 8 give "select uClassId from t_class where
// uLibId=3 and uClassId=8 for update;". The selected key itself is dropped; the caller gets just
// the return code.
int CSchoolStore::LockForDelete(const char* table, const char* owner, int ownerId, const char* key, int id)
{
    QString found;
    return m_db.QueryText(
        StrFormat("select %s from %s where %s=%d and %s=%d for update;", key, table, owner, ownerId, key, id), found);
}

int CSchoolStore::LockConsultationForTrial(const ConsultationRec& read)
{
    // Besides the keys, the student, status and date that were read are compared again, so a
    // consultation edited in the meantime is not matched. An empty date is turned into null by
    // NULLIF, and <=> treats two nulls as equal where a plain = would not match.
    return m_db.HoldRow(StrFormat("select uSeekId from t_zixun where uLibId=%d and uSeekId=%d and uMemId=%d and uStatu=%d"
                                  " and seekDate <=> NULLIF('%s','') for update;",
                                  read.uLibId, read.uSeekId, read.uMemId, read.uStatu,
                                  m_db.EscapeString(read.seekDate).c_str()),
                        QStringLiteral("咨询记录"));
}

// ---- consultations ----

int CSchoolStore::ListLatestConsultations(int branchId, std::vector<std::unique_ptr<ConsultationRec>>& list)
{
    // The inner query finds each student's highest consultation id and number of consultations in
    // the branch. A student with consultations 4, 9 and 12 appears once, as row 12 with uZxCnt 3.
    return CMoneyStore(m_db).ListConsultationsBySql(
        list, StrFormat("select z.*, c.uZxCnt from t_zixun z join (select uMemId, max(uSeekId) as lastId, count(*) as"
                        " uZxCnt from t_zixun where uLibId=%d group by uMemId) c on z.uSeekId=c.lastId"
                        " order by z.seekDate desc, z.uSeekId desc;",
                        branchId));
}

// One membership in any class and of any status is enough, and without an order it is not defined
// which one is found. The shared lock keeps that row from being deleted until the transaction
// ends.
int CSchoolStore::HoldMembershipOfStudent(int branchId, int memberId, QString& found)
{
    return m_db.QueryText(
        StrFormat("select uId from t_clsmem where uLibId=%d and uMemId=%d limit 1 lock in share mode;", branchId,
                  memberId),
        found);
}

int CSchoolStore::SetConsultationStatus(int branchId, int seekId, int status)
{
    return m_db.ExecuteUtf8(
        StrFormat("update t_zixun set uStatu=%d where uSeekId=%d and uLibId=%d;", status, seekId, branchId));
}

// Has to run before the new trial is written, or it would find that very row. A trial counts as
// the same when branch, class, consultation and test date all agree.
int CSchoolStore::RefuseTrialArrangedTwice(const TrialLessonRec& lesson)
{
    QString found;
    if (const int rc = m_db.QueryText(
            StrFormat("select uId from t_shiting where uLibId=%d and uClsId=%d and uSeekId=%d and testDate='%s'"
                      " limit 1 lock in share mode;",
                      lesson.uLibId, lesson.uClsId, lesson.uSeekId, m_db.EscapeString(lesson.testDate).c_str()),
            found);
        rc != 0)
        return rc;
    return found.isEmpty() ? 0 : m_db.RefuseWith(ChangedElsewhereText(QStringLiteral("咨询记录")));
}

int CSchoolStore::ReadConsultationDate(int branchId, int seekId, QString& day)
{
    return m_db.QueryText(StrFormat("select seekDate from t_zixun where uLibId=%d and uSeekId=%d;", branchId, seekId),
                          day);
}

// ---- roll call and arrivals ----

int CSchoolStore::ListClassMemberships(int branchId, int classId, int maxStatus,
                                       std::map<int, std::unique_ptr<ClassMemberRec>>& out)
{
    // With 0 the test is an equality; any other limit takes all statuses up to it, so 1 gives
    // "uStatu<=1".
    const std::string status = maxStatus == 0 ? "uStatu=0" : StrFormat("uStatu<=%d", maxStatus);
    return CSchoolStore(m_db).LoadClassMembersBySql(
        out, StrFormat("select * from t_clsMem where ulibId=%d and uClsId=%d and %s;", branchId, classId, status.c_str()));
}

int CSchoolStore::ListOpenTrialsOfClass(int branchId, int classId, std::map<int, std::unique_ptr<TrialLessonRec>>& out)
{
    return CMoneyStore(m_db).LoadTrialLessonsBySql(
        out, StrFormat("select * from t_shiting where ulibId=%d and uClsId=%d and uStatu=0;", branchId, classId));
}

int CSchoolStore::ListTodayArrivals(int branchId, std::vector<std::unique_ptr<ClassMemberRec>>& list)
{
    // A day as a range, so that the branch-and-day key serves the query.
    return m_db.AppendRows(StrFormat("select * from t_arrive where uLibId=%d and addDate>=curdate() and"
                                     " addDate<curdate()+interval 1 day order by uClsId;",
                                     branchId),
                           list);
}

// The day is matched as a half-open range: for 2024-05-03 it runs from midnight of the 3rd up to,
// but not including, midnight of the 4th. date() drops a time of day in the argument, and the
// column itself stays free of functions so that an index on it can be used.
int CSchoolStore::MarkArrival(int branchId, int classId, int memberId, const QString& day, int status)
{
    const std::string escaped = m_db.EscapeString(day);
    return m_db.ExecuteUtf8(
        StrFormat("update t_arrive set uStatu=%d where uLibId=%d and uClsId=%d and uMemId=%d and addDate>=date('%s')"
                  " and addDate<date('%s')+interval 1 day;",
                  status, branchId, classId, memberId, escaped.c_str(), escaped.c_str()));
}

// ---- staff ----

int CSchoolStore::LockTeacherStatus(int companyId, int teacherId, QString& status)
{
    return m_db.QueryText(
        StrFormat("select uStatu from t_teacher where uCompId=%d and uTeacherId=%d for update", companyId, teacherId),
        status);
}

// ---- enrolment import ----

int CSchoolStore::LockMemberRow(int branchId, int memberId)
{
    // The query is made for its row lock, and the id it returns is not passed on. Other
    // transactions that want to lock or change this student wait until this one ends.
    QString id;
    return m_db.QueryText(
        StrFormat("select mem_uId from member where mem_uLibId=%d and mem_uId=%d for update;", branchId, memberId), id);
}

// Searches the whole company, so the student found may belong to another branch than the caller's;
// that is why the branch is returned too. If several share phone and name, the lowest id wins: of
// 12 and 40, 12 is locked. Returns 0 when found, 1 when there is none and -1 on failure.
int CSchoolStore::LockMemberByPhoneAndName(int companyId, const QString& phone, const QString& name, int& memberId,
                                           int& branchId, QString& cardId)
{
    return TakeFirstRow(m_db,
                        StrFormat("select mem_uId, mem_uLibId, mem_strCardId from member where mem_strPhone='%s' and"
                                  " mem_uCompId=%d and mem_strName='%s' order by mem_uId limit 1 for update;",
                                  m_db.EscapeString(phone).c_str(), companyId, m_db.EscapeString(name).c_str()),
                        [&](auto& row) {
                            memberId = row.GetInt("mem_uId");
                            branchId = row.GetInt("mem_uLibId");
                            cardId = row.GetString("mem_strCardId");
                        });
}

// Counts history rows that agree in student, class, fee, lessons and remark, so two enrolments
// that differ just in the remark are distinct. The count is delivered as text, "0" when there is
// none.
int CSchoolStore::CountEnrolmentHistoryLike(const ClassMemberRec& e, QString& count)
{
    return m_db.QueryText(StrFormat("select count(*) from t_baobanhis where uMemId=%d and uClsId=%d and uXueFei=%d and"
                                    " uTotalKeShi=%d and strRemark='%s';",
                                    e.uMemId, e.uClsId, e.uXueFei, e.uTotalKeShi, m_db.EscapeString(e.strRemark).c_str()),
                          count);
}

// Adds on the server, so two desks booking lessons at once do not lose each other's change. When
// the count reaches uTotalKeShi, SetMembershipStatus with whenFinished will match the row, so that
// call belongs after this one.
int CSchoolStore::AddConsumedLessons(int branchId, int membershipId, int count)
{
    return m_db.ExecuteUtf8(StrFormat("update t_clsmem set uCostTimes=uCostTimes+%d where uLibId=%d and uId=%d;", count,
                                      branchId, membershipId));
}
