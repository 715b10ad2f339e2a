#pragma once
// What the school's set-up pages share: the connection message, the guarded delete, the store
// failure of a step and the loader thread that fills cache maps through the window thread.

#include "data/appcache.h"
#include "platform/messages.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <vector>

class CDBRemote;

QString NoServerText(); // "连接服务器失败（可能是网速太慢）"

// A failed store step: the caption that names it and the store's error text.
struct StoreFailure {
    QString caption;
    QString text;
};

enum class DeleteOutcome { Deleted, InUse, CountFailed, DeleteFailed };

// Deletes only what nothing uses, count and delete in one transaction: count() locks the row and
// gives its users by a locking read (-1 when it failed), erase() deletes and gives 0 or the
// failing code. On a failure `error` holds the store's text.
DeleteOutcome DeleteIfUnused(CDBRemote& store, const std::function<int()>& count, const std::function<int()>& erase,
                             QString& error);

// One step of a loader thread: reads into records of its own and returns them as the payload.
struct LoadStep {
    int stage = 0;
    std::function<std::any(CDBRemote& store)> load;
};

// One worker with its own connection runs the steps in order and posts UM_LOAD_DONE after each
// (wParam the stage, the step's records as payload; a failed read gives an empty payload).
// Without a server it posts noServerStage (none when it is below 0).
void StartStagedLoad(WindowHandle owner, std::vector<LoadStep> steps, int noServerStage);

// A step that lists records into a map of its own.
template <class Rec>
LoadStep MapLoadStep(int stage, std::function<int(CDBRemote&, RecordMap<Rec>&)> list)
{
    return {stage, [list = std::move(list)](CDBRemote& store) -> std::any {
                auto map = std::make_shared<RecordMap<Rec>>();
                if (list(store, *map) != 0)
                    return {};
                return map;
            }};
}

// Window thread: the loaded map of the message becomes the cached map when that is still empty
// (a page may have filled it meanwhile).
template <class Rec>
void AdoptIfEmpty(RecordMap<Rec>& cached, const UmEvent& e)
{
    const auto* loaded = e.PayloadAs<std::shared_ptr<RecordMap<Rec>>>();
    if (cached.empty() && loaded && *loaded)
        cached = std::move(**loaded);
}
// The same through the session: replace files the load (its typed update) while the cached
// map is still empty.
template <typename Rec, typename Replace>
void AdoptIfEmpty(const RecordMap<Rec>& cached, const UmEvent& e, Replace replace)
{
    const auto* loaded = e.PayloadAs<std::shared_ptr<RecordMap<Rec>>>();
    if (cached.empty() && loaded && *loaded)
        replace(std::move(**loaded));
}
