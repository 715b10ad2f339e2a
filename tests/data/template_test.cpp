// The test harness's template database: one process loads it, the others wait for it and stop
// at once when its load failed; a loader that died hands the load on.
#include "test_server.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Each test works on a template name of its own: SetUp puts that name in TESSEL_TEST_DB_TEMPLATE,
// where EnsureTemplate picks it up, and the tests read the result back over a separate admin
// connection. A test can therefore plant a row for its name in the loads table without touching
// the template the rest of the run uses.
class TestTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("TESSEL_TEST_DB_TEMPLATE");
        // A name under the run's own: scripts/test drops them with it.
        static int next = 0;
        // The process id keeps parallel test processes apart and the counter keeps tests of one
        // process apart, as in tessel_tpl_harness_t4711_0 and then _1.
        name = (saved.isEmpty() ? std::string("tessel_tpl_harness") : saved.toStdString()) + "_t" +
               std::to_string(getpid()) + "_" + std::to_string(next++);
        qputenv("TESSEL_TEST_DB_TEMPLATE", QByteArray::fromStdString(name));
        std::string error;
        conn = testsupport::ConnectAdmin(error);
        ASSERT_TRUE(conn) << error;
        loads = testsupport::TemplateLoads(conn, name, error);
        ASSERT_EQ(error, "");
    }

    void TearDown() override
    {
        // Done before the connection is looked at, because TearDown also runs when SetUp stopped
        // at a failed assertion. qgetenv gives an empty value for an unset variable, so empty
        // means unset here.
        if (saved.isEmpty())
            qunsetenv("TESSEL_TEST_DB_TEMPLATE");
        else
            qputenv("TESSEL_TEST_DB_TEMPLATE", saved);
        if (!conn)
            return;
        // IF EXISTS because a test may have created neither database, such as the one whose load
        // had already failed.
        for (const std::string& db : {name, name + "_h"})
            mysql_query(conn, ("DROP DATABASE IF EXISTS `" + db + "`").c_str());
        mysql_close(conn);
    }

    int Exec(const std::string& sql)
    {
        // The server's error number, not just a flag, so that a failed ASSERT_EQ against 0 prints
        // which error it was.
        return mysql_query(conn, sql.c_str()) == 0 ? 0 : static_cast<int>(mysql_errno(conn));
    }

    std::string Scalar(const std::string& sql)
    {
        // An error comes back as the value itself, so the comparison in the test fails and shows
        // the server's message.
        if (mysql_query(conn, sql.c_str()) != 0)
            return std::string("<error: ") + mysql_error(conn) + ">";
        MYSQL_RES* res = mysql_store_result(conn);
        MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr;
        // Copied into a string before the result is freed, since row points into it. No row and an
        // SQL NULL both read as "<null>".
        const std::string out = row && row[0] ? row[0] : "<null>";
        if (res)
            mysql_free_result(res);
        return out;
    }

    std::string TemplateTables()
    {
        // A database that does not exist gives "0" rather than an error, as information_schema
        // simply has no rows for it.
        return Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + name + "'");
    }

    QByteArray saved;
    std::string name, loads;
    MYSQL* conn = nullptr;
};

TEST_F(TestTemplate, AFailedLoadStopsItsWaitersAtOnceWithTheReason)
{
    // Plants the row a failed loader leaves, under an owner that is not this process, so the call
    // below can only be a waiter.
    ASSERT_EQ(Exec("INSERT INTO " + loads + " (name, owner, state, reason) VALUES ('" + name +
                   "', 'elsewhere:1', 'failed', 'schema.sql: 1213 Deadlock found')"),
              0);
    const Clock::time_point began = Clock::now();
    std::string got;
    const std::string error = testsupport::EnsureTemplate(got);
    // The name is handed out even when the load failed; the returned text is what tells failure.
    EXPECT_EQ(got, name);
    EXPECT_NE(error.find("elsewhere:1"), std::string::npos) << error;
    EXPECT_NE(error.find("1213 Deadlock found"), std::string::npos) << error;
    // The bound tells stopping at once from waiting for the load to end.
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(TemplateTables(), "0") << "a waiter loads nothing";
}

