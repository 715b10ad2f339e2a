#pragma once
// Statements built with SQLite's own formatting: %q quotes a text value (UTF-8).

#include <QString>

#include <initializer_list>
#include <string>
#include <vector>

// sqlite3_mprintf into a std::string; empty when the engine cannot allocate.
std::string SqlText(const char* fmt, ...);

// One value of a bound statement: a number, formatted into the statement, or a text,
// bound to a "?" with its length, so that any character (NUL included) arrives whole.
class SqlArg {
public:
    SqlArg(int v) : number(v), real(v) {}
    SqlArg(long long v) : number(v), real(static_cast<double>(v)) {}
    SqlArg(double v) : number(static_cast<long long>(v)), real(v) {}
    SqlArg(const QString& v);
    SqlArg(std::string v) : text(std::move(v)), isText(true) {}
    SqlArg(const char* v) : text(v ? v : ""), isText(true) {}

    long long number = 0;
    double real = 0;
    std::string text;
    bool isText = false;
};

// A statement with "?" marks and the texts bound to them, in order.
struct BoundSql {
    std::string sql;
    std::vector<std::string> texts;
    bool ok = true; // false when the format and the values did not match
};

// The format of SqlText with a text written as '%q' (quotes included): each such text
// becomes a "?" with its value bound; %d and the %f forms are formatted in place.
BoundSql SqlBind(const char* fmt, std::initializer_list<SqlArg> args);
