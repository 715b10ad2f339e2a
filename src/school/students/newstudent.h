#pragma once
// A new student typed into a school editor's picker (or its "+"): the member editor runs on a
// new member of that name; the member it ends with is stored in the branch and cached.

#include <QString>

class QWidget;
struct MemberRec;

// The cached student: an existing member the editor ended with, or the new one stored. Null
// when the editor was cancelled or storing failed (shown with its caption). added, when given,
// tells whether the member was stored now.
MemberRec* CreateStudentWithEditor(const QString& name, int branchId, int companyId, QWidget* parent,
                                   bool* added = nullptr);
