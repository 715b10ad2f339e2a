#pragma once
// The one rights test of the program: role 1 holds every right; otherwise a position is
// granted when it lies inside the rights string and its character there is not '0'.

#include "data/records_teacher.h"

bool UserHasRight(const TeacherRec& user, int position);

// The test on g_curUser; a refusal shows "你没有权限进行此操作" (caption "权限不足") when
// showMessage is set.
bool HasRight(int position, bool showMessage);
