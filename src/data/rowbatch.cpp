#include "data/rowbatch.h"

#include "data/dbremote.h"

RowBatch::RowBatch(CDBRemote& store, std::string head, size_t maxBytes)
    : store(store), head(std::move(head)), maxBytes(maxBytes)
{
}

int RowBatch::Add(const std::string& row)
{
    if (!sql.empty() && sql.size() + row.size() + 1 > maxBytes) {
        const int rc = Flush();
        if (rc != 0)
            return rc;
    }
    sql += sql.empty() ? head : std::string(",");
    sql += row;
    return 0;
}

int RowBatch::Flush()
{
    if (sql.empty())
        return 0;
    sql += ';';
    const int rc = store.ExecuteUtf8(sql);
    sql.clear();
    return rc;
}
