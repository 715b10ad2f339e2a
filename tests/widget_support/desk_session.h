#pragma once
// The desk a widget test works at, set through the session's own updates (the login, the
// company, the branches it caches, the branch worked in), as the program sets them.

#include "data/records_teacher.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

// What a field leaves unset stays as the session holds it.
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

} // namespace testsupport
