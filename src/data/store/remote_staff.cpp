// Staff accounts, roles, rights, the login log and the server's settings table.
#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/records/records_teacher.h"
#include "data/rights.h"
#include "data/store/homestore.h"
#include "data/store/staffstore.h"
#include "data/sysconfig.h"
#include "data/text/textutil.h"

#include <QDate>

#include <mysql.h>
#include <mysqld_error.h>

namespace {
// Every t_teacher column but the password: list queries never carry it.
const char* const kTeacherColumns =
    "uTeacherId, uCompId, strCardId, strName, strJianPin, uSex, bTeacher, strShenFenZheng, birthDay, strPhone,"
    " strAddr, uJiaoYuBeiJing, joinDate, strPolitics, strMinZu, uStatu, addDate, uAddOper, strAddOper, editDate,"
    " uEditOper, strEditOper, strRemark, bAllowLogin, strLibId, uDefaultLibId, uRoleId, strRoleName, strRoleValue";

// Staff ids count per company, so statements on a single account name uCompId as well as
// uTeacherId.
constexpr SerialTable kTeacherSerials{"t_teacher", "uTeacherId", "uCompId"};
// Role 1 of a company is its administrators' own: the company's roles count from 2.
constexpr SerialTable kRoleSerials{"roles", "uId", "uCompId", 1};
} // namespace

// Fills the global g_sysConfig by name. A value already there is overwritten, and a name that the
// table no longer has keeps its old value, because the map is not cleared. When the query fails,
// the settings stay as they were.
int CStaffStore::LoadSysConfig()
{
    auto result = m_db.QueryResult("select * from sysconfig;", 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow())
        g_sysConfig[row->GetString("name")] = row->GetString("value");
    return 0;
}

// nullptr stands both for a failed query and for no such account, so the caller cannot tell them
// apart by the result alone. Only the first matching row is used.
std::unique_ptr<TeacherRec> CStaffStore::GetTeacherByLogin(const QString& userName, const QString& companyName)
{
    // The company is given by name and looked up in the subquery, because the same staff name may
    // occur in several companies. This select takes every column, strPwd included, unlike the list
    // queries built on kTeacherColumns.
    const std::string sql = StrFormat(
        "select * from t_teacher where strName='%s' and uCompId in (SELECT cmp_uCompId from companys where "
        "cmp_strCompName='%s')",
        m_db.EscapeString(userName).c_str(), m_db.EscapeString(companyName).c_str());
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    auto rec = std::make_unique<TeacherRec>();
    rec->FromRemoteRow(*row);
    return rec;
}

int CStaffStore::AddLoginLog(int id, const QString& name, int clientType, const QString& clientVersion,
                             const QString& userName, const QString& ip)
{
    // The id lands in lg_uLibId, the column that BuildLoginLogQuery compares with the company id.
    // An entry written with another kind of id would not show up in the company's log. The time is
    // the server's, so the clocks of the desks do not matter.
    return m_db.ExecuteUtf8(StrFormat(
        "insert into loginInfo(lg_uLibId, lg_strLibName, lg_uClientType, lg_strClientVer, lg_strUsr, lg_strClient,"
        " ip, lg_strDate) values(%d, '%s', %d, '%s', '%s', 'PCClient', '%s', now());",
        id, m_db.EscapeString(name).c_str(), clientType, m_db.EscapeString(clientVersion).c_str(),
        m_db.EscapeString(userName).c_str(), m_db.EscapeString(ip).c_str()));
}

std::string BuildLoginLogQuery(const QDate& from, const QDate& to, int companyId)
{
    // Both dates are formatted here from date values, never taken from typed text.
    const std::string a = from.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::string b = to.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // A single day is compared with =, a longer span with both ends included. date() drops the
    // time of day, so an entry made late in the evening of the last day still counts. With from
    // later than to, the condition matches no row and the list is empty, without an error.
    if (a == b)
        return StrFormat("SELECT * FROM logininfo WHERE date(lg_strDate) = '%s' and lg_uLibId=%d;", a.c_str(), companyId);
    return StrFormat("SELECT * FROM logininfo WHERE date(lg_strDate) >= '%s' and date(lg_strDate) <= '%s'  and lg_uLibId=%d;",
                     a.c_str(), b.c_str(), companyId);
}

