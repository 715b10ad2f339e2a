#include "test_server.h"
#include "wait.h"

#include "platform/appdir.h"
#include "platform/protect.h"

#include <mysql.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace testsupport {

bool ServerSettings(RemoteSettings& out, std::string& why)
{
    const char* host = std::getenv("TESSEL_TEST_DB_HOST");
    const char* port = std::getenv("TESSEL_TEST_DB_PORT");
    const char* user = std::getenv("TESSEL_TEST_DB_USER");
    const char* pwd = std::getenv("TESSEL_TEST_DB_PASSWORD");
    if (!host || !port || !user || !pwd) {
        why = "TESSEL_TEST_DB_* not set: run the tests with scripts/test, which starts the server";
        return false;
    }
    out.host = QString::fromUtf8(host);
    out.port = std::atoi(port);
    out.user = QString::fromUtf8(user);
    out.password = QString::fromUtf8(pwd);
    return true;
}

MYSQL* ConnectAdmin(std::string& error, const char* database, bool multiStatements, int port)
{
    RemoteSettings s;
    if (!ServerSettings(s, error))
        return nullptr;
    if (port != 0)
        s.port = port;
    MYSQL* conn = mysql_init(nullptr);
    mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A suite outlives a cluster node going away: its admin connection comes back on its own.
    const my_bool reconnect = 1;
    mysql_options(conn, MYSQL_OPT_RECONNECT, &reconnect);
    if (!mysql_real_connect(conn, s.host.toUtf8().constData(), s.user.toUtf8().constData(),
                            s.password.toUtf8().constData(), database, static_cast<unsigned>(s.port), nullptr,
                            multiStatements ? CLIENT_MULTI_STATEMENTS : 0)) {
        error = mysql_error(conn);
        mysql_close(conn);
        return nullptr;
    }
    // On a cluster node, reads first wait for what the cluster committed: a suite's state is
    // read after the writes of its test, whichever node took them.
    static const char kCausalReads[] = "SET SESSION wsrep_sync_wait=3";
    if (mysql_query(conn, kCausalReads) == 0)
        mysql_options(conn, MYSQL_INIT_COMMAND, kCausalReads);
    return conn;
}

std::string ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return std::string();
}

std::string RunSqlText(MYSQL* conn, const std::string& sql)
{
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        return mysql_error(conn);
    for (;;) {
        if (MYSQL_RES* res = mysql_store_result(conn))
            mysql_free_result(res);
        const int next = mysql_next_result(conn);
        if (next == -1)
            break;
        if (next > 0)
            return mysql_error(conn);
    }
    return std::string();
}

std::string RunSqlFile(MYSQL* conn, const std::string& path)
{
    std::string sql;
    if (std::string error = ReadWholeFile(path, sql); !error.empty())
        return error;
    if (std::string error = RunSqlText(conn, sql); !error.empty())
        return path + ": " + error;
    return std::string();
}

namespace {
using Rows = std::vector<std::vector<std::string>>;

// Runs one statement; empty on success, else the error with the statement.
std::string Run(MYSQL* conn, const std::string& sql)
{
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        return sql.substr(0, 200) + ": " + mysql_error(conn);
    if (MYSQL_RES* res = mysql_store_result(conn))
        mysql_free_result(res);
    return std::string();
}

std::string Query(MYSQL* conn, const std::string& sql, Rows& rows)
{
    rows.clear();
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        return sql.substr(0, 200) + ": " + mysql_error(conn);
    MYSQL_RES* res = mysql_store_result(conn);
    // No rows are an answer only from a statement that gives none; else they were lost on the way.
    if (!res)
        return mysql_field_count(conn) == 0 ? std::string()
                                            : sql.substr(0, 200) + ": no answer: " + mysql_error(conn);
    const unsigned fields = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        std::vector<std::string>& out = rows.emplace_back();
        for (unsigned i = 0; i < fields; ++i)
            out.emplace_back(row[i] ? row[i] : "<null>");
    }
    mysql_free_result(res);
    return std::string();
}

bool IsRetried(unsigned code)
{
    // A cluster's conflict (a DDL of another node, a certification failure), a lock wait, a
    // connection lost with a node.
    return code == 1213 || code == 1205 || code == 2006 || code == 2013;
}

