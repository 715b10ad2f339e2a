#pragma once
// The decisions of the course page and editor, callable without a window.

#include "data/records/records_school.h"
#include "school/setup/setupcommon.h"

#include <QString>

class CDBRemote;

// The editor's OK check, one line each ending in "\r\n" as the texts give it; empty when the
// values pass (hours per lesson above 0 and at most 4).
QString CourseProblems(int subjectId, const QString& name, int lessons, float hoursPerClass);
// The course and its copy into every class of the course, in one transaction.
[[nodiscard]] int SaveChangedCourse(CDBRemote& store, const CourseRec& read, const CourseRec& course, QString& error);
// Deletes the course unless a class of any status has it.
// A new course, while its subject is there; the id goes into course on success only.
[[nodiscard]] int SaveNewCourse(CDBRemote& store, CourseRec& course, QString& error);
DeleteOutcome DeleteUnusedCourse(CDBRemote& store, const CourseRec& course, QString& error);
