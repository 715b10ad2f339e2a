#pragma once
// The private MariaDB server that scripts/test starts, and a fresh database per test suite.

#include "app_globals.h"
#include "data/dbremote.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The server's address from the environment; false (with a reason) when it is not set.
bool ServerSettings(RemoteSettings& out, std::string& why);

// A raw admin connection (no database selected), or null.
MYSQL* ConnectAdmin(std::string& error, const char* database = nullptr, bool multiStatements = false,
                    int port = 0);

// Runs a whole SQL file (several statements) on a connection; empty on success, else the error.
std::string RunSqlFile(MYSQL* conn, const std::string& path);
// The same for a text of statements, sent as a client sends a file: the first error stops it.
std::string RunSqlText(MYSQL* conn, const std::string& sql);
// A file's bytes; empty on success, else the error.
std::string ReadWholeFile(const std::string& path, std::string& text);

// The first column of the one row a statement gives, asked again when the answer was lost (a
// connection lost, a conflict); an error when no row came. Empty on success, else the error.
std::string QueryValue(MYSQL* conn, const std::string& sql, std::string& value);

// The template database: server/schema.sql loaded once per run and copied by every
// TestDatabase. The first process whose claim row lands loads it (again after a conflict), the
// others wait for the row's state and stop with the loader's reason when it failed; a loader
// found dead hands its claim to the next. scripts/test names it per run in
// TESSEL_TEST_DB_TEMPLATE and drops it at the end; without that the name follows the schema's
// contents. Empty on success, else the error.
std::string EnsureTemplate(std::string& templateName);

// The table of the template's loads, beside it in a database of its own (made when missing):
// a row per template with its loader ("host:pid"), its state ("loading", "ready", "failed")
// and the reason of a failure. Its qualified name; error is set when it could not be made.
std::string TemplateLoads(MYSQL* conn, const std::string& templateName, std::string& error);

// A database of its own for one test suite: a database of the run's pool that no other
// suite holds, copied from the template the first time and put back to the template's state
// by each later holder. The program folder is a temporary folder with a remote.ini pointing at it, and the
// protection key lies there too, so OpenRemoteStore connects to this database.
// StartTest puts back the state the suite had when its first test started, so tests of one
// suite never see each other's rows, tables or triggers.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }
    const std::string& Name() const { return name; }
    const RemoteSettings& Settings() const { return settings; }
    QString AppDir() const;
    // The first call records the suite's state; each later call restores it, rebuilding only
    // the tables a test changed. Empty on success, else the error.
    std::string StartTest();

    // A statement a test runs on the suite's database: one that makes or drops a trigger
    // has the next StartTest read the triggers (otherwise they are known without a query).
    void NoteStatement(const std::string& sql);

    struct TableState {
        std::string checksum, autoIncrement, shape, triggers;
        bool operator==(const TableState&) const = default;
    };
    using State = std::map<std::string, TableState>;
    // Per table, its triggers in firing order: name, timing, event, statement.
    using Triggers = std::map<std::string, std::vector<std::vector<std::string>>>;

private:
    std::string WriteProgramFolder();
    std::string ReadOwnState(State& state);
    // Brings the database to that state (tables from sourceOf, triggers from baselineTriggers).
    std::string PutBack(const State& wanted);

    std::string name;
    std::string error;
    std::string templateName;
    RemoteSettings settings;
    QTemporaryDir appDir;
    struct Admin;
    std::unique_ptr<Admin> admin;
    // The suite's state and, per table, the database its rows are copied back from.
    std::optional<State> baseline;
    std::map<std::string, std::string> sourceOf;
    std::string snapshotName;
    int slot = -1;
    Triggers triggers, baselineTriggers;
    bool triggersTouched = false;
};

// Drops every table of the database (its triggers with them) and loads
// tests/support/schema_before_member_key.sql: server/schema.sql of a35d386, before a member id
// was keyed per company, as an older installation's database holds it. Empty on success.
std::string LoadOlderSchemaInto(TestDatabase& db);

// Node n's client port (1 to 3) of the cluster scripts/test --galera starts, which places node n
// at its base + 10 (n - 1); 0 on a single server.
int ClusterNodePort(int n);

// Base fixture of every store test: one database for the suite, put back before each test,
// clean globals and a connected store per test. A SetUp that cannot give the test its
// database stops the test with the reason: the fixture's own SetUp does not go on.
class RemoteStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A new connected store on the suite's database (fails the test when it cannot connect);
    // with node, straight to that node of the cluster (ClusterNodePort).
    std::unique_ptr<CDBRemote> Connect(int node = 0);
    // Loads the server's schema file again over the suite's database, as an upgrade does;
    // returns the error, or "" when every statement ran.
    std::string LoadSchemaAgain();
    // The same for a text of statements (a part of the schema file, say).
    std::string LoadSchemaText(const std::string& sql);
    // The suite's database as an older installation's (LoadOlderSchemaInto), its rows gone.
    // The next test finds the suite's tables and triggers put back.
    std::string LoadOlderSchema();
    // Runs a statement on a store of its own; returns its error code. Tests make and drop
    // triggers through here, so that the next test finds the suite's triggers put back.
    int Exec(const std::string& sql);
    // First column of the first row, or "<null>" / "<error: ...>".
    std::string Scalar(const std::string& sql);
    // How many connections of the suite's database sit idle with a transaction open.
    std::string IdleOpenTransactions();

    static TestDatabase* db;
    AppGlobals globals;
    std::unique_ptr<CDBRemote> store;
};

} // namespace testsupport
