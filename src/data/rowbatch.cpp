/*
 * Gathers escaped rows into one growing statement. The constructor cuts the row's marks into
 * pieces once, Add joins them with the values, and Flush sends the text and empties it. The caller
 * must call Flush after the last row, since destruction sends nothing.
 */
#include "data/rowbatch.h"

#include "data/dbremote.h"

#include <QString>

#include <mysql.h>

RowBatch::RowBatch(CDBRemote& store, std::string head, const std::string& rowMarks, size_t maxBytes)
    : store(store), head(std::move(head)), maxBytes(maxBytes)
{
    // Two marks in "(?, now(), ?)" give three pieces: "(", ", now(), " and ")".
    for (size_t from = 0;;) {
        const size_t mark = rowMarks.find('?', from);
        pieces.push_back(rowMarks.substr(from, mark == std::string::npos ? std::string::npos : mark - from));
        if (mark == std::string::npos)
            break;
        from = mark + 1;
    }
}

RowBatch::RowBatch(CDBRemote& store, std::string head, const std::string& rowMarks, std::string tail,
                   std::function<int(int id)> returned, size_t maxBytes)
    : RowBatch(store, std::move(head), rowMarks, maxBytes)
{
    this->tail = std::move(tail);
    this->returned = std::move(returned);
}

int RowBatch::Add(const std::vector<std::string>& row)
{
    if (row.size() + 1 != pieces.size())
        return store.RefuseWith(QStringLiteral("statement and values do not match"));
    sql += sql.empty() ? head : std::string(",");
    for (size_t i = 0; i < row.size(); ++i) {
        sql += pieces[i];
        sql += '\'';
        // Escaped in place: the escape needs at most twice the bytes and one more.
        const size_t at = sql.size();
        sql.resize(at + row[i].size() * 2 + 1);
        sql.resize(at + mysql_real_escape_string(store.Handle(), sql.data() + at, row[i].data(), row[i].size()));
        sql += '\'';
    }
    sql += pieces.back();
    return sql.size() >= maxBytes ? Flush() : 0;
}

int RowBatch::Flush()
{
    if (sql.empty())
        return 0;
    if (!returned) {
        const int rc = store.ExecuteUtf8(sql);
        // Cleared whether or not the statement succeeded, so failed rows are not sent again with
        // the next ones.
        sql.clear();
        return rc;
    }
    sql += tail;
    auto result = store.QueryResult(sql, 1);
    sql.clear();
    if (!result)
        return 1;
    // The first nonzero code from returned ends the reading, and the ids after it are not handed
    // on.
    while (auto row = result->FetchRow())
        if (const int rc = returned(row->GetIntAt(0)); rc != 0)
            return rc;
    return 0;
}