int CStaffStore::ListLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<LoginLogRec>& rows)
{
    auto result = m_db.QueryResult(BuildLoginLogQuery(from, to, companyId), 1);
    if (!result)
        return 1;
    // The braces fill LoginLogRec by position: user, client, version, date. Reordering the
    // struct's members would put texts in the wrong fields without a compile error, since they are
    // read the same way. Rows are appended to what the vector already holds.
    while (auto row = result->FetchRow())
        rows.push_back({row->GetString("lg_strUsr"), row->GetString("lg_strClient"), row->GetString("lg_strClientVer"),
                        row->GetString("lg_strDate")});
    return 0;
}

// Returns 0 with the hash, 1 when the account does not exist and 2 when the query failed. The hash
// parameter is written only in the first case. The value read here is of the kind that
// SetTeacherPassword takes as readHash.
int CStaffStore::ReadTeacherPasswordHash(int companyId, int teacherId, QString& hash)
{
    auto result = m_db.QueryResult(
        StrFormat("select strPwd from t_teacher where ucompId=%d and uTeacherId=%d", companyId, teacherId), 1);
    if (!result)
        return 2;
    auto row = result->FetchRow();
    if (!row)
        return 1;
    hash = row->GetString("strPwd");
    return 0;
}

int CStaffStore::LoadTeachers(std::map<int, std::unique_ptr<TeacherRec>>& teachers, int companyId)
{
    // The columns are named one by one, so a new t_teacher column shows up in the lists only after
    // it is added to kTeacherColumns.
    return LoadTeachersBySql(teachers, StrFormat("select %s from t_teacher where uCompId=%d;", kTeacherColumns, companyId));
}

// Also used by AddTeacher to read back a single row. As with the school lists, the map is not
// cleared, and a failed query leaves it unchanged.
int CStaffStore::LoadTeachersBySql(std::map<int, std::unique_ptr<TeacherRec>>& teachers, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<TeacherRec>();
        rec->FromRemoteRow(*row);
        // The id is taken out before the move, because rec is empty afterwards and could not be
        // read for the key.
        const int id = rec->uTeacherId;
        teachers[id] = std::move(rec); // a replaced record is freed
    }
    return 0;
}

// Returns 1 when the phone is in use, 0 when it is free and -1 when the query failed. The answer
// cannot be tested as a bool, since -1 would count as in use. There is no company in the condition
// because the phone is unique over all of them.
int CStaffStore::HasTeacherPhone(const QString& phone)
{
    auto result = m_db.QueryResult(
        StrFormat("SELECT uTeacherId from t_teacher where strPhone='%s'", m_db.EscapeString(phone).c_str()), 1);
    if (!result)
        return -1;
    return result->nRows > 0 ? 1 : 0;
}

