#pragma once
// The session a test works in, set through the session's own updates as the program sets them:
// a fresh start, the login (the company, the branches it caches, the branch worked in, the
// account), and branches a test makes up, handed over as a load hands them.

#include "data/appcache.h"
#include "data/records/records_teacher.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// While it lives: the session as a start of the program has it before the login: an empty
// cache, nobody logged in, no password typed, no cart. What the session held before comes back
// when it ends, but no cart: the carts pointed into the test's cache. Make it the first member
// of a fixture, so that it outlives what the test builds.
class SessionScope {
public:
    SessionScope();
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    std::unique_ptr<AppCache> savedCache;
    TeacherRec savedUser;
    QString savedPassword;
};

// The desk a test works at. What a field leaves unset stays as the session holds it.
struct Desk {
    std::optional<int> company = {};
    std::optional<QString> companyName = {};
    // Empty caches of these branches (a branch already cached keeps what it holds).
    std::optional<std::vector<int>> branches = {};
    // The branch worked in.
    std::optional<int> current = {};
    // Changes to the logged-in account (its role, rights, name ...).
    std::function<void(TeacherRec&)> user = {};
};

void LogIn(const Desk& desk);

// Files a branch the test made up, with everything it holds, as a load hands it over; a branch
// of that id already cached goes first. Returns the cached branch.
BranchCache& CacheBranch(std::unique_ptr<BranchCache> branch);

} // namespace testsupport
