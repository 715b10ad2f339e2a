// The remote store's primitives against the real server.
#include "data/dbremote.h"
#include "data/preparedstmt.h"
#include "data/remotesettings.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "platform/debugout.h"
#include "platform/protect.h"
#include "data/remotesettings.h"
#include "test_server.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <atomic>
#include <functional>
#include <memory>
#include <iostream>
#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class RemoteStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_EQ(store->ExecuteUtf8("CREATE TABLE IF NOT EXISTS notes (uId INT AUTO_INCREMENT PRIMARY KEY,"
                                     " strText VARCHAR(200) NOT NULL DEFAULT '') ENGINE=InnoDB"),
                  0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM notes"), 0);
        ASSERT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('keep')"), 0);
    }
    int Count() { return std::stoi(Scalar("SELECT COUNT(*) FROM notes")); }
};

const char* const kHostile[] = {
    "O'Brien",
    "back\\slash",
    "trailing\\",
    "'; DROP TABLE notes; --",
    "' OR '1'='1",
    "\\'; DELETE FROM notes; #",
    "\"double\" `tick`",
    "%_ wildcard",
    "张三'李四\\王五",
    "\xF0\xA0\x80\x80 rare", // a character outside the BMP
};

TEST_F(RemoteStore, EscapedTextsRoundTripAndLeaveTheTableIntact)
{
    EXPECT_EQ(store->EscapeString(""), "");
    EXPECT_EQ(store->EscapeString("a'b\\c"), "a\\'b\\\\c");
    EXPECT_EQ(store->EscapeString(QStringLiteral("书")), "书");

    std::vector<QString> texts;
    for (const char* t : kHostile)
        texts.push_back(QString::fromUtf8(t));
    texts.push_back(QString::fromUtf8("nul\0inside", 10));
    for (const QString& text : texts) {
        const std::string sql = "INSERT INTO notes (strText) VALUES ('" + store->EscapeString(text) + "')";
        ASSERT_EQ(store->ExecuteUtf8(sql), 0) << text.toStdString() << ": " << store->GetLastErrorText().toStdString();
        const int id = static_cast<int>(mysql_insert_id(store->Handle()));
        auto result = store->QueryResult(StrFormat("SELECT strText FROM notes WHERE uId=%d", id), 1);
        ASSERT_TRUE(result);
        auto row = result->FetchRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->GetString("strText"), text);
        // A look-up by the same text finds exactly that row.
        QString found;
        ASSERT_EQ(store->QueryText("SELECT COUNT(*) FROM notes WHERE strText='" + store->EscapeString(text) + "'", found), 0);
        EXPECT_EQ(found, "1") << text.toStdString();
    }
    EXPECT_EQ(Count(), 1 + static_cast<int>(texts.size()));
    EXPECT_EQ(Scalar("SELECT strText FROM notes ORDER BY uId LIMIT 1"), "keep");
}

TEST_F(RemoteStore, PreparedTextsRoundTripAndUnchangedRowsFail)
{
    for (const char* t : kHostile) {
        PreparedStmt stmt;
        ASSERT_EQ(stmt.Prepare(store->Handle(), "INSERT INTO notes (strText) VALUES (?)"), 0);
        const std::string text = t;
        ASSERT_EQ(stmt.BindText(0, text), 0);
        EXPECT_EQ(stmt.BindText(1, text), 1); // index beyond the parameters
        ASSERT_EQ(stmt.Execute(), 0) << t;
    }
    EXPECT_EQ(Count(), 1 + static_cast<int>(std::size(kHostile)));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM notes WHERE strText='O\\'Brien'"), "1");

    PreparedStmt update;
    ASSERT_EQ(update.Prepare(store->Handle(), "UPDATE notes SET strText=? WHERE strText=?"), 0);
    const std::string same = "keep";
    ASSERT_EQ(update.BindText(0, same), 0);
    ASSERT_EQ(update.BindText(1, same), 0);
    EXPECT_EQ(update.Execute(), 1); // matched, nothing changed
    const std::string none = "no such text";
    ASSERT_EQ(update.BindText(1, none), 0);
    EXPECT_EQ(update.Execute(), 1);

    PreparedStmt bad;
    EXPECT_EQ(bad.Prepare(store->Handle(), "INSERT INTO nowhere VALUES (?)"), 1);
    EXPECT_EQ(bad.Execute(), 1);
}

