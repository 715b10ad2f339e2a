/*
 * Writes each distinct pair of statement shape and call stack once per process. NoteSentStatement
 * gets the log from Log, which opens it on the first call, keeps the stack frames that lie in the
 * executable, and uses the shape with the stack as the key. An exe line is written at opening;
 * each entry after it holds shape, example and stack, separated by tabs.
 */
#include "data/statementlog.h"

#include "data/dbremote.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

struct StatementLog {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::unordered_set<std::string> seen;
    // Load address of the executable; frames are written as offsets from it, so they do not depend
    // on where the program was loaded.
    const char* base = nullptr;
    // The executable's loaded segments: frames outside them are the system's libraries.
    const char* low = nullptr;
    const char* high = nullptr;
};

// Called by dl_iterate_phdr for one loaded object after another: 0 goes on to the next, 1 ends the
// walk once the object at base is found.
int FindExecutable(dl_phdr_info* info, size_t, void* data)
{
    auto* log = static_cast<StatementLog*>(data);
    if (reinterpret_cast<const char*>(info->dlpi_addr) != log->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const char* from = log->base + ph.p_vaddr;
        const char* to = from + ph.p_memsz;
        // The range runs from the lowest segment start to the highest segment end, whatever order
        // the segments come in.
        if (!log->low || from < log->low)
            log->low = from;
        if (!log->high || to > log->high)
            log->high = to;
    }
    return 1;
}

StatementLog* Log()
{
    // Runs once, on the first call, while other threads wait for it, so a later change of the
    // environment has no effect. The log is not deleted, so it outlives every other static object.
    static StatementLog* log = []() -> StatementLog* {
        const char* folder = std::getenv("TESSEL_STATEMENT_LOG");
        if (!folder || !*folder)
            return nullptr;
        auto* made = new StatementLog;
        const std::string path = std::string(folder) + "/" + std::to_string(getpid()) + ".log";
        made->file = std::fopen(path.c_str(), "a");
        // Unbuffered, so that an entry is one write: a program killed in the middle of a
        // buffered one left half a statement in its log.
        if (made->file)
            std::setvbuf(made->file, nullptr, _IONBF, 0);
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&NoteSentStatement), &info) != 0)
            made->base = static_cast<const char*>(info.dli_fbase);
        // Needs base set before it, since FindExecutable picks the object by that address.
        dl_iterate_phdr(FindExecutable, made);
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (made->file && n > 0)
            std::fprintf(made->file, "exe\t%.*s\n", static_cast<int>(n), exe);
        return made;
    }();
    return log;
}

// Tabs separate the fields and a newline ends an entry, so neither may occur inside a statement.
std::string OneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// The dot keeps "a.b" one word, and bytes from 0x80 up keep UTF-8 names whole.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

// One pass that folds lists as soon as they appear in the output. "values (1, 'a'), (2, 'b');"
// first gives "values (?, ?", cut to "values (?"; the second row then ends in the same "(?)" as
// the first and is dropped, which leaves "values (?)".
std::string StatementShape(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    const size_t n = sql.size();
    auto lastIs = [&](std::string_view tail) {
        return out.size() >= tail.size() && std::string_view(out).substr(out.size() - tail.size()) == tail;
    };
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(sql[i])))
                ++i;
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        if (c == '\'' || c == '"') {
            // A quoted text, with backslash escapes and doubled quotes.
            ++i;
            while (i < n) {
                if (sql[i] == '\\' && i + 1 < n) {
                    i += 2;
                } else if (sql[i] == c) {
                    // A doubled quote stays inside the text, so 'it''s' is one literal and gives
                    // one "?".
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            out += '?';
        } else if (c == '`') {
            // A name in backquotes keeps its case; without a closing one, the rest of the
            // statement is copied.
            const size_t end = sql.find('`', i + 1);
            const size_t stop = end == std::string_view::npos ? n : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop;
            // Takes 1.5 or 0x1F as one literal. Digits within a name such as col2 are consumed by
            // the word branch below.
            continue;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && (out.empty() || !IsWordChar(out.back()))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            out += '?';
        } else if (IsWordChar(c)) {
            while (i < n && IsWordChar(sql[i]))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
            continue;
        } else {
            out += c;
            ++i;
        }
        // A list of literals is one: "?, ?, ?" -> "?"; a row of rows: "(...), (...)" -> "(...)".
        if (out.back() == '?') {
            for (std::string_view sep : {", ?", ",?"}) {
                const std::string twice = std::string("?") + std::string(sep);
                // Only the separator and the second mark are cut, so the first "?" stays to meet
                // the next literal.
                if (lastIs(twice))
                    out.resize(out.size() - sep.size());
            }
        }
        if (out.back() == ')') {
            // "(x), (x)" with the same group twice: drop the second.
            size_t depth = 0, open = std::string::npos;
            // Walks back to the bracket that matches the last one, counting nested pairs. Without
            // a match, open stays npos and nothing is folded.
            for (size_t k = out.size(); k-- > 0;) {
                if (out[k] == ')')
                    ++depth;
                else if (out[k] == '(' && --depth == 0) {
                    open = k;
                    break;
                }
            }
            if (open != std::string::npos) {
                const std::string group = out.substr(open);
                size_t sep = open;
                while (sep > 0 && out[sep - 1] == ' ')
                    --sep;
                // Only a group directly after a comma can be a further row; in "f(?), f(?)" the
                // name stands between, so both calls stay.
                if (sep > 0 && out[sep - 1] == ',') {
                    size_t prevEnd = sep - 1;
                    while (prevEnd > 0 && out[prevEnd - 1] == ' ')
                        --prevEnd;
                    // Cutting at prevEnd removes the comma, the blanks around it and the second
                    // group together.
                    if (prevEnd >= group.size() && out.compare(prevEnd - group.size(), group.size(), group) == 0)
                        out.resize(prevEnd);
                }
            }
        }
    }
    // A statement gives the same shape with or without its closing semicolon.
    while (!out.empty() && (out.back() == ' ' || out.back() == ';'))
        out.pop_back();
    return out;
}

void NoteSentStatement(std::string_view sql)
{
    StatementLog* log = Log();
    if (!log || !log->file)
        return;
    void* frames[32];
    const int depth = backtrace(frames, 32);
    std::string stack;
    // Frame 0 is this function itself, the same for each entry, so the stack starts at its caller.
    for (int i = 1; i < depth; ++i) {
        const char* at = static_cast<const char*>(frames[i]);
        if (at < log->low || at >= log->high)
            continue;
        // The call instruction, not the one after it.
        char hex[32];
        std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(at - log->base - 1));
        stack += stack.empty() ? "" : ",";
        stack += hex;
    }
    const std::string shape = OneLine(StatementShape(sql));
    // The shape and stack are built before the lock; it covers the set and the write, so threads
    // cannot both log the same key.
    std::lock_guard<std::mutex> lock(log->mutex);
    // The same shape sent from two places has two stacks and gets two entries; a repeat of both is
    // dropped here.
    if (!log->seen.insert(shape + '\t' + stack).second)
        return;
    const std::string entry = shape + '\t' + OneLine(RedactStatement(std::string(sql))) + '\t' + stack + '\n';
    std::fwrite(entry.data(), 1, entry.size(), log->file);
}
