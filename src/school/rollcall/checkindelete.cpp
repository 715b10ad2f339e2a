/*
 * Deletes a student's check-ins and corrects the consumed lessons inside one transaction. The
 * lambda counts the rows that really went, gives back that many lessons, then reads the membership
 * for the new total. The step variable follows its progress, so a failure can be reported with the
 * stage it happened in.
 */
#include "school/rollcall/checkindelete.h"

#include "data/records/records_school.h"
#include "data/store/remote_school.h"
#include "data/remote_txn.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

CheckInDeletionResult DeleteCheckIns(CDBRemote& store, const CheckInDeletion& what)
{
    CheckInDeletionResult out;
    int deleted = 0;
    int costTimes = -1;
    CheckInDeletionResult::Step step = CheckInDeletionResult::Step::kNone;
    const int rc = RunTransaction(store, [&] {
        // Set anew inside the lambda, so a second run would not add to the counts of a first.
        deleted = 0;
        costTimes = -1;
        step = CheckInDeletionResult::Step::kDelete;
        for (const int id : what.ids) {
            int gone = 0;
            if (const int rc = CSchoolStore(store).DeleteCheckIn(what.checkInBranchId, what.classId, what.memberId, id, gone);
                rc != 0)
                return rc;
            // An id whose row was already gone adds 0: three ids with one deleted before give back
            // two lessons.
            deleted += gone;
        }
        step = CheckInDeletionResult::Step::kCount;
        if (deleted > 0) {
            const int rc = CSchoolStore(store).GiveBackLessons(what.classId, what.memberId, deleted);
            if (rc != 0)
                return rc;
        }
        ClassMemberRec membership;
        const int found = CSchoolStore(store).ReadMembershipOfClass(what.classId, what.memberId, membership);
        if (found < 0)
            return 1;
        // Without a membership the deletion still goes through and costTimes stays -1.
        if (found == 0) {
            costTimes = membership.uCostTimes;
            if (deleted > 0)
                FailureIsHarmless(RepairEnrolmentHistory(store, membership)); // logs its own failures
        }
        step = CheckInDeletionResult::Step::kNone;
        return 0;
    });
    if (rc != 0) {
        out.code = rc;
        // kNone here means the failure lay outside the lambda's own steps, as when the commit
        // fails; it is reported as kCount so a failed result names a step.
        out.failedStep = step == CheckInDeletionResult::Step::kNone ? CheckInDeletionResult::Step::kCount : step;
        out.error = store.GetLastErrorText();
        return out;
    }
    out.deleted = deleted;
    out.costTimes = costTimes;
    return out;
}
