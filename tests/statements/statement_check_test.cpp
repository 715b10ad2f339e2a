// Every statement the program sent while the test suites ran (scripts/test records them in
// the build tree, see data/statementlog.h) is checked on a database holding two companies:
// each read of a company's table goes through a key that starts with the company or branch,
// or is a look-up by a unique key; a statement that does not is refused unless the list below
// names it with its reason. The program sends no DDL and needs no privilege but row reads and
// writes.
#include "support/company_data.h"
#include "support/test_server.h"

#include "data/statementlog.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

// The shape is compared as a whole string with the logged one, so a change of spacing or column
// order in the program's statement needs a change here too. The reason is for the reader; the
// check does not print it.
struct Allowed {
    const char* shape;
    const char* reason;
};

// Statements (as StatementShape gives them) that need no company or branch, with the reason.
const Allowed kAllowed[] = {
    {"select * from companys order by cmp_ucompid",
     "the list of every company, for whoever manages the companies: the table holds one row per company"},
    {"select * from companys order by cmp_ucompid limit ?", "the same list a page at a time"},
    {"select uid, pwd from users where name=?",
     "the older user-table layout, which no page uses: its user names stand for themselves"},
    {"select * from t_baobanhis where umemid=? and uclsid=?",
     "a class id is t_class's primary key, one class of one company: the rows read are that class's"},
    {"select utotalkeshi,ubaobantype from t_baobanhis where umemid=? and uclsid=?", "the same, for one student"},
    {"select * from t_baobanhis where uclsid=? and umemid=?", "the same: one student's history in one class"},
    {"select count(*) from t_baobanhis where umemid=? and uclsid=? and uxuefei=? and utotalkeshi=? and strremark=?",
     "the same: whether an imported row of one class stands already"},
};

// Source files whose functions send a statement that their caller made.
const char* const kPlumbingFiles[] = {
    "src/data/dbbase.cpp",      "src/data/dbbase.h",       "src/data/dbremote.cpp", "src/data/dbremote.h",
    "src/data/preparedstmt.cpp", "src/data/preparedstmt.h", "src/data/remote_txn.h", "src/data/rowbatch.cpp",
    "src/data/rowbatch.h",      "src/data/statementlog.cpp",
};
// Functions elsewhere that run a statement their caller gives.
const char* const kPlumbingFunctions[] = {"BySql", "::CountOne(", "::CountPair(", "::QueryFirstText(", "ReadRows<"};

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
// UTF-8 text have where char is signed.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The path from its last "src/", "tests/" or "bench/" folder on; empty for other files.
std::string SourcePath(const std::string& file)
{
    // The rightmost folder wins. For "/work/src/app/tests/a.cpp" the match "src/" at 6 gives way
    // to "tests/" at 14, and the result is "tests/a.cpp".
    size_t best = std::string::npos;
    for (const char* folder : {"src/", "tests/", "bench/"}) {
        // A match counts only at the start of the path or after a slash, so a folder such as
        // "mysrc/" is not taken for "src/".
        for (size_t at = file.find(folder); at != std::string::npos; at = file.find(folder, at + 1))
            if ((at == 0 || file[at - 1] == '/') && (best == std::string::npos || at > best))
                best = at;
    }
    return best == std::string::npos ? std::string() : file.substr(best);
}

// The file is kept without its line number, so that it can be compared with the plumbing list.
struct Frame {
    std::string function, file;
};

// Function and file of each offset of the executable (innermost inlined frame first).
std::map<std::string, std::vector<Frame>> Resolve(const QString& exe, const std::set<std::string>& offsets)
{
    // Keys are offsets in the form the log uses, in hex without "0x" and leading zeros. If
    // addr2line cannot run, the map stays empty and SentByProgram counts each statement as the
    // program's.
    std::map<std::string, std::vector<Frame>> out;
    if (offsets.empty())
        return out;
    // The parsing below depends on these options: -a prints the address before its frames, -f adds
    // a function line before each file line, -i lists the inlined frames too, and -C gives
    // readable C++ names.
    QStringList args{"-f", "-C", "-i", "-a", "-e", exe};
    for (const auto& o : offsets)
        args << QString::fromStdString("0x" + o);
    QProcess p;
    p.start("addr2line", args);
    // Waits without a time limit, since resolving many offsets in a large executable can take
    // longer than Qt's default.
    p.waitForFinished(-1);
    std::istringstream in(p.readAllStandardOutput().toStdString());
    std::string line, current;
    std::vector<std::string> pending;
    while (std::getline(in, line)) {
        // An address line opens a new group. "0x0000000000001a2b" is cut to "1a2b", the spelling
        // under which the stack's offsets are looked up.
        if (line.rfind("0x", 0) == 0) {
            size_t k = 2;
            while (k < line.size() && line[k] == '0')
                ++k;
            current = line.substr(k);
            // An address of zeros alone would be stripped to nothing, so one digit is put back.
            if (current.empty())
                current = "0";
            // Creates the entry even if no frame follows, and drops a half-read pair left from the
            // address before.
            out[current];
            pending.clear();
            continue;
        }
        pending.push_back(line);
        if (pending.size() == 2) {
            out[current].push_back({pending[0], pending[1].substr(0, pending[1].rfind(':'))});
            pending.clear();
        }
    }
    return out;
}

