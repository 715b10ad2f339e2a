#pragma once
// Statements built with SQLite's own formatting: %q quotes a text value (UTF-8).

#include <string>

// sqlite3_mprintf into a std::string; empty when the engine cannot allocate.
std::string SqlText(const char* fmt, ...);