// Runs a step until it fails by other than a conflict or a lost answer (a few times); empty on
// success.
std::string Retried(MYSQL* conn, const std::function<std::string()>& step)
{
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt)
        if ((error = step()).empty() || !IsRetried(mysql_errno(conn)))
            break;
    return error;
}

std::string RunRetried(MYSQL* conn, const std::string& sql)
{
    return Retried(conn, [&] { return Run(conn, sql); });
}

std::string Quoted(const std::string& name)
{
    return "`" + name + "`";
}

std::string Literal(const std::string& text)
{
    return "'" + text + "'"; // only our own database names, which are [a-z0-9_]
}


// The harness's own table in the template: left out of every state and copy.
const char kClaimsTable[] = "tessel_pool_claims";
// Beside the template, in a database of its own: who loads the template, and how it went.
const char kLoadsTable[] = "tessel_template_loads";

std::string HarnessTables()
{
    return " AND TABLE_NAME NOT IN (" + Literal(kClaimsTable) + ")";
}

// Every trigger of a database, by table, in firing order: name, timing, event, statement.
std::string ReadTriggers(MYSQL* conn, const std::string& db, TestDatabase::Triggers& triggers)
{
    triggers.clear();
    Rows rows;
    std::string error = Query(conn,
                              "SELECT EVENT_OBJECT_TABLE, TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION,"
                              " ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=" +
                                  Literal(db) + " ORDER BY EVENT_OBJECT_TABLE, ACTION_ORDER",
                              rows);
    for (auto& r : rows) {
        const std::string table = r[0];
        triggers[table].push_back({r.begin() + 1, r.end()});
    }
    return error;
}

std::string TriggerNames(const std::vector<std::vector<std::string>>& defs)
{
    std::vector<std::string> names;
    for (const auto& d : defs)
        names.push_back(d[0]);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += n + ",";
    return out;
}

// Every table of a database with its rows' checksum, its next id, its shape (columns and
// indexes) and its triggers, the last as the given definitions say (no query).
std::string ReadState(MYSQL* conn, const std::string& db, const TestDatabase::Triggers& triggers,
                      TestDatabase::State& state)
{
    state.clear();
    Rows rows;
    std::string error = Query(conn,
                              "SELECT TABLE_NAME, IFNULL(AUTO_INCREMENT, '') FROM information_schema.TABLES"
                              " WHERE TABLE_SCHEMA=" + Literal(db) + HarnessTables(),
                              rows);
    if (!error.empty())
        return error;
    std::string list;
    for (const auto& r : rows) {
        state[r[0]].autoIncrement = r[1];
        list += (list.empty() ? "" : ", ") + Quoted(db) + "." + Quoted(r[0]);
    }
    if (list.empty())
        return std::string();
    const std::string shapeParts[] = {
        "SELECT TABLE_NAME, MD5(GROUP_CONCAT(CONCAT_WS(',', COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE,"
        " IFNULL(COLUMN_DEFAULT, '~'), EXTRA, IFNULL(COLLATION_NAME, '~')) ORDER BY ORDINAL_POSITION))"
        " FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=" + Literal(db) + " GROUP BY TABLE_NAME",
        "SELECT TABLE_NAME, MD5(GROUP_CONCAT(CONCAT_WS(',', INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE)"
        " ORDER BY INDEX_NAME, SEQ_IN_INDEX)) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=" +
            Literal(db) + " GROUP BY TABLE_NAME",
    };
    for (const std::string& sql : shapeParts) {
        if (!(error = Query(conn, sql, rows)).empty())
            return error;
        for (const auto& r : rows)
            if (state.count(r[0]))
                state[r[0]].shape += r[1] + ";";
    }
    for (const auto& [table, defs] : triggers)
        if (state.count(table))
            state[table].triggers = TriggerNames(defs);
    if (!(error = Query(conn, "CHECKSUM TABLE " + list, rows)).empty())
        return error;
    for (const auto& r : rows) {
        const std::string table = r[0].substr(r[0].find('.') + 1);
        state[table].checksum = r[1];
    }
    return std::string();
}

