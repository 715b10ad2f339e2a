/*
 * Turns rows fetched from the server into consultation and trial lesson records. Each reader
 * starts from a default record, fills it cell by cell under the column's own name and returns it
 * by value; the two readers share no state and can be called in any order.
 */
#include "data/records_consult.h"

#include "data/dbbase.h"

// Every field but uZxCnt is assigned whatever its cell holds. uZxCnt is taken only when its cell
// has text, so otherwise it keeps the value a fresh ConsultationRec starts with.
ConsultationRec ConsultationRec::FromRemoteRow(const dbRow& r)
{
    ConsultationRec c;
    c.uSeekId = r.GetInt("uSeekId");
    c.uLibId = r.GetInt("uLibId");
    c.uMemId = r.GetInt("uMemId");
    c.strMemName = r.GetString("strMemName");
    c.uSubId = r.GetInt("uSubId");
    c.strSubName = r.GetString("strSubName");
    c.strNextTime = r.GetString("strNextTime");
    c.uTeacher = r.GetInt("uTeacher");
    c.strTeacher = r.GetString("strTeacher");
    c.strSeekMode = r.GetString("strSeekMode");
    c.strSkContent = r.GetString("strSkContent");
    c.strMemo = r.GetString("strMemo");
    c.uLevl = r.GetInt("uLevl");
    c.uStatu = r.GetInt("uStatu");
    c.seekDate = r.GetString("seekDate");
    // A count is never an empty cell; an absent column reads as empty.
    if (!r.GetString("uZxCnt").isEmpty())
        c.uZxCnt = r.GetInt("uZxCnt");
    c.uAddOper = r.GetInt("uAddOper");
    c.strAddOper = r.GetString("strAddOper");
    return c;
}

// Cells are found by name, so the column order of the query does not matter, but a column renamed
// there must be renamed here too.
TrialLessonRec TrialLessonRec::FromRemoteRow(const dbRow& r)
{
    TrialLessonRec t;
    t.uId = r.GetInt("uId");
    t.uLibId = r.GetInt("uLibId");
    t.uClsId = r.GetInt("uClsId");
    t.uMemId = r.GetInt("uMemId");
    t.strShiTingId = r.GetString("strShiTingId");
    t.strMemName = r.GetString("strMemName");
    t.strClsName = r.GetString("strClsName");
    t.testDate = r.GetString("testDate");
    t.fHours = r.GetFloat("fHours");
    t.uCuCheng = r.GetInt("uCuCheng");
    t.strCuCheng = r.GetString("strCuCheng");
    t.uTeacher = r.GetInt("uTeacher");
    t.strTeacher = r.GetString("strTeacher");
    t.uAddOper = r.GetInt("uAddOper");
    t.strAddOper = r.GetString("strAddOper");
    t.addDate = r.GetString("addDate");
    t.uEditOper = r.GetInt("uEditOper");
    t.strEditOper = r.GetString("strEditOper");
    t.editDate = r.GetString("editDate");
    t.uStatu = r.GetInt("uStatu");
    t.uSeekId = r.GetInt("uSeekId");
    t.strRemark = r.GetString("strRemark");
    return t;
}
