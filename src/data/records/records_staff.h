#pragma once
// Roles, right items, user-table accounts and remembered logins.

#include <QString>

#include <cstdint>
#include <string>

class QDate;

class dbRow;

// One role: a name and the rights string its holders get.
struct RoleRec {
    int uId = 0;
    int uCompId = 0; // 0 for the shared built-in roles
    QString strName;
    QString strValue; // rights string, one '0'/'1' per position
    QString strAddOper;
    QString strAddDate;
    QString strEditOper;
    QString strEditDate; // written by the local role update only; no reader fills it
    int uStatu = 0;
    QString strRemark;
    int uAsync = 0; // local copies only; 0 for a server row

    // A server roles row.
    static RoleRec FromRemoteRow(const dbRow& row);
    // A ROLES row of a stand-alone file; uCompId stays 0.
    static RoleRec FromLocalRow(const dbRow& row);
};

// One right item of the role editor's check list.
struct RightRec {
    int uId = 0;
    QString strDesc;
    int uGroup = 0;

    // A server powers row.
    static RightRec FromRemoteRow(const dbRow& row);
    // A pow row of a stand-alone file (id in uPowId).
    static RightRec FromLocalRow(const dbRow& row);
};

// One users row.
struct UserRec {
    int uId = 0;
    int uCompId = 0;
    QString strLibId; // comma-separated branch ids
    QString strName;
    // A password hash as read; a typed password when handed to an update that sets it.
    QString strPwd;
    QString strNickName;
    QString strPhone;
    int uRoleId = 0;
    QString strRoleName;
    QString strRoleValue;
    std::uint8_t uStatu = 0;
    int uAsync = 0;

    // Every field, from a users row of a stand-alone file.
    static UserRec FromLocalRow(const dbRow& row);
    // The same without uCompId and strLibId.
    static UserRec FromLocalLoginRow(const dbRow& row);
};

// One remembered login: an account's last login at one company on this workstation.
struct SavedLoginRec {
    int uUsrId = 0;
    int uCompId = 0;
    QString strCompName;
    QString strUsrName;
    // In memory the password in clear, and only when bRember is set; the local store
    // keeps it protected in the file and reverses that when it reads the row back.
    QString strPwd;
    int bRember = 0;
    QString strLogTime; // "%Y-%m-%d %H:%M:%S"
    int uRoleId = 0; // filled only from the local login log
    int uStatu = 0;  // filled only from the local login log

    // A loginInfo row as stored (strPwd still in its protected form).
    static SavedLoginRec FromLocalRow(const dbRow& row);
};

// One login of the company's log (table loginInfo), as stored.
struct LoginLogRec {
    QString lg_strUsr;
    QString lg_strClient; // "wxmin" for the online client
    QString lg_strClientVer;
    QString lg_strDate;
};

// The login log's statement for the days from..to (one day when equal) of the company.
std::string BuildLoginLogQuery(const QDate& from, const QDate& to, int companyId);