// Whether the first frame that made the statement lies in the program (not in a test).
bool SentByProgram(const std::vector<std::string>& stack, const std::map<std::string, std::vector<Frame>>& frames,
                   std::string& where)
{
    // Walks from the place of the call outwards and stops at the first frame that tells who made
    // the statement.
    for (const auto& offset : stack) {
        auto it = frames.find(offset);
        if (it == frames.end())
            continue;
        for (const Frame& f : it->second) {
            const std::string path = SourcePath(f.file);
            // Frames from outside the three source folders, such as library code, say nothing
            // about the sender.
            if (path.empty())
                continue;
            // A test frame decides at once. With a stack of dbremote.cpp below a test file, the
            // plumbing is passed over and the statement is the test's own.
            if (path.rfind("src/", 0) != 0) {
                where = path;
                return false;
            }
            // Files must match by their whole path, functions by a part of their name. Such a
            // frame is skipped so that the caller who composed the statement is named in the
            // report.
            bool plumbing = false;
            for (const char* file : kPlumbingFiles)
                plumbing = plumbing || path == file;
            for (const char* fn : kPlumbingFunctions)
                plumbing = plumbing || f.function.find(fn) != std::string::npos;
            if (plumbing)
                continue;
            where = path + " " + f.function.substr(0, f.function.find('('));
            return true;
        }
    }
    where = "(no source frame)";
    // With no telling frame the statement counts as the program's, so that it is checked rather
    // than silently left out.
    return true;
}

// The example is a recorded statement text that can be given to EXPLAIN; the shape, which is the
// map's key, is used for comparing.
struct Sent {
    std::string example, where;
};

// Turns the recorded logs into one entry per statement shape, which the test below then judges.
class StatementCheck : public ::testing::Test {
protected:
    // The program's statements by shape, from every log file of the folder.
    void ReadLogs(const QString& folder, std::map<std::string, Sent>& sent)
    {
        struct Entry {
            std::string shape, example;
            std::vector<std::string> stack;
        };
        // Offsets mean something only within their own executable. Grouping by it also lets
        // addr2line run once per program instead of once per statement.
        std::map<QString, std::vector<Entry>> byExe;
        for (const QString& name : QDir(folder).entryList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            // Set by the "exe" line of a log and valid for the statement lines after it; each file
            // starts without one.
            QString exe;
            while (!f.atEnd()) {
                const std::string line = f.readLine().toStdString();
                // The last line of a program killed while writing it is not whole.
                if (line.empty() || line.back() != '\n')
                    continue;
                std::vector<std::string> parts;
                std::string part;
                // Cuts the line end first, so that the last field does not carry it into an offset
                // or a statement.
                std::istringstream ls(line.substr(0, line.find_last_not_of("\r\n") + 1));
                while (std::getline(ls, part, '\t'))
                    parts.push_back(part);
                // A line is either "exe", tab, path, or a statement: shape, tab, example and, if
                // there is a stack, tab and offsets separated by commas.
                if (parts.size() == 2 && parts[0] == "exe") {
                    exe = QString::fromStdString(parts[1]);
                    continue;
                }
                if (parts.size() < 2)
                    continue;
                Entry e{parts[0], parts[1], {}};
                if (parts.size() > 2) {
                    std::istringstream ss(parts[2]);
                    while (std::getline(ss, part, ','))
                        e.stack.push_back(part);
                }
                byExe[exe].push_back(std::move(e));
            }
        }
        for (const auto& [exe, entries] : byExe) {
            // A set, as many statements share frames and each offset needs resolving just once.
            std::set<std::string> offsets;
            for (const auto& e : entries)
                offsets.insert(e.stack.begin(), e.stack.end());
            const auto frames = Resolve(exe, offsets);
            for (const auto& e : entries) {
                std::string where;
                // The first example of a shape is kept, since emplace leaves an existing entry
                // alone. A shape that only tests sent never enters the map.
                if (SentByProgram(e.stack, frames, where))
                    sent.emplace(e.shape, Sent{e.example, where});
            }
        }
    }
};