int CStaffStore::AddTeacher(TeacherRec& rec)
{
    // The first password is the phone number, stored as its hash. The phone goes into the
    // insert too: it is unique over all companies.
    const std::string hash = HashPassword(rec.strPhone);
    // An empty hash is the sign of failure. Checking it before the transaction means that no row
    // is written for an account whose password could not be made.
    if (hash.empty()) {
        m_db.SetLastError(QStringLiteral("密码加密失败"));
        return 1;
    }
    // The row and its fields are one change: a refused update must not leave a blank row that
    // keeps the phone, which would block the account for good.
    TeacherRec written = rec;
    const int rc = RunTransaction(m_db, [&] {
        // Starts from the caller's record each time the body runs. Without this, a second run
        // would find the card number made from the first run's id and keep it, as it would no
        // longer be empty.
        written = rec;
        // The chosen serial is written to written.uTeacherId, which the card number, the update
        // and the read-back below all use.
        const int rc = InsertWithSerial(m_db, kTeacherSerials, rec.uCompId, written.uTeacherId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat(
                "INSERT into t_teacher(uTeacherId, uCompId, strPhone, strPwd, uAddOper, strAddOper, addDate)"
                " values(%d, %d, NULLIF('%s',''), '%s', %d, '%s', now());",
                id, rec.uCompId, m_db.EscapeString(rec.strPhone).c_str(), m_db.EscapeString(QString::fromStdString(hash)).c_str(),
                rec.uAddOper, m_db.EscapeString(rec.strAddOper).c_str()));
        });
        if (rc != 0)
            return rc;
        // A card number typed by the user is kept. An empty one is made from the new id, which is
        // why this stands after the insert and before the update that stores it.
        if (written.strCardId.isEmpty())
            written.strCardId = FormatStaffNo(written.uTeacherId);
        // The insert gave only the keys, phone, password and entry operator; the name, role and
        // remaining fields arrive here.
        if (const int rc = UpdateTeacher(written); rc != 0)
            return rc;
        // The row as the server holds it, its entry and edit dates included.
        std::map<int, std::unique_ptr<TeacherRec>> stored;
        if (const int rc = LoadTeachersBySql(stored, StrFormat("select %s from t_teacher where uCompId=%d and uTeacherId=%d;",
                                                               kTeacherColumns, written.uCompId, written.uTeacherId));
            rc != 0)
            return rc;
        // The list query does not fetch strPwd, so copying the stored row over the record would
        // lose the caller's value. It is set aside and put back.
        if (const auto row = stored.find(written.uTeacherId); row != stored.end() && row->second) {
            const QString password = written.strPwd;
            written = *row->second;
            written.strPwd = password;
        }
        return 0;
    });
    if (rc != 0)
        return rc;
    // The caller's record changes only after the transaction has succeeded, so after a refusal it
    // is still as entered and can be corrected and sent again.
    rec = written;
    return 0;
}

// Writes the account's fields except the password, which changes only through ResetTeacherPassword
// and SetTeacherPassword. The caller must fill the whole record first, because a field left blank
// overwrites the stored value.
int CStaffStore::UpdateTeacher(const TeacherRec& r)
{
    // NULLIF turns an empty phone into NULL. A unique index accepts many NULLs but only one empty
    // text, so without it a second account without a phone would be refused.
    return m_db.ExecuteUtf8(StrFormat(
        "update t_teacher set strCardId='%s', strName='%s', strJianPin='%s', uSex=%d, bTeacher=%d,"
        " strShenFenZheng='%s', birthDay='%s', strPhone=NULLIF('%s',''), strAddr='%s', uJiaoYuBeiJing=%d,"
        " joinDate='%s', strPolitics='%s', strMinZu='%s', uStatu=%d, bAllowLogin=%d, strLibId='%s',"
        " uDefaultLibId=%d, uRoleId=%d, strRoleName='%s', strRoleValue='%s', editDate=now(), uEditOper=%d,"
        " strEditOper='%s', strRemark='%s' where uCompId=%d and uTeacherId=%d;",
        m_db.EscapeString(r.strCardId).c_str(), m_db.EscapeString(r.strName).c_str(), m_db.EscapeString(r.strJianPin).c_str(),
        r.uSex, r.bTeacher, m_db.EscapeString(r.strShenFenZheng).c_str(), m_db.EscapeString(r.birthDay).c_str(),
        m_db.EscapeString(r.strPhone).c_str(), m_db.EscapeString(r.strAddr).c_str(), r.uJiaoYuBeiJing,
        m_db.EscapeString(r.joinDate).c_str(), m_db.EscapeString(r.strPolitics).c_str(), m_db.EscapeString(r.strMinZu).c_str(),
        r.uStatu, r.bAllowLogin, m_db.EscapeString(r.strLibId).c_str(), r.uDefaultLibId, r.uRoleId,
        m_db.EscapeString(r.strRoleName).c_str(), m_db.EscapeString(r.strRoleValue).c_str(), r.uEditOper,
        m_db.EscapeString(r.strEditOper).c_str(), m_db.EscapeString(r.strRemark).c_str(), r.uCompId, r.uTeacherId));
}

