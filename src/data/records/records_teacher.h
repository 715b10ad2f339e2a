#pragma once
// A staff account: one t_teacher row. Staff log in with these records.

#include <QString>

#include <vector>

class dbRow;

struct TeacherRec {
    int uTeacherId = 0;
    int uCompId = 0;
    QString strCardId;
    QString strName;
    QString strJianPin;
    int uSex = 0;
    int bTeacher = 0;
    QString strShenFenZheng;
    QString birthDay;
    QString strPhone;
    QString strPwd; // the bcrypt hash, only where a query selected it
    QString strAddr;
    int uJiaoYuBeiJing = 0;
    QString joinDate;
    QString strPolitics;
    QString strMinZu;
    int uStatu = 0;
    QString addDate;
    int uAddOper = 0;
    QString strAddOper;
    QString editDate;
    int uEditOper = 0;
    QString strEditOper;
    QString strRemark;
    int bAllowLogin = 0;
    QString strLibId;
    int uDefaultLibId = 0;
    int uRoleId = 0;
    QString strRoleName;
    QString strRoleValue;

    // Every column but the editor's (editDate, uEditOper, strEditOper).
    void FromRemoteRow(const dbRow& row);
    // The same fields FromRemoteRow reads.
    void CopyFrom(const TeacherRec& other);
};

// "," then "%d," for every branch id: an account's strLibId when it may open only those
// branches (empty means every branch).
QString BranchListText(const std::vector<int>& branchIds);
// Whether ",%d," of the id occurs in the branch text.
bool BranchListHas(const QString& libIds, int branchId);
