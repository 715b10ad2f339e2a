#pragma once
// Many rows of one kind written with few statements: "<head> (row),(row)...", sent whenever
// it reaches a size, and at the end. Inside the caller's transaction the rows stand or fall
// with it, exactly as one statement per row would.

#include <string>

class CDBRemote;

class RowBatch {
public:
    RowBatch(CDBRemote& store, std::string head, size_t maxBytes = 256 * 1024);
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    // 0, or the code of the statement sent (the store's error text says why).
    int Add(const std::string& row);
    // Sends what is gathered; 0 when there was nothing.
    int Flush();

private:
    CDBRemote& store;
    std::string head;
    std::string sql;
    size_t maxBytes;
};
