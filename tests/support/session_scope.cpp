/*
 * Changes the one shared session for tests and puts it back. SessionScope saves the user, typed
 * password and cache and restores them at its end, LogIn changes just the parts a Desk sets, and
 * CacheBranch files a prepared branch. Both pass AdoptBranches a map in which a null entry names a
 * branch that is already cached.
 */
#include "session_scope.h"

#include "shell/session.h"

#include <gtest/gtest.h>

namespace testsupport {

SessionScope::SessionScope()
{
    CSession& session = Session();
    savedUser = session.User();
    savedPassword = session.TypedPassword();
    session.ResetCarts();
    savedCache = session.ReplaceCache(std::make_unique<AppCache>());
    session.LogIn(TeacherRec{}, QString());
}

SessionScope::~SessionScope()
{
    CSession& session = Session();
    // The carts go first, while the test's cache they point into still exists.
    session.ResetCarts();
    session.ReplaceCache(std::move(savedCache));
    session.LogIn(savedUser, savedPassword);
}

void LogIn(const Desk& desk)
{
    CSession& session = Session();
    if (desk.user) {
        // The callback edits a copy of the current account, so fields it leaves alone keep their
        // values when the copy is logged in.
        TeacherRec account = session.User();
        desk.user(account);
        session.LogIn(account, session.TypedPassword());
    }
    if (desk.company || desk.companyName)
        session.SetCompany(desk.company.value_or(session.CompanyId()),
                           desk.companyName.value_or(session.HasCache() ? session.Cache().companyName : QString()));
    if (desk.branches) {
        BranchMap fresh;
        if (session.HasCache())
            for (const auto& [id, branch] : session.Cache().branches)
                fresh[id] = nullptr;
        for (int id : *desk.branches)
            fresh[id] = std::make_unique<BranchCache>(id);
        session.AdoptBranches(std::move(fresh));
    }
    if (desk.current)
        session.SetCurrentBranch(*desk.current);
}

BranchCache& CacheBranch(std::unique_ptr<BranchCache> branch)
{
    CSession& session = Session();
    // Read now, because branch is moved from further down and the id is needed again for the
    // lookup.
    const int id = branch->branchId;
    session.RemoveBranch(id);
    BranchMap fresh;
    for (const auto& [cachedId, cached] : session.Cache().branches)
        fresh[cachedId] = nullptr;
    fresh[id] = std::move(branch);
    session.AdoptBranches(std::move(fresh));
    return *session.Cache().FindBranch(id);
}

namespace {
// The typed password lives with the session, which outlives every test: each test starts
// without one, as after a start of the program.
class ForgetTypedPassword : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Session().SetTypedPassword({}); }
};
// Initialising this constant registers the listener without a call from any test. Append hands the
// listener to googletest, which deletes it.
[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetTypedPassword);
    return true;
}();
} // namespace

} // namespace testsupport
