#pragma once
// The library pages' own look-ups on the remote store.

#include "data/dbremote.h"
#include "data/records_library.h"

#include <QString>

#include <memory>
#include <vector>

// The id of a publisher named exactly name into id (0 when there is none); 0, or the error code.
int FindPressByName(CDBRemote& store, const QString& name, int& id);
// The open loans (status 3 or 4) of the copy in the branch; 0, or non-zero with the error text kept.
int ListOpenLoansOfCopy(CDBRemote& store, int branchId, int copyId, std::vector<std::unique_ptr<BorrowRec>>& loans);
