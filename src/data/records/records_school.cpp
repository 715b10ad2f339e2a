/*
 * Turns the school's server rows into records: subjects, time bands, courses, rooms, classes with
 * their time bands, memberships and attendance. The plain ones are copied field by field; classes
 * and memberships go through column tables, whose flags also mark what an edit or an insert
 * writes. Two of these tables, t_clsmem and t_baobanhis, describe the same record type, and a
 * single reader built from the first serves rows of both. The tables and the selected sets are
 * function-local statics, built once at first use.
 */
#include "data/records/records_school.h"

#include "data/records/columntable.h"
#include "data/dbbase.h"

// Values are fetched by column name, so the order of the columns in the query is free, but a query
// that renames one with an alias no longer matches.
SubjectRec SubjectRec::FromRemoteRow(const dbRow& r)
{
    SubjectRec s;
    s.uSubId = r.GetInt("uSubId");
    s.uCompId = r.GetInt("uCompId");
    s.strName = r.GetString("strName");
    s.uStatu = r.GetInt("uStatu");
    s.editDate = r.GetString("editDate");
    s.strEditOper = r.GetString("strEditOper");
    s.strMemo = r.GetString("strMemo");
    return s;
}

// tmFrom and tmTo are taken over as text, just as the row gives them; no time is parsed here.
TimeBandRec TimeBandRec::FromRemoteRow(const dbRow& r)
{
    TimeBandRec t;
    t.uBandId = r.GetInt("uBandId");
    t.uCompId = r.GetInt("uCompId");
    t.tmFrom = r.GetString("tmFrom");
    t.tmTo = r.GetString("tmTo");
    t.uStatu = r.GetInt("uStatu");
    t.uKeShi = r.GetInt("uKeShi");
    t.lstEdit = r.GetString("lstEdit");
    t.uOperId = r.GetInt("uOperId");
    t.strOperName = r.GetString("strOperName");
    t.strMemo = r.GetString("strMemo");
    return t;
}

// The subject's name comes from the course row itself, beside uSubId, so reading a course needs no
// lookup of its subject. Both fees are read as whole numbers.
CourseRec CourseRec::FromRemoteRow(const dbRow& r)
{
    CourseRec c;
    c.uCourseId = r.GetInt("uCourseId");
    c.uCompId = r.GetInt("uCompId");
    c.uSubId = r.GetInt("uSubId");
    c.strSubName = r.GetString("strSubName");
    c.strKeChengName = r.GetString("strKeChengName");
    c.strJianPin = r.GetString("strJianPin");
    c.uKeShi = r.GetInt("uKeShi");
    c.uXueFei = r.GetInt("uXueFei");
    c.uJiaoCaiFei = r.GetInt("uJiaoCaiFei");
    // Read as a float because a lesson can last part of an hour: 1.5 would lose its half as an
    // integer.
    c.fHoursPerClass = r.GetFloat("fHoursPerClass");
    c.uStatu = r.GetInt("uStatu");
    c.strMemo = r.GetString("strMemo");
    c.editDate = r.GetString("editDate");
    c.strEditOper = r.GetString("strEditOper");
    return c;
}

// A room is tied to a branch by uLibId and carries no company, unlike subjects, time bands and
// courses, which carry uCompId.
ClassroomRec ClassroomRec::FromRemoteRow(const dbRow& r)
{
    ClassroomRec c;
    c.uRoomId = r.GetInt("uRoomId");
    c.uLibId = r.GetInt("uLibId");
    c.strName = r.GetString("strName");
    c.strJianPin = r.GetString("strJianPin");
    c.uMianJi = r.GetInt("uMianJi");
    c.uPNum = r.GetInt("uPNum");
    c.strLinker = r.GetString("strLinker");
    c.strPhone = r.GetString("strPhone");
    c.strAddr = r.GetString("strAddr");
    c.strMemo = r.GetString("strMemo");
    c.editDate = r.GetString("editDate");
    c.strEditOper = r.GetString("strEditOper");
    return c;
}

