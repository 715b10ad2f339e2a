#pragma once
// The decisions of the classroom editor, callable without a window.

#include "data/records/records_school.h"

#include <QString>

// A new classroom's values: area 32, no seats.
ClassroomRec NewClassroomDefaults(int branchId);
// The editor's OK check, one line each as the texts give it; empty when the values pass.
QString ClassroomProblems(const ClassroomRec& room);
