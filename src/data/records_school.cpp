/*
 * Turns server rows of the school tables into records: subjects, time bands, courses, classrooms,
 * classes with their time bands and members, and attendance. Each reader fills a default record
 * from cells found by name and returns it by value, without checking the values or looking up
 * related records. The records refer to one another only through ids, and the names beside those
 * ids come from the same row.
 */
#include "data/records_school.h"

#include "data/dbbase.h"

// uStatu, strMemo and editDate are column names that several of these tables share. A query that
// joins two of them must deliver the value meant for this record under the bare name.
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

// The start and end of the band are kept as the text the server sends; code that compares or
// calculates with them has to parse them first. The last edit is under lstEdit here, not editDate
// as in the neighbouring records.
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

// uSubId links the course to its subject, and strSubName is that subject's name as delivered in
// the row, so it does not follow a later change to a SubjectRec. The fees are read as whole
// numbers, while fHoursPerClass may have a fraction.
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
    c.fHoursPerClass = r.GetFloat("fHoursPerClass");
    c.uStatu = r.GetInt("uStatu");
    c.strMemo = r.GetString("strMemo");
    c.editDate = r.GetString("editDate");
    c.strEditOper = r.GetString("strEditOper");
    return c;
}

// The last editor is known by name only: no operator id is read, unlike in ClassRec and
// ClassMemberRec.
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

// Course, teacher and room each arrive as an id together with a name, so a class can be shown
// without loading those records. Both halves come from the row, and nothing here checks that they
// belong together.
ClassRec ClassRec::FromRemoteRow(const dbRow& r)
{
    ClassRec c;
    c.uClassId = r.GetInt("uClassId");
    c.uCompId = r.GetInt("uCompId");
    c.uLibId = r.GetInt("uLibId");
    c.uCourseId = r.GetInt("uCourseId");
    c.strCourseName = r.GetString("strCourseName");
    c.strClsName = r.GetString("strClsName");
    c.strClsJianPin = r.GetString("strClsJianPin");
    c.strTeacher = r.GetString("strTeacher");
    c.uTeacherId = r.GetInt("uTeacherId");
    c.uClassRoom = r.GetInt("uClassRoom");
    c.strClassRoom = r.GetString("strClassRoom");
    // Only the first ten characters are kept, the date part of a text such as "2024-03-05
    // 08:30:00", which becomes "2024-03-05". A shorter or empty text is kept as it is. editDate
    // below is not cut.
    c.startDate = r.GetString("startDate").left(10);
    c.endDate = r.GetString("endDate").left(10);
    c.uXueFei = r.GetInt("uXueFei");
    c.uJiaoCaiFei = r.GetInt("uJiaoCaiFei");
    c.fHoursPerClass = r.GetFloat("fHoursPerClass");
    c.uTotalKeShi = r.GetInt("uTotalKeShi");
    c.uPlanNum = r.GetInt("uPlanNum");
    c.uActNum = r.GetInt("uActNum");
    c.uCurNum = r.GetInt("uCurNum");
    c.uStatu = r.GetInt("uStatu");
    c.strMemo = r.GetString("strMemo");
    c.editDate = r.GetString("editDate");
    c.uEditOperId = r.GetInt("uEditOperId");
    c.strEditOper = r.GetString("strEditOper");
    return c;
}

// The column names differ from those of similar records: the branch is uLib rather than uLibId,
// and the times are strFrom and strTo rather than the tmFrom and tmTo of TimeBandRec. The names
// must match the query exactly.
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

// One row ties one member to one class. The class id is called uClsId here but uClassId in
// ClassRec, so code that matches the two must compare differently named fields.
ClassMemberRec ClassMemberRec::FromRemoteRow(const dbRow& r)
{
    ClassMemberRec m;
    m.uId = r.GetInt("uId");
    m.uCompId = r.GetInt("uCompId");
    m.uLibId = r.GetInt("uLibId");
    m.uClsId = r.GetInt("uClsId");
    m.uMemId = r.GetInt("uMemId");
    m.strMemCId = r.GetString("strMemCId");
    m.strMemName = r.GetString("strMemName");
    m.strClsName = r.GetString("strClsName");
    m.uXueFei = r.GetInt("uXueFei");
    m.uShuFei = r.GetInt("uShuFei");
    m.uYaJin = r.GetInt("uYaJin");
    // The only fractional number in this record; the fees and lesson counts around it are read as
    // integers.
    m.fHoursPerClass = r.GetFloat("fHoursPerClass");
    m.uTotalKeShi = r.GetInt("uTotalKeShi");
    m.uLeftCnt = r.GetInt("uLeftCnt");
    m.uTuiFei = r.GetInt("uTuiFei");
    m.uStatu = r.GetInt("uStatu");
    m.uCostTimes = r.GetInt("uCostTimes");
    m.uZengSongKeci = r.GetInt("uZengSongKeci");
    m.uTeacher = r.GetInt("uTeacher");
    m.strTeacher = r.GetString("strTeacher");
    m.addDate = r.GetString("addDate");
    // Unlike the class's start and end dates, these two are kept at full length, so a time part
    // must be cut off before they are compared with those.
    m.strFromDate = r.GetString("strFromDate");
    m.strToDate = r.GetString("strToDate");
    m.uAddOper = r.GetInt("uAddOper");
    m.strAddOper = r.GetString("strAddOper");
    m.editDate = r.GetString("editDate");
    m.uEditOper = r.GetInt("uEditOper");
    m.strEditOper = r.GetString("strEditOper");
    m.strRemark = r.GetString("strRemark");
    m.uMode = r.GetInt("uMode");
    m.uFkId = r.GetInt("uFkId");
    m.uClsMonths = r.GetInt("uClsMonths");
    m.uMaxShunYan = r.GetInt("uMaxShunYan");
    m.uMonthBkCard = r.GetInt("uMonthBkCard");
    m.uTuiJHisId = r.GetInt("uTuiJHisId");
    m.uBaoBanType = r.GetInt("uBaoBanType");
    return m;
}

// daKaDate and addDate are separate cells and may differ, so neither can stand in for the other.
// Only the adding operator is read; this record has no edit columns.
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
    a.daKaDate = r.GetString("daKaDate");
    a.addDate = r.GetString("addDate");
    a.uAddOper = r.GetInt("uAddOper");
    a.strAddOper = r.GetString("strAddOper");
    a.strRemark = r.GetString("strRemark");
    return a;
}
