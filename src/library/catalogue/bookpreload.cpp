/*
 * Reads the publisher list and one branch's catalogue lists on a worker, to be filed into the
 * session's cache on the window thread. PreloadNeedsOf first notes which cached lists are empty,
 * and the worker goes by that small record instead of looking into the cache. RunBookEditPreload
 * then walks the fixed stages and posts one part for each, and AdoptCataloguePart files a part by
 * its stage. Both ends use PreloadStageKind, so a stage number means the same list to each.
 */
#include "library/catalogue/bookpreload.h"

#include "data/store/catalogstore.h"
#include "library/libraryservice.h"
#include "platform/worker.h"
#include "shell/session.h"

// Stage 1 sits at index 0, so stage 4 reads kKinds[3], kVarAttachment. Stages 0 and 7 to 9 give
// -1, which both callers take as "not a variant stage".
int PreloadStageKind(int stage)
{
    // Stage 1 is the publication cycle, then edition, carrier form, attachment, language, holding type.
    static constexpr std::array<int, 6> kKinds = {kVarPeriodicity, kVarEdition, kVarFormat,
                                                  kVarAttachment,  kVarLanguage, kVarHoldingType};
    return stage >= 1 && stage <= 6 ? kKinds[static_cast<std::size_t>(stage - 1)] : -1;
}

const std::array<int, 10>& PreloadStageOrder()
{
    static constexpr std::array<int, 10> kOrder = {kPreloadPublishers, 1, 2, 3, 4, 5, 6,
                                                   kPreloadCategories, kPreloadShelves, kPreloadDone};
    return kOrder;
}

std::optional<PreloadNeeds> PreloadNeedsOf(const AppCache& cache, int branchId)
{
    const BranchCache* branch = cache.FindBranch(branchId);
    if (!branch)
        return std::nullopt;
    PreloadNeeds needs;
    needs.branchId = branchId;
    needs.publishers = cache.publishers.empty();
    for (std::size_t k = 0; k < needs.variants.size(); ++k)
        needs.variants[k] = branch->variants[k].empty();
    needs.categories = branch->categories.empty();
    needs.shelves = branch->shelves.empty();
    return needs;
}

// A stage whose list was not needed, or whose query returned non-zero, still posts its part with
// loaded false, and the loop goes on to the next. The last stage, 0, matches no branch here, so
// its empty part serves as the end signal.
void RunBookEditPreload(CDBRemote& store, const PreloadNeeds& needs,
                        const std::function<void(int, std::shared_ptr<CataloguePart>)>& post)
{
    for (const int stage : PreloadStageOrder()) {
        auto part = std::make_shared<CataloguePart>();
        part->stage = stage;
        const int kind = PreloadStageKind(stage);
        if (stage == kPreloadPublishers && needs.publishers)
            part->loaded = CCatalogStore(store).ListPresses(part->publishers) == 0;
        else if (kind >= 0 && needs.variants[static_cast<std::size_t>(kind)])
            part->loaded = CCatalogStore(store).ListVariants(part->variants, needs.branchId, kind) == 0;
        else if (stage == kPreloadCategories && needs.categories)
            part->loaded = CCatalogStore(store).ListCategories(part->categories, needs.branchId) == 0;
        else if (stage == kPreloadShelves && needs.shelves)
            part->loaded = CCatalogStore(store).ListShelves(part->shelves, needs.branchId) == 0;
        post(stage, std::move(part));
    }
}

void StartBookEditPreload(WindowHandle window, const PreloadNeeds& needs)
{
    // The needs are captured by value because the worker may outlive the caller's object.
    StartWorker([window, needs] {
        CLibraryService().PreloadCatalogue(needs, [window](int stage, std::shared_ptr<CataloguePart> part) {
            PostUm(window, UM_LOAD_DONE, static_cast<quintptr>(stage), 0, std::move(part));
        });
    });
}

// The lists are moved out of the part, so a part can be filed only once.
void AdoptCataloguePart(CSession& session, int branchId, CataloguePart& part)
{
    if (!part.loaded)
        return;
    if (part.stage == kPreloadPublishers)
        session.AddPublishers(std::move(part.publishers));
    else if (const int kind = PreloadStageKind(part.stage); kind >= 0)
        session.FillVariants(branchId, kind, std::move(part.variants));
    else if (part.stage == kPreloadCategories)
        session.FillCategories(branchId, std::move(part.categories));
    else if (part.stage == kPreloadShelves)
        session.FillShelves(branchId, std::move(part.shelves));
}
