// The logged-in super user of a bench's company, as the login leaves the session.
#pragma once

#include "data/appcache.h"
#include "data/records_teacher.h"

#include <QString>

#include <initializer_list>
#include <memory>

namespace pairbench {

inline void LogInAsAdmin(int companyId, const QString& companyName, int branchId,
                         std::initializer_list<int> branches = {})
{
    g_appCache = std::make_unique<AppCache>();
    g_appCache->companyId = companyId;
    g_appCache->companyName = companyName;
    g_appCache->curBranchId = branchId;
    for (int b : branches)
        g_appCache->branches[b] = std::make_unique<BranchCache>(b);
    g_curUser = TeacherRec{};
    g_curUser.uTeacherId = 1;
    g_curUser.uCompId = companyId;
    g_curUser.strName = QStringLiteral("管理员");
    g_curUser.uRoleId = 1;
    g_curUser.uDefaultLibId = branchId;
    g_curUser.strRoleValue = QString(200, QLatin1Char('1'));
}

} // namespace pairbench