TEST_F(TestTemplate, ALoaderThatDiedHandsTheLoadOn)
{
    // A process of this machine that is gone: its claim is left "loading" for ever.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit keeps the child from going on into the test body and from running the exit handlers
    // and flushing the buffers it shares by copy with the parent.
    if (child == 0)
        _exit(0);
    // Until it is waited for, the dead child stays a zombie and its process id still counts as
    // taken.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    char host[256] = {};
    // One byte is held back so that the zeroed array ends the text even if a long host name is
    // cut.
    gethostname(host, sizeof host - 1);
    ASSERT_EQ(Exec("INSERT INTO " + loads + " (name, owner, state, reason) VALUES ('" + name + "', '" + host + ":" +
                   std::to_string(child) + "', 'loading', '')"),
              0);
    std::string got;
    EXPECT_EQ(testsupport::EnsureTemplate(got), "");
    EXPECT_NE(TemplateTables(), "0");
    // The row is taken over, not left beside a second one: the same name now shows this process as
    // owner, in the form host:pid, and the state ready.
    EXPECT_EQ(Scalar("SELECT CONCAT(owner, ' ', state) FROM " + loads + " WHERE name='" + name + "'"),
              std::string(host) + ":" + std::to_string(getpid()) + " ready");
}

TEST_F(TestTemplate, ManyAskingAtOnceGetOneLoad)
{
    constexpr int kAsking = 8;
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves; no lock is needed.
    std::vector<std::string> errors(kAsking);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAsking; ++i)
        threads.emplace_back([&, i] {
            std::string got;
            errors[i] = testsupport::EnsureTemplate(got);
        });
    // All threads must be joined before errors is read.
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kAsking; ++i)
        EXPECT_EQ(errors[i], "") << "asker " << i;
    const std::string tables = TemplateTables();
    EXPECT_NE(tables, "0");
    EXPECT_EQ(Scalar("SELECT state FROM " + loads + " WHERE name='" + name + "'"), "ready");
    // Loaded whole: every table of the schema and the pool's claims, but those an upgrade step
    // makes for its own use and drops when done.
    std::ifstream schema(TESSEL_SOURCE_DIR "/server/schema.sql");
    // Tables left at the end of the script: a line starting with CREATE TABLE adds one, and a line
    // starting with DROP TABLE takes off one plus its commas, so "DROP TABLE a, b;" takes off two.
    // This holds only while a DROP names its tables on one line.
    int creates = 0;
    for (std::string line; std::getline(schema, line);) {
        creates += line.rfind("CREATE TABLE", 0) == 0;
        if (line.rfind("DROP TABLE", 0) == 0)
            creates -= 1 + static_cast<int>(std::count(line.begin(), line.end(), ','));
    }
    EXPECT_EQ(tables, std::to_string(creates + 1));
}

// The harness's reads of one value: a row that did not come is an error naming the statement,
// never a row taken that is not there.
TEST(HarnessValue, ARowThatDidNotComeIsAnErrorNamingTheStatement)
{
    std::string error;
    MYSQL* conn = testsupport::ConnectAdmin(error);
    ASSERT_TRUE(conn) << error;
    // "DO 1" succeeds without any result set, while the SELECT before it has a result set with no
    // rows; both must be told as a missing row.
    const struct {
        const char* sql;
        const char* value;
        const char* error;
    } cases[] = {
        {"SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='no such'", "0", ""},
        {"SELECT 1 FROM DUAL WHERE 0", "", "SELECT 1 FROM DUAL WHERE 0: no row"},
        {"DO 1", "", "DO 1: no row"},
        {"SELECT COUNT(*) FROM no_such_db.t", "", "SELECT COUNT(*) FROM no_such_db.t: "},
    };
    for (const auto& c : cases) {
        std::string value;
        const std::string got = testsupport::QueryValue(conn, c.sql, value);
        EXPECT_EQ(value, c.value) << c.sql;
        // Only the start is compared, because the server's own message follows the statement for a
        // query that failed.
        EXPECT_EQ(got.substr(0, std::string(c.error).size()), c.error) << c.sql;
        // Needed beside the prefix check: an expected "" is a prefix of every text and would let
        // an unexpected error pass.
        EXPECT_EQ(got.empty(), std::string(c.error).empty()) << c.sql << ": " << got;
    }
    mysql_close(conn);
}

} // namespace
