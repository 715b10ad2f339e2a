#pragma once
// The one rights test of the program: role 1 holds every right; otherwise a position is
// granted when it lies inside the rights string and its character there is not '0'.

#include "data/records_teacher.h"

bool UserHasRight(const TeacherRec& user, int position);
