// The remembered logins of cfg.mdb and the account tables of stand-alone files.

#include "local/dblocal.h"
#include "local/localtxn.h"

#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/text/textutil.h"
#include "local/localrecords.h"
#include "local/sqltext.h"
#include "platform/protect.h"

#include <sqlite3.h>

namespace {

// The clear password of a stored protected value; empty when it cannot be reversed here.
QString ReadProtected(const QString& stored)
{
    QString clear;
    // An empty value stands for a login kept without a password, so UnprotectText is not asked
    // about it. On failure a fresh empty string is returned, not whatever clear holds by then.
    if (stored.isEmpty() || !UnprotectText(stored, clear))
        return QString();
    return clear;
}

} // namespace

// ---- remembered logins ----

int CDBLocal::CreateLoginInfoTable()
{
    // The two-column key is what lets the replace in SaveLoginInfo overwrite a login instead of
    // adding a second row. There is no IF NOT EXISTS, so a second run on the same file fails.
    // SQLite does not enforce the varchar lengths: a protected password longer than 30 characters
    // is stored whole.
    return ExecuteA("CREATE TABLE loginInfo (uUsrId INTEGER NOT NULL, uCompId INTEGER, strCompName varchar(100), "
                    "strUsrName varchar(30), strPwd varchar(30), strLogTime varchar(20), bRember INTEGER, "
                    "PRIMARY KEY (uUsrId, uCompId));");
}

int CDBLocal::SaveLoginInfo(const SavedLoginRec& rec)
{
    QString stored;
    QString protectError;
    // A remembered login with an empty password is a valid case: nothing is protected, and the
    // empty strPwd is not taken for a failure below.
    const bool keep = rec.bRember != 0 && !rec.strPwd.isEmpty();
    if (keep)
        stored = ProtectText(rec.strPwd, &protectError);
    // Replace deletes the row with the same user and company before it inserts. Saving user 5 of
    // company 2 again with bRember 0 therefore also wipes the password stored for that pair
    // earlier.
    const int rc = ExecuteBound(SqlBind("replace INTO [loginInfo]([uUsrId],[uCompId],[strCompName],[strUsrName],[strPwd],[bRember],"
                "[strLogTime]) VALUES(%d ,%d ,'%q','%q','%q' ,%d,'%q');", {rec.uUsrId, rec.uCompId, rec.strCompName, rec.strUsrName,
                stored, rec.bRember, rec.strLogTime}));
    if (rc != SQLITE_OK)
        return rc;
    // An empty stored value while keep is set is the sign that ProtectText failed. This is tested
    // after the write, so the login itself is kept; a failure of the write is reported first, with
    // the engine's code.
    if (keep && stored.isEmpty()) {
        lastError = protectError;
        return SQLITE_ERROR;
    }
    return 0;
}

int CDBLocal::ListSavedLogins(std::vector<std::unique_ptr<SavedLoginRec>>& list)
{
    // strLogTime is text and sorts character by character, so the order is by time only while the
    // times are written year first with padded numbers.
    auto result = QueryTable("Select * from loginInfo order by strLogTime desc;");
    if (!result)
        return 1;
    // Rows count from 1 because row 0 of a result holds the column names.
    for (int r = 1; r <= result->nRow; ++r) {
        auto rec = std::make_unique<SavedLoginRec>(SavedLoginRec::FromLocalRow(*result->GetRow(r)));
        // The column's protected form is replaced in the record in both cases, so callers get a
        // clear password or an empty one, not the stored text.
        rec->strPwd = rec->bRember == 1 ? ReadProtected(rec->strPwd) : QString();
        list.push_back(std::move(rec));
    }
    return 0;
}

LocalFileState CDBLocal::CheckSavedLogins(std::vector<std::unique_ptr<SavedLoginRec>>& list, QString& reason)
{
    // The file is small: every index is compared with its table.
    if (const LocalFileState state = CheckIntact(reason, true); state != LocalFileState::Sound)
        return state;
    auto version = QueryTable("PRAGMA user_version;");
    if (version && version->nRow == 1 && version->GetRow(1)->GetIntAt(0) > kSavedLoginsVersion) {
        reason = QString::number(version->GetRow(1)->GetIntAt(0));
        return LocalFileState::Newer;
    }
    // Another program's database under the same name has no table of ours.
    if (ListSavedLogins(list) != 0) {
        reason = lastError;
        // With Damaged the list comes back empty, without entries the caller may have had in it
        // before the call.
        list.clear();
        return LocalFileState::Damaged;
    }
    return LocalFileState::Sound;
}

