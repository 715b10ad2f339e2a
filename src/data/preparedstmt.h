#pragma once
// A prepared statement of the remote store with text parameters.

#include <mysql.h>

#include <string>
#include <vector>

class PreparedStmt {
public:
    PreparedStmt() = default;
    PreparedStmt(const PreparedStmt&) = delete;
    PreparedStmt& operator=(const PreparedStmt&) = delete;
    ~PreparedStmt() { Close(); }

    // 0 when prepared, else 1.
    [[nodiscard]] int Prepare(MYSQL* conn, const std::string& sql);
    // Binds parameter `index` (0-based) to the text; the text must outlive Execute.
    [[nodiscard]] int BindText(int index, const std::string& text);
    // 0 only when the statement changed at least one row.
    [[nodiscard]] int Execute();
    // Binds and runs: 0, or the server's error code (Error() says why); any row count.
    [[nodiscard]] int Run();
    unsigned long long AffectedRows() const;
    const char* Error() const;
    void Close();

    [[nodiscard]] int ParamCount() const { return paramCount; }
    // The server's code of a failed Prepare (0 when it gave none).
    [[nodiscard]] int PrepareCode() const { return prepareCode; }

private:
    MYSQL_STMT* stmt = nullptr;
    std::vector<MYSQL_BIND> params;
    std::vector<MYSQL_BIND> results;
    std::vector<unsigned long> lengths;
    MYSQL_RES* meta = nullptr;
    int paramCount = 0;
    int resultCount = 0;
    int prepareCode = 0;
    std::string prepareError;
};