// kClassEdited marks the columns an edit of the class writes. The class id and the branch lack it,
// so an edit cannot move a class to another branch. uActNum and uCurNum lack it too: writing them
// would put the record's older counts over those the enrolments have kept since. A new column
// needs a line here to be read at all, and the flag to be saved.
const ColumnTable<ClassRec>& SchoolClassColumns()
{
    using R = ClassRec;
    static const ColumnTable<R> table("t_class", nullptr, nullptr,
        {
            Col<&R::uClassId>("uClassId", kOnServer | kKeyColumn),
            Col<&R::uCompId>("uCompId", kOnServer | kKeyColumn | kOwnerColumn | kClassEdited),
            Col<&R::uLibId>("uLibId", kOnServer | kKeyColumn),
            Col<&R::uCourseId>("uCourseId", kOnServer | kClassEdited),
            Col<&R::strCourseName>("strCourseName", kOnServer | kClassEdited),
            Col<&R::strClsName>("strClsName", kOnServer | kClassEdited),
            Col<&R::strClsJianPin>("strClsJianPin", kOnServer | kClassEdited),
            Col<&R::strTeacher>("strTeacher", kOnServer | kClassEdited),
            Col<&R::uTeacherId>("uTeacherId", kOnServer | kClassEdited),
            Col<&R::uClassRoom>("uClassRoom", kOnServer | kClassEdited),
            Col<&R::strClassRoom>("strClassRoom", kOnServer | kClassEdited),
            Col<&R::startDate>("startDate", kOnServer | kClassEdited),
            Col<&R::endDate>("endDate", kOnServer | kClassEdited),
            Col<&R::uXueFei>("uXueFei", kOnServer | kClassEdited),
            Col<&R::uJiaoCaiFei>("uJiaoCaiFei", kOnServer | kClassEdited),
            Col<&R::fHoursPerClass>("fHoursPerClass", kOnServer | kClassEdited),
            Col<&R::uTotalKeShi>("uTotalKeShi", kOnServer | kClassEdited),
            Col<&R::uPlanNum>("uPlanNum", kOnServer | kClassEdited),
            // Counted by the enrolments; only read.
            Col<&R::uActNum>("uActNum", kOnServer),
            Col<&R::uCurNum>("uCurNum", kOnServer),
            Col<&R::uStatu>("uStatu", kOnServer | kClassEdited),
            Col<&R::strMemo>("strMemo", kOnServer | kClassEdited),
            // Written by the server's clock (now()) wherever a statement writes it.
            Col<&R::editDate>("editDate", kOnServer),
            Col<&R::uEditOperId>("uEditOperId", kOnServer | kClassEdited),
            Col<&R::strEditOper>("strEditOper", kOnServer | kClassEdited),
        });
    return table;
}

ClassRec ClassRec::FromRemoteRow(const dbRow& r)
{
    // No second argument here, so unlike the cash-flow reader this one fills the company as well.
    static const ColumnSet<ClassRec> read = SchoolClassColumns().Select(kOnServer);
    ClassRec c;
    read.Read(c, r);
    // A date stored with a time keeps its day only, which no column table says.
    c.startDate.truncate(10);
    // Ten characters are the length of a yyyy-MM-dd day: "2020-09-01 08:00:00" becomes
    // "2020-09-01", while a shorter or empty text stays as it is. Both dates carry kClassEdited,
    // so a later edit of this record writes the shortened form back.
    c.endDate.truncate(10);
    return c;
}

// The branch column is called uLib in this table, not uLibId as in the others; the lookup by name
// depends on that spelling.
ClassTimeBandRec ClassTimeBandRec::FromRemoteRow(const dbRow& r)
{
    ClassTimeBandRec t;
    t.uClsBandId = r.GetInt("uClsBandId");
    t.uLib = r.GetInt("uLib");
    t.uClsId = r.GetInt("uClsId");
    t.uMode = r.GetInt("uMode");
    t.uDay = r.GetInt("uDay");
    t.strFrom = r.GetString("strFrom");
    t.strTo = r.GetString("strTo");
    t.uOperId = r.GetInt("uOperId");
    t.strOper = r.GetString("strOper");
    return t;
}

