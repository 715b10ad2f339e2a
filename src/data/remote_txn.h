#pragma once
// A transaction for one multi-step store method: opened only when the caller has none open
// (the caller's own transaction then covers the steps), rolled back unless committed.

#include "data/dbremote.h"

class ScopedTransaction {
public:
    explicit ScopedTransaction(CDBRemote& store) : store(store) {}
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
    ~ScopedTransaction()
    {
        if (owns)
            store.Rollback();
    }

    int Begin()
    {
        if (store.InTransaction())
            return 0;
        const int rc = store.Begin();
        owns = rc == 0;
        return rc;
    }

    int Commit()
    {
        if (!owns)
            return 0;
        owns = false;
        return store.Commit();
    }

private:
    CDBRemote& store;
    bool owns = false;
};
