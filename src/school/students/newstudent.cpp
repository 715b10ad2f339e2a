/*
 * Runs the member editor on a record holding the typed name, then returns the cached member it
 * settled on or stores the record through the school service.
 */
#include "school/students/newstudent.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"

MemberRec* CreateStudentWithEditor(const QString& name, int branchId, int companyId, QWidget* parent, bool* added)
{
    // Cleared first, so an early return reports that nothing was stored.
    if (added)
        *added = false;
    if (!Session().HasCache())
        return nullptr;
    MemberRec rec;
    rec.mem_strName = name;
    int existing = 0;
    if (!RunMemberEditor(rec, parent, existing))
        return nullptr;
    // Returning before AddStudent keeps an existing member from being stored twice.
    if (existing != 0)
        return Session().Cache().FindCachedMember(existing);
    rec.mem_uLibId = branchId;
    rec.mem_uCompId = companyId;
    MemberRec* filed = nullptr;
    if (!CSchoolService(parent).AddStudent(rec, &filed) || !filed)
        return nullptr;
    if (added)
        *added = true;
    return filed;
}