int CStaffStore::DeleteTeacher(int companyId, int teacherId)
{
    // Id 0 is refused with a message, since the delete would match no row and still report
    // success.
    if (teacherId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的教工"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from t_teacher where uCompId=%d and uTeacherId=%d;", companyId, teacherId));
}

int CStaffStore::DeleteAllTeachersOfCompany(int companyId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from t_teacher where uCompId=%d  ;", companyId));
}

int CStaffStore::LockTeacher(const TeacherRec& r)
{
    // uStatu 1 marks the account as locked and UnlockTeacher sets it back to 0. Only this column
    // changes; the edit date and operator stay as they were.
    return m_db.ExecuteUtf8(StrFormat("update t_teacher set uStatu = 1 where uCompId=%d and uTeacherId = %d ; ", r.uCompId,
                                 r.uTeacherId));
}

int CStaffStore::UnlockTeacher(const TeacherRec& r)
{
    return m_db.ExecuteUtf8(StrFormat("update t_teacher set uStatu = 0 where uCompId=%d and uTeacherId = %d ; ", r.uCompId,
                                 r.uTeacherId));
}

int CStaffStore::ResetTeacherPassword(const TeacherRec& r)
{
    // The password becomes the phone number again: its hash, made here from the stored phone.
    QString phone;
    // The phone is read from the server and not taken from r, whose strPhone may have been edited
    // on the page without being saved. Only r's two ids are used.
    const std::string query =
        StrFormat("select IFNULL(strPhone,'') from t_teacher where uCompId=%d and uTeacherId=%d", r.uCompId, r.uTeacherId);
    int rc = m_db.QueryText(query, phone);
    if (rc != 0)
        return rc;
    const std::string hash = HashPassword(phone);
    if (hash.empty()) {
        m_db.SetLastError(QStringLiteral("密码加密失败"));
        return 1;
    }
    // The old password is not asked for and not compared. It stops working as soon as this update
    // is written.
    return m_db.ExecuteUtf8(StrFormat("update t_teacher set strPwd = '%s' where uCompId=%d and uTeacherId = %d ; ",
                                 m_db.EscapeString(QString::fromStdString(hash)).c_str(), r.uCompId, r.uTeacherId));
}

// Returns 0 when the change is allowed, 1 with the refusal as the last error, or the code of a
// failed query. The roles are read from the server because the page's copies may be out of date.
// Call it inside the transaction that makes the change: the lock on the account's row lasts only
// that long.
int CStaffStore::CheckStaffChange(int companyId, int operatorId, int accountId, int newRole)
{
    // A role read from the server: 0 for an account that is not there.
    auto roleOf = [&](int id, const char* lock, int& role) {
        QString text;
        const int rc = m_db.QueryText(
            StrFormat("select uRoleId from t_teacher where uCompId=%d and uTeacherId=%d%s", companyId, id, lock), text);
        // The text stays empty when no row was found, and toInt() makes that 0.
        role = text.toInt();
        return rc;
    };
    int operatorRole = 0, accountRole = 0;
    if (const int rc = roleOf(operatorId, "", operatorRole); rc != 0)
        return rc;
    // Account 0 is one still to be created: there is no row to lock, and accountRole stays 0.
    if (accountId != 0)
        if (const int rc = roleOf(accountId, " for update", accountRole); rc != 0)
            return rc;
    // A negative newRole means that the role is kept. For an account with role 3, newRole -1 is
    // judged as 3 and newRole 5 as 5.
    const QString refusal =
        StaffChangeRefusal(operatorId, operatorRole, accountId, accountRole, newRole < 0 ? accountRole : newRole);
    if (refusal.isEmpty())
        return 0;
    m_db.SetLastError(refusal);
    return 1;
}

