#include "test_server.h"

#include "platform/appdir.h"
#include "platform/protect.h"

#include <mysql.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

MYSQL* ConnectAdmin(std::string& error, const char* database, bool multiStatements)
{
    RemoteSettings s;
    if (!ServerSettings(s, error))
        return nullptr;
    MYSQL* conn = mysql_init(nullptr);
    mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(conn, s.host.toUtf8().constData(), s.user.toUtf8().constData(),
                            s.password.toUtf8().constData(), database, static_cast<unsigned>(s.port), nullptr,
                            multiStatements ? CLIENT_MULTI_STATEMENTS : 0)) {
        error = mysql_error(conn);
        mysql_close(conn);
        return nullptr;
    }
    return conn;
}

std::string RunSqlFile(MYSQL* conn, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string sql = ss.str();
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        return path + ": " + mysql_error(conn);
    for (;;) {
        if (MYSQL_RES* res = mysql_store_result(conn))
            mysql_free_result(res);
        const int next = mysql_next_result(conn);
        if (next == -1)
            break;
        if (next > 0)
            return path + ": " + mysql_error(conn);
    }
    return std::string();
}

namespace {
std::string NewDatabaseName()
{
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string suite = info ? info->test_suite_name() : "suite";
    if (const ::testing::TestSuite* ts = ::testing::UnitTest::GetInstance()->current_test_suite())
        suite = ts->name();
    std::string clean;
    for (char c : suite)
        clean += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    if (clean.size() > 30)
        clean.resize(30);
    return "t_" + clean + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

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
    if (!res)
        return std::string();
    const unsigned fields = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        std::vector<std::string>& out = rows.emplace_back();
        for (unsigned i = 0; i < fields; ++i)
            out.emplace_back(row[i] ? row[i] : "<null>");
    }
    mysql_free_result(res);
    return std::string();
}

std::string Quoted(const std::string& name)
{
    return "`" + name + "`";
}

std::string Literal(const std::string& text)
{
    return "'" + text + "'"; // only our own database names, which are [a-z0-9_]
}

const char kReadyTable[] = "tessel_template_ready";

// Every table of a database with its rows' checksum, its next id and its shape (columns,
// indexes, triggers), read in four statements.
std::string ReadState(MYSQL* conn, const std::string& db, TestDatabase::State& state)
{
    state.clear();
    Rows rows;
    std::string error = Query(conn,
                              "SELECT TABLE_NAME, IFNULL(AUTO_INCREMENT, '') FROM information_schema.TABLES"
                              " WHERE TABLE_SCHEMA=" + Literal(db) + " AND TABLE_NAME<>" + Literal(kReadyTable),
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
        "SELECT EVENT_OBJECT_TABLE, CONCAT('TRIGGER:', GROUP_CONCAT(TRIGGER_NAME ORDER BY TRIGGER_NAME)) FROM"
        " information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=" + Literal(db) + " GROUP BY EVENT_OBJECT_TABLE",
    };
    for (const std::string& sql : shapeParts) {
        if (!(error = Query(conn, sql, rows)).empty())
            return error;
        for (const auto& r : rows)
            state[r[0]].shape += r[1] + ";";
    }
    if (!(error = Query(conn, "CHECKSUM TABLE " + list, rows)).empty())
        return error;
    for (const auto& r : rows) {
        const std::string table = r[0].substr(r[0].find('.') + 1);
        state[table].checksum = r[1];
    }
    return std::string();
}

std::string SetNextId(MYSQL* conn, const std::string& to, const std::string& table,
                      const TestDatabase::TableState& wanted);
std::string RefillTable(MYSQL* conn, const std::string& from, const std::string& to, const std::string& table,
                        const TestDatabase::TableState& wanted);

