/*
 * Deletes chosen check-ins of one member in one class and lowers the membership's used count by
 * the rows really removed, all in one transaction. The count is then read back for the caller, and
 * the step reached is noted along the way so that a failure can name it.
 */
#include "school/checkindelete.h"

#include "data/dbremote.h"
#include "data/records_school.h"
#include "data/remote_school.h"
#include "data/remote_txn.h"
#include "data/textutil.h"

#include <mysql.h>

CheckInDeletionResult DeleteCheckIns(CDBRemote& store, const CheckInDeletion& what)
{
    CheckInDeletionResult out;
    int deleted = 0;
    int costTimes = -1;
    CheckInDeletionResult::Step step = CheckInDeletionResult::Step::kNone;
    const int rc = RunTransaction(store, [&] {
        // Reset inside the lambda, because the transaction may run it again and a second run must
        // not add to the first one's count.
        deleted = 0;
        costTimes = -1;
        step = CheckInDeletionResult::Step::kDelete;
        for (const int id : what.ids) {
            // The row lock makes a second desk deleting the same row wait and then find nothing.
            const int rc = store.ExecuteUtf8(StrFormat(
                "delete from t_daka where uLibId=%d and uClsId=%d and uMemId=%d and uId=%d;", what.checkInBranchId,
                what.classId, what.memberId, id));
            if (rc != 0)
                return rc;
            // Counts rows, not ids: of three ids with one already gone, deleted becomes 2, and
            // only 2 is taken off below.
            deleted += static_cast<int>(mysql_affected_rows(store.Handle()));
        }
        step = CheckInDeletionResult::Step::kCount;
        if (deleted > 0) {
            const int rc = store.ExecuteUtf8(
                StrFormat("update t_clsMem set uCostTimes=GREATEST(uCostTimes-%d,0) where uClsId=%d and uMemId=%d;",
                          deleted, what.classId, what.memberId));
            if (rc != 0)
                return rc;
        }
        auto result = store.QueryResult(
            StrFormat("select * from t_clsMem where uClsId=%d and uMemId=%d;", what.classId, what.memberId), 1);
        if (!result)
            return 1;
        // Without a membership row costTimes stays -1, and the deletion still succeeds.
        if (auto row = result->FetchRow()) {
            const ClassMemberRec membership = ClassMemberRec::FromRemoteRow(*row);
            costTimes = membership.uCostTimes;
            if (deleted > 0)
                RepairEnrolmentHistory(store, membership); // logs its own failures
        }
        step = CheckInDeletionResult::Step::kNone;
        return 0;
    });
    if (rc != 0) {
        out.code = rc;
        // kNone together with a failing code means that no step of the lambda was the one that
        // failed; it is reported as kCount.
        out.failedStep = step == CheckInDeletionResult::Step::kNone ? CheckInDeletionResult::Step::kCount : step;
        out.error = store.GetLastErrorText();
        return out;
    }
    out.deleted = deleted;
    out.costTimes = costTimes;
    return out;
}
