#pragma once
// Staff, roles, rights, the login log and settings: the statements of one area over a connection of the core store.
// Built on the spot for the call: CStaffStore(store).Method(...).

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDBRemote;
class QDate;
struct TeacherRec;

class CStaffStore {
public:
    explicit CStaffStore(CDBRemote& db) : m_db(db) {}

    [[nodiscard]] int LoadSysConfig();
    // The account of that user name in the company of that name, with its password hash.
    std::unique_ptr<TeacherRec> GetTeacherByLogin(const QString& userName, const QString& companyName);
    // The stored password hash of the account; 0, 1 without such an account, 2 when the
    // query failed.
    [[nodiscard]] int ReadTeacherPasswordHash(int companyId, int teacherId, QString& hash);
    // The company's logins on the days from..to (one day when equal); 0, or 1 when the query
    // failed (rows untouched).
    [[nodiscard]] int ListLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<struct LoginLogRec>& rows);
    [[nodiscard]] int AddLoginLog(int id, const QString& name, int clientType, const QString& clientVersion,
                    const QString& userName, const QString& ip);
    [[nodiscard]] int LoadTeachers(std::map<int, std::unique_ptr<TeacherRec>>& teachers, int companyId);
    [[nodiscard]] int LoadTeachersBySql(std::map<int, std::unique_ptr<TeacherRec>>& teachers, const std::string& sql);
    // 1 when any account of any company has the phone, 0 when none, -1 on failure.
    [[nodiscard]] int HasTeacherPhone(const QString& phone);
    [[nodiscard]] int AddTeacher(TeacherRec& rec);
    [[nodiscard]] int UpdateTeacher(const TeacherRec& rec);
    // Id 0 is refused: emptying a company is DeleteAllTeachersOfCompany.
    [[nodiscard]] int DeleteTeacher(int companyId, int teacherId);
    [[nodiscard]] int DeleteAllTeachersOfCompany(int companyId);
    [[nodiscard]] int LockTeacher(const TeacherRec& rec);
    [[nodiscard]] int UnlockTeacher(const TeacherRec& rec);
    [[nodiscard]] int ResetTeacherPassword(const TeacherRec& rec);
    // Before a change of a staff account, inside the caller's transaction: the rule of
    // StaffChangeRefusal on the server's rows, the operator's role and the account's (locked
    // until the transaction ends). accountId 0 is a new account; newRole -1 keeps the
    // account's role. 1 with the refusal as error text when it may not be made.
    [[nodiscard]] int CheckStaffChange(int companyId, int operatorId, int accountId, int newRole);
    // rec.strPwd holds the new password as typed; 1 when it equals the old one. With the hash
    // the desk checked the old password against, only while the account still holds it (1 with
    // "密码已被其他操作修改，请刷新后重试" when another desk changed it meanwhile).
    [[nodiscard]] int SetTeacherPassword(const TeacherRec& rec, const std::string& readHash = {});
    // The company's roles and the shared built-in ones.
    [[nodiscard]] int ListRoles(std::vector<std::unique_ptr<struct RoleRec>>& list, int companyId);
    [[nodiscard]] int ListRolesBySql(std::vector<std::unique_ptr<struct RoleRec>>& list, const std::string& sql);
    // The new id is one more than the company's largest, 2 for its first role.
    [[nodiscard]] int AddRole(struct RoleRec& rec);
    // The role and the rights copies of every account holding it, in one transaction.
    [[nodiscard]] int UpdateRole(const struct RoleRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditRole(const struct RoleRec& read, const struct RoleRec& edited);
    // Id 0 is refused: emptying a company is DeleteAllRolesOfCompany. The role row stays locked
    // from the count of its accounts to the delete, and a grant of it waits (or this waits on the
    // grant): 1 with "在用角色不能删除,请先删除该角色的所有用户" when an account holds it by then.
    [[nodiscard]] int DeleteRole(const struct RoleRec& rec);
    [[nodiscard]] int DeleteAllRolesOfCompany(int companyId);
    [[nodiscard]] int ListPowers(std::vector<std::unique_ptr<struct RightRec>>& list);
    [[nodiscard]] int RoleHasUsers(int companyId, int roleId, int& flag);
    // For a grant inside the caller's transaction: 0 while the company's (or the shared) role is
    // there, share-locked until the caller commits; 1 with "角色已被其他操作修改，请刷新后重试"
    // when it was deleted. Role 0 (none) passes.
    [[nodiscard]] int LockRoleForGrant(int companyId, int roleId);
    // rec.strPwd is the typed password; the row keeps its hash. ER_DUP_ENTRY with "账号<name>已存在"
    // when the company has an account of the name by then (the company's row is held from the
    // look to the commit); 1 with "公司已被其他操作修改，请刷新后重试" when the company is gone.
    [[nodiscard]] int AddUser(struct UserRec& rec);
    [[nodiscard]] int UpdateUser(const struct UserRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    [[nodiscard]] int EditUser(const struct UserRec& read, const struct UserRec& edited);
    // 1 when a users row of the company has the name, 0 when none, 2 on failure.
    [[nodiscard]] int UserNameExists(int companyId, const QString& name);
    // ---- the older user-table layout (columns name and PWD of users; no caller) ----
    // Sets the PWD of the users of that name whose stored hash the old password verifies to
    // the new password's hash. lastError holds the outcome text (a failed statement's message
    // followed by "修改密码失败"). 0, or -1 when the old password verifies for none of them or
    // the change fails.
    [[nodiscard]] int ChangeUserPassword(const QString& name, const QString& oldPwd, const QString& newPwd);
    // The role of the record's company (roles keep their ids per company): DeleteRole.
    [[nodiscard]] int DeleteOldRole(const struct RoleRec& rec);

private:
    CDBRemote& m_db;
};