std::string SetNextId(MYSQL* conn, const std::string& to, const std::string& table,
                      const TestDatabase::TableState& wanted)
{
    if (wanted.autoIncrement.empty())
        return std::string();
    // A copy's next id follows its rows; a suite may have moved it further, a test too.
    const std::string dst = Quoted(to) + "." + Quoted(table);
    std::string next;
    if (std::string error = QueryValue(conn,
                                       "SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA=" +
                                           Literal(to) + " AND TABLE_NAME=" + Literal(table),
                                       next);
        !error.empty())
        return error;
    if (next == wanted.autoIncrement)
        return std::string();
    return Run(conn, "ALTER TABLE " + dst + " AUTO_INCREMENT=" + wanted.autoIncrement);
}

// Only the rows changed: they are put back without rebuilding the table, and the next id
// with one ALTER only where the table has one and it moved.
std::string RefillTable(MYSQL* conn, const std::string& from, const std::string& to, const std::string& table,
                        const TestDatabase::TableState& wanted)
{
    const std::string dst = Quoted(to) + "." + Quoted(table);
    // TRUNCATE fires no delete triggers: putting rows back must not record them as deleted.
    if (std::string error = Run(conn, (wanted.triggers.empty() ? "DELETE FROM " : "TRUNCATE TABLE ") + dst);
        !error.empty())
        return error;
    if (wanted.checksum != "0") {
        // Generated columns take no values: copy the others by name.
        Rows columns;
        if (std::string error = Query(conn,
                                      "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=" +
                                          Literal(from) + " AND TABLE_NAME=" + Literal(table) +
                                          " AND IS_GENERATED='NEVER' ORDER BY ORDINAL_POSITION",
                                      columns);
            !error.empty())
            return error;
        std::string list;
        for (const auto& c : columns)
            list += (list.empty() ? "" : ", ") + Quoted(c[0]);
        if (std::string error = Run(conn, "INSERT INTO " + dst + " (" + list + ") SELECT " + list + " FROM " +
                                              Quoted(from) + "." + Quoted(table));
            !error.empty())
            return error;
    }
    return SetNextId(conn, to, table, wanted);
}

// Drops the table and makes it again as the source database's table, with its rows and the
// given triggers.
std::string CopyTable(MYSQL* conn, const std::string& from, const std::string& to, const std::string& table,
                      const TestDatabase::TableState& wanted, const std::vector<std::vector<std::string>>& triggers)
{
    const std::string dst = Quoted(to) + "." + Quoted(table);
    for (const std::string& sql : {"DROP TABLE IF EXISTS " + dst, "CREATE TABLE " + dst + " LIKE " + Quoted(from) + "." + Quoted(table)}) {
        if (std::string error = Run(conn, sql); !error.empty())
            return error;
    }
    if (std::string error = RefillTable(conn, from, to, table, wanted); !error.empty())
        return error;
    // CREATE TABLE ... LIKE leaves the triggers behind; their bodies name tables of their own
    // database, so they are made again as they stand.
    for (const auto& t : triggers) {
        if (std::string error = Run(conn, "CREATE TRIGGER " + Quoted(to) + "." + Quoted(t[0]) + " " + t[1] + " " +
                                              t[2] + " ON " + dst + " FOR EACH ROW " + t[3]);
            !error.empty())
            return error;
    }
    return std::string();
}

const std::vector<std::vector<std::string>>& TriggersOf(const TestDatabase::Triggers& triggers, const std::string& table)
{
    static const std::vector<std::vector<std::string>> none;
    const auto it = triggers.find(table);
    return it == triggers.end() ? none : it->second;
}

