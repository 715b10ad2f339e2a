/*
 * Answers who is logged in from the session's user record and tests that user's rights, with a
 * message box on refusal when asked.
 */
#include "shell/loggedinuser.h"

#include "data/rights.h"
#include "platform/msgbox.h"
#include "shell/session.h"

const TeacherRec& CurrentOperator() { return Session().User(); }

bool HasRight(int position, bool showMessage)
{
    if (UserHasRight(CurrentOperator(), position))
        return true;
    if (showMessage)
        ShowMessageBox(QStringLiteral("你没有权限进行此操作"), QStringLiteral("权限不足"), MB_OK);
    return false;
}
