#include "data/serials.h"

#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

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
    // A bound statement leaves its message in the store's error text, not the connection's.
    return rc == ER_DUP_ENTRY && (std::strstr(mysql_error(db.Handle()), "for key 'PRIMARY'") != nullptr ||
                                  db.GetLastErrorText().contains(QLatin1String("for key 'PRIMARY'")));
}

// The owner's next numbers under its row, locked to the commit: insert(first) with first one
// more than the largest id.
int TakeUnderLock(CDBRemote& db, const SerialTable& t, int owner, int& first,
                  const std::function<int(int first)>& insert)
{
    int rc = LockOwner(db, t, owner);
    // Under the lock the plain read sees every number an earlier desk took and committed,
    // unless this transaction read before taking the lock (its view is older) or a row came
    // in around the lock (a loan's server-given id, an import, a reserved number): then the
    // number is taken already, and the newest largest is read once more, locking.
    int largest = 0;
    if (rc == 0)
        rc = LargestId(db, t, owner, false, largest);
    if (rc != 0)
        return rc;
    first = largest + 1;
    rc = insert(first);
    if (!NumberTaken(db, rc))
        return rc;
    rc = LargestId(db, t, owner, true, largest);
    first = largest + 1;
    return rc != 0 ? rc : insert(first);
}

// Desks of one program that need an owner's numbers at the same time take them in one
// reservation: the first becomes the one that reserves, for itself and for every desk that asks
// while it does; the others wait for it. So the owner's counter row sees one statement per
// batch, and the numbers are given in the order they were asked for, with no numbers held back.
class SerialBatches {
public:
    int Take(CDBRemote& db, const SerialTable& t, int owner, int count, int& first)
    {
        const Key key{db.ServerKey(), t.table, owner};
        std::unique_lock<std::mutex> hold(lock);
        Queue& queue = queues[key];
        auto request = std::make_shared<Request>();
        request->count = count;
        queue.waiting.push_back(request);
        while (!request->done) {
            if (queue.reserving) {
                changed.wait(hold);
                continue;
            }
            // This desk reserves for every request waiting now (its own among them).
            std::vector<std::shared_ptr<Request>> batch;
            batch.swap(queue.waiting);
            int total = 0;
            for (const auto& r : batch)
                total += r->count;
            queue.reserving = true;
            hold.unlock();
            int start = 0;
            const int rc = ReserveSerials(db, t, owner, total, start);
            hold.lock();
            queue.reserving = false;
            for (const auto& r : batch) {
                if (rc == 0) {
                    r->first = start;
                    start += r->count;
                    r->done = true;
                } else if (r == request) {
                    r->rc = rc;
                    r->done = true;
                } else {
                    // The reservation failed on this desk's connection: the others try on theirs.
                    queue.waiting.push_back(r);
                }
            }
            changed.notify_all();
        }
        first = request->first;
        return request->rc;
    }

private:
    struct Request {
        int count = 0;
        int first = 0;
        int rc = 0;
        bool done = false;
    };
    struct Queue {
        bool reserving = false;
        std::vector<std::shared_ptr<Request>> waiting;
    };
    using Key = std::tuple<std::string, std::string, int>;
    std::mutex lock;
    std::condition_variable changed;
    std::map<Key, Queue> queues;
};

SerialBatches& ProcessBatches()
{
    static SerialBatches batches;
    return batches;
}

} // namespace

int ReserveSerialsTogether(CDBRemote& db, const SerialTable& t, int owner, int count, int& first)
{
    return ProcessBatches().Take(db, t, owner, count, first);
}

int ReserveSerials(CDBRemote& db, const SerialTable& t, int owner, int count, int& first)
{
    // The counter moves past the numbers given under the row's lock too, and past rows that
    // came in around it when an act found its number taken (InsertWithSerials); only a table
    // with ids of another kind reads the largest first, a plain read that locks nothing. On a
    // cluster, two nodes moving the counter at once give one a deadlock, tried again.
    constexpr int kAttempts = 5;
    int rc = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int largest = t.emptyLargest;
        rc = t.otherIds ? LargestId(db, t, owner, false, largest) : 0;
        if (rc == 0)
            rc = db.ExecuteUtf8(StrFormat("insert into serials(sn_strTable, sn_uOwnerId, sn_uTakes, sn_uLast)"
                                          " values('%s', %d, 1, LAST_INSERT_ID(%d)) on duplicate key update"
                                          " sn_uTakes=sn_uTakes+1, sn_uLast=LAST_INSERT_ID(GREATEST(sn_uLast, %d)+%d);",
                                          t.table, owner, largest + count, largest, count));
        if (rc == 0) {
            first = static_cast<int>(mysql_insert_id(db.Handle())) - count + 1;
            return 0;
        }
        if (!IsTransientLockFailure(rc))
            return rc;
    }
    return rc;
}

int InsertWithSerials(CDBRemote& db, const SerialTable& t, int owner, int count,
                      const std::function<int(int first)>& insert, int reserved)
{
    return RunTransaction(db, [&] {
        int first = 0;
        if (reserved <= 0)
            return TakeUnderLock(db, t, owner, first, insert);
        int rc = insert(reserved);
        if (!NumberTaken(db, rc))
            return rc;
        // Taken: the owner's next under its row, and the counter past it for the next desks.
        rc = TakeUnderLock(db, t, owner, first, insert);
        return rc != 0 ? rc
                       : db.ExecuteUtf8(StrFormat("update serials set sn_uLast=GREATEST(sn_uLast, %d) where"
                                                  " sn_strTable='%s' and sn_uOwnerId=%d;",
                                                  first + count - 1, t.table, owner));
    });
}

int InsertWithSerial(CDBRemote& db, const SerialTable& t, int owner, int& id, const std::function<int(int id)>& insert,
                     int reserved)
{
    return InsertWithSerials(
        db, t, owner, 1,
        [&](int first) {
            id = first;
            return insert(first);
        },
        reserved);
}