// Splits at everything but letters, digits and underscores: "select * from `users` u where
// u.name=?" gives select, from, users, u, where, u, name. Table names and aliases can then be
// found by position.
std::vector<std::string> Words(const std::string& shape)
{
    std::vector<std::string> words;
    std::string w;
    // The added space ends the last word, which would otherwise never be stored.
    for (char c : shape + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '`') {
            // Backticks are dropped without ending the word, so a quoted name equals the same name
            // unquoted.
            if (c != '`')
                w += c;
        } else if (!w.empty()) {
            words.push_back(Lower(w));
            w.clear();
        }
    }
    return words;
}

// Words that can follow a table name without being its alias. In "from users where" the word after
// the table must not become a name for it; a keyword missing here would be recorded as an alias.
const std::set<std::string> kNotAlias = {
    "where", "join", "left", "right", "inner", "outer", "cross", "straight_join", "on", "using", "set", "group",
    "order", "limit", "values", "value", "union", "for", "lock", "natural", "having", "select", "as", "and", "or",
    "partition", "use", "force", "ignore", "into", "from", "window", "returning", "except", "intersect", "with"};

// What the schema says of one table. Key and column names keep the schema's spelling, as EXPLAIN's
// names are looked up in them directly; BindsColumn lowers a column itself.
struct TableInfo {
    std::set<std::string> owners;
    // Key name -> its columns in order; the unique keys.
    std::map<std::string, std::vector<std::string>> keys;
    // Names out of the keys map whose entries admit no duplicates.
    std::set<std::string> unique;
};

// Whether the statement binds the column by equality ("col=?", "t.col = x.y", "col in (?)").
bool BindsColumn(const std::string& shape, const std::string& column)
{
    // The shape is searched as it stands, so it has to be in lower case already, as the shapes in
    // the list above are.
    const std::string c = Lower(column);
    for (size_t at = shape.find(c); at != std::string::npos; at = shape.find(c, at + 1)) {
        // Accepts whole names alone: "ucompid" inside "cmp_ucompid=?" follows an underscore and is
        // passed over, and the search goes on behind it.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(shape[at - 1])) || shape[at - 1] == '_'))
            continue;
        size_t k = at + c.size();
        if (k < shape.size() && (std::isalnum(static_cast<unsigned char>(shape[k])) || shape[k] == '_'))
            continue;
        // Stops at the end of the text at the latest, so the compare calls below always get a
        // valid position.
        while (k < shape.size() && shape[k] == ' ')
            ++k;
        // Needs the equals sign directly after the name, so "col<=?" and "col>?" do not count as
        // binding it.
        if (k < shape.size() && shape[k] == '=' && (k + 1 >= shape.size() || shape[k + 1] != '='))
            return true;
        // The space or bracket belongs to the pattern, so that a longer word beginning with "in"
        // is not mistaken for the operator.
        if (shape.compare(k, 3, "in ") == 0 || shape.compare(k, 3, "in(") == 0)
            return true;
    }
    return false;
}

// A key that the statement can seek with, its cost bounded by one company: it reaches an owner
// column through columns bound by equality, or it is unique and bound whole.
bool KeyServesCompany(const TableInfo& info, const std::string& key, const std::string& shape)
{
    auto it = info.keys.find(key);
    // A key name that the schema query did not give for this table proves nothing and does not
    // serve.
    if (it == info.keys.end())
        return false;
    // Stays true while every column so far is bound. With the key (uMemId, uLibId), uLibId an
    // owner and "umemid=?" in the shape, the first column keeps it true and the second then
    // returns true.
    bool bound = true;
    for (const std::string& column : it->second) {
        if (info.owners.count(column) && (bound || BindsColumn(shape, column)))
            return true;
        bound = bound && BindsColumn(shape, column);
    }
    // Reached when no owner column decided it. A unique key bound in all its columns finds at most
    // a few rows, whichever company they belong to.
    return bound && info.unique.count(key);
}

