/*
 * Forces a fault before a chosen statement of a transaction, and repeats an act with the fault
 * before each of its statements in turn. The base class hooks the statement watch of CDBRemote,
 * counts what is sent inside transactions and calls the derived Force when the armed number comes
 * up. ForcedDeadlock stages a lock cycle there with a second connection. The round runner first
 * counts the statements of a faultless run, then compares the code each later act returned with
 * what it left in the database.
 */
#include "forced_deadlock.h"

#include "data/text/textutil.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <mysql.h>
#include <mysqld_error.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace testsupport {

namespace {
// The harness's own statements on the desk's connection are not the act's.
thread_local bool t_forcing = false;

// Enough changed rows that the server rolls the desk back, not the other connection.
constexpr int kHeavyRows = 2000;
} // namespace

FaultBeforeStatement::FaultBeforeStatement()
{
    CDBRemote::SetStatementWatch([this](CDBRemote& store, const std::string& sql) {
        // Force sends statements through the same store, which come back here. Without this return
        // they would be counted, and would block on lock, which this thread holds while Force
        // runs.
        if (t_forcing)
            return;
        Watch(store, sql);
        if (!store.InTransaction())
            return;
        const int n = ++counted;
        std::lock_guard<std::mutex> hold(lock);
        // After Arm(3) the third statement sent inside a transaction gets the fault; armedAt 0
        // only counts. fired keeps it to one fault until the next Arm, so a retried act runs
        // through.
        if (armedAt == 0 || n != armedAt || fired)
            return;
        fired = true;
        firedBefore = sql;
        Own own;
        Force(store, sql);
    });
}

FaultBeforeStatement::~FaultBeforeStatement()
{
    StopWatching();
}

void FaultBeforeStatement::StopWatching()
{
    CDBRemote::SetStatementWatch({});
}

FaultBeforeStatement::Own::Own()
{
    t_forcing = true;
}

FaultBeforeStatement::Own::~Own()
{
    // Clears the flag rather than restoring it, so Own scopes must not be nested: the inner one
    // would end the marking for the outer.
    t_forcing = false;
}

bool FaultBeforeStatement::Run(MYSQL* conn, const char* sql)
{
    if (mysql_query(conn, sql) == 0) {
        // A result set must be fetched even if nobody wants it, or the next query on this
        // connection fails as out of sync.
        if (MYSQL_RES* res = mysql_store_result(conn))
            mysql_free_result(res);
        return true;
    }
    error = std::string(sql) + ": " + mysql_error(conn);
    return false;
}

void FaultBeforeStatement::Arm(int n)
{
    Rearmed();
    std::lock_guard<std::mutex> hold(lock);
    counted = 0;
    armedAt = n;
    fired = false;
    firedBefore.clear();
}

ForcedDeadlock::ForcedDeadlock(const RemoteSettings& direct)
{
    const std::string database = direct.database.toStdString();
    other = ConnectAdmin(error, database.c_str());
    if (!other)
        return;
    // The statements can be repeated on a database that already has the tables: REPLACE sets both
    // probe rows back to 0, and INSERT IGNORE adds only the bulk rows that are not there.
    if (!Run(other, "CREATE TABLE IF NOT EXISTS deadlock_probe (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB") ||
        !Run(other, "CREATE TABLE IF NOT EXISTS deadlock_bulk (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB") ||
        !Run(other, "REPLACE INTO deadlock_probe VALUES (1, 0), (2, 0)") ||
        !Run(other, StrFormat("INSERT IGNORE INTO deadlock_bulk SELECT seq, 0 FROM seq_1_to_%d", kHeavyRows).c_str()))
        return;
}

ForcedDeadlock::~ForcedDeadlock()
{
    // Must come before the close, since a statement arriving later could still run Force on the
    // closed connection.
    StopWatching();
    if (other)
        mysql_close(other);
}

