#pragma once
// The one rights test of the program: role 1 holds every right; otherwise a position is
// granted when it lies inside the rights string and its character there is not '0'.

#include "data/records/records_teacher.h"

#include <QString>

bool UserHasRight(const TeacherRec& user, int position);

// The super user's role.
constexpr int kSuperUserRole = 1;

// Who may change a staff account: only a super user gives the super user's role or touches
// (edits, resets, locks, unlocks, deletes) an account that holds it, and nobody changes the role
// of his own account. The operator's id and role; the account's id (0 for a new one), the role
// it holds (0 for a new one) and the role it is to hold (its own role for anything but an
// edit). Empty when allowed, else the refusal.
QString StaffChangeRefusal(int operatorId, int operatorRole, int accountId, int accountRole, int newRole);
