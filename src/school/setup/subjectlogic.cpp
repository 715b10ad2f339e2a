/*
 * Holds two decisions for subjects: whether a name is already in use among the loaded ones, and
 * whether a subject may be deleted.
 */
#include "school/setup/subjectlogic.h"

#include "data/store/schoolstore.h"
#include "school/setup/setupwrites.h"

bool SubjectNameTaken(const RecordMap<SubjectRec>& subjects, const QString& name)
{
    // Null entries in the map are skipped. The match is exact, so case and spaces count, and a
    // subject being edited also matches its own unchanged name.
    for (const auto& [id, s] : subjects)
        if (s && s->strName == name)
            return true;
    return false;
}

DeleteOutcome DeleteUnusedSubject(CDBRemote& store, const SubjectRec& subject, QString& error)
{
    return DeleteIfUnused(
        store,
        [&] {
            // The lock comes before the count. If it fails, the count is not run and -1 stands for
            // it, since a negative count means failure and 0 would allow the delete.
            return CSchoolStore(store).LockForDelete("t_subject", "uCompId", subject.uCompId, "uSubId", subject.uSubId) != 0
                       ? -1
                       : CSchoolStore(store).CountCoursesOfSubject(subject.uCompId, subject.uSubId);
        },
        [&] { return DeleteSubjectAsRead(store, subject); }, error);
}