int CDBLocal::DeleteSavedLogin(int usrId, int compId)
{
    // Both halves of the key are needed, as one user may have logins for several companies. A pair
    // that is not in the table still counts as success.
    return ExecuteA(SqlText("delete from loginInfo where uUsrId=%d and uCompId=%d;", usrId, compId).c_str());
}

int CDBLocal::GetLoginLog(std::vector<std::unique_ptr<SavedLoginRec>>& list)
{
    auto result = QueryTable("select *  from usrlog order by LOGINTIME desc;");
    if (!result)
        return 1;
    for (int r = 1; r <= result->nRow; ++r) {
        auto row = result->GetRow(r);
        auto rec = std::make_unique<SavedLoginRec>();
        rec->bRember = row->GetInt("REMBER");
        rec->strLogTime = row->GetString("LOGINTIME");
        rec->strUsrName = row->GetString("strName");
        // Unlike in ListSavedLogins, the password is read here whatever the row's REMBER value is;
        // the flag is handed on beside it.
        rec->strPwd = ReadProtected(row->GetString("strPwd"));
        rec->uRoleId = row->GetInt("uRoleId");
        rec->uStatu = row->GetInt("uStatu");
        list.push_back(std::move(rec));
    }
    return 0;
}

// ---- users ----

int CDBLocal::GetUserByName(const QString& name, UserRec& user)
{
    // Cleared first, so that after a failure the caller does not hold the data of an earlier user.
    user = UserRec();
    auto result = QueryTable(SqlBind("select * from users where users.strName='%q';", {name}));
    if (!result)
        return 1;
    auto row = result->GetRow(1);
    // An unknown name gives the same code as a failed query.
    if (!row)
        return 1;
    user = UserRec::FromLocalLoginRow(*row);
    return 0;
}

int CDBLocal::GetUserById(int id, UserRec& user)
{
    user = UserRec();
    auto result = QueryTable(SqlText("SELECT * FROM USERS WHERE uId = %d;", id));
    if (!result)
        return 1;
    // An id without a row is no error here: the result is 0 with a blank record, so callers must
    // look at the record itself.
    if (auto row = result->GetRow(1))
        user = UserRec::FromLocalLoginRow(*row);
    return 0;
}

int CDBLocal::GetUsers(std::vector<std::unique_ptr<UserRec>>& list)
{
    // This reads the open store only and does not open it. Records are added behind those already
    // in the list.
    return AppendLocalRows("select * from users;", list);
}

int CDBLocal::AddUser(UserRec& user)
{
    // Keeps one connection over the insert and the read of its row id. With a closed store,
    // ExecuteBound alone would open and close the file itself, and db would be null at
    // sqlite3_last_insert_rowid.
    AutoOpen open(*this);
    bool hashed = true;
    // The new account gets the store's initial password; user.strPwd is not used. When hashing
    // fails, no row is written.
    const std::string hash = HashForStore(initialUserPassword, hashed);
    if (!hashed)
        return SQLITE_ERROR;
    // The status is written as 0 whatever user.uStatu says.
    const int rc = ExecuteBound(SqlBind(
        "INSERT INTO users(uCompId,strLibId,strName,strPwd,strNickName,strPhone,uRoleId,strRoleName,strRoleValue,"
        "uStatu,uAsync) VALUES(%d,'%q','%q','%q','%q','%q',%d,'%q','%q','0',%d);", {user.uCompId, user.strLibId, user.strName, hash.c_str(), user.strNickName,
        user.strPhone, user.uRoleId, user.strRoleName, user.strRoleValue,
        user.uAsync}));
    if (rc == SQLITE_OK)
        user.uId = static_cast<int>(sqlite3_last_insert_rowid(db));
    return rc;
}

