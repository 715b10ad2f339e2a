#pragma once
// What the consultation and trial lesson editors share: the load of the cache maps they need
// (on a worker, into maps of its own, taken over only where the cache's map is still empty)
// and the filling of their student and teacher pickers.

#include "data/appcache.h"

#include <QString>

#include <map>

class CCombGrid;
class CDBRemote;

struct EditorMaps {
    int branchId = 0;
    int companyId = 0;
    bool members = false, subjects = false, teachers = false, courses = false, classes = false;
    RecordMap<MemberRec> memberMap;
    RecordMap<SubjectRec> subjectMap;
    RecordMap<TeacherRec> teacherMap;
    RecordMap<CourseRec> courseMap;
    std::map<int, RecordMap<ClassRec>> classMap;
};

// Window thread: the maps of the current branch and the company still empty, of those asked.
EditorMaps EmptyEditorMaps(bool subjects, bool courses, bool classes);
// The part of asked that one worker stage loads and hands over: the ids and that one flag.
EditorMaps EditorMapsPart(const EditorMaps& asked, bool EditorMaps::*kind);
// Worker: loads one kind (the flag cleared when it failed); 0, or 1 when the query failed.
[[nodiscard]] int LoadEditorMembers(CDBRemote& store, EditorMaps& load);
[[nodiscard]] int LoadEditorSubjects(CDBRemote& store, EditorMaps& load);
[[nodiscard]] int LoadEditorTeachers(CDBRemote& store, EditorMaps& load);
[[nodiscard]] int LoadEditorCourses(CDBRemote& store, EditorMaps& load);
[[nodiscard]] int LoadEditorClasses(CDBRemote& store, EditorMaps& load);
// Window thread: what was loaded goes into the cache's maps that are still empty.
void AdoptEditorMaps(EditorMaps& load);

// The cached students, the current branch first: "校区", "%s(%s)" of name and initials, then
// the sex text when asked, then the phone; the row's first-cell value is the member id.
void FillStudentPickerRows(CCombGrid* picker, bool withSex);
// One student's row, as the fill makes it.
void AddStudentPickerRow(CCombGrid* picker, const MemberRec& member, bool withSex);
// Chooses the row whose first-cell value is id and shows its text; false when none.
bool ChoosePickerRow(CCombGrid* picker, qintptr id);
// A picker's popup as high as its rows plus 50 pixels, at most 300.
void FitPickerPopup(CCombGrid* picker);
// The classes of every cached branch, the current one first: "校区", "班级名", "班级简拼",
// "授课老师"; the class name shows after a choice, the first cell carries the class id.
void FillAllClassesPicker(CCombGrid* picker);