// The statement with every "?" mark outside quotes as the text '1', which any column compares
// with through its key.
std::string WithValues(const std::string& sql)
{
    std::string out;
    // The quote character now open, or 0 outside quotes. "a=? and b='?'" becomes "a='1' and
    // b='?'", as the second mark is plain text.
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out += c;
            // Copies the escaped character along with its backslash, so that an escaped quote does
            // not end the text early.
            if (c == '\\' && i + 1 < sql.size())
                out += sql[++i];
            else if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            // Backticks count as quotes too, which keeps a mark within a quoted name unchanged.
            quote = c;
            out += c;
        } else if (c == '?') {
            out += "'1'";
        } else {
            out += c;
        }
    }
    return out;
}

// Explains each recorded statement on a filled database and walks the plan for reads of company
// tables. Faults are collected over all statements and reported at the end, so one run shows them
// all.
TEST_F(StatementCheck, EveryCompanyStatementReadsThroughAKeyOfItsCompany)
{
    const char* folder = std::getenv("TESSEL_STATEMENT_LOG");
    ASSERT_TRUE(folder && *folder) << "TESSEL_STATEMENT_LOG not set: run the tests with scripts/test";
    std::map<std::string, Sent> sent;
    ReadLogs(QString::fromUtf8(folder), sent);
    // Without this an empty log folder would pass, as there would be nothing to refuse.
    ASSERT_FALSE(sent.empty()) << "no statement of the program was recorded in " << folder;

    testsupport::TestDatabase db;
    ASSERT_TRUE(db.Ok()) << db.Error();
    std::string error;
    MYSQL* conn = testsupport::ConnectAdmin(error, db.Name().c_str());
    ASSERT_NE(conn, nullptr) << error;
    // Declared after db, so the connection is closed before the test database object is destroyed.
    std::unique_ptr<MYSQL, void (*)(MYSQL*)> owned(conn, mysql_close);
    // Returns the error as text; an empty one means success. The plans below depend on the tables
    // holding rows.
    error = testsupport::FillTwoCompanies(conn, 4000);
    ASSERT_EQ(error, "");

    // Company tables: those with an owner column; their keys' first columns.
    std::map<std::string, TableInfo> tables;
    {
        // The sort by SEQ_IN_INDEX is needed: the rows are appended one by one, and
        // KeyServesCompany relies on the columns standing in key order.
        const std::string sql = "select TABLE_NAME, INDEX_NAME, COLUMN_NAME, NON_UNIQUE from information_schema.STATISTICS"
                                " where TABLE_SCHEMA = database() order by TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX";
        ASSERT_EQ(mysql_real_query(conn, sql.data(), sql.size()), 0) << mysql_error(conn);
        // Fetches the whole result to the client, which leaves the connection free for the next
        // query.
        MYSQL_RES* res = mysql_store_result(conn);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            // Table names are lowered because Words gives lower-case words to look up here.
            TableInfo& t = tables[Lower(row[0])];
            t.keys[row[1]].push_back(row[2]);
            // The server sends numbers as text; "0" in NON_UNIQUE marks a key without duplicates.
            if (std::string(row[3]) == "0")
                t.unique.insert(row[1]);
        }
        mysql_free_result(res);
        const std::string cols = "select TABLE_NAME, COLUMN_NAME from information_schema.COLUMNS"
                                 " where TABLE_SCHEMA = database()";
        ASSERT_EQ(mysql_real_query(conn, cols.data(), cols.size()), 0) << mysql_error(conn);
        res = mysql_store_result(conn);
        while (MYSQL_ROW row = mysql_fetch_row(res))
            if (testsupport::IsOwnerColumn(row[0], row[1]))
                tables[Lower(row[0])].owners.insert(row[1]);
        mysql_free_result(res);
    }
    // Uses find rather than the index operator, so that asking about an unknown name does not add
    // it to the map.
    auto isCompanyTable = [&](const std::string& t) {
        auto it = tables.find(t);
        return it != tables.end() && !it->second.owners.empty();
    };
    std::map<std::string, std::string> allowed;
    for (const Allowed& a : kAllowed)
        if (*a.shape)
            allowed[a.shape] = a.reason;

    // Kept apart because they fail for different reasons: refused holds reads across companies,
    // ddl holds statements that the program's account may not send.
    std::vector<std::string> refused, ddl;
    std::set<std::string> used;
    // Counts the statements on company tables that reach EXPLAIN, for the failure message only.
    int checked = 0;
    for (const auto& [shape, s] : sent) {
        const std::vector<std::string> words = Words(shape);
        // A shape without any word has no verb to judge, and words[0] below needs one.
        if (words.empty())
            continue;
        const std::string& verb = words[0];
        if (verb == "create" || verb == "alter" || verb == "drop" || verb == "truncate" || verb == "rename" ||
            verb == "grant" || verb == "revoke") {
            if (allowed.count(shape))
                used.insert(shape);
            else
                ddl.push_back(shape + "\n    sent by " + s.where);
            continue;
        }
        // The workstation's account gets SELECT, INSERT, UPDATE and DELETE (scripts/run).
        static const std::set<std::string> kGranted = {"select", "update", "delete", "insert", "replace", "set",
                                                       "begin", "start", "commit", "rollback", "savepoint",
                                                       "release", "show", "with"};
        // Works as a list of what is permitted, so a verb nobody thought of is reported instead of
        // passing unseen.
        if (!kGranted.count(verb)) {
            if (allowed.count(shape))
                used.insert(shape);
            else
                ddl.push_back(shape + "\n    needs more than row reads and writes; sent by " + s.where);
            continue;
        }
        if (verb == "set" || verb == "begin" || verb == "start" || verb == "commit" || verb == "rollback" ||
            verb == "savepoint" || verb == "release" || verb == "show")
            continue;
        // Aliases of the tables it names.
        std::map<std::string, std::string> alias;
        bool company = false;
        // Finds each known table and the name it goes by. In "from t_baobanhis b join" the word b
        // follows the table, is no keyword and no table, and so becomes its alias.
        for (size_t i = 0; i < words.size(); ++i) {
            if (!tables.count(words[i]))
                continue;
            // The table also stands for itself, since EXPLAIN shows the plain name where the
            // statement gives no alias.
            alias[words[i]] = words[i];
            company = company || isCompanyTable(words[i]);
            size_t next = i + 1;
            if (next < words.size() && words[next] == "as")
                ++next;
            if (next < words.size() && !kNotAlias.count(words[next]) && !tables.count(words[next]))
                alias[words[next]] = words[i];
        }
        // Statements that name no table with an owner column have no company to keep to.
        if (!company)
            continue;
        // An insert of values reads nothing.
        if ((verb == "insert" || verb == "replace") &&
            std::find(words.begin(), words.end(), "select") == words.end())
            continue;
        ++checked;
        // Explains the recorded example, not the shape. Its marks need values because the text is
        // sent as a plain query, with no parameters bound to it.
        const std::string explain = "explain format=json " + WithValues(s.example);
        // A statement that cannot be explained cannot be judged either, so it is refused unless
        // the list names it.
        if (mysql_real_query(conn, explain.data(), explain.size()) != 0) {
            if (!allowed.count(shape))
                refused.push_back(shape + "\n    EXPLAIN failed: " + mysql_error(conn) + "\n    sent by " + s.where);
            else
                used.insert(shape);
            continue;
        }
        MYSQL_RES* res = mysql_store_result(conn);
        std::string json;
        if (MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr)
            json = row[0] ? row[0] : "";
        if (res)
            mysql_free_result(res);
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        std::vector<std::string> faults;
        // A std::function rather than auto, because the lambda calls itself to go down the nested
        // plan.
        std::function<void(const rapidjson::Value&)> walk = [&](const rapidjson::Value& v) {
            if (v.IsArray()) {
                for (const auto& e : v.GetArray())
                    walk(e);
                return;
            }
            if (!v.IsObject())
                return;
            // MySQL gives this message in place of a table read when a delete has no condition, so
            // the table check below would see nothing.
            if (v.HasMember("message") && v["message"].IsString() &&
                std::string(v["message"].GetString()) == "Deleting all rows")
                faults.push_back("deletes every row of the table");
            if (v.HasMember("table_name") && v["table_name"].IsString()) {
                // EXPLAIN names a table by its alias where it has one, which is why the name goes
                // through the alias map.
                const std::string name = Lower(v["table_name"].GetString());
                auto a = alias.find(name);
                const std::string table = a == alias.end() ? std::string() : a->second;
                // Names such as "<derived2>" stand for a temporary result and have no keys of the
                // schema.
                if (name.empty() || name[0] == '<') {
                    // A derived table or subquery: its own tables are read below.
                } else if (table.empty()) {
                    // An unresolved name is a fault, so a gap in the alias search shows up instead
                    // of hiding a read.
                    faults.push_back("cannot tell the table of " + name);
                } else if (isCompanyTable(table)) {
                    const TableInfo& info = tables[table];
                    const std::string access = v.HasMember("access_type") ? v["access_type"].GetString() : "";
                    const std::string key = v.HasMember("key") && v["key"].IsString() ? v["key"].GetString() : "";
                    std::string parts;
                    bool ownerPart = false;
                    if (v.HasMember("used_key_parts") && v["used_key_parts"].IsArray())
                        for (const auto& part : v["used_key_parts"].GetArray()) {
                            // Joins the key columns in use, in the form "uCompId,uId", for the
                            // comparison with the whole key and for the report.
                            parts += (parts.empty() ? "" : ",") + std::string(part.GetString());
                            ownerPart = ownerPart || info.owners.count(part.GetString());
                        }
                    // Only these access types look rows up by value. A walk through a whole index
                    // or table also may name a key, but does not count as a seek.
                    const bool seek = !key.empty() && (access == "ref" || access == "range" || access == "ref_or_null");
                    // The first three read at most one row for each look-up, so they pass without
                    // an owner column; a seek must use one.
                    bool ok = access == "const" || access == "system" || access == "eq_ref" || (seek && ownerPart);
                    // A unique key pinned whole (a single-table update or delete shows it as a range).
                    if (!ok && seek && info.unique.count(key) && v.HasMember("rows") && v["rows"].IsNumber() &&
                        v["rows"].GetDouble() <= 100) {
                        // Compares the columns in use with all columns of the key: for a unique
                        // key (a, b) the text "a,b" passes, while "a" alone fails.
                        auto k = info.keys.find(key);
                        ok = k != info.keys.end() && parts == [&] {
                            std::string all;
                            for (const auto& c : k->second)
                                all += (all.empty() ? "" : ",") + c;
                            return all;
                        }();
                    }
                    // On tables this small a key of the company may lose to a scan or to another
                    // key: a key that the statement can seek within its company is what counts.
                    if (!ok && v.HasMember("possible_keys") && v["possible_keys"].IsArray())
                        for (const auto& k : v["possible_keys"].GetArray())
                            ok = ok || KeyServesCompany(info, k.GetString(), shape);
                    // Reached after all three chances: the access itself, the unique key and the
                    // possible keys. The text names what the server chose, with the key parts in
                    // brackets.
                    if (!ok)
                        faults.push_back(table + " read by " + (access.empty() ? "?" : access) +
                                         (key.empty() ? "" : " on " + key + (parts.empty() ? "" : "(" + parts + ")")) +
                                         " without its company, branch or a unique key");
                }
            }
            // Goes into every member, also those of a table just judged, since the plans of
            // subqueries can hang below it.
            for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
                walk(m->value);
        };
        walk(doc);
        if (faults.empty())
            continue;
        // The list is asked only once faults are found, so an entry excuses the whole statement
        // and not a single table of it.
        if (allowed.count(shape)) {
            used.insert(shape);
            continue;
        }
        std::string text = shape;
        for (const auto& f : faults)
            text += "\n    " + f;
        refused.push_back(text + "\n    sent by " + s.where);
    }
    std::string report;
    for (const auto& r : refused)
        report += "\n  " + r;
    // The report carries each shape, its faults and the sender, so the statement can be found in
    // the sources.
    EXPECT_TRUE(refused.empty()) << refused.size() << " of " << checked
                                 << " statements on company tables read rows of every company:" << report;
    std::string ddlReport;
    for (const auto& d : ddl)
        ddlReport += "\n  " + d;
    EXPECT_TRUE(ddl.empty()) << "the program changes the schema or needs more than row reads and writes:" << ddlReport;
    std::string stale;
    // An entry is stale when its shape was not sent in this run. Running just part of the test
    // suites can therefore make a valid entry appear here.
    for (const auto& [shape, reason] : allowed)
        if (!used.count(shape) && !sent.count(shape))
            stale += "\n  " + shape;
    EXPECT_TRUE(stale.empty()) << "allowed statements that the program no longer sends:" << stale;
}

} // namespace