std::string SchemaDigest()
{
    QFile schema(QStringLiteral(TESSEL_SOURCE_DIR "/server/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return std::string();
    return QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex().left(12).toStdString();
}

// The template's state and triggers, read once per process: the template never changes.
struct TemplateInfo {
    std::string error;
    TestDatabase::State state;
    TestDatabase::Triggers triggers;
};

const TemplateInfo& ReadTemplate(MYSQL* conn, const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, TemplateInfo> known;
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(name);
    if (it != known.end())
        return it->second;
    TemplateInfo info;
    info.error = ReadTriggers(conn, name, info.triggers);
    if (info.error.empty())
        info.error = ReadState(conn, name, info.triggers, info.state);
    if (!info.error.empty())
        info.error = "template " + name + ": " + info.error;
    return known[name] = std::move(info);
}

bool IsTriggerStatement(const std::string& sql)
{
    std::string lower;
    for (char c : sql)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("trigger") != std::string::npos;
}
} // namespace

struct TestDatabase::Admin {
    MYSQL* conn = nullptr;
    ~Admin()
    {
        if (conn)
            mysql_close(conn);
    }
};

namespace {
// This process as a loader names itself: a waiter on the same machine can tell whether it lives.
std::string LoaderName()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(getpid());
}

bool LoaderGone(const std::string& owner)
{
    const std::string self = LoaderName();
    const size_t colon = owner.rfind(':');
    if (colon == std::string::npos || owner.compare(0, colon, self, 0, self.rfind(':')) != 0)
        return false; // another machine's: only its own end tells
    const pid_t pid = std::atoi(owner.c_str() + colon + 1);
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// Any text between single quotes.
std::string TextLiteral(MYSQL* conn, const std::string& text)
{
    std::string out(2 * text.size() + 1, '\0');
    out.resize(mysql_real_escape_string(conn, out.data(), text.data(), text.size()));
    return "'" + out + "'";
}

// Loads server/schema.sql into a fresh template, again from the start after a conflict.
std::string LoadTemplate(MYSQL* conn, const std::string& templateName)
{
    const std::string db = Quoted(templateName);
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const std::string& sql : {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db + " CHARACTER SET utf8mb4",
                                       "USE " + db})
            if (!(error = Run(conn, sql)).empty())
                break;
        if (error.empty())
            error = RunSqlFile(conn, TESSEL_SOURCE_DIR "/server/schema.sql");
        if (error.empty())
            error = Run(conn, "CREATE TABLE " + db + "." + kClaimsTable +
                                  " (slot INT PRIMARY KEY, owner VARCHAR(64) NOT NULL)");
        if (error.empty() || !IsRetried(mysql_errno(conn)))
            break;
    }
    return error;
}
} // namespace

std::string QueryValue(MYSQL* conn, const std::string& sql, std::string& value)
{
    Rows rows;
    if (std::string error = Retried(conn, [&] { return Query(conn, sql, rows); }); !error.empty())
        return error;
    if (rows.empty() || rows[0].empty())
        return sql.substr(0, 200) + ": no row";
    value = rows[0][0];
    return std::string();
}

std::string TemplateLoads(MYSQL* conn, const std::string& templateName, std::string& error)
{
    const std::string harness = templateName + "_h";
    std::string tables;
    error = QueryValue(conn, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=" + Literal(harness) +
                                 " AND TABLE_NAME=" + Literal(kLoadsTable),
                       tables);
    const std::string loads = Quoted(harness) + "." + kLoadsTable;
    if (error.empty() && tables == "0") {
        // The processes that race here make it together.
        error = RunRetried(conn, "CREATE DATABASE IF NOT EXISTS " + Quoted(harness) + " CHARACTER SET utf8mb4");
        if (error.empty())
            error = RunRetried(conn, "CREATE TABLE IF NOT EXISTS " + loads +
                                         " (name VARCHAR(64) PRIMARY KEY, owner VARCHAR(300) NOT NULL,"
                                         " state VARCHAR(16) NOT NULL, reason TEXT NOT NULL)");
    }
    return loads;
}