// Two flags split the writes. An added membership takes company, branch and the adding operator,
// which an edit leaves alone; an edit takes the editing operator. uXueFei, uShuFei, uTuiFei and
// uZengSongKeci belong to the edit only, so values set in a record before it is added are not
// stored by the add. The kJoined columns are not part of t_clsmem and must stay out of its writes,
// yet they have to be listed because the shared reader is built from this table.
const ColumnTable<ClassMemberRec>& ClassMemberColumns()
{
    using R = ClassMemberRec;
    static const ColumnTable<R> table("t_clsmem", nullptr, nullptr,
        {
            Col<&R::uId>("uId", kOnServer | kKeyColumn),
            Col<&R::uCompId>("uCompId", kOnServer | kKeyColumn | kOwnerColumn | kClassMemberAdded),
            Col<&R::uLibId>("uLibId", kOnServer | kKeyColumn | kClassMemberAdded),
            Col<&R::uClsId>("uClsId", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uMemId>("uMemId", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::strMemCId>("strMemCId", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::strMemName>("strMemName", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::strClsName>("strClsName", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uXueFei>("uXueFei", kOnServer | kClassMemberEdited),
            Col<&R::uShuFei>("uShuFei", kOnServer | kClassMemberEdited),
            Col<&R::fHoursPerClass>("fHoursPerClass", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uTotalKeShi>("uTotalKeShi", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uTuiFei>("uTuiFei", kOnServer | kClassMemberEdited),
            Col<&R::uStatu>("uStatu", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uCostTimes>("uCostTimes", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uZengSongKeci>("uZengSongKeci", kOnServer | kClassMemberEdited),
            Col<&R::uTeacher>("uTeacher", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::strTeacher>("strTeacher", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::addDate>("addDate", kOnServer),
            Col<&R::strFromDate>("strFromDate", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::strToDate>("strToDate", kOnServer | kClassMemberEdited | kClassMemberAdded),
            Col<&R::uAddOper>("uAddOper", kOnServer | kClassMemberAdded),
            Col<&R::strAddOper>("strAddOper", kOnServer | kClassMemberAdded),
            Col<&R::editDate>("editDate", kOnServer),
            Col<&R::uEditOper>("uEditOper", kOnServer | kClassMemberEdited),
            Col<&R::strEditOper>("strEditOper", kOnServer | kClassMemberEdited),
            Col<&R::strRemark>("strRemark", kOnServer | kClassMemberEdited | kClassMemberAdded),
            // Computed by the queries that count the lessons left.
            Col<&R::uLeftCnt>("uLeftCnt", kJoined),
            // The enrolment's own columns (t_baobanhis): read where a row has them.
            Col<&R::uYaJin>("uYaJin", kJoined),
            Col<&R::uMode>("uMode", kJoined),
            Col<&R::uFkId>("uFkId", kJoined),
            Col<&R::uClsMonths>("uClsMonths", kJoined),
            Col<&R::uMaxShunYan>("uMaxShunYan", kJoined),
            Col<&R::uMonthBkCard>("uMonthBkCard", kJoined),
            Col<&R::uTuiJHisId>("uTuiJHisId", kJoined),
            Col<&R::uBaoBanType>("uBaoBanType", kJoined),
        });
    return table;
}

// The same record seen from the enrolment table: uYaJin, uMode and the other enrolment columns are
// stored here and joined in t_clsmem, while uTuiFei and the edit columns are the other way round.
// uLeftCnt is joined in both. kEnrolmentUnwritten marks uId, uStatu, uCostTimes and addDate, whose
// values in the record do not reach the table when an enrolment is written. Both lists cover the
// same fields, so a new field belongs in both.
const ColumnTable<ClassMemberRec>& EnrolmentHistoryColumns()
{
    using R = ClassMemberRec;
    static const ColumnTable<R> table("t_baobanhis", nullptr, nullptr,
        {
            Col<&R::uId>("uId", kOnServer | kKeyColumn | kEnrolmentUnwritten),
            Col<&R::uCompId>("uCompId", kOnServer | kKeyColumn | kOwnerColumn),
            Col<&R::uLibId>("uLibId", kOnServer | kKeyColumn),
            Col<&R::uClsId>("uClsId", kOnServer),
            Col<&R::uMemId>("uMemId", kOnServer),
            Col<&R::strMemCId>("strMemCId", kOnServer),
            Col<&R::strMemName>("strMemName", kOnServer),
            Col<&R::strClsName>("strClsName", kOnServer),
            Col<&R::uXueFei>("uXueFei", kOnServer),
            Col<&R::uShuFei>("uShuFei", kOnServer),
            Col<&R::uYaJin>("uYaJin", kOnServer),
            Col<&R::fHoursPerClass>("fHoursPerClass", kOnServer),
            Col<&R::uTotalKeShi>("uTotalKeShi", kOnServer),
            Col<&R::uStatu>("uStatu", kOnServer | kEnrolmentUnwritten),
            Col<&R::uCostTimes>("uCostTimes", kOnServer | kEnrolmentUnwritten),
            Col<&R::uZengSongKeci>("uZengSongKeci", kOnServer),
            Col<&R::uTeacher>("uTeacher", kOnServer),
            Col<&R::strTeacher>("strTeacher", kOnServer),
            Col<&R::addDate>("addDate", kOnServer | kEnrolmentUnwritten),
            Col<&R::strFromDate>("strFromDate", kOnServer),
            Col<&R::strToDate>("strToDate", kOnServer),
            Col<&R::uAddOper>("uAddOper", kOnServer),
            Col<&R::strAddOper>("strAddOper", kOnServer),
            Col<&R::strRemark>("strRemark", kOnServer),
            Col<&R::uMode>("uMode", kOnServer),
            Col<&R::uFkId>("uFkId", kOnServer),
            Col<&R::uClsMonths>("uClsMonths", kOnServer),
            Col<&R::uMaxShunYan>("uMaxShunYan", kOnServer),
            Col<&R::uMonthBkCard>("uMonthBkCard", kOnServer),
            Col<&R::uTuiJHisId>("uTuiJHisId", kOnServer),
            Col<&R::uBaoBanType>("uBaoBanType", kOnServer),
            // The membership's own columns (t_clsmem): read where a row has them.
            Col<&R::uLeftCnt>("uLeftCnt", kJoined),
            Col<&R::uTuiFei>("uTuiFei", kJoined),
            Col<&R::editDate>("editDate", kJoined),
            Col<&R::uEditOper>("uEditOper", kJoined),
            Col<&R::strEditOper>("strEditOper", kJoined),
        });
    return table;
}

// Starts from a default record and leaves the reading to ReadRemoteRow, which can also fill a
// record the caller already holds.
ClassMemberRec ClassMemberRec::FromRemoteRow(const dbRow& r)
{
    ClassMemberRec m;
    ReadRemoteRow(r, m);
    return m;
}

// Select(0) asks for no flag and so takes the joined columns too; with kOnServer the enrolment's
// own columns and uLeftCnt would be skipped. The reader works for both tables because they share
// their column names. uId is then the id in whichever table the row came from, so the caller must
// remember which one before using it as a key.
void ClassMemberRec::ReadRemoteRow(const dbRow& r, ClassMemberRec& m)
{
    // One reader for a row of either table: what a row lacks reads as 0 or empty.
    static const ColumnSet<ClassMemberRec> read = ClassMemberColumns().Select(0);
    read.Read(m, r);
}

// Class, member and teacher names are read from the row beside their ids, so showing an attendance
// entry needs no further lookup.
AttendanceRec AttendanceRec::FromRemoteRow(const dbRow& r)
{
    AttendanceRec a;
    a.uId = r.GetInt("uId");
    a.uLibId = r.GetInt("uLibId");
    a.uClsId = r.GetInt("uClsId");
    a.uMemId = r.GetInt("uMemId");
    a.strClsName = r.GetString("strClsName");
    a.strMemName = r.GetString("strMemName");
    a.strMemCId = r.GetString("strMemCId");
    a.fHours = r.GetFloat("fHours");
    a.uTeacher = r.GetInt("uTeacher");
    a.strTeacher = r.GetString("strTeacher");
    // Both dates keep the text the row gives, with no cut to the day as ClassRec does for its
    // start and end.
    a.daKaDate = r.GetString("daKaDate");
    a.addDate = r.GetString("addDate");
    a.uAddOper = r.GetInt("uAddOper");
    a.strAddOper = r.GetString("strAddOper");
    a.strRemark = r.GetString("strRemark");
    return a;
}
