#pragma once
// The statements the remote store sends, kept for the tests' statement check: when
// TESSEL_STATEMENT_LOG names a folder, each process appends every distinct statement shape,
// one example of it and the call stack that sent it to a file of its own there. Without the
// setting nothing is kept.

#include <string>
#include <string_view>

// Called with each statement just before it goes to the server.
void NoteSentStatement(std::string_view sql);

// The statement with every literal as "?", a list of literals as one, the rows of a
// multi-row VALUES as one and white space as one blank: one shape per statement the code
// builds, whatever values it carries.
std::string StatementShape(std::string_view sql);
