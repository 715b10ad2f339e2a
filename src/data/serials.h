#pragma once
// Ids that count per owner (a branch or a company): one more than the owner's largest, taken
// under the owner's row in the table `serials` instead of under a lock on the table's keys, or
// reserved there ahead of an act.

#include <functional>

class CDBRemote;

// A table whose ids count per owner; its primary key is (owner column, id column).
struct SerialTable {
    const char* table;
    const char* idColumn;
    const char* ownerColumn;
    int emptyLargest = 0; // counts as the largest id of an owner without rows
    // Rows with ids not taken here come in all the time (a loan's server-given id): a
    // reservation reads the owner's largest id first.
    bool otherIds = false;
};

// Reserves the owner's next `count` serials ahead of an act, in one short statement of its own
// outside any transaction (the caller has none open), so that the act's transaction holds no
// lock on the owner's row and desks of one owner wait for each other only for that statement:
// first is the first of them, one more than the last number reserved (with otherIds, or the
// largest id when that is greater). An act that does not happen leaves its numbers unused.
// 0 or the code.
[[nodiscard]] int ReserveSerials(CDBRemote& db, const SerialTable& table, int owner, int count, int& first);

// The same, with the desks of this program that ask for the owner's numbers at the same time
// served by one reservation, in the order they asked: desks of one owner then meet on its row
// once a batch, not once an act, and no number is held back.
[[nodiscard]] int ReserveSerialsTogether(CDBRemote& db, const SerialTable& table, int owner, int count, int& first);

// Inserts rows numbered with the owner's next `count` serials in one transaction (the caller's
// when one is open): insert(first) writes the rows first .. first+count-1 (first is one more
// than the owner's largest id) and returns 0 or the failing code. Desks of one owner wait for
// each other from here to their commit, so call it as late in the transaction as the work
// allows; desks of other owners never wait for it. With reserved (ReserveSerials' first) the
// rows take the reserved numbers and nothing waits, unless a row took one of them meanwhile
// (an import, a server-given id): then they take the owner's next as without. 0 or the code.
[[nodiscard]] int InsertWithSerials(CDBRemote& db, const SerialTable& table, int owner, int count,
                      const std::function<int(int first)>& insert, int reserved = 0);

// The same for one row; its serial goes into id.
[[nodiscard]] int InsertWithSerial(CDBRemote& db, const SerialTable& table, int owner, int& id,
                     const std::function<int(int id)>& insert, int reserved = 0);
