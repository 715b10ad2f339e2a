#include "data/rowbatch.h"

#include "data/dbremote.h"

namespace {
// The server takes at most this many marks in one statement.
constexpr size_t kMaxMarks = 65535;
} // namespace

RowBatch::RowBatch(CDBRemote& store, std::string head, std::string rowMarks, size_t maxBytes)
    : store(store), head(std::move(head)), rowMarks(std::move(rowMarks)), maxBytes(maxBytes)
{
}

int RowBatch::Add(std::vector<std::string> row)
{
    size_t size = rowMarks.size() + 1;
    for (const std::string& v : row)
        size += v.size();
    if (!sql.empty() && (bytes + size > maxBytes || values.size() + row.size() > kMaxMarks)) {
        const int rc = Flush();
        if (rc != 0)
            return rc;
    }
    sql += sql.empty() ? head : std::string(",");
    sql += rowMarks;
    bytes += size;
    for (std::string& v : row)
        values.push_back(std::move(v));
    return 0;
}

int RowBatch::Flush()
{
    if (sql.empty())
        return 0;
    sql += ';';
    const int rc = store.ExecuteBound(sql, values);
    sql.clear();
    values.clear();
    bytes = 0;
    return rc;
}
