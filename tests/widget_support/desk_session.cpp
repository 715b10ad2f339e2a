/*
 * Applies a test's desk settings to the shared session in the order user, company, branches,
 * current branch, skipping whatever the desk leaves unset.
 */
#include "widget_support/desk_session.h"

#include "data/appcache.h"
#include "shell/session.h"

#include <gtest/gtest.h>

namespace testsupport {

void LogIn(const Desk& desk)
{
    CSession& session = Session();
    if (desk.user) {
        TeacherRec account = session.User();
        desk.user(account);
        session.LogIn(account, session.TypedPassword());
    }
    // Either value alone is enough: the other is taken from the session, and the name is empty
    // when there is no cache.
    if (desk.company || desk.companyName)
        session.SetCompany(desk.company.value_or(session.CompanyId()),
                           desk.companyName.value_or(session.HasCache() ? session.Cache().companyName : QString()));
    if (desk.branches) {
        BranchMap fresh;
        // Cached ids start as null and listed ids then get a new entry: cache {1, 2} with desk {2,
        // 3} gives 1 null, 2 and 3 new.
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

namespace {
// The typed password lives with the session, which outlives every test: each test starts
// without one, as after a start of the program.
class ForgetTypedPassword : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Session().SetTypedPassword({}); }
};
// Runs during static initialisation; the listener list owns the object.
[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetTypedPassword);
    return true;
}();
} // namespace

} // namespace testsupport