int CDBLocal::DeleteUser(int id)
{
    return Execute(Utf8ToWide(SqlText("DELETE FROM users  WHERE uId = %d", id)));
}

int CDBLocal::UpdateUser(const UserRec& user, bool withPassword)
{
    BoundSql sql;
    // Two statements, so that an update without a password does not name strPwd at all and the
    // stored hash stays as it is.
    if (withPassword) {
        bool hashed = true;
        const std::string hash = HashForStore(user.strPwd, hashed);
        if (!hashed)
            return SQLITE_ERROR;
        sql = SqlBind("UPDATE users SET strName='%q',strPwd='%q',strNickName='%q',strPhone='%q', uRoleId=%d ,"
                      "strRoleName='%q' ,strRoleValue='%q' ,uStatu=%d ,uAsync=%d WHERE uId = %d", {user.strName, hash.c_str(), user.strNickName,
                      user.strPhone, user.uRoleId, user.strRoleName,
                      user.strRoleValue, user.uStatu, user.uAsync, user.uId});
    } else {
        sql = SqlBind("UPDATE users SET strName='%q',strNickName='%q',strPhone='%q', uRoleId=%d ,"
                      "strRoleName='%q' ,strRoleValue='%q' ,uStatu=%d ,uAsync=%d WHERE uId = %d", {user.strName, user.strNickName, user.strPhone,
                      user.uRoleId, user.strRoleName, user.strRoleValue, user.uStatu,
                      user.uAsync, user.uId});
    }
    // Through the UTF-8 path: a failure logs the reason, never a statement with a hash in it.
    return ExecuteBound(sql);
}

int CDBLocal::ChangePassword(const QString& name, const QString& oldPwd, const QString& newPwd, QString& message)
{
    AutoOpen open(*this);
    auto result = QueryTable(SqlBind("SELECT PWD FROM users WHERE name='%q';", {name}));
    // Messages are appended, so text the caller already had in message stays in front of them.
    if (!result) {
        message += QStringLiteral("获取表格失败（用户）");
        return -1;
    }
    auto row = result->GetRow(1);
    if (!row) {
        message += QStringLiteral("没找到\"") + name + QStringLiteral("\"这个用户名  出错啦");
        return -1;
    }
    // The old password is checked in code against the stored hash, not by a comparison in the SQL.
    if (!VerifyPassword(oldPwd, WideToUtf8(row->GetString("PWD")))) {
        message += QStringLiteral("请重新输入原始密码 原始密码错误");
        return -1;
    }
    const std::string hash = HashPassword(newPwd);
    // The empty hash is tested first, so the UPDATE does not run with one and the old password
    // stays valid.
    if (hash.empty() ||
        ExecuteBound(SqlBind("UPDATE users SET PWD='%q' WHERE name='%q'", {hash.c_str(), name})) !=
            SQLITE_OK) {
        message += QStringLiteral("修改密码失败");
        return -1;
    }
    message += QStringLiteral("修改密码成功 恭喜");
    return 0;
}

// ---- rights and user rights ----

int CDBLocal::GetRights(std::vector<std::unique_ptr<RightRec>>& list)
{
    return AppendLocalRows("SELECT * FROM pow;", list);
}

int CDBLocal::GetUserRights(int userId, std::vector<UserRightEntry>& list)
{
    AutoOpen open(*this);
    // A failed open is reported with its own code before any query runs.
    if (!db)
        return open.OpenCode() != 0 ? open.OpenCode() : NotOpen();
    // The columns are read by position below, so their order must match the indexes 0 to 4. Both
    // joins must match: a right whose data bank or role has no row is left out. The last column is
    // the id that DeleteUserRight takes.
    auto result = QueryTable(SqlText(
        "select users_pow.subid, dbank.sub, users_pow.role_id, roles.UROLE, users_pow.id "
        "from USERS_POW, dbank, roles where users_pow.subid=dbank.ID and users_pow.role_id=roles.ROLE_ID "
        "and USERS_POW.usr_id=%d;",
        userId));
    if (!result)
        return 1;
    for (int r = 1; r <= result->nRow; ++r) {
        auto row = result->GetRow(r);
        UserRightEntry e;
        e.subId = row->GetIntAt(0);
        e.sub = row->GetStringAt(1);
        e.roleId = row->GetIntAt(2);
        e.roleName = row->GetStringAt(3);
        e.id = row->GetIntAt(4);
        list.push_back(std::move(e));
    }
    return 0;
}

