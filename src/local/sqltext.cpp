/*
 * Builds SQLite statements: SqlText formats its values into the string, while SqlBind formats
 * numbers in place and collects texts behind "?" marks. SqlBind scans the format once, pairing
 * conversions with values in order, and the first mismatch clears ok and ends the scan.
 */
#include "local/sqltext.h"

#include "data/text/textutil.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstring>
#include <memory>

std::string SqlText(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::unique_ptr<char, decltype(&sqlite3_free)> text(sqlite3_vmprintf(fmt, args), &sqlite3_free);
    va_end(args);
    return text ? std::string(text.get()) : std::string();
}

SqlArg::SqlArg(const QString& v) : text(WideToUtf8(v)), isText(true) {}

// "id=%05d and n='%q'" with 42 and "x" gives "id=00042 and n=?" and texts {"x"}.
BoundSql SqlBind(const char* fmt, std::initializer_list<SqlArg> args)
{
    BoundSql out;
    const SqlArg* next = args.begin();
    auto take = [&](bool wantText) -> const SqlArg* {
        if (next == args.end() || next->isText != wantText) {
            out.ok = false;
            return nullptr;
        }
        return next++;
    };
    for (const char* p = fmt; *p && out.ok; ++p) {
        // Both quotes must touch the %q: in '%%%q' it reaches the number branch, where a text
        // value clears ok.
        if (std::strncmp(p, "'%q'", 4) == 0) {
            if (const SqlArg* a = take(true)) {
                out.sql += '?';
                out.texts.push_back(a->text);
            }
            p += 3;
            continue;
        }
        if (*p != '%') {
            out.sql += *p;
            continue;
        }
        if (p[1] == '%') {
            out.sql += '%';
            ++p;
            continue;
        }
        // A number: flags, width and precision as written, the length modifier dropped.
        std::string conversion = "%";
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.", *q))
            conversion += *q++;
        // Dropped because the value is held as a long long, so "lld" is appended whatever length
        // was written.
        while (*q == 'l')
            ++q;
        const SqlArg* a = take(false);
        if (!a)
            break;
        std::unique_ptr<char, decltype(&sqlite3_free)> piece(nullptr, &sqlite3_free);
        if (*q == 'd')
            piece.reset(sqlite3_mprintf((conversion + "lld").c_str(), a->number));
        else if (*q == 'f')
            piece.reset(sqlite3_mprintf((conversion + "f").c_str(), a->real));
        else
            out.ok = false;
        if (piece)
            out.sql += piece.get();
        p = q;
    }
    // Values left over are a mismatch too.
    if (next != args.end())
        out.ok = false;
    return out;
}
