#include "data/rights.h"

bool UserHasRight(const TeacherRec& user, int position)
{
    if (user.uRoleId == 1)
        return true;
    if (position < 0 || position >= user.strRoleValue.size())
        return false;
    return user.strRoleValue.at(position) != QLatin1Char('0');
}
