#pragma once
// The book editor's preload of the catalogue lists: a worker reads the lists that are still
// empty in the cache into lists of its own and posts each stage (UM_LOAD_DONE, wParam the
// stage, payload a std::shared_ptr<CataloguePart>); the window thread files them into the
// cache and fills its pickers.

#include "data/appcache.h"
#include "platform/messages.h"

class CDBRemote;
class CSession;

#include <array>
#include <functional>
#include <memory>
#include <optional>

// Stages in the order the worker posts them; 0 ends the preload.
inline constexpr int kPreloadDone = 0;
inline constexpr int kPreloadPublishers = 7;
inline constexpr int kPreloadCategories = 8;
inline constexpr int kPreloadShelves = 9;
// The dictionary kind of stages 1..6, else -1.
int PreloadStageKind(int stage);
// Every stage, in the order posted.
const std::array<int, 10>& PreloadStageOrder();

// What one stage brought; loaded is false when the list was not read (it was not empty, or
// the query failed).
struct CataloguePart {
    int stage = 0;
    bool loaded = false;
    RecordList<PublisherRec> publishers;
    RecordList<VariantRec> variants;
    RecordList<BookClsRec> categories;
    RecordList<ShelfRec> shelves;
};

// Which lists of the cache are empty, for the branch; none when the branch is not cached.
struct PreloadNeeds {
    int branchId = 0;
    bool publishers = false;
    std::array<bool, 6> variants{};
    bool categories = false;
    bool shelves = false;
};
std::optional<PreloadNeeds> PreloadNeedsOf(const AppCache& cache, int branchId);

// Runs the preload on a worker with a store of its own; without a connection nothing is posted.
void StartBookEditPreload(WindowHandle window, const PreloadNeeds& needs);
// The worker's body, for a store that is already open; post receives every stage.
void RunBookEditPreload(CDBRemote& store, const PreloadNeeds& needs,
                        const std::function<void(int stage, std::shared_ptr<CataloguePart>)>& post);

// Window thread: files the part's lists into the session. Publishers not yet cached join the
// list; a branch list is taken only while the cache's list is still empty.
void AdoptCataloguePart(CSession& session, int branchId, CataloguePart& part);
