#pragma once
// Waiting for a condition instead of for a fixed time.

#include <chrono>
#include <functional>
#include <string>

class CDBRemote;

namespace testsupport {

// Polls cond until it holds or the timeout passes, handling Qt events meanwhile (posted
// events and deferred deletes too) when there is an application object; the last answer.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Server thread id of a connection, for WaitUntilWaitingOnLock; 0 on error.
unsigned long ConnectionId(CDBRemote& conn);

// Waits until the connection with that thread id waits on the lock of another transaction:
// InnoDB shows it in LOCK WAIT, or it sits inside a statement that begins with statement
// (the server may run a blocked INSERT ... SELECT without a lock wait of its own), asked on
// an admin connection of its own. stopped is asked too: true there ends the wait early (say,
// the other statement already finished without waiting).
bool WaitUntilWaitingOnLock(unsigned long connectionId, const std::string& statement,
                            const std::function<bool()>& stopped = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace testsupport