int CDBLocal::AddUserRight(int userId, int dbankId, int roleId, int& newId)
{
    AutoOpen open(*this);
    // Declared after open and so destroyed before it: the transaction object ends while the
    // connection still exists.
    LocalTransaction txn(*this);
    int rc = txn.Begin();
    if (rc != SQLITE_OK)
        return rc;
    rc = ExecuteUtf8(SqlText("INSERT INTO [USERS_POW]([USR_ID],[SUBID],[ROLE_ID]) VALUES('%d','%d',%d);", userId,
                             dbankId, roleId));
    // Read straight after the insert, before another one on this connection can change it. After a
    // failed insert the value means nothing, and newId is set only once the commit has succeeded.
    const int id = static_cast<int>(sqlite3_last_insert_rowid(db));
    if (rc == SQLITE_OK)
        rc = txn.Commit();
    if (rc != SQLITE_OK)
        return rc;
    newId = id;
    return 0;
}

int CDBLocal::DeleteUserRight(int id)
{
    AutoOpen open(*this);
    LocalTransaction txn(*this);
    int rc = txn.Begin();
    if (rc != SQLITE_OK)
        return rc;
    // An id that matches no row deletes nothing and still commits with 0.
    rc = ExecuteUtf8(SqlText("DELETE FROM USERS_POW WHERE id=%d", id));
    if (rc == SQLITE_OK)
        rc = txn.Commit();
    return rc;
}

int CDBLocal::ChangeUserRights()
{
    lastError += QStringLiteral("修改用户权限成功 恭喜");
    return 0;
}

// ---- roles ----

int CDBLocal::UpdateRole(RoleRec& role)
{
    AutoOpen open(*this);
    // The time is written into the caller's record, which then matches the row; a date already
    // given is kept.
    if (role.strEditDate.isEmpty())
        NowText(0, role.strEditDate, 0);
    LocalTransaction txn(*this);
    int rc = txn.Begin();
    if (rc != SQLITE_OK)
        return rc;
    rc = ExecuteBound(SqlBind("UPDATE ROLES SET strName='%q',strValue= '%q',strEditDate='%q',strEditOper='%q' ,"
                             "strRemark='%q',uAsync=%d  WHERE uId=%d ; ", {role.strName, role.strValue, role.strEditDate,
                             role.strEditOper, role.strRemark, role.uAsync, role.uId}));
    // Each users row carries a copy of its role's name and rights string. Both tables change in
    // one transaction, as otherwise the users of role 3, say, would keep the old rights after role
    // 3 was changed.
    if (rc == SQLITE_OK)
        rc = ExecuteBound(SqlBind("UPDATE users SET strRoleName='%q',strRoleValue= '%q',uAsync=%d  WHERE uRoleId = %d ; ", {role.strName, role.strValue, role.uAsync, role.uId}));
    if (rc == SQLITE_OK)
        rc = txn.Commit();
    return rc;
}

int CDBLocal::DeleteRole(int id)
{
    // Users with this uRoleId keep their copied role name and rights; RoleHasUsers tells
    // beforehand whether there are such users.
    return Execute(Utf8ToWide(SqlText("DELETE FROM ROLES WHERE uId=%d", id)));
}

