/*
 * Checks the course editor's values and adds, changes or deletes a course. A save that sets a new
 * subject first holds that subject in the same transaction, and the course is written only if the
 * hold returned 0. On failure the store's text goes into error.
 */
#include "school/setup/courselogic.h"

#include "data/store/schoolstore.h"
#include "data/remote_txn.h"
#include "school/setup/setupwrites.h"

QString CourseProblems(int subjectId, const QString& name, int lessons, float hoursPerClass)
{
    QString problems;
    if (subjectId == 0)
        problems += QStringLiteral("科目 必须选择\r\n");
    if (name.isEmpty())
        problems += QStringLiteral("课程名不能为空\r\n");
    if (lessons == 0)
        problems += QStringLiteral("课时必须大于0\r\n");
    if (hoursPerClass <= 0 || hoursPerClass > 4)
        problems += QStringLiteral("每节课时长应大于0小时， 小于4小时 \r\n");
    return problems;
}

int SaveNewCourse(CDBRemote& store, CourseRec& course, QString& error)
{
    // The subject the editor offered may have gone meanwhile.
    CourseRec written = course;
    const int rc = RunTransaction(store, [&] {
        // Each run of the step starts from the caller's values; course itself is replaced only
        // after success.
        written = course;
        const int held = CSchoolStore(store).HoldSubject(course.uCompId, course.uSubId);
        return held != 0 ? held : CSchoolStore(store).AddCourse(written);
    });
    if (rc != 0)
        error = store.GetLastErrorText();
    else
        course = written;
    return rc;
}

int SaveChangedCourse(CDBRemote& store, const CourseRec& read, const CourseRec& course, QString& error)
{
    // With the subject unchanged a single update is enough; a switched subject needs the hold and
    // the update to stand or fall together.
    const int rc = course.uSubId == read.uSubId ? UpdateCourseChanges(store, read, course) : RunTransaction(store, [&] {
        const int held = CSchoolStore(store).HoldSubject(course.uCompId, course.uSubId);
        return held != 0 ? held : UpdateCourseChanges(store, read, course);
    });
    if (rc != 0)
        error = store.GetLastErrorText();
    return rc;
}

DeleteOutcome DeleteUnusedCourse(CDBRemote& store, const CourseRec& course, QString& error)
{
    return DeleteIfUnused(
        store,
        [&] {
            // Locks the course before counting its classes; -1 reports a failed lock in place of a
            // count.
            return CSchoolStore(store).LockForDelete("t_course", "uCompId", course.uCompId, "uCourseId", course.uCourseId) != 0
                       ? -1
                       : CSchoolStore(store).CountClassesOfCourse(course.uCompId, course.uCourseId);
        },
        [&] { return DeleteCourseAsRead(store, course); }, error);
}
