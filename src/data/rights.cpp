/*
 * Decides from ids, roles and the rights string alone, with no query and nothing kept between
 * calls.
 */
#include "data/rights.h"

bool UserHasRight(const TeacherRec& user, int position)
{
    if (user.uRoleId == kSuperUserRole)
        return true;
    if (position < 0 || position >= user.strRoleValue.size())
        return false;
    return user.strRoleValue.at(position) != QLatin1Char('0');
}

QString StaffChangeRefusal(int operatorId, int operatorRole, int accountId, int accountRole, int newRole)
{
    // A new account has id 0, so giving it a role never counts as changing one's own.
    if (accountId != 0 && accountId == operatorId && newRole != accountRole)
        return QStringLiteral("不能修改自己的角色");
    if (operatorRole != kSuperUserRole && (accountRole == kSuperUserRole || newRole == kSuperUserRole))
        return QStringLiteral("只有超级用户才能分配超级用户角色，或修改、重置、锁定、删除超级用户的账号");
    return {};
}
