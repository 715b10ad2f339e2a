#pragma once
// A transaction of the local store for one multi-step method: always its own (SQLite does not
// nest, so Begin fails inside a caller's transaction and leaves that one alone), rolled back
// unless committed, and the rollback keeps the error text of the step that failed.

#include "local/dblocal.h"

class LocalTransaction {
public:
    explicit LocalTransaction(CDBLocal& store) : store(store) {}
    LocalTransaction(const LocalTransaction&) = delete;
    LocalTransaction& operator=(const LocalTransaction&) = delete;
    ~LocalTransaction()
    {
        if (owns)
            store.RollbackKeepingError();
    }

    [[nodiscard]] int Begin()
    {
        const int rc = store.Begin();
        owns = rc == 0;
        return rc;
    }

    // A failed commit leaves the transaction to the destructor's rollback.
    [[nodiscard]] int Commit()
    {
        if (!owns)
            return 0;
        const int rc = store.Commit();
        if (rc == 0)
            owns = false;
        return rc;
    }

private:
    CDBLocal& store;
    bool owns = false;
};