// Returns 0 only when a row was changed. With readHash given, the password is replaced only if the
// stored hash is still the one the caller read earlier; with an empty readHash it is replaced
// whatever is stored.
int CStaffStore::SetTeacherPassword(const TeacherRec& r, const std::string& readHash)
{
    // r.strPwd is the new password as typed. The same password as before changes nothing.
    QString current;
    int rc = m_db.QueryText(StrFormat("select strPwd from t_teacher where ucompId=%d and uTeacherId=%d", r.uCompId,
                                 r.uTeacherId),
                       current);
    if (rc != 0)
        return rc;
    // This 1 comes without an error text set here, so the caller has to word the message for an
    // unchanged password itself.
    if (!current.isEmpty() && VerifyPassword(r.strPwd, current.toStdString()))
        return 1;
    const std::string hash = HashPassword(r.strPwd);
    if (hash.empty()) {
        m_db.SetLastError(QStringLiteral("密码加密失败"));
        return 1;
    }
    std::string sql = StrFormat("UPDATE t_teacher SET strPwd=? , editDate=now() WHERE ucompId=%d and uTeacherId = %d",
                                r.uCompId, r.uTeacherId);
    // The texts are bound in the order of the question marks: the new hash first, then readHash if
    // its condition is added. Condition and text have to be added together, or the counts no
    // longer match.
    std::vector<std::string> texts{hash};
    if (!readHash.empty()) {
        sql += " and strPwd=?";
        texts.push_back(readHash);
    }
    unsigned long long changed = 0;
    rc = m_db.ExecuteBound(sql, texts, &changed);
    if (rc != 0)
        return rc;
    // No row matched although the account was read above, so with readHash in the condition its
    // password was changed in between. The text tells the user so, and the other desk's password
    // stays.
    if (changed == 0 && !readHash.empty())
        m_db.SetLastError(ChangedElsewhereText(QStringLiteral("密码")));
    return changed != 0 ? 0 : 1;
}

// ---- roles and rights ----

int CStaffStore::ListRoles(std::vector<std::unique_ptr<RoleRec>>& list, int companyId)
{
    // Roles of company 0 are shared, so a company's list holds its own roles and the shared ones.
    // Ids count per company, so an id alone does not identify an entry of this list.
    return ListRolesBySql(list, StrFormat("SELECT * from roles where uCompId=%d or uCompId=0;", companyId));
}

int CStaffStore::ListRolesBySql(std::vector<std::unique_ptr<RoleRec>>& list, const std::string& sql)
{
    return m_db.AppendRows(sql, list);
}

int CStaffStore::AddRole(RoleRec& rec)
{
    // The row and its fields are one change: no blank role is left when the update is refused.
    int id = 0;
    const int rc = RunTransaction(m_db, [&] {
        const int rc = InsertWithSerial(m_db, kRoleSerials, rec.uCompId, id, [&](int serial) {
            return m_db.ExecuteUtf8(StrFormat("INSERT into roles(uId,uCompId  ,strAddOper,strAddDate) values(%d, %d, '%s',"
                                         " now());",
                                         serial, rec.uCompId, m_db.EscapeString(rec.strAddOper).c_str()));
        });
        if (rc != 0)
            return rc;
        // rec.uId is set only after the transaction, so the copy carries the new id to UpdateRole.
        // UpdateRole calls RunTransaction itself and thus runs nested inside this one.
        RoleRec written = rec;
        written.uId = id;
        return UpdateRole(written);
    });
    if (rc == 0)
        rec.uId = id;
    return rc;
}

int CStaffStore::UpdateRole(const RoleRec& rec)
{
    // The role and every account holding it change together.
    return RunTransaction(m_db, [&] {
        const int rc = m_db.ExecuteUtf8(StrFormat(
            "update roles set strName='%s', strValue='%s', editDate=now(), strEditOper='%s', uStatu=%d,"
            " strRemark='%s' where uCompId=%d and uId=%d;",
            m_db.EscapeString(rec.strName).c_str(), m_db.EscapeString(rec.strValue).c_str(),
            m_db.EscapeString(rec.strEditOper).c_str(), rec.uStatu, m_db.EscapeString(rec.strRemark).c_str(), rec.uCompId,
            rec.uId));
        if (rc != 0)
            return rc;
        // Staff rows hold their own copy of the role's name and rights. Without this second
        // update, accounts with the role would keep the old rights in their rows after the role
        // was edited.
        return m_db.ExecuteUtf8(
            StrFormat("update t_teacher set strRoleName='%s', strRoleValue='%s' where uCompId=%d and uRoleId=%d;",
                      m_db.EscapeString(rec.strName).c_str(), m_db.EscapeString(rec.strValue).c_str(), rec.uCompId, rec.uId));
    });
}