std::string EnsureTemplate(std::string& templateName)
{
    const QByteArray fromEnv = qgetenv("TESSEL_TEST_DB_TEMPLATE");
    templateName = fromEnv.isEmpty() ? "tessel_tpl_" + SchemaDigest() : fromEnv.toStdString();
    std::string error;
    MYSQL* conn = ConnectAdmin(error, nullptr, true);
    if (!conn)
        return error;
    // One row per template: the process whose insert lands loads it, the others wait for its
    // state. A row, not a CREATE DATABASE that fails for all but one: on a cluster the losers'
    // DDL still runs on every node and aborts the loader's statements.
    const std::string loads = TemplateLoads(conn, templateName, error);
    const std::string self = LoaderName();
    Rows rows;
    // Loads the template under this process's claim and records how it went.
    auto load = [&] {
        const std::string failed = LoadTemplate(conn, templateName);
        const std::string state = failed.empty() ? "ready" : "failed";
        const std::string noted =
            RunRetried(conn, "UPDATE " + loads + " SET state=" + Literal(state) + ", reason=" +
                                 TextLiteral(conn, failed.substr(0, 4000)) + " WHERE name=" + Literal(templateName));
        return failed.empty() ? noted : "loading template " + templateName + ": " + failed;
    };
    bool settled = !error.empty();
    if (!settled)
        settled = testsupport::WaitUntil(
            [&] {
                if (!(error = Query(conn, "SELECT owner, state, reason FROM " + loads + " WHERE name=" +
                                              Literal(templateName),
                                    rows))
                         .empty())
                    return IsRetried(mysql_errno(conn)) ? (error.clear(), false) : true;
                if (rows.empty()) {
                    // 1062 (this node) or 1213 (another node's insert won): read the row again.
                    if (!(error = Run(conn, "INSERT INTO " + loads + " (name, owner, state, reason) VALUES (" +
                                                Literal(templateName) + ", " + TextLiteral(conn, self) + ", 'loading', '')"))
                             .empty()) {
                        const unsigned code = mysql_errno(conn);
                        return code == 1062 || IsRetried(code) ? (error.clear(), false) : true;
                    }
                    error = load();
                    return true;
                }
                const std::string owner = rows[0][0], state = rows[0][1], reason = rows[0][2];
                if (state == "ready")
                    return true;
                if (state == "failed") {
                    error = "the template " + templateName + " failed to load in " + owner + ": " + reason;
                    return true;
                }
                // A loader that died (a run cut short) hands its claim to the first who sees it.
                if (LoaderGone(owner)) {
                    if (!(error = Run(conn, "UPDATE " + loads + " SET owner=" + TextLiteral(conn, self) + " WHERE name=" +
                                                Literal(templateName) + " AND owner=" + TextLiteral(conn, owner) +
                                                " AND state='loading'"))
                             .empty())
                        return IsRetried(mysql_errno(conn)) ? (error.clear(), false) : true;
                    if (mysql_affected_rows(conn) == 1) {
                        error = load();
                        return true;
                    }
                }
                return false;
            },
            std::chrono::minutes(10));
    if (!settled)
        error = "template database " + templateName + " was still loading after 10 minutes";
    mysql_close(conn);
    return error;
}

TestDatabase::TestDatabase() : admin(std::make_unique<Admin>())
{
    std::string why;
    if (!ServerSettings(settings, why)) {
        error = why;
        return;
    }
    if (!appDir.isValid()) {
        error = "no temporary folder";
        return;
    }
    if (!(error = EnsureTemplate(templateName)).empty())
        return;
    admin->conn = ConnectAdmin(error);
    if (!admin->conn)
        return;
    const TemplateInfo& tpl = ReadTemplate(admin->conn, templateName);
    if (!(error = tpl.error).empty())
        return;
    triggers = tpl.triggers;
    // A database of the run's pool that no other suite holds: made once, then put back to the
    // template's state by the next suite that takes it, at the cost of what the last one changed.
    for (int slot = 0; name.empty(); ++slot) {
        const std::string claim = "INSERT INTO " + Quoted(templateName) + "." + kClaimsTable +
                                  " (slot, owner) VALUES (" + std::to_string(slot) + ", '" +
                                  std::to_string(getpid()) + "')";
        if (mysql_real_query(admin->conn, claim.data(), claim.size()) == 0) {
            name = templateName + "_p" + std::to_string(slot);
            this->slot = slot;
        } else if (const unsigned code = mysql_errno(admin->conn); code != 1062 && code != 1213) {
            error = claim + ": " + mysql_error(admin->conn);
            return;
        }
    }
    settings.database = QString::fromStdString(name);
    std::string made;
    if (!(error = QueryValue(admin->conn,
                             "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME=" + Literal(name), made))
             .empty())
        return;
    if (made == "0") {
        if (!(error = Run(admin->conn, "CREATE DATABASE " + Quoted(name) + " CHARACTER SET utf8mb4")).empty())
            return;
        for (const auto& [table, wanted] : tpl.state) {
            if (!(error = CopyTable(admin->conn, templateName, name, table, wanted, TriggersOf(tpl.triggers, table)))
                     .empty())
                return;
        }
    } else {
        // The last holder left its triggers as the template's (or dropped the database).
        for (const auto& [table, wanted] : tpl.state)
            sourceOf[table] = templateName;
        baselineTriggers = tpl.triggers;
        if (!(error = PutBack(tpl.state)).empty())
            return;
    }
    error = WriteProgramFolder();
}

