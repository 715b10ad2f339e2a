#pragma once
// The private MariaDB server that scripts/test starts, and a fresh database per test suite.

#include "data/dbremote.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace testsupport {

// The server's address from the environment; false (with a reason) when it is not set.
bool ServerSettings(RemoteSettings& out, std::string& why);

// A raw admin connection (no database selected), or null.
MYSQL* ConnectAdmin(std::string& error, const char* database = nullptr, bool multiStatements = false);

// Runs a whole SQL file (several statements) on a connection; empty on success, else the error.
std::string RunSqlFile(MYSQL* conn, const std::string& path);

// A database of its own, loaded from server/schema.sql, for one test suite; dropped at the end.
// The program folder is a temporary folder with a remote.ini pointing at it, and the
// protection key lies there too, so OpenRemoteStore connects to this database.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }
    const std::string& Name() const { return name; }
    const RemoteSettings& Settings() const { return settings; }
    QString AppDir() const;

private:
    std::string name;
    std::string error;
    RemoteSettings settings;
    QTemporaryDir appDir;
};

// Base fixture of every store test: one database for the suite, a connected store per test.
class RemoteStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A new connected store on the suite's database (fails the test when it cannot connect).
    std::unique_ptr<CDBRemote> Connect();
    // Runs a statement on a store of its own; returns its error code.
    int Exec(const std::string& sql);
    // First column of the first row, or "<null>" / "<error: ...>".
    std::string Scalar(const std::string& sql);

    static TestDatabase* db;
    std::unique_ptr<CDBRemote> store;
};

} // namespace testsupport