// The role's row is locked first, then its holders are counted, then it is deleted.
// LockRoleForGrant takes a share lock on the same row, so a grant at another desk either finishes
// first and is counted here, or waits until this transaction ends.
int CStaffStore::DeleteRole(const RoleRec& rec)
{
    if (rec.uId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的角色"));
        return 1;
    }
    return RunTransaction(m_db, [&] {
        int count = 0;
        if (CHomeStore(m_db).CountOne(StrFormat("select count(*) from roles where uCompId=%d and uId=%d for update;", rec.uCompId,
                               rec.uId),
                     count) != 0)
            return 1;
        // A role that is already gone counts as deleted, so two desks deleting the same role both
        // get a success.
        if (count == 0)
            return 0;
        // Under the role's lock: the accounts that hold it now, not when the page asked.
        int users = 0, staff = 0;
        if (CHomeStore(m_db).CountOne(StrFormat("select count(*) from users where uCompId=%d and uRoleId=%d lock in share mode;",
                               rec.uCompId, rec.uId),
                     users) != 0 ||
            CHomeStore(m_db).CountOne(StrFormat("select count(*) from t_teacher where uCompId=%d and uRoleId=%d lock in share mode;",
                               rec.uCompId, rec.uId),
                     staff) != 0)
            return 1;
        // One holder in either table is enough: with 0 users and 2 staff accounts the sum is 2 and
        // the role stays.
        if (users + staff > 0) {
            m_db.SetLastError(QStringLiteral("在用角色不能删除,请先删除该角色的所有用户"));
            return 1;
        }
        return m_db.ExecuteUtf8(StrFormat("delete from roles where uid=%d and uCompId=%d;", rec.uId, rec.uCompId));
    });
}

// Call it inside the transaction that writes the role into an account. The share lock lets several
// grants of one role run side by side but holds off DeleteRole, and it ends with the transaction.
int CStaffStore::LockRoleForGrant(int companyId, int roleId)
{
    // Role 0 means that the account gets no role, so there is no row to hold.
    if (roleId == 0)
        return 0;
    // Company 0 is accepted beside the account's own, because shared roles may be granted too.
    return m_db.HoldRow(StrFormat("select uId from roles where uCompId in (%d, 0) and uId=%d lock in share mode;", companyId,
                             roleId),
                   QStringLiteral("角色"));
}

int CStaffStore::DeleteAllRolesOfCompany(int companyId)
{
    // Company 0 owns the shared roles that ListRoles shows to each company, so a missing company
    // id must not reach the delete.
    if (companyId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定公司"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from roles where uCompId=%d;", companyId));
}

int CStaffStore::ListPowers(std::vector<std::unique_ptr<RightRec>>& list)
{
    return m_db.AppendRows("SELECT * from powers", list);
}

// The answer is in flag and the return value only tells whether the queries worked. Check the
// return value first: after a failure in the staff query, flag is already 0. Nothing is locked
// here, so the answer suits a page's display, while DeleteRole counts again under its lock.
int CStaffStore::RoleHasUsers(int companyId, int roleId, int& flag)
{
    auto result = m_db.QueryResult(StrFormat("select uId from users where uCompId=%d and uRoleId=%d ;", companyId, roleId), 1);
    if (!result)
        return 1;
    flag = result->nRows > 0 ? 1 : 0;
    // One user settles the question, so the second query runs only when the users table has no
    // holder.
    if (flag)
        return 0;
    // The staff accounts that log in hold roles too.
    auto staff = m_db.QueryResult(
        StrFormat("select uTeacherId from t_teacher where uCompId=%d and uRoleId=%d limit 1;", companyId, roleId), 1);
    if (!staff)
        return 1;
    flag = staff->nRows > 0 ? 1 : 0;
    return 0;
}

