#pragma once
// Databases holding many companies, made by statements (multi-row inserts from the server's
// sequence tables), for the statement check and the many-company bench.

#include <mysql.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Two companies (1, 2) and four branches (1 to 4, odd ones of company 1) in every table of the
// database: rows per table, an owner column (a company or branch column) taking each owner in
// turn and every other column numbered by row, so that the keys of every table hold values of
// both companies. Empty on success, else the error.
std::string FillTwoCompanies(MYSQL* conn, int rowsPerTable);

// The companies first .. first + count - 1 as a real server holds them: company c has
// branches c*10+1 and c*10+2 (even members in the first, odd in the second), an administrator
// "管理员" (password "admin"), card types, and per member (ids c*100000+1 ..) a card (closed
// for every hundredth member), a library copy, two loans of it (the first open for members
// 1, 5, 9 ...), two cash-flow rows, a check-in for every second member, a class membership
// and its enrolment for members 1, 6, 11 ..., a deposit for members 5, 15, 25 ..., trial
// lessons (attended in the enrolled class for 1, 11, 21 ...; attended without an enrolment for
// 3, 53 ...; not yet attended for 7, 57 ...) and a consultation for 3, 13, 23 ... Empty on
// success, else the error.
struct CompanyShape {
    int members = 10000;
    std::string adminHash; // the administrator's stored hash; empty: a fresh hash of "admin"
};
std::string AddCompanies(MYSQL* conn, int first, int count, const CompanyShape& shape = {});
// A member of company c, and its branch.
inline int CompanyMember(int company, int i) { return company * 100000 + i; }
inline int CompanyBranch(int company, int i) { return company * 10 + 1 + i % 2; }

// The statement with each placeholder (say "$C") put in its value, scanning once from the left:
// a value that holds a placeholder's text stays as it is.
using Placeholders = std::vector<std::pair<std::string, std::string>>;
std::string FillPlaceholders(const std::string& sql, const Placeholders& values);

// Whether the column names a table's company or branch.
bool IsOwnerColumn(const std::string& table, const std::string& column);

} // namespace testsupport