TEST_F(RemoteStore, StatementResultsAndRowCounts)
{
    QString out = "unchanged";
    EXPECT_EQ(store->QueryText("UPDATE notes SET strText='keep'", out), 1); // no result set
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(store->GetRowCount(), 0); // matched but not changed
    ASSERT_EQ(store->ExecuteUtf8("UPDATE notes SET strText='kept'"), 0);
    EXPECT_EQ(store->GetRowCount(), 1);

    EXPECT_EQ(store->QueryText("SELECT strText FROM notes WHERE uId < 0", out), 0); // no row: unchanged
    EXPECT_EQ(out, "unchanged");

    const int rc = store->ExecuteUtf8("SELECT * FROM no_such_table");
    EXPECT_EQ(rc, 1146);
    EXPECT_TRUE(store->GetLastErrorText().contains("no_such_table"));
    EXPECT_EQ(store->QueryResult("SELECT * FROM no_such_table", 1), nullptr);
    // A statement without a result set clears the error text.
    EXPECT_EQ(store->QueryResult("UPDATE notes SET strText='kept'", 1), nullptr);
    EXPECT_EQ(store->GetLastErrorText(), "");

    QString now;
    ASSERT_EQ(store->GetServerTime(now), 0);
    EXPECT_TRUE(QDateTime::fromString(now, "yyyy-MM-dd HH:mm:ss").isValid()) << now.toStdString();

    // The connection speaks utf8mb4.
    EXPECT_EQ(Scalar("SELECT @@character_set_connection"), "utf8mb4");
}

// A connection killed while the rows come back (after the first were sent) is a lost
// connection, which the transaction runner opens again and tries once more, not a plain failure
// with no text (the text of an earlier error stayed and named the wrong cause). (Outside a
// transaction the read itself is sent again.)
TEST_F(RemoteStore, AConnectionLostWhileTheRowsComeBackIsReportedAsLost)
{
    ASSERT_NE(store->ExecuteUtf8("SELECT * FROM no_such_table"), 0); // an earlier error's text
    auto admin = Connect();
    ASSERT_TRUE(admin);
    ASSERT_EQ(store->Begin(), 0);
    const unsigned long mine = testsupport::ConnectionId(*store);
    int rc = -1;
    QString text = "unchanged";
    // The first row is larger than the server's send buffer, so it is on its way before the
    // second one sleeps.
    std::thread desk([&] { rc = store->QueryText("SELECT REPEAT('x', 200000) UNION ALL SELECT SLEEP(30)", text); });
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return Scalar(StrFormat("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=%lu AND STATE LIKE "
                                "'%%sleep%%' OR ID=%lu AND INFO LIKE 'SELECT REPEAT%%' AND TIME_MS > 50",
                                mine, mine)) != "0";
    }));
    ASSERT_EQ(admin->ExecuteUtf8(StrFormat("KILL CONNECTION %lu", mine)), 0);
    desk.join();
    EXPECT_TRUE(IsConnectionLoss(rc)) << rc << " " << store->GetLastErrorText().toStdString();
    EXPECT_FALSE(store->GetLastErrorText().contains("no_such_table")) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(store->Rollback(), 0);
    // The next statement connects again.
    EXPECT_EQ(store->ExecuteUtf8("SELECT 1"), 0) << store->GetLastErrorText().toStdString();
}

