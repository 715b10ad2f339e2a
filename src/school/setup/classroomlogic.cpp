/*
 * Supplies a new classroom's starting values and gathers the messages for an empty name, contact
 * or phone into one text.
 */
#include "school/setup/classroomlogic.h"

ClassroomRec NewClassroomDefaults(int branchId)
{
    ClassroomRec r;
    r.uLibId = branchId;
    r.uMianJi = 32;
    return r;
}

QString ClassroomProblems(const ClassroomRec& r)
{
    QString problems;
    if (r.strName.isEmpty())
        problems += QStringLiteral("教室名必须填写\r\n");
    if (r.strLinker.isEmpty())
        problems += QStringLiteral("联系人必须填写\r\n");
    // Last message, so no line break follows.
    if (r.strPhone.isEmpty())
        problems += QStringLiteral("联系电话必须填");
    return problems;
}
