// The many-company generator of the benches and the statement check, on the real server.
#include "support/company_data.h"
#include "test_server.h"

#include <gtest/gtest.h>

namespace {

// Checks that generated companies keep the administrator's password hash byte for byte, and that
// placeholder filling does not scan again the text it has put in. The first test writes companies
// through its own administrator connection and reads them back through the fixture's Scalar; the
// second compares strings alone.
class CompanyData : public testsupport::RemoteStoreTest {};

// A bcrypt hash holds "$" and then its salt, which may begin with any placeholder's letter.
TEST_F(CompanyData, AdministratorHashIsStoredAsGivenWhateverItsSaltBeginsWith)
{
    struct Case {
        int company;
        const char* hash;
    };
    // The salts begin with H, R and C, so each hash holds text equal to a placeholder; the third
    // also holds $I, $B and $M.
    const Case cases[] = {
        {1, "$2b$10$HnQ8sA0Rk3t2dJ5bFq9yUeC0m7QxN1pLw3sZk8vYt6rXo2aB4cDeW"},
        {2, "$2b$10$RzQ8sA0Rk3t2dJ5bFq9yUeC0m7QxN1pLw3sZk8vYt6rXo2aB4cDeW"},
        {3, "$2b$10$CqM$I$B$M$C8sA0Rk3t2dJ5bFq9yUeC0m7QxN1pLw3sZk8vYt6rX"},
    };
    std::string error;
    MYSQL* conn = testsupport::ConnectAdmin(error, db->Name().c_str());
    ASSERT_NE(conn, nullptr) << error;
    for (const Case& c : cases) {
        testsupport::CompanyShape shape;
        shape.members = 3;
        shape.adminHash = c.hash;
        EXPECT_EQ(testsupport::AddCompanies(conn, c.company, 1, shape), "") << c.hash;
        EXPECT_EQ(Scalar("SELECT strPwd FROM t_teacher WHERE uCompId = " + std::to_string(c.company)), c.hash);
        EXPECT_EQ(Scalar("SELECT length(strRoleValue) FROM t_teacher WHERE uCompId = " + std::to_string(c.company)),
                  "200");
    }
    mysql_close(conn);
}

TEST_F(CompanyData, PlaceholdersArePutInOnceFromTheLeft)
{
    struct Case {
        const char* sql;
        const char* filled;
    };
    // The value of $H itself holds $H and $R. Replacing one placeholder after another could put
    // 111 inside the hash; a single pass leaves it as $2b$H$R.
    const testsupport::Placeholders values = {{"$C", "7"}, {"$H", "$2b$H$R"}, {"$R", "111"}};
    const Case cases[] = {
        {"values ($C, '$H', '$R')", "values (7, '$2b$H$R', '111')"},
        {"$C$C$", "77$"},
        {"no placeholder $X", "no placeholder $X"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::FillPlaceholders(c.sql, values), c.filled) << c.sql;
}

} // namespace