TEST_F(RemoteStore, ExecuteConnectsAClosedStore)
{
    CDBRemote closed(db->Settings());
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(closed.Execute(QStringLiteral("INSERT INTO notes (strText) VALUES ('张')")), 0);
    EXPECT_TRUE(closed.IsOpen());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM notes WHERE strText='张'"), "1");

    CDBRemote never(db->Settings());
    EXPECT_NE(never.ExecuteUtf8("SELECT 1"), 0); // needs an open store
}

TEST_F(RemoteStore, TransactionsCommitAndRollBack)
{
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('a')"), 0);
    ASSERT_EQ(store->Rollback(), 0);
    EXPECT_EQ(Count(), 1);

    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('b')"), 0);
    EXPECT_EQ(Count(), 1); // another connection does not see it yet
    ASSERT_EQ(store->Commit(), 0);
    EXPECT_EQ(Count(), 2);
}

TEST_F(RemoteStore, LostConnectionFailsTheTransaction)
{
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('first')"), 0);
    const unsigned long id = mysql_thread_id(store->Handle());
    ASSERT_EQ(Exec(StrFormat("KILL %lu", id)), 0);
    // The next statements of the transaction must fail, not run on a new connection.
    EXPECT_NE(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('second')"), 0);
    EXPECT_NE(store->Commit(), 0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM notes WHERE strText IN ('first', 'second')"), "0");

    // Idle again, the store reconnects by itself.
    EXPECT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('after')"), 0);
    EXPECT_EQ(Count(), 2);
}

// A server still away at the first reconnect (a node that died before the balancer turned
// away from it) costs the operations until it is back, not every operation until a restart.
TEST_F(RemoteStore, AReconnectThatFailsIsTriedAgainByTheNextOperation)
{
    // The desk's database is away while its connection is lost, so the first reconnect fails.
    const std::string away = db->Name() + "_away";
    ASSERT_EQ(Exec("CREATE DATABASE `" + away + "`"), 0);
    RemoteSettings settings = db->Settings();
    settings.database = QString::fromStdString(away);
    CDBRemote desk(settings);
    ASSERT_EQ(desk.Open(), 0) << desk.GetLastErrorText().toStdString();
    ASSERT_EQ(Exec("DROP DATABASE `" + away + "`"), 0);
    // Lost inside a transaction, where the client library does not reconnect by itself.
    ASSERT_EQ(desk.Begin(), 0);
    ASSERT_EQ(Exec(StrFormat("KILL %lu", mysql_thread_id(desk.Handle()))), 0);
    QString one;
    EXPECT_NE(desk.QueryText("SELECT 1", one), 0);
    EXPECT_EQ(desk.Rollback(), 0);
    EXPECT_NE(desk.QueryText("SELECT 1", one), 0);
    ASSERT_EQ(Exec("CREATE DATABASE `" + away + "`"), 0);
    EXPECT_EQ(desk.QueryText("SELECT 1", one), 0) << desk.GetLastErrorText().toStdString();
    EXPECT_EQ(one, "1");
    Exec("DROP DATABASE `" + away + "`");
}

TEST_F(RemoteStore, TheOperationAfterACommitLostWithItsConnectionConnectsCleanly)
{
    // Each round loses a commit with its connection, then runs one kind of operation.
    const std::vector<std::pair<const char*, std::function<bool(CDBRemote&)>>> next = {
        {"statement", [](CDBRemote& s) { return s.ExecuteUtf8("INSERT INTO notes (strText) VALUES ('next')") == 0; }},
        {"query", [](CDBRemote& s) { return s.QueryResult("SELECT COUNT(*) FROM notes", 1) != nullptr; }},
        {"text", [](CDBRemote& s) { QString t; return s.QueryText("SELECT 1", t) == 0 && t == "1"; }},
        {"transaction",
         [](CDBRemote& s) {
             return s.Begin() == 0 && s.ExecuteUtf8("INSERT INTO notes (strText) VALUES ('next')") == 0 &&
                    s.Commit() == 0;
         }},
    };
    constexpr int kRounds = 24;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto& [what, operation] = next[round % next.size()];
        SCOPED_TRACE(what);
        ASSERT_EQ(store->Begin(), 0) << store->GetLastErrorText().toStdString();
        ASSERT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('lost')"), 0);
        ASSERT_EQ(Exec(StrFormat("KILL %lu", mysql_thread_id(store->Handle()))), 0);
        EXPECT_NE(store->Commit(), 0);
        EXPECT_FALSE(store->InTransaction());
        if (!operation(*store))
            ++failed;
    }
    std::cout << "[race] operation after a lost commit: " << kRounds << " rounds, " << failed << " failed\n";
    EXPECT_EQ(failed, 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM notes WHERE strText='lost'"), "0");
}

// The hook the fault tests kill connections from sees every kind of statement before it goes:
// formatted, bound and queries. Killed there, each fails and its transaction leaves nothing.
TEST_F(RemoteStore, EveryKindOfStatementIsAKillPointOfTheStatementHook)
{
    struct Case {
        const char* kind;
        std::function<bool(CDBRemote&)> run;
    };
    const Case cases[] = {
        {"formatted", [](CDBRemote& s) { return s.ExecuteUtf8("INSERT INTO notes (strText) VALUES ('killed')") == 0; }},
        {"bound",
         [](CDBRemote& s) { return s.ExecuteBound("INSERT INTO notes (strText) VALUES (?)", {"killed"}) == 0; }},
        {"query",
         [](CDBRemote& s) { return s.QueryResult("SELECT COUNT(*) FROM notes WHERE strText='killed'", 1) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(store->Begin(), 0);
        ASSERT_EQ(store->ExecuteUtf8("INSERT INTO notes (strText) VALUES ('before')"), 0);
        std::vector<std::string> seen;
        CDBRemote::SetStatementWatch([&](CDBRemote& s, const std::string& sql) {
            if (&s != store.get())
                return; // the KILL's own connection
            // The case's statement is the first the store sends: its connection dies there.
            if (seen.empty()) {
                EXPECT_EQ(Exec(StrFormat("KILL %lu", mysql_thread_id(s.Handle()))), 0);
            }
            seen.push_back(sql);
        });
        EXPECT_FALSE(c.run(*store));
        CDBRemote::SetStatementWatch({});
        store->Rollback();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen.front().find("notes"), std::string::npos) << seen.front();
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM notes WHERE strText IN ('before', 'killed')"), "0");
    }
}

// A race test sets and clears the watch while another desk's thread still sends statements:
// each statement meets the old watch or the new one, never one half replaced.
TEST_F(RemoteStore, TheStatementWatchIsReplacedWhileAnotherThreadSendsStatements)
{
    auto desk = Connect();
    ASSERT_TRUE(desk);
    std::atomic<bool> done{false};
    int failed = 0;
    std::thread sender([&] {
        for (int i = 0; i < 3000; ++i)
            failed += desk->ExecuteUtf8("DO 1") != 0;
        done = true;
    });
    auto counter = std::make_shared<std::atomic<int>>(0);
    while (!done) {
        // A watch that owns what it counts with: freed as soon as nothing holds the watch.
        CDBRemote::SetStatementWatch([counter](CDBRemote&, const std::string&) { ++*counter; });
        CDBRemote::SetStatementWatch({});
    }
    sender.join();
    std::cout << "[race] watch replaced under 3000 statements: " << counter->load() << " watched\n";
    EXPECT_EQ(failed, 0);
}

TEST_F(RemoteStore, UndoActionsFollowTheTransaction)
{
    int value = 1;
    store->OnRollback([&value] { value = 0; }); // no transaction: the change already stands
    ASSERT_EQ(store->Begin(), 0);
    store->OnRollback([&value] { value *= 10; });
    store->OnRollback([&value] { value += 1; });
    ASSERT_EQ(store->Rollback(), 0);
    EXPECT_EQ(value, 20); // newest first: (1 + 1) * 10
    ASSERT_EQ(store->Begin(), 0);
    store->OnRollback([&value] { value = -1; });
    ASSERT_EQ(store->Commit(), 0);
    ASSERT_EQ(store->Rollback(), 0);
    EXPECT_EQ(value, 20);
}

TEST_F(RemoteStore, LikePatternsMatchBackslashPercentAndUnderscoreLiterally)
{
    for (const char* text : {"c\\d", "50%off", "a_b", "axb", "50 off"})
        ASSERT_EQ(store->ExecuteUtf8(std::string("INSERT INTO notes (strText) VALUES ('") +
                                     store->EscapeString(QString::fromUtf8(text)) + "')"),
                  0);
    struct Case {
        const char* search;
        bool keepWildcards;
        int found;
    };
    const Case cases[] = {
        {"\\", false, 1}, {"c\\d", false, 1}, {"0%o", false, 1}, {"%", false, 1}, {"a_", false, 1},
        {"a_", true, 2},  {"\\", true, 1},    {"'", false, 0},   {"50%", true, 2},
    };
    for (const Case& c : cases) {
        const std::string sql = "SELECT COUNT(*) FROM notes WHERE strText LIKE '%" +
                                store->EscapeLike(QString::fromUtf8(c.search), c.keepWildcards) + "%'";
        EXPECT_EQ(Scalar(sql), std::to_string(c.found)) << c.search << (c.keepWildcards ? " as a pattern" : "");
    }
}

TEST_F(RemoteStore, RunScriptRollsBackOnAFailingStatement)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/script.sql";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("INSERT INTO notes (strText) VALUES ('s1');\n"
            "INSERT INTO notes (strText) VALUES ('脚本');;\n"
            "INSERT INTO nowhere VALUES (1);\n"
            "INSERT INTO notes (strText) VALUES ('s4');\n");
    f.close();
    CDBRemote runner(db->Settings());
    EXPECT_EQ(runner.RunScript(path), 1146);
    EXPECT_TRUE(runner.GetLastErrorText().contains("nowhere"));
    EXPECT_EQ(Count(), 1);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("INSERT INTO notes (strText) VALUES ('s1');\nINSERT INTO notes (strText) VALUES ('脚本');\n");
    f.close();
    EXPECT_EQ(runner.RunScript(path), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM notes WHERE strText='脚本'"), "1");
    EXPECT_NE(runner.RunScript(tmp.path() + "/missing.sql"), 0);
}

TEST_F(RemoteStore, FailedStatementsKeepPasswordsOutOfTheDebugOutput)
{
    std::string debug;
    auto previous = SetDebugSink([&](const std::string& text) { debug += text; });
    EXPECT_NE(store->ExecuteUtf8("UPDATE nowhere SET strPwd='s3cret-value' WHERE uId=1"), 0);
    EXPECT_NE(store->ExecuteUtf8("INSERT INTO nowhere (mem_strPwd, strName) VALUES ('s3cret-value', 'bob')"), 0);
    EXPECT_NE(store->ExecuteUtf8("UPDATE notes SET strText='visible' WHERE strPwd"), 0);
    EXPECT_NE(store->ExecuteUtf8("SELECT nope FROM notes WHERE strText='ordinary'"), 0);
    SetDebugSink(previous);
    EXPECT_EQ(debug.find("s3cret"), std::string::npos) << debug;
    EXPECT_NE(debug.find("nowhere"), std::string::npos);    // the statement itself is still there
    EXPECT_NE(debug.find("ordinary"), std::string::npos);   // values of ordinary statements too
    EXPECT_EQ(store->GetLastErrorText().contains("s3cret"), false);

    EXPECT_EQ(RedactStatement("update t set strPwd='a\\'b' where x='y'"), "update t set strPwd='***' where x='***'");
}

TEST(OpenRemoteStoreFactory, ConnectsFromTheSettingsOrGivesNull)
{
    testsupport::TestDatabase database;
    ASSERT_TRUE(database.Ok()) << database.Error();
    auto store = OpenRemoteStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->ExecuteUtf8("SELECT 1 FROM sysconfig"), 0);

    // The password in remote.ini is not stored in clear.
    QFile ini(g_appDir + "remote.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains(database.Settings().password.toUtf8()));
    EXPECT_TRUE(text.contains("database=" + database.Settings().database.toUtf8()));

    // A closed port.
    RemoteSettings closed = database.Settings();
    closed.port = 1;
    ASSERT_TRUE(SaveRemoteSettings(closed));
    EXPECT_EQ(OpenRemoteStore(), nullptr);
    CDBRemote direct(closed);
    EXPECT_EQ(direct.Open(), 1);
    EXPECT_FALSE(direct.GetLastErrorText().isEmpty());
}

TEST(RemoteSettingsFile, DefaultsWithoutAFile)
{
    testsupport::AppGlobals globals;
    const RemoteSettings s = LoadRemoteSettings();
    EXPECT_EQ(s.host, "");
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.database, "tessel");
    EXPECT_EQ(s.port, 3333);
}

TEST(RemoteSettingsFile, IsWrittenForTheOwnerAloneWhateverTheUmaskOrTheOldMode)
{
    QTemporaryDir tmp;
    const QString saved = g_appDir;
    g_appDir = tmp.path() + "/";
    SetProtectKeyPath(tmp.filePath("key/protect.key"));
    const QString path = g_appDir + "remote.ini";
    const mode_t oldMask = ::umask(022);
    RemoteSettings s;
    s.host = "127.0.0.1";
    s.password = "pw";
    EXPECT_TRUE(SaveRemoteSettings(s));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A file left readable by an older version is made private by the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_TRUE(SaveRemoteSettings(s));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadRemoteSettings().password, "pw");
    ::umask(oldMask);
    SetProtectKeyPath(QString());
    g_appDir = saved;
}