// ---- the user table ----

int CStaffStore::AddUser(UserRec& rec)
{
    // rec.strPwd is the password as typed; the table keeps its hash.
    const std::string hash = rec.strPwd.isEmpty() ? std::string() : HashPassword(rec.strPwd);
    // No typed password also gives an empty hash, so both conditions are needed to tell a failed
    // hash from an account entered without a password.
    if (!rec.strPwd.isEmpty() && hash.empty()) {
        m_db.SetLastError(QStringLiteral("密码加密失败"));
        return 1;
    }
    int id = 0;
    const int rc = RunTransaction(m_db, [&] {
        // The company's row keeps a second desk adding an account from the look at the name to
        // the commit, so no two accounts of the company share a name.
        if (const int rc = m_db.HoldRow(StrFormat("select cmp_uCompId from companys where cmp_uCompId=%d for update;",
                                                  rec.uCompId),
                                        QStringLiteral("公司"));
            rc != 0)
            return rc;
        QString taken;
        // The share lock makes the count see the latest committed rows. A plain read could use the
        // transaction's older snapshot and miss an account that another desk has just added.
        if (const int rc = m_db.QueryText(StrFormat("select count(*) from users where uCompId=%d and strName='%s'"
                                                    " lock in share mode;",
                                                    rec.uCompId, m_db.EscapeString(rec.strName).c_str()),
                                          taken);
            rc != 0)
            return rc;
        // The refusal uses the server's own code for a duplicate key, so a caller can handle a
        // taken name like a clash reported by the database.
        if (StrictAtoiW(taken) != 0) {
            m_db.SetLastError(QStringLiteral("账号") + rec.strName + QStringLiteral("已存在"));
            return static_cast<int>(ER_DUP_ENTRY);
        }
        // The role stays until the account holds it.
        if (const int rc = LockRoleForGrant(rec.uCompId, rec.uRoleId); rc != 0)
            return rc;
        const int rc = m_db.ExecuteUtf8(StrFormat(
            "insert into users(uCompId, strLibId, uStatu, uRoleId, strRoleName, strRoleValue, strNickName, strPhone,"
            " strName, strPwd, editDate) values(%d, '%s', %d, %d, '%s', '%s', '%s', '%s', '%s', '%s', now());",
            rec.uCompId, m_db.EscapeString(rec.strLibId).c_str(), rec.uStatu, rec.uRoleId,
            m_db.EscapeString(rec.strRoleName).c_str(), m_db.EscapeString(rec.strRoleValue).c_str(),
            m_db.EscapeString(rec.strNickName).c_str(), m_db.EscapeString(rec.strPhone).c_str(), m_db.EscapeString(rec.strName).c_str(),
            m_db.EscapeString(QString::fromStdString(hash)).c_str()));
        // Read directly after the insert, before another statement on the connection can replace
        // it. The caller's record receives it only when the whole transaction has succeeded.
        id = rc == 0 ? static_cast<int>(mysql_insert_id(m_db.Handle())) : 0;
        return rc;
    });
    if (rc != 0)
        return rc;
    rec.uId = id;
    // From here on strPwd holds the hash and no longer the typed text. Passing the same record to
    // AddUser again would hash the hash, so the password has to be entered anew.
    rec.strPwd = QString::fromStdString(hash);
    return 0;
}

