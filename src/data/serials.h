#pragma once
// Ids that count per owner (a branch or a company): one more than the owner's largest, taken
// under the owner's row in the table `serials` instead of under a lock on the table's keys.

#include <functional>

class CDBRemote;

// A table whose ids count per owner; its primary key is (owner column, id column).
struct SerialTable {
    const char* table;
    const char* idColumn;
    const char* ownerColumn;
    int emptyLargest = 0; // counts as the largest id of an owner without rows
};

// Inserts rows numbered with the owner's next `count` serials in one transaction (the caller's
// when one is open): insert(first) writes the rows first .. first+count-1 (first is one more
// than the owner's largest id) and returns 0 or the failing code. Desks of one owner wait for
// each other from here to their commit, so call it as late in the transaction as the work
// allows; desks of other owners never wait for it. 0 or the code.
int InsertWithSerials(CDBRemote& db, const SerialTable& table, int owner, int count,
                      const std::function<int(int first)>& insert);

// The same for one row; its serial goes into id.
int InsertWithSerial(CDBRemote& db, const SerialTable& table, int owner, int& id,
                     const std::function<int(int id)>& insert);
