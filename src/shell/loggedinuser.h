#pragma once
// The logged-in staff account as the pages hand it on: the operator of their store calls, and
// the rights test with its refusal box.

#include "data/records/records_teacher.h"

// The operator the stores write for what the logged-in user does.
const TeacherRec& CurrentOperator();

// The test on the logged-in user; a refusal shows "你没有权限进行此操作" (caption "权限不足")
// when showMessage is set.
bool HasRight(int position, bool showMessage);