void ForcedDeadlock::Force(CDBRemote& desk, const std::string& sql)
{
    SCOPED_TRACE("deadlock forced before: " + sql);
    // The desk holds probe row 1 ...
    int rc = desk.ExecuteUtf8("UPDATE deadlock_probe SET v=v+1 WHERE id=1");
    EXPECT_EQ(rc, 0) << desk.GetLastErrorText().toStdString();
    // ... the other connection, heavy with changed rows, holds row 2 and asks for row 1 ...
    const bool otherReady = Run(other, "BEGIN") && Run(other, "UPDATE deadlock_bulk SET v=v+1") &&
                            Run(other, "UPDATE deadlock_probe SET v=v+1 WHERE id=2");
    EXPECT_TRUE(otherReady) << error;
    const std::string wait = "UPDATE deadlock_probe SET v=v+1 WHERE id=1";
    // Sent without waiting for the answer: a blocking query would wait for row 1 here, and this
    // thread could never send the desk's request that closes the cycle.
    const bool sent = otherReady && rc == 0 &&
                      mysql_send_query(other, wait.data(), static_cast<unsigned long>(wait.size())) == 0;
    if (sent) {
        // ... and the desk asks for row 2: whichever of the two requests comes second closes the
        // cycle, and the server rolls back the lighter transaction, the desk's.
        rc = desk.ExecuteUtf8("UPDATE deadlock_probe SET v=v+1 WHERE id=2");
        EXPECT_EQ(rc, ER_LOCK_DEADLOCK) << "the server did not roll the desk back: "
                                        << desk.GetLastErrorText().toStdString();
        // The desk's rollback has freed row 1, so the waiting update now succeeds. Its answer must
        // be read before the connection can take the ROLLBACK.
        EXPECT_EQ(mysql_read_query_result(other), 0) << mysql_error(other);
    }
    Run(other, "ROLLBACK");
}

void UnderFaultBeforeEachStatement(FaultBeforeStatement& fault, const std::function<void(int round)>& prepare,
                                   const std::function<int(int round)>& act,
                                   const std::function<std::string(int round)>& effect, bool mustBeDone)
{
    ASSERT_TRUE(fault.Ok()) << fault.Error();
    prepare(0);
    const std::string nothing = effect(0);
    fault.Arm(0);
    const int clean = act(0);
    // Taken before effect(0), whose own statements might be counted too. With 7 statements here,
    // rounds 1 to 7 follow.
    const int statements = fault.Counted();
    ASSERT_EQ(clean, 0) << "the act fails without a fault";
    const std::string whole = effect(0);
    // If both texts were equal, the comparison in the rounds could not tell a finished act from
    // one rolled back.
    ASSERT_NE(whole, nothing) << "the act left no trace";
    ASSERT_GT(statements, 0) << "the act sent nothing inside a transaction";
    int toldDone = 0;
    for (int n = 1; n <= statements; ++n) {
        prepare(n);
        EXPECT_EQ(effect(n), nothing);
        fault.Arm(n);
        const auto begun = std::chrono::steady_clock::now();
        const int told = act(n);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        const bool fired = fault.Fired();
        const std::string before = fault.FiredBefore();
        // Disarms before effect(n) reads the outcome. Arm also clears fired and firedBefore, so
        // both are copied first.
        fault.Arm(0);
        SCOPED_TRACE(StrFormat("fault before statement %d of %d: %s", n, statements, before.c_str()));
        EXPECT_TRUE(fired);
        EXPECT_EQ(effect(n), told == 0 ? whole : nothing) << (told == 0 ? "told done" : "told failed");
        if (mustBeDone) {
            EXPECT_EQ(told, 0) << "told failed after " << ms << " ms";
        }
        toldDone += told == 0 ? 1 : 0;
    }
    std::cout << "[fault] " << statements << " statements, a fault before each: " << toldDone
              << " told done and whole, " << statements - toldDone << " told failed and nothing\n";
}

} // namespace testsupport