// Drops the table and makes it again as the source database's table, with its rows.
std::string CopyTable(MYSQL* conn, const std::string& from, const std::string& to, const std::string& table,
                      const TestDatabase::TableState& wanted)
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
    Rows triggers;
    if (std::string error = Query(conn,
                                  "SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, ACTION_STATEMENT FROM"
                                  " information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=" + Literal(from) +
                                      " AND EVENT_OBJECT_TABLE=" + Literal(table) + " ORDER BY ACTION_ORDER",
                                  triggers);
        !error.empty())
        return error;
    for (const auto& t : triggers) {
        if (std::string error = Run(conn, "CREATE TRIGGER " + Quoted(to) + "." + Quoted(t[0]) + " " + t[1] + " " +
                                              t[2] + " ON " + dst + " FOR EACH ROW " + t[3]);
            !error.empty())
            return error;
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
    Rows rows;
    if (std::string error = Query(conn,
                                  "SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA=" +
                                      Literal(to) + " AND TABLE_NAME=" + Literal(table),
                                  rows);
        !error.empty())
        return error;
    if (!rows.empty() && rows[0][0] == wanted.autoIncrement)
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
    if (std::string error = Run(conn, (wanted.shape.find("TRIGGER:") != std::string::npos ? "TRUNCATE TABLE " : "DELETE FROM ") + dst);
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

std::string SchemaDigest()
{
    QFile schema(QStringLiteral(TESSEL_SOURCE_DIR "/server/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return std::string();
    return QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex().left(12).toStdString();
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

std::string EnsureTemplate(std::string& templateName)
{
    const QByteArray fromEnv = qgetenv("TESSEL_TEST_DB_TEMPLATE");
    templateName = fromEnv.isEmpty() ? "tessel_tpl_" + SchemaDigest() : fromEnv.toStdString();
    std::string error;
    MYSQL* conn = ConnectAdmin(error, nullptr, true);
    if (!conn)
        return error;
    Rows rows;
    // One process loads it; the others wait on the lock and then find it ready.
    error = Query(conn, "SELECT GET_LOCK('tessel_template', 600)", rows);
    if (error.empty() && (rows.empty() || rows[0][0] != "1"))
        error = "no lock on the template database";
    if (error.empty()) {
        error = Query(conn,
                      "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=" + Literal(templateName) +
                          " AND TABLE_NAME=" + Literal(kReadyTable),
                      rows);
        if (error.empty() && rows.at(0).at(0) == "0") {
            const std::string db = Quoted(templateName);
            for (const std::string& sql : {"DROP DATABASE IF EXISTS " + db,
                                           "CREATE DATABASE " + db + " CHARACTER SET utf8mb4", "USE " + db}) {
                if (error.empty())
                    error = Run(conn, sql);
            }
            if (error.empty())
                error = RunSqlFile(conn, TESSEL_SOURCE_DIR "/server/schema.sql");
            if (error.empty())
                error = Run(conn, "CREATE TABLE " + db + "." + kReadyTable + " (done INT)");
        }
        Run(conn, "SELECT RELEASE_LOCK('tessel_template')");
    }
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
    name = NewDatabaseName();
    settings.database = QString::fromStdString(name);
    if (!(error = Run(admin->conn, "CREATE DATABASE " + Quoted(name) + " CHARACTER SET utf8mb4")).empty())
        return;
    State state;
    if (!(error = ReadState(admin->conn, templateName, state)).empty())
        return;
    for (const auto& [table, wanted] : state) {
        if (!(error = CopyTable(admin->conn, templateName, name, table, wanted)).empty())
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

std::string TestDatabase::StartTest()
{
    if (!Ok())
        return error;
    std::string err;
    if (!baseline) {
        State now, fresh;
        if (!(err = ReadState(admin->conn, name, now)).empty() ||
            !(err = ReadState(admin->conn, templateName, fresh)).empty())
            return err;
        // Tables the suite changed before its first test are kept in a snapshot database.
        for (const auto& [table, wanted] : now) {
            const auto it = fresh.find(table);
            const bool asTemplate = it != fresh.end() && it->second.checksum == wanted.checksum &&
                                    it->second.shape == wanted.shape;
            if (asTemplate) {
                sourceOf[table] = templateName;
                continue;
            }
            if (snapshotName.empty()) {
                snapshotName = name + "_s";
                if (!(err = Run(admin->conn, "CREATE DATABASE " + Quoted(snapshotName) + " CHARACTER SET utf8mb4"))
                         .empty())
                    return err;
            }
            if (!(err = CopyTable(admin->conn, name, snapshotName, table, wanted)).empty())
                return err;
            sourceOf[table] = snapshotName;
        }
        baseline = std::move(now);
        return WriteProgramFolder();
    }
    State now;
    if (!(err = ReadState(admin->conn, name, now)).empty())
        return err;
    for (const auto& [table, state] : now) {
        if (!baseline->count(table) && !(err = Run(admin->conn, "DROP TABLE " + Quoted(name) + "." + Quoted(table))).empty())
            return err;
    }
    for (const auto& [table, wanted] : *baseline) {
        const auto it = now.find(table);
        if (it != now.end() && it->second == wanted)
            continue;
        const std::string& from = sourceOf[table];
        err = it != now.end() && it->second.shape == wanted.shape ? RefillTable(admin->conn, from, name, table, wanted)
                                                                    : CopyTable(admin->conn, from, name, table, wanted);
        if (!err.empty())
            return err;
    }
    return WriteProgramFolder();
}

TestDatabase::~TestDatabase()
{
    if (name.empty() || !admin->conn)
        return;
    for (const std::string& db : {name, snapshotName}) {
        if (!db.empty())
            Run(admin->conn, "DROP DATABASE IF EXISTS " + Quoted(db));
    }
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
    ASSERT_TRUE(db && db->Ok()) << (db ? db->Error() : std::string("no database"));
    const std::string reset = db->StartTest();
    ASSERT_EQ(reset, "") << "the suite's database could not be put back";
    store = Connect();
    ASSERT_TRUE(store);
}

std::unique_ptr<CDBRemote> RemoteStoreTest::Connect()
{
    auto s = std::make_unique<CDBRemote>(db->Settings());
    if (s->Open() != 0) {
        ADD_FAILURE() << "connect: " << s->GetLastErrorText().toStdString();
        return nullptr;
    }
    return s;
}

int RemoteStoreTest::Exec(const std::string& sql)
{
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

} // namespace testsupport