std::string TestDatabase::WriteProgramFolder()
{
    // The program folder of this suite: remote.ini and the protection key.
    QDir dir(appDir.path());
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFileInfo info(dir.filePath(entry));
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            dir.remove(entry);
    }
    g_appDir = appDir.path() + QStringLiteral("/");
    SetProtectKeyPath(appDir.path() + QStringLiteral("/protect.key"));
    return SaveRemoteSettings(settings) ? std::string() : "cannot write remote.ini";
}

void TestDatabase::NoteStatement(const std::string& sql)
{
    if (IsTriggerStatement(sql))
        triggersTouched = true;
}

std::string TestDatabase::ReadOwnState(State& state)
{
    // Only a test that made or dropped a trigger makes the triggers worth reading.
    if (triggersTouched) {
        if (std::string err = ReadTriggers(admin->conn, name, triggers); !err.empty())
            return err;
    }
    return ReadState(admin->conn, name, triggers, state);
}

std::string TestDatabase::PutBack(const State& wanted)
{
    State now;
    if (std::string err = ReadOwnState(now); !err.empty())
        return err;
    for (const auto& [table, state] : now) {
        if (!wanted.count(table)) {
            if (std::string err = Run(admin->conn, "DROP TABLE " + Quoted(name) + "." + Quoted(table)); !err.empty())
                return err;
        }
    }
    for (const auto& [table, state] : wanted) {
        const auto it = now.find(table);
        if (it != now.end() && it->second == state)
            continue;
        const std::string& from = sourceOf[table];
        const bool sameShape = it != now.end() && it->second.shape == state.shape && it->second.triggers == state.triggers;
        std::string err = sameShape ? RefillTable(admin->conn, from, name, table, state)
                                    : CopyTable(admin->conn, from, name, table, state, TriggersOf(baselineTriggers, table));
        if (!err.empty())
            return err;
    }
    triggers = baselineTriggers;
    triggersTouched = false;
    return std::string();
}

std::string TestDatabase::StartTest()
{
    if (!Ok())
        return error;
    std::string err;
    if (!baseline) {
        State now;
        if (!(err = ReadOwnState(now)).empty())
            return err;
        const State& fresh = ReadTemplate(admin->conn, templateName).state;
        baselineTriggers = triggers;
        // Tables the suite changed before its first test are kept in a snapshot database.
        for (const auto& [table, wanted] : now) {
            const auto it = fresh.find(table);
            // The next id comes from the state itself, not from the source's rows.
            if (it != fresh.end() && it->second.checksum == wanted.checksum && it->second.shape == wanted.shape &&
                it->second.triggers == wanted.triggers) {
                sourceOf[table] = templateName;
                continue;
            }
            if (snapshotName.empty()) {
                snapshotName = name + "_s";
                for (const std::string& sql : {"DROP DATABASE IF EXISTS " + Quoted(snapshotName),
                                               "CREATE DATABASE " + Quoted(snapshotName) + " CHARACTER SET utf8mb4"}) {
                    if (!(err = Run(admin->conn, sql)).empty())
                        return err;
                }
            }
            if (!(err = CopyTable(admin->conn, name, snapshotName, table, wanted, TriggersOf(triggers, table))).empty())
                return err;
            sourceOf[table] = snapshotName;
        }
        baseline = std::move(now);
        triggersTouched = false;
        return WriteProgramFolder();
    }
    if (!(err = PutBack(*baseline)).empty())
        return err;
    return WriteProgramFolder();
}

TestDatabase::~TestDatabase()
{
    if (name.empty() || !admin->conn)
        return;
    if (!snapshotName.empty())
        Run(admin->conn, "DROP DATABASE IF EXISTS " + Quoted(snapshotName));
    // A database whose triggers may have moved is not handed on: the next holder makes it anew.
    if (triggersTouched)
        Run(admin->conn, "DROP DATABASE IF EXISTS " + Quoted(name));
    Run(admin->conn, "DELETE FROM " + Quoted(templateName) + "." + kClaimsTable + " WHERE slot=" + std::to_string(slot));
}

QString TestDatabase::AppDir() const
{
    return appDir.path() + QStringLiteral("/");
}

