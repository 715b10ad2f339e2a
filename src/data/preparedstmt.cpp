/*
 * Wraps one MySQL statement handle along with the bind arrays the client library reads through
 * pointers. Prepare sizes those arrays, BindText fills one slot per mark, and Run or Execute sends
 * them. Close releases everything, and both Prepare and the destructor go through it.
 */
#include "data/preparedstmt.h"

#include "data/statementlog.h"

#include <cstdio>
#include <cstring>

int PreparedStmt::Prepare(MYSQL* conn, const std::string& sql)
{
    // Drops an earlier statement so the object can be reused; Close leaves the saved error alone,
    // so it is reset separately.
    Close();
    prepareCode = 0;
    prepareError.clear();
    stmt = mysql_stmt_init(conn);
    if (!stmt) {
        prepareCode = static_cast<int>(mysql_errno(conn));
        prepareError = mysql_error(conn);
        return 1;
    }
    NoteSentStatement(sql);
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) {
        // Code and text are copied before Close frees the handle that holds them; Error() then
        // falls back to the copy.
        prepareCode = static_cast<int>(mysql_stmt_errno(stmt));
        prepareError = mysql_stmt_error(stmt);
        Close();
        return 1;
    }
    paramCount = static_cast<int>(mysql_stmt_param_count(stmt));
    params.assign(static_cast<size_t>(paramCount), MYSQL_BIND{});
    lengths.assign(static_cast<size_t>(paramCount), 0);
    // Null for a statement that returns no columns, which leaves resultCount at 0.
    meta = mysql_stmt_result_metadata(stmt);
    resultCount = meta ? static_cast<int>(mysql_num_fields(meta)) : 0;
    results.assign(static_cast<size_t>(resultCount), MYSQL_BIND{});
    return 0;
}

int PreparedStmt::BindText(int index, const std::string& text)
{
    if (index < 0 || index >= paramCount) {
        std::perror("索引超出总数！\\n");
        return 1;
    }
    MYSQL_BIND& b = params[static_cast<size_t>(index)];
    std::memset(&b, 0, sizeof b);
    lengths[static_cast<size_t>(index)] = text.size();
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = const_cast<char*>(text.data());
    b.buffer_length = text.size();
    // Points into lengths, which must not be resized while bound; only Prepare and Close change
    // its size.
    b.length = &lengths[static_cast<size_t>(index)];
    b.is_null = nullptr;
    return 0;
}

int PreparedStmt::Run()
{
    if (!stmt)
        return 1;
    if ((paramCount > 0 && mysql_stmt_bind_param(stmt, params.data()) != 0) || mysql_stmt_execute(stmt) != 0) {
        const int code = static_cast<int>(mysql_stmt_errno(stmt));
        // Falls back to 1 so that a failure without a code is not taken for success.
        return code != 0 ? code : 1;
    }
    return 0;
}

unsigned long long PreparedStmt::AffectedRows() const
{
    return stmt ? mysql_stmt_affected_rows(stmt) : 0;
}

const char* PreparedStmt::Error() const
{
    return stmt ? mysql_stmt_error(stmt) : prepareError.c_str();
}

int PreparedStmt::Execute()
{
    if (Run() != 0)
        return 1;
    const my_ulonglong changed = mysql_stmt_affected_rows(stmt);
    // The library reports -1 for an error or an unfetched result set, so a query that returns rows
    // also ends here with 1.
    if (changed == static_cast<my_ulonglong>(-1) || changed == 0) {
        std::perror("更新失败没有改变！\\n");
        return 1;
    }
    return 0;
}

void PreparedStmt::Close()
{
    // Pointers are nulled after release, so a repeated Close does nothing more.
    if (meta) {
        mysql_free_result(meta);
        meta = nullptr;
    }
    if (stmt) {
        mysql_stmt_close(stmt);
        stmt = nullptr;
    }
    params.clear();
    results.clear();
    lengths.clear();
    paramCount = 0;
    resultCount = 0;
}
