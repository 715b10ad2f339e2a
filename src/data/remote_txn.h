#pragma once
// The transaction of one multi-step store method.

#include "data/dbremote.h"

#include <functional>

// True for the failures after which the same work may well succeed when run again: the
// transaction was chosen as a deadlock victim (1213) or waited too long for a lock (1205).
bool IsTransientLockFailure(int code);
// True for the codes of a connection lost or cut by the server (gone, lost, killed, shut down).
bool IsConnectionLoss(int code);
// True for the codes of a cluster node out of its primary component for a moment (or told to
// turn queries away): 1047 before it runs a statement, 1180 when it left during a commit.
bool IsNodeNotReady(int code);

// Runs work (which returns 0 or the failing step's code) in a transaction of its own and commits
// it with the act's token (CDBRemote::CommitAct). A transaction that failed on a deadlock, a
// lock wait or a lost connection is rolled back (undo actions included, see
// CDBRemote::OnRollback) and run again whole, on a new connection after a loss (after a deadlock
// a few times, after a lock wait once, after a loss twice) before the failure is reported; a
// commit whose answer was lost counts as done when its token stands, and as a loss when not.
// On a cluster node that is not ready (IsNodeNotReady) the work runs again on a new connection
// once the node serves, a commit cut off that way only when its token does not stand; a
// statement the node turned away ends the transaction in the store, whatever the step made of
// its code.
// Any other failure is rolled back and returned with its error text. When the caller has a
// transaction open, work runs once inside it and the caller's transaction decides.
[[nodiscard]] int RunTransaction(CDBRemote& store, const std::function<int()>& work);
