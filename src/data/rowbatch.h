#pragma once
// Many rows of one kind written with few statements: "<head> (row),(row)...", each row the
// same marks with its own values in their places, each value escaped between single quotes;
// sent whenever it reaches a size, and at the end. One round trip a statement, where a bound
// statement of thousands of marks costs a prepare, an execute and a close. Inside the caller's
// transaction the rows stand or fall with it, exactly as one statement per row would.

#include <functional>
#include <string>
#include <vector>

class CDBRemote;

class RowBatch {
public:
    // rowMarks: one row's "(?, ?, now(), ...)" with a "?" for each value Add is given.
    RowBatch(CDBRemote& store, std::string head, const std::string& rowMarks, size_t maxBytes = 256 * 1024);
    // An insert "... RETURNING <id>" (the tail): each statement's first column of every row it
    // made goes to returned, in the order the rows were added.
    RowBatch(CDBRemote& store, std::string head, const std::string& rowMarks, std::string tail,
             std::function<int(int id)> returned, size_t maxBytes = 256 * 1024);
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    // 0, or the code of the statement sent (the store's error text says why).
    [[nodiscard]] int Add(const std::vector<std::string>& values);
    // Sends what is gathered; 0 when there was nothing.
    [[nodiscard]] int Flush();

private:
    CDBRemote& store;
    std::string head;
    // The row's text between its marks: one more than the marks.
    std::vector<std::string> pieces;
    std::string sql;
    size_t maxBytes;
    std::string tail;
    std::function<int(int id)> returned;
};