int CDBLocal::AddRole(RoleRec& role)
{
    AutoOpen open(*this);
    // Roles count as the same when their rights strings are equal character for character; the
    // names play no part.
    auto same = QueryTable(SqlBind("SELECT * FROM ROLES WHERE strValue='%q'", {role.strValue}));
    if (!same)
        return 1;
    if (auto row = same->GetRow(1)) {
        lastError = QStringLiteral("已经存在角色【%1】和要添加的【%2】角色权限一样").arg(row->GetString("strName"), role.strName);
        return 1;
    }
    role.uStatu = 0;
    if (role.strAddDate.isEmpty())
        NowText(0, role.strAddDate, 0);
    BoundSql sql;
    // SQLite assigns the id unless the role brings one and uAsync is 0. Id 7 with uAsync 0 is
    // inserted as 7; id 7 with uAsync 1 is dropped, and the role takes the new row's id below.
    if (role.uId == 0 || role.uAsync != 0) {
        sql = SqlBind("INSERT INTO [ROLES](strName,strValue,strAddDate ,strAddOper  ,strRemark,uStatu,uAsync) "
                      "VALUES('%q','%q','%q','%q','%q','%d' ,%d);", {role.strName, role.strValue, role.strAddDate,
                      role.strAddOper, role.strRemark, role.uStatu, role.uAsync});
    } else {
        sql = SqlBind("INSERT INTO [ROLES](uId,strName,strValue,strAddDate ,strAddOper  ,strRemark,uStatu,uAsync) "
                      "VALUES(%d, '%q','%q','%q','%q','%q','%d' ,%d);", {role.uId, role.strName, role.strValue, role.strAddDate,
                      role.strAddOper, role.strRemark, role.uStatu, role.uAsync});
    }
    const int rc = ExecuteBound(sql);
    if (rc == SQLITE_OK)
        role.uId = static_cast<int>(sqlite3_last_insert_rowid(db));
    return rc;
}

int CDBLocal::RoleHasUsers(int roleId, bool& hasUsers, QString& error)
{
    AutoOpen open(*this);
    // Stays false when the query fails, so the return code must be checked before false is read as
    // "no users".
    hasUsers = false;
    std::unique_ptr<lumSqliteResult> result;
    const int rc = Query(SqlText("select * from users where uRoleId=%d;", roleId), result);
    if (rc != 0) {
        error = lastError;
        return rc;
    }
    error.clear();
    hasUsers = result->nRow > 0;
    return 0;
}

int CDBLocal::GetRoles(std::vector<std::unique_ptr<RoleRec>>& list)
{
    return AppendLocalRows("select * from roles;", list);
}

// ---- data banks ----

int CDBLocal::GetDbanks(std::vector<DbankEntry>& list, int userId, QString& error)
{
    AutoOpen open(*this);
    // User 0 stands for all data banks. Both statements give id, sub and DbName in the same order,
    // which the loop below reads by position. A user with two rights on one bank gets that bank
    // twice, as nothing removes duplicates.
    const std::string sql =
        userId != 0 ? SqlText("SELECT users_pow.SUBID,dbank.sub,dbank.DbName FROM users_pow,dbank where "
                              "users_pow.USR_ID=%d and users_pow.SUBID=dbank.id;",
                              userId)
                    : std::string("SELECT ID,sub,DbName FROM dbank;");
    std::unique_ptr<lumSqliteResult> result;
    const int rc = Query(sql, result);
    if (rc != 0) {
        error = lastError;
        return rc;
    }
    for (int r = 1; r <= result->nRow; ++r) {
        auto row = result->GetRow(r);
        list.push_back(DbankEntry{row->GetIntAt(0), row->GetStringAt(1), row->GetStringAt(2)});
    }
    return 0;
}

int CDBLocal::AddDbank(DbankEntry& entry)
{
    // Held open so that db still exists when the new row's id is read.
    AutoOpen open(*this);
    const int rc = ExecuteBound(SqlBind("INSERT INTO [dbank]([SUB],[DbName]) VALUES('%q','%q');", {entry.sub, entry.dbName}));
    if (rc == SQLITE_OK)
        entry.id = static_cast<int>(sqlite3_last_insert_rowid(db));
    return rc;
}

int CDBLocal::DeleteDbank(int id, QString& error)
{
    const int rc = Execute(Utf8ToWide(SqlText("DELETE FROM dbank WHERE id=%d", id)));
    // A success empties error, so text from an earlier call does not remain. Rights on the deleted
    // bank no longer show in GetUserRights, whose join needs the dbank row.
    error = rc == SQLITE_OK ? QString() : lastError;
    return rc;
}
