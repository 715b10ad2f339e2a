/*
 * Runs a delete only after a count of users comes back as zero, and loads data for a window on a
 * worker, posting each stage's result back as a message.
 */
#include "school/setupcommon.h"

#include "data/dbremote.h"
#include "platform/worker.h"

QString NoServerText()
{
    return QStringLiteral("连接服务器失败（可能是网速太慢）");
}

DeleteOutcome DeleteIfUnused(CDBRemote& store, const std::function<int()>& count, const std::function<int()>& erase,
                             QString& error)
{
    const int users = count();
    // Negative means the count itself failed. The error is fetched at once, before another call on
    // the store can replace it.
    if (users < 0) {
        error = store.GetLastErrorText();
        return DeleteOutcome::CountFailed;
    }
    if (users > 0)
        return DeleteOutcome::InUse;
    if (erase() != 0) {
        error = store.GetLastErrorText();
        return DeleteOutcome::DeleteFailed;
    }
    return DeleteOutcome::Deleted;
}

void StartStagedLoad(WindowHandle owner, std::vector<LoadStep> steps, int noServerStage)
{
    StartWorker([owner, steps = std::move(steps), noServerStage] {
        auto store = OpenRemoteStore();
        if (!store) {
            if (noServerStage >= 0)
                PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(noServerStage), 0);
            return;
        }
        // Steps run in order on one connection. Each load finishes before its post, so a closed
        // window is noticed only then, and the remaining steps are skipped.
        for (const LoadStep& step : steps)
            if (!PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(step.stage), 0, step.load(*store)))
                return; // the window has gone
    });
}
