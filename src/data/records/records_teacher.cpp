/*
 * Fills staff accounts from rows, copies one account over another, and writes and searches the
 * comma-framed branch list an account keeps in strLibId. The writer and the search depend on the
 * same format, a comma on both sides of each id, so neither can change alone.
 */
#include "data/records/records_teacher.h"

#include "data/dbbase.h"

void TeacherRec::FromRemoteRow(const dbRow& r)
{
    uTeacherId = r.GetInt("uTeacherId");
    uCompId = r.GetInt("uCompId");
    strCardId = r.GetString("strCardId");
    strName = r.GetString("strName");
    strJianPin = r.GetString("strJianPin");
    uSex = r.GetInt("uSex");
    bTeacher = r.GetInt("bTeacher");
    strShenFenZheng = r.GetString("strShenFenZheng");
    birthDay = r.GetString("birthDay");
    strPhone = r.GetString("strPhone");
    strPwd = r.GetString("strPwd");
    strAddr = r.GetString("strAddr");
    uJiaoYuBeiJing = r.GetInt("uJiaoYuBeiJing");
    joinDate = r.GetString("joinDate");
    strPolitics = r.GetString("strPolitics");
    strMinZu = r.GetString("strMinZu");
    uStatu = r.GetInt("uStatu");
    addDate = r.GetString("addDate");
    uAddOper = r.GetInt("uAddOper");
    strAddOper = r.GetString("strAddOper");
    strRemark = r.GetString("strRemark");
    bAllowLogin = r.GetInt("bAllowLogin");
    strLibId = r.GetString("strLibId");
    uDefaultLibId = r.GetInt("uDefaultLibId");
    uRoleId = r.GetInt("uRoleId");
    strRoleName = r.GetString("strRoleName");
    strRoleValue = r.GetString("strRoleValue");
}

void TeacherRec::CopyFrom(const TeacherRec& o)
{
    // The whole-record assignment replaces the editor fields too, so they are set aside and put
    // back. A field added to the record later is copied automatically; if FromRemoteRow doesn't
    // read it, it needs the same treatment here.
    const QString keepEditDate = editDate, keepEditOper = strEditOper;
    const int keepEditOperId = uEditOper;
    *this = o;
    editDate = keepEditDate;
    strEditOper = keepEditOper;
    uEditOper = keepEditOperId;
}

QString BranchListText(const std::vector<int>& branchIds)
{
    // Ids 3 and 12 give ",3,12,". No ids give "," rather than an empty text, which would mean
    // every branch.
    QString text = QStringLiteral(",");
    for (int id : branchIds)
        text += QStringLiteral("%1,").arg(id);
    return text;
}

bool BranchListHas(const QString& libIds, int branchId)
{
    // In ",3,12," the id 12 is found, but 2 is not, because ",2," doesn't occur. An empty text
    // gives false for every id, so the unrestricted account is the caller's case to handle.
    return libIds.contains(QStringLiteral(",%1,").arg(branchId));
}
