#pragma once
// The transaction of one multi-step store method.

#include "data/dbremote.h"

#include <functional>

// True for the failures after which the same work may well succeed when run again: the
// transaction was chosen as a deadlock victim (1213) or waited too long for a lock (1205).
bool IsTransientLockFailure(int code);

// Runs work (which returns 0 or the failing step's code) in a transaction of its own and commits
// it. A transaction that failed on a deadlock or a lock wait is rolled back (undo actions
// included, see CDBRemote::OnRollback) and run again whole (after a deadlock a few times, after
// a lock wait once) before the failure is reported; any other failure is rolled back and
// returned with its error text. When the caller
// has a transaction open, work runs once inside it and the caller's transaction decides.
int RunTransaction(CDBRemote& store, const std::function<int()>& work);
