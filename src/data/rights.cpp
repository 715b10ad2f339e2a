#include "data/rights.h"

#include "data/appcache.h"
#include "data/textutil.h"

bool UserHasRight(const TeacherRec& user, int position)
{
    if (user.uRoleId == 1)
        return true;
    if (position < 0 || position >= user.strRoleValue.size())
        return false;
    return user.strRoleValue.at(position) != QLatin1Char('0');
}

bool HasRight(int position, bool showMessage)
{
    if (UserHasRight(g_curUser, position))
        return true;
    if (showMessage)
        MsgBox(QStringLiteral("你没有权限进行此操作"), QStringLiteral("权限不足"), MB_OK);
    return false;
}
