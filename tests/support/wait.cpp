/*
 * Polling waits for tests that depend on something happening elsewhere first. WaitUntil is the one
 * loop: it asks a condition, handles Qt events and sleeps. WaitUntilWaitingOnLock runs on it with
 * a condition that queries the server over a separate admin connection, about the connection whose
 * id the caller passes.
 */
#include "wait.h"

#include "test_server.h"

#include <mysql.h>

#include <QCoreApplication>
#include <QEvent>

#include <string>
#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (cond())
            return true;
        // One last look after the deadline, so a condition that came true since the check above
        // still counts.
        if (std::chrono::steady_clock::now() >= end)
            return cond();
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // processEvents leaves deferred deletes alone when no event loop is running, so they
            // are sent here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Only the pause between two looks at the condition, which is what ends the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

unsigned long ConnectionId(CDBRemote& conn)
{
    return conn.Handle() ? mysql_thread_id(conn.Handle()) : 0;
}

bool WaitUntilWaitingOnLock(unsigned long connectionId, const std::string& statement,
                            const std::function<bool()>& stopped, std::chrono::milliseconds timeout)
{
    std::string error;
    MYSQL* admin = ConnectAdmin(error);
    if (!admin) {
        ADD_FAILURE() << "lock watch: " << error;
        return false;
    }
    // Room for the worst case, every byte escaped plus a closing null; the returned length then
    // cuts it: a'b gets 7 bytes and keeps 4.
    std::string prefix(statement.size() * 2 + 1, '\0');
    prefix.resize(mysql_real_escape_string(admin, prefix.data(), statement.data(), statement.size()));
    const std::string id = std::to_string(connectionId);
    const std::string lockWait = "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state='LOCK WAIT'"
                                 " AND trx_mysql_thread_id=" + id;
    const std::string running = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=" + id +
                                " AND COMMAND='Query' AND INFO LIKE '" + prefix + "%'";
    // A failed query counts as no, so the next round asks again.
    auto count = [&](const std::string& sql) {
        bool yes = false;
        if (mysql_query(admin, sql.c_str()) == 0) {
            if (MYSQL_RES* res = mysql_store_result(admin)) {
                MYSQL_ROW row = mysql_fetch_row(res);
                yes = row && row[0] && std::string(row[0]) != "0";
                mysql_free_result(res);
            }
        }
        return yes;
    };
    // InnoDB renews the transaction list it shows only once nobody has read it for 0.1 s: read
    // more often, it stays as it was at the first look and a lock wait never shows.
    constexpr auto kTrxListAge = std::chrono::milliseconds(150);
    // Set back a full interval so the first round may read the list at once.
    auto lastTrxLook = std::chrono::steady_clock::now() - kTrxListAge;
    auto waiting = [&] {
        if (count(running))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTrxLook < kTrxListAge)
            return false;
        lastTrxLook = now;
        return count(lockWait);
    };
    bool seen = false;
    // WaitUntil also returns true for stopped, so seen alone tells whether a lock wait was found.
    WaitUntil([&] { return (seen = waiting()) || (stopped && stopped()); }, timeout);
    mysql_close(admin);
    return seen;
}

} // namespace testsupport
