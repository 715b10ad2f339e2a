#include "test_server.h"

#include "platform/appdir.h"
#include "platform/protect.h"

#include <mysql.h>

#include <QFile>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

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
} // namespace

TestDatabase::TestDatabase()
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
    name = NewDatabaseName();
    settings.database = QString::fromStdString(name);
    MYSQL* admin = ConnectAdmin(error);
    if (!admin)
        return;
    const std::string create = "CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4";
    if (mysql_query(admin, create.c_str()) != 0) {
        error = mysql_error(admin);
        mysql_close(admin);
        return;
    }
    mysql_close(admin);
    MYSQL* conn = ConnectAdmin(error, name.c_str(), true);
    if (!conn)
        return;
    error = RunSqlFile(conn, TESSEL_SOURCE_DIR "/server/schema.sql");
    mysql_close(conn);
    if (!error.empty())
        return;
    // The program folder of this suite: remote.ini and the protection key.
    g_appDir = appDir.path() + QStringLiteral("/");
    SetProtectKeyPath(appDir.path() + QStringLiteral("/protect.key"));
    if (!SaveRemoteSettings(settings))
        error = "cannot write remote.ini";
}

TestDatabase::~TestDatabase()
{
    if (name.empty())
        return;
    std::string ignored;
    if (MYSQL* admin = ConnectAdmin(ignored)) {
        const std::string drop = "DROP DATABASE IF EXISTS `" + name + "`";
        mysql_query(admin, drop.c_str());
        mysql_close(admin);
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
