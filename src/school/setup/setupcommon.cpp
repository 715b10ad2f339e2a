/*
 * Helpers for the set-up pages: a delete that refuses records still in use, and a worker that
 * loads data step by step. The worker never touches the cache; it posts each result to the owner
 * window, which files it.
 */
#include "school/setup/setupcommon.h"

#include "data/remote_txn.h"
#include "platform/worker.h"
#include "school/schoolservice.h"

QString NoServerText()
{
    return QStringLiteral("连接服务器失败（可能是网速太慢）");
}

DeleteOutcome DeleteIfUnused(CDBRemote& store, const std::function<int()>& count, const std::function<int()>& erase,
                             QString& error)
{
    // The count and the delete hold together: no user can come between them.
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    const int rc = RunTransaction(store, [&] {
        const int users = count();
        if (users < 0) {
            outcome = DeleteOutcome::CountFailed;
            return 1;
        }
        if (users > 0) {
            outcome = DeleteOutcome::InUse;
            return 1;
        }
        // Set before erase() runs, so a failing code leaves the right outcome behind. Deleted
        // returns once erase() has given 0.
        outcome = DeleteOutcome::DeleteFailed;
        if (const int rc = erase(); rc != 0)
            return rc;
        outcome = DeleteOutcome::Deleted;
        return 0;
    });
    // Also covers a transaction that failed before the callback ran, since outcome starts as
    // Deleted.
    if (rc != 0 && outcome == DeleteOutcome::Deleted)
        outcome = DeleteOutcome::DeleteFailed; // the commit failed
    // For InUse, error is left as the caller passed it.
    if (outcome == DeleteOutcome::CountFailed || outcome == DeleteOutcome::DeleteFailed)
        error = store.GetLastErrorText();
    return outcome;
}

void StartStagedLoad(WindowHandle owner, std::vector<LoadStep> steps, int noServerStage)
{
    StartWorker([owner, steps = std::move(steps), noServerStage] {
        const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
            for (const LoadStep& step : steps)
                if (!PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(step.stage), 0, step.load(store)))
                    break; // the window has gone
            // A failed step does not stop the later ones; it shows as an empty payload.
            return 0;
        });
        if (!read.connected && noServerStage >= 0)
            PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(noServerStage), 0);
    });
}