// The condition needs only uId, because user ids come from the server's counter and do not repeat
// between companies as staff and role ids do. The password is not written here.
int CStaffStore::UpdateUser(const UserRec& rec)
{
    return RunTransaction(m_db, [&] {
        // The role is held in the same transaction as the update, so it cannot be deleted between
        // the check and the moment the account carries it.
        if (const int rc = LockRoleForGrant(rec.uCompId, rec.uRoleId); rc != 0)
            return rc;
        return m_db.ExecuteUtf8(StrFormat(
        "update users set strName='%s', strLibId='%s', strNickName='%s', strPhone='%s', uRoleId=%d, strRoleName='%s',"
        " strRoleValue='%s', uStatu=%d, editDate=now() where uId=%d;",
        m_db.EscapeString(rec.strName).c_str(), m_db.EscapeString(rec.strLibId).c_str(), m_db.EscapeString(rec.strNickName).c_str(),
        m_db.EscapeString(rec.strPhone).c_str(), rec.uRoleId, m_db.EscapeString(rec.strRoleName).c_str(),
        m_db.EscapeString(rec.strRoleValue).c_str(), rec.uStatu, rec.uId));
    });
}

// Returns 1 when the name is taken, 0 when it is free and 2 when the query failed. It is an early
// hint for the entry page and locks nothing; AddUser looks again under the company's lock before
// it inserts.
int CStaffStore::UserNameExists(int companyId, const QString& name)
{
    // A log-in names its company: another company's account of the name is no clash.
    auto result = m_db.QueryResult(
        StrFormat("select uId from users where uCompId=%d and strName='%s'", companyId, m_db.EscapeString(name).c_str()), 1);
    if (!result)
        return 2;
    return result->nRows > 0 ? 1 : 0;
}

// ---- the older user-table layout ----

int CStaffStore::ChangeUserPassword(const QString& name, const QString& oldPwd, const QString& newPwd)
{
    // Returns 0 on success and -1 on failure. Each way out sets the last error to a text for the
    // user, so the caller can show it in both cases.
    auto result = m_db.QueryResult(StrFormat("SELECT uId, PWD FROM users WHERE name='%s';", m_db.EscapeString(name).c_str()), 1);
    if (!result) {
        m_db.SetLastError(m_db.GetLastErrorText() + QStringLiteral("修改密码失败"));
        return -1;
    }
    // A name may stand in several companies: only the rows whose password was given change.
    std::vector<int> ids;
    while (auto row = result->FetchRow()) {
        // The name alone does not pick the account, so each row's hash is checked against the old
        // password. A row where it does not fit is left out and keeps its password.
        if (VerifyPassword(oldPwd, WideToUtf8(row->GetString("PWD"))))
            ids.push_back(row->GetInt("uId"));
    }
    if (ids.empty()) {
        m_db.SetLastError(QStringLiteral("请重新输入原始密码 原始密码错误"));
        return -1;
    }
    const std::string hash = HashPassword(newPwd);
    if (hash.empty()) {
        m_db.SetLastError(QStringLiteral("密码加密失败，修改密码失败"));
        return -1;
    }
    // If the name has the rows 4, 9 and 12 and the old password fits 4 and 12, the list becomes
    // "4,12". It is not empty here, as that case has returned above; an empty list would make the
    // statement invalid. Only numbers read from the table go into it.
    std::string idList;
    for (int id : ids)
        idList += (idList.empty() ? "" : ",") + std::to_string(id);
    if (m_db.ExecuteUtf8(StrFormat("UPDATE users SET PWD='%s' WHERE uId in (%s)",
                              m_db.EscapeString(QString::fromStdString(hash)).c_str(), idList.c_str())) != 0) {
        // The server's message is read before it is replaced, so the user sees the cause followed
        // by the note that the change failed.
        m_db.SetLastError(m_db.GetLastErrorText() + QStringLiteral("修改密码失败"));
        return -1;
    }
    // The success text also goes through SetLastError, so a text being present does not mean
    // failure; the return value decides.
    m_db.SetLastError(QStringLiteral("修改密码成功 恭喜"));
    return 0;
}

// Goes through DeleteRole, so the same refusals apply: no role given, or a role still in use. rec
// therefore needs uCompId filled in as well as uId.
int CStaffStore::DeleteOldRole(const RoleRec& rec)
{
    // Without the company the id would name a role of every company, the shared ones included.
    return DeleteRole(rec);
}