// The settings are read, and the password unprotected, once: later stores use the copy in
// memory until remote.ini is rewritten, by this process or by another one (--configure).
TEST(RemoteSettingsFile, ReadOnceUntilTheFileIsRewritten)
{
    QTemporaryDir tmp;
    const QString savedDir = g_appDir, savedKey = ProtectKeyPath();
    g_appDir = tmp.path() + "/";
    SetProtectKeyPath(tmp.filePath("a.key"));
    RemoteSettings s;
    s.host = "db1";
    s.user = "u";
    s.password = QStringLiteral("秘密pw");
    ASSERT_TRUE(SaveRemoteSettings(s));
    EXPECT_EQ(LoadRemoteSettings().password, QStringLiteral("秘密pw"));

    // Under another key a fresh read could not unprotect the password: the copy still has it.
    SetProtectKeyPath(tmp.filePath("b.key"));
    EXPECT_EQ(LoadRemoteSettings().password, QStringLiteral("秘密pw"));

    // Another process rewrites the file: it is read again (and, under key b, the password
    // cannot be unprotected).
    QFile ini(RemoteSettingsPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("host=db1", "host=db22");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(ini.write(text), text.size());
    ini.close();
    const RemoteSettings rewritten = LoadRemoteSettings();
    EXPECT_EQ(rewritten.host, "db22");
    EXPECT_EQ(rewritten.password, "");

    // Saved by this process: read afresh at once.
    SetProtectKeyPath(tmp.filePath("a.key"));
    s.host = "db3";
    ASSERT_TRUE(SaveRemoteSettings(s));
    EXPECT_EQ(LoadRemoteSettings().host, "db3");
    EXPECT_EQ(LoadRemoteSettings().password, QStringLiteral("秘密pw"));

    g_appDir = savedDir;
    SetProtectKeyPath(savedKey);
}

} // namespace
