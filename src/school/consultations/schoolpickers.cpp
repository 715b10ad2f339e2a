/*
 * Passes one EditorMaps through three stages: the cache maps that are empty get flagged, the load
 * functions fill the flagged maps and clear the flag of a query that failed, and AdoptEditorMaps
 * moves what is still flagged into the session. A flag thus means wanted before the load and
 * loaded after it. The pickers are filled from the session's cache, so adopting has to come before
 * filling.
 */
#include "school/consultations/schoolpickers.h"

#include "data/text/pinyin.h"
#include "data/store/memberstore.h"
#include "data/store/schoolstore.h"
#include "data/store/staffstore.h"
#include "school/students/dlgclsmemlogic.h"
#include "shell/session.h"
#include "ui/combgrid.h"

#include <QHeaderView>

#include <algorithm>

// Members and teachers are checked on every call, the other kinds only when asked for. Without a
// cache all flags stay false, and the later stages then do nothing.
EditorMaps EmptyEditorMaps(bool subjects, bool courses, bool classes)
{
    EditorMaps m;
    if (!Session().HasCache())
        return m;
    m.branchId = Session().Cache().curBranchId;
    m.companyId = Session().Cache().companyId;
    const BranchCache* branch = Session().Cache().GetCurBranch();
    m.members = branch && branch->members.empty();
    m.subjects = subjects && Session().Cache().subjects.empty();
    m.teachers = Session().Cache().teachers.empty();
    m.courses = courses && Session().Cache().courses.empty();
    m.classes = classes && branch && branch->classes.empty();
    return m;
}

// kind is a pointer to one of the flags: with &EditorMaps::teachers the part has the two ids and
// the teachers flag, all other flags false and its maps empty.
EditorMaps EditorMapsPart(const EditorMaps& asked, bool EditorMaps::*kind)
{
    EditorMaps part;
    part.branchId = asked.branchId;
    part.companyId = asked.companyId;
    part.*kind = asked.*kind;
    return part;
}

namespace {

// Reduces any error code to 1: rc 0 keeps the flag and returns 0, rc 5 clears the flag and returns
// 1.
int Loaded(bool& flag, int rc)
{
    flag = flag && rc == 0;
    return rc == 0 ? 0 : 1;
}

} // namespace

// A kind that is not flagged returns 0 without a query, the same as a success. The four functions
// below work alike.
int LoadEditorMembers(CDBRemote& store, EditorMaps& load)
{
    return load.members ? Loaded(load.members, CMemberStore(store).LoadMembers(load.memberMap, load.branchId)) : 0;
}

int LoadEditorSubjects(CDBRemote& store, EditorMaps& load)
{
    return load.subjects ? Loaded(load.subjects, CSchoolStore(store).ListSubjects(load.subjectMap, load.companyId)) : 0;
}

int LoadEditorTeachers(CDBRemote& store, EditorMaps& load)
{
    return load.teachers ? Loaded(load.teachers, CStaffStore(store).LoadTeachers(load.teacherMap, load.companyId)) : 0;
}

int LoadEditorCourses(CDBRemote& store, EditorMaps& load)
{
    return load.courses ? Loaded(load.courses, CSchoolStore(store).ListCourses(load.courseMap, load.companyId)) : 0;
}

int LoadEditorClasses(CDBRemote& store, EditorMaps& load)
{
    return load.classes ? Loaded(load.classes, LoadCompanyClasses(store, load.companyId, load.classMap)) : 0;
}

// Checks each map again, since the cache may have been filled while the worker was reading; what
// is there wins. A flag is cleared once its map has been moved out, so a flag still set afterwards
// marks a map that was loaded but not taken.
void AdoptEditorMaps(EditorMaps& load)
{
    if (!Session().HasCache())
        return;
    // Looks up the branch the load was made for, which need not be the current one any more.
    const BranchCache* branch = Session().Cache().FindBranch(load.branchId);
    if (load.members && branch && branch->members.empty()) {
        Session().ReplaceMembers(load.branchId, std::move(load.memberMap));
        load.members = false;
    }
    if (load.subjects && Session().Cache().subjects.empty()) {
        Session().ReplaceSubjects(std::move(load.subjectMap));
        load.subjects = false;
    }
    if (load.teachers && Session().Cache().teachers.empty()) {
        Session().ReplaceTeachers(std::move(load.teacherMap));
        load.teachers = false;
    }
    if (load.courses && Session().Cache().courses.empty()) {
        Session().ReplaceCourses(std::move(load.courseMap));
        load.courses = false;
    }
    if (load.classes && branch && branch->classes.empty()) {
        Session().AdoptClasses(std::move(load.classMap));
        load.classes = false;
    }
}

void AddStudentPickerRow(CCombGrid* picker, const MemberRec& m, bool withSex)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m.mem_uLibId) : nullptr;
    QStringList cells{branch ? CachedBranchName(*branch) : QString(), QStringLiteral("%1(%2)").arg(m.mem_strName, PinyinInitials(m.mem_strName))};
    // The sex cell goes in before the phone, which moves the phone from column 2 to column 3; the
    // picker's columns have to be set up to match.
    if (withSex)
        cells << SexText(m.mem_uSex);
    cells << m.mem_strPhone;
    picker->m_pGrid->AddRow(cells, nullptr, m.mem_uId);
    FitPickerPopup(picker);
}

void FillStudentPickerRows(CCombGrid* picker, bool withSex)
{
    picker->m_pGrid->RemoveAll();
    for (const BranchCache* branch : CachedBranchesCurrentFirst())
        for (const auto& [id, m] : branch->members)
            if (m)
                AddStudentPickerRow(picker, *m, withSex);
    // Adding a row already fits the popup; this call covers the case of no rows at all.
    FitPickerPopup(picker);
}

// The first matching row wins. Without a match the earlier choice and text stay untouched.
bool ChoosePickerRow(CCombGrid* picker, qintptr id)
{
    for (int row = 0; row < picker->m_pGrid->rowCount(); ++row) {
        if (picker->m_pGrid->FirstCellData(row) != id)
            continue;
        picker->m_pGrid->setCurrentCell(row, 0);
        picker->m_nSelItemData = id;
        picker->SetText(picker->m_pGrid->CellText(row, picker->m_nTextCol));
        return true;
    }
    return false;
}

void FitPickerPopup(CCombGrid* picker)
{
    const int rows = picker->m_pGrid->rowCount();
    // With rows of 30 pixels, 5 rows give 200; 9 rows would give 320 and are cut to 300. An empty
    // picker keeps the 50.
    picker->m_nDropHeight = std::min(picker->m_pGrid->verticalHeader()->defaultSectionSize() * rows + 50, 300);
}

void FillAllClassesPicker(CCombGrid* picker)
{
    picker->m_pGrid->SetColumns({QStringLiteral("校区"), QStringLiteral("班级名"), QStringLiteral("班级简拼"),
                                 QStringLiteral("授课老师")});
    // Column 1 is the class name; ChoosePickerRow reads the text to show from this column.
    picker->m_nTextCol = 1;
    for (const BranchCache* branch : CachedBranchesCurrentFirst())
        for (const auto& [id, cls] : branch->classes)
            if (cls)
                picker->m_pGrid->AddRow({CachedBranchName(*branch), cls->strClsName, cls->strClsJianPin,
                                         QStringLiteral("%1(%2)").arg(cls->strTeacher, PinyinInitials(cls->strTeacher))},
                                        nullptr, cls->uClassId);
    FitPickerPopup(picker);
}