TestDatabase* RemoteStoreTest::db = nullptr;

void RemoteStoreTest::SetUpTestSuite()
{
    db = new TestDatabase();
}

void RemoteStoreTest::TearDownTestSuite()
{
    delete db;
    db = nullptr;
}

void RemoteStoreTest::SetUp()
{
    // Thrown, not asserted: an assertion would end only this function, and the fixture's own
    // SetUp would go on to use a store that is not there. GoogleTest reports the reason as
    // the test's failure and skips its body.
    if (!db || !db->Ok())
        throw std::runtime_error("no test database: " + (db ? db->Error() : std::string("not made")));
    if (const std::string reset = db->StartTest(); !reset.empty())
        throw std::runtime_error("the suite's database could not be put back: " + reset);
    store = Connect();
    if (!store)
        throw std::runtime_error("no connection to the suite's database");
}

int ClusterNodePort(int n)
{
    const char* dir = std::getenv("TESSEL_TEST_GALERA_DIR");
    if (!dir || !*dir)
        return 0;
    QFile base(QString::fromLocal8Bit(dir) + QStringLiteral("/base"));
    if (!base.open(QIODevice::ReadOnly))
        return 0;
    return base.readAll().trimmed().toInt() + 10 * (n - 1);
}

std::unique_ptr<CDBRemote> RemoteStoreTest::Connect(int node)
{
    RemoteSettings settings = db->Settings();
    if (node > 0)
        settings.port = ClusterNodePort(node);
    auto s = std::make_unique<CDBRemote>(settings);
    if (s->Open() != 0) {
        ADD_FAILURE() << "connect: " << s->GetLastErrorText().toStdString();
        return nullptr;
    }
    return s;
}

std::string RemoteStoreTest::LoadSchemaAgain()
{
    std::string sql;
    if (std::string error = ReadWholeFile(TESSEL_SOURCE_DIR "/server/schema.sql", sql); !error.empty())
        return error;
    return LoadSchemaText(sql);
}

std::string RemoteStoreTest::LoadSchemaText(const std::string& sql)
{
    auto admin = Connect();
    if (!admin)
        return "no connection";
    if (mysql_set_server_option(admin->Handle(), MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0)
        return mysql_error(admin->Handle());
    return RunSqlText(admin->Handle(), sql);
}

std::string RemoteStoreTest::LoadOlderSchema()
{
    return LoadOlderSchemaInto(*db);
}

std::string LoadOlderSchemaInto(TestDatabase& db)
{
    std::string error;
    MYSQL* conn = ConnectAdmin(error, db.Name().c_str(), true);
    if (!conn)
        return error;
    std::unique_ptr<MYSQL, void (*)(MYSQL*)> owned(conn, mysql_close);
    std::string tables;
    if (!(error = QueryValue(conn, "SELECT IFNULL(GROUP_CONCAT(CONCAT('`', TABLE_NAME, '`')), '') FROM"
                                   " information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()",
                             tables))
             .empty())
        return error;
    // Its triggers go with its tables; the next test's put-back reads what stands.
    db.NoteStatement("drop trigger");
    if (!tables.empty() && !(error = RunSqlText(conn, "DROP TABLE " + tables)).empty())
        return error;
    return RunSqlFile(conn, TESSEL_SOURCE_DIR "/tests/support/schema_before_member_key.sql");
}

int RemoteStoreTest::Exec(const std::string& sql)
{
    db->NoteStatement(sql);
    auto s = Connect();
    return s ? s->ExecuteUtf8(sql) : -1;
}

std::string RemoteStoreTest::Scalar(const std::string& sql)
{
    auto s = Connect();
    if (!s)
        return "<no connection>";
    QString out = QStringLiteral("<null>");
    const int rc = s->QueryText(sql, out);
    if (rc != 0)
        return "<error: " + s->GetLastErrorText().toStdString() + ">";
    return out.toStdString();
}

std::string RemoteStoreTest::IdleOpenTransactions()
{
    // A statement under way has a transaction too (a page's loader reading, say): only an idle
    // connection can be holding one for its user.
    return Scalar("select count(*) from information_schema.innodb_trx t join information_schema.processlist p"
                  " on p.id=t.trx_mysql_thread_id where p.db=database() and p.command='Sleep'");
}

} // namespace testsupport
