#include "data/serials.h"

#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/textutil.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>

namespace {

// The owner's largest id: a plain read, which locks nothing, or with `locking` the newest
// committed rows (and the key range up to the next owner's rows stays locked to the commit).
int LargestId(CDBRemote& db, const SerialTable& t, int owner, bool locking, int& largest)
{
    QString text;
    const int rc = db.QueryText(StrFormat("select GREATEST(IFNULL(max(%s),0),%d) from %s where %s=%d%s;", t.idColumn,
                                          t.emptyLargest, t.table, t.ownerColumn, owner, locking ? " for update" : ""),
                                text);
    largest = StrictAtoiW(text);
    return rc;
}

// Locks the owner's row of `serials`, made on its first use: desks of one owner take their
// numbers one after the other from here to their commit; other owners' rows are not touched.
// The insert of a missing row takes no gap lock that a second desk could hold at the same time.
int LockOwner(CDBRemote& db, const SerialTable& t, int owner)
{
    return db.ExecuteUtf8(StrFormat("insert into serials(sn_strTable, sn_uOwnerId, sn_uTakes) values('%s', %d, 1)"
                                    " on duplicate key update sn_uTakes=sn_uTakes+1;",
                                    t.table, owner));
}

// The insert failed on the number itself (not on another unique key of the row).
bool NumberTaken(CDBRemote& db, int rc)
{
    return rc == ER_DUP_ENTRY && std::strstr(mysql_error(db.Handle()), "for key 'PRIMARY'") != nullptr;
}

} // namespace

int InsertWithSerials(CDBRemote& db, const SerialTable& t, int owner, int count,
                      const std::function<int(int first)>& insert)
{
    return RunTransaction(db, [&] {
        int rc = LockOwner(db, t, owner);
        // Under the lock the plain read sees every number an earlier desk took and committed,
        // unless this transaction read before taking the lock (its view is older) or a row came
        // in around the lock (a loan's server-given id, an import): then the number is taken
        // already, and the newest largest is read once more, locking.
        int largest = 0;
        if (rc == 0)
            rc = LargestId(db, t, owner, false, largest);
        if (rc != 0)
            return rc;
        rc = insert(largest + 1);
        if (!NumberTaken(db, rc))
            return rc;
        rc = LargestId(db, t, owner, true, largest);
        return rc != 0 ? rc : insert(largest + 1);
    });
}

int InsertWithSerial(CDBRemote& db, const SerialTable& t, int owner, int& id, const std::function<int(int id)>& insert)
{
    return InsertWithSerials(db, t, owner, 1, [&](int first) {
        id = first;
        return insert(first);
    });
}
