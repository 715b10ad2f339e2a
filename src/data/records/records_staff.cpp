/*
 * Turns database rows into role, right, account and remembered-login records, reading column by
 * column by name. Records start default-constructed, so a field with no column here keeps its
 * header default. Where a type has a server and a local reader, the two differ in the columns they
 * ask for, not in the resulting type.
 */
#include "data/records/records_staff.h"

#include "data/dbbase.h"

RoleRec RoleRec::FromRemoteRow(const dbRow& r)
{
    RoleRec role;
    role.uId = r.GetInt("uId");
    role.uCompId = r.GetInt("uCompId");
    role.strName = r.GetString("strName");
    role.strValue = r.GetString("strValue");
    role.strRemark = r.GetString("strRemark");
    role.strAddDate = r.GetString("strAddDate");
    role.strAddOper = r.GetString("strAddOper");
    role.strEditOper = r.GetString("strEditOper");
    role.uStatu = r.GetInt("uStatu");
    return role;
}

// Without uCompId a local role looks like a shared built-in one to code that compares company ids,
// since both carry 0.
RoleRec RoleRec::FromLocalRow(const dbRow& r)
{
    RoleRec role;
    role.uId = r.GetInt("uId");
    role.strName = r.GetString("strName");
    role.strValue = r.GetString("strValue");
    role.strRemark = r.GetString("strRemark");
    role.strAddDate = r.GetString("strAddDate");
    role.strAddOper = r.GetString("strAddOper");
    role.strEditOper = r.GetString("strEditOper");
    role.uStatu = r.GetInt("uStatu");
    role.uAsync = r.GetInt("uAsync");
    return role;
}

RightRec RightRec::FromRemoteRow(const dbRow& r)
{
    RightRec right;
    right.uId = r.GetInt("uId");
    right.uGroup = r.GetInt("uGroup");
    right.strDesc = r.GetString("strDesc");
    return right;
}

RightRec RightRec::FromLocalRow(const dbRow& r)
{
    RightRec right;
    // The key goes into the same field as from the server, so code using the record needn't know
    // its source.
    right.uId = r.GetInt("uPowId");
    right.uGroup = r.GetInt("uGroup");
    right.strDesc = r.GetString("strDesc");
    return right;
}

UserRec UserRec::FromLocalLoginRow(const dbRow& r)
{
    UserRec u;
    u.uId = r.GetInt("uId");
    u.strName = r.GetString("strName");
    u.strPwd = r.GetString("strPwd");
    u.strNickName = r.GetString("strNickName");
    u.strPhone = r.GetString("strPhone");
    u.uRoleId = r.GetInt("uRoleId");
    u.strRoleName = r.GetString("strRoleName");
    u.strRoleValue = r.GetString("strRoleValue");
    // Narrowed to eight bits, so a status has to stay within 0 to 255; a stored 256 would read as
    // 0.
    u.uStatu = static_cast<std::uint8_t>(r.GetInt("uStatu"));
    u.uAsync = r.GetInt("uAsync");
    return u;
}

UserRec UserRec::FromLocalRow(const dbRow& r)
{
    // Starting from the login reader keeps the shared columns in one place: a column added there
    // reaches both kinds of account.
    UserRec u = FromLocalLoginRow(r);
    u.uCompId = r.GetInt("uCompId");
    u.strLibId = r.GetString("strLibId");
    return u;
}

// uRoleId and uStatu keep 0 here, which says nothing about the account's real role or state.
SavedLoginRec SavedLoginRec::FromLocalRow(const dbRow& r)
{
    SavedLoginRec s;
    s.uUsrId = r.GetInt("uUsrId");
    s.uCompId = r.GetInt("uCompId");
    s.strCompName = r.GetString("strCompName");
    s.strUsrName = r.GetString("strUsrName");
    s.strPwd = r.GetString("strPwd");
    s.strLogTime = r.GetString("strLogTime");
    s.bRember = r.GetInt("bRember");
    return s;
}
