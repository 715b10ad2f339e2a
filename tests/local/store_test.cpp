// The local store's connection, statements, tables of texts, script runner and version record.
#include "local_fixture.h"

#include "local/localtxn.h"

#include "platform/debugout.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

using localtest::LocalFileTest;
using localtest::Scalar;

// Collects debugger text into `output` for as long as the object lives. The installed lambda holds
// `this`, so the object must stay at one address, and the destructor puts the earlier sink back
// before `output` is gone. Captures therefore have to end in the reverse order of their start,
// which block scopes give for nothing.
class DebugCapture {
public:
    DebugCapture()
    {
        previous = SetDebugSink([this](const std::string& text) { output += text; });
    }
    ~DebugCapture() { SetDebugSink(previous); }
    std::string output;

private:
    DebugSink previous;
};

// ASSERT_TRUE returns from this helper alone, so after a failed open the calling test is marked
// failed but still runs on. The bytes are on disk once the helper returns, because the QFile
// closes when it goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

using LocalStore = LocalFileTest;

// SQLite's plain open would create an absent file, so the absence of the file after Open is
// checked as well as the -1. Open and Create have to stay distinct: the same path fails with Open
// first and succeeds once Create has made the file.
TEST_F(LocalStore, OpenOnAMissingFileCreatesNothingWhileCreateMakesAnEmptyDatabase)
{
    const QString path = Path("comp7.cach");
    CDBLocal store(path);
    EXPECT_EQ(store.Open(), -1);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(path));

    EXPECT_EQ(store.Create(), 0);
    EXPECT_TRUE(store.IsOpen());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(store.Close(), 0);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.Close(), 0) << "closing a closed store is harmless";

    EXPECT_EQ(store.Open(), 0) << "the file now exists";
}

TEST_F(LocalStore, CreateInAFolderThatDoesNotExistGivesNoConnection)
{
    CDBLocal store(Path("no/such/folder/cfg.mdb"));
    EXPECT_EQ(store.Create(), -1);
    EXPECT_FALSE(store.IsOpen());
}

// Execute and ExecuteA open a closed store and close it again, while ExecuteUtf8 refuses with
// SQLITE_MISUSE and leaves an error text. Callers that rely on the automatic open must therefore
// not be switched to ExecuteUtf8.
TEST_F(LocalStore, ExecuteOpensAClosedStoreForOneStatementOnly)
{
    auto store = NewStore();
    ASSERT_EQ(store->Close(), 0);

    // Two statements travel in one call, so the store has to stay open until the last of them has
    // run.
    EXPECT_EQ(store->Execute("create table t(a text); insert into t values('甲');"), 0);
    EXPECT_FALSE(store->IsOpen()) << "closed again by the statement that opened it";
    EXPECT_EQ(store->ExecuteA("insert into t values('乙');"), 0);
    EXPECT_FALSE(store->IsOpen());

    EXPECT_EQ(store->ExecuteUtf8("insert into t values('丙');"), SQLITE_MISUSE) << "no automatic open";
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());

    ASSERT_EQ(store->Open(), 0);
    // The third character is absent from the list, which shows that the refused ExecuteUtf8 call
    // stored nothing.
    EXPECT_EQ(Scalar(*store, "select group_concat(a) from t;"), "甲,乙");
}

// Pins the exact debugger text: Execute writes the statement and then the reason, each ended by CR
// LF, and ExecuteUtf8 writes the reason alone. Each block has its own capture, so the second
// comparison starts from an empty string.
TEST_F(LocalStore, FailedStatementsKeepTheEngineMessageAndGoToTheDebuggerOutput)
{
    auto store = NewStore();
    {
        DebugCapture debug;
        EXPECT_EQ(store->Execute("insert into nowhere values(1)"), SQLITE_ERROR);
        EXPECT_EQ(store->GetLastErrorText(), "no such table: nowhere");
        EXPECT_EQ(debug.output, "insert into nowhere values(1)\r\nno such table: nowhere\r\n");
    }
    {
        DebugCapture debug;
        EXPECT_EQ(store->ExecuteUtf8("insert into elsewhere values(1)"), SQLITE_ERROR);
        EXPECT_EQ(debug.output, "no such table: elsewhere\r\n") << "the UTF-8 path logs the reason only";
    }
    EXPECT_EQ(store->Execute("create table t(a)"), 0);
    // Since a success does not clear the text, a caller has to judge by the return code; a filled
    // last error may belong to an earlier statement.
    EXPECT_EQ(store->GetLastErrorText(), "no such table: elsewhere") << "success leaves the last error";
}

// Separates two results that are easily confused: a failed query gives a null pointer, while a
// query without rows gives a table whose nRow is 0. Rows are numbered from 1, so in the empty
// table even GetRow(1) is null.
TEST_F(LocalStore, QueryTableReportsFailuresThroughLastError)
{
    auto store = NewStore();
    ASSERT_EQ(store->ExecuteUtf8("create table t(a integer, b text);"), 0);

    EXPECT_EQ(store->QueryTable("select * from missing;"), nullptr);
    EXPECT_EQ(store->GetLastErrorText(), "no such table: missing");

    auto empty = store->QueryTable("select * from t;");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nRow, 0);
    EXPECT_EQ(empty->GetRow(1), nullptr);

    store->Close();
    EXPECT_EQ(store->QueryTable("select 1;"), nullptr) << "a closed store is not opened for a read";
    EXPECT_FALSE(store->IsOpen());
}

TEST_F(LocalStore, TablesOfTextsHoldTheColumnNamesFirstAndNullCellsAsNull)
{
    auto store = NewStore();
    ASSERT_EQ(store->ExecuteUtf8("create table t(a, b); insert into t values(1, NULL); insert into t values('二', 'x');"),
              0);
    SqliteTable table;
    int rows = 0, cols = 0;
    QString message;
    ASSERT_EQ(store->GetTable("select a, b from t order by rowid", table, rows, cols, message), 0);
    ASSERT_EQ(rows, 2);
    ASSERT_EQ(cols, 2);
    // The cells form one flat array with the names as row 0, so row r, column c is t[r * cols +
    // c]. With two columns the NULL of row 1, column 1 is t[3], and the first cell of row 2 is
    // t[4].
    char** t = table.get();
    EXPECT_STREQ(t[0], "a");
    EXPECT_STREQ(t[1], "b");
    EXPECT_STREQ(t[2], "1");
    EXPECT_EQ(t[3], nullptr);
    EXPECT_STREQ(t[4], "二");
    // Freeing also resets the handle to null, and the failing query below must leave it null, so a
    // caller never holds a table that was not filled.
    EXPECT_EQ(store->FreeTable(table), 0);
    EXPECT_EQ(table, nullptr);

    EXPECT_NE(store->GetTableUtf8("select * from missing", table, rows, cols, message), 0);
    EXPECT_EQ(message, "no such table: missing");
    EXPECT_EQ(table, nullptr);
}

// ---- script runner ----

struct ScriptCase {
    // Becomes the suffix of the generated test name, so it has to be unique and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    QByteArray script;
    int expected;        // 0 or the failing statement's code
    const char* rowsInT; // what table t holds afterwards ("<error...>" when it does not exist)
};

class ScriptRunner : public LocalFileTest, public ::testing::WithParamInterface<ScriptCase> {};

// Runs one script on a fresh store, then looks at table t from outside. In ThirdStatementFails the
// create and the first insert have already succeeded, so t being absent afterwards proves that
// both were rolled back, the table definition included.
TEST_P(ScriptRunner, RunsEveryStatementOrNone)
{
    const ScriptCase& c = GetParam();
    const QString script = Path("script.dll");
    WriteFile(script, c.script);
    auto store = NewStore();

    EXPECT_EQ(store->RunScript(script), c.expected) << store->GetLastErrorText().toStdString();
    const std::string held = Scalar(*store, "select count(*) from t;");
    // Only as many characters as rowsInT has are compared, so an expected error can be given by
    // its beginning, without the closing part of the text that Scalar returns.
    EXPECT_EQ(held.substr(0, std::string(c.rowsInT).size()), c.rowsInT);
    // SQLite does not nest transactions, so BEGIN succeeds only if the script's own has ended. The
    // ROLLBACK that follows closes the one this check opened.
    EXPECT_EQ(store->ExecuteUtf8("BEGIN;"), 0) << "no transaction is left open";
    store->ExecuteUtf8("ROLLBACK;");
}

// The empty pieces between repeated semicolons must count as no statement rather than as an error.
// In the last case the first piece starts with a comment line but still holds a create table, so a
// piece may not be dropped for its first characters.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptRunner,
    ::testing::Values(
        ScriptCase{"Empty", "", 0, "<error: no such table: t"},
        ScriptCase{"TrailingLineBreak", "create table t(a);\ninsert into t values(1);\n", 0, "1"},
        ScriptCase{"RepeatedSeparators", ";;create table t(a);;;insert into t values(2);;", 0, "1"},
        ScriptCase{"ThirdStatementFails",
                   "create table t(a);\ninsert into t values(1);\ninsert into missing values(1);\ninsert into t values(2);",
                   SQLITE_ERROR, "<error: no such table: t"},
        ScriptCase{"CommentsAndBlankPieces", "-- the tables\ncreate table t(a);\n  \n;\n\t;insert into t values('x');", 0,
                   "1"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// The third statement fails because table a exists by then. The text is read after RunScript has
// undone a and b, so the rollback must not replace the message of the statement that caused it.
TEST_F(LocalStore, AFailingScriptKeepsTheFailingStatementsMessage)
{
    const QString script = Path("bad.dll");
    WriteFile(script, "create table a(x);\ncreate table b(y);\ncreate table a(z);\n");
    auto store = NewStore();
    EXPECT_EQ(store->RunScript(script), SQLITE_ERROR);
    EXPECT_EQ(store->GetLastErrorText(), "table a already exists");
    EXPECT_TRUE(localtest::SchemaNames(*store, "table").isEmpty());
}

// Covers two refusals: an unreadable script, whose name has to appear in the error text, and a
// readable script on a closed store, which RunScript does not open by itself. The final list must
// hold `keep` and nothing else.
TEST_F(LocalStore, AScriptThatCannotBeReadOrAClosedStoreLeavesTheFileUntouched)
{
    auto store = NewStore();
    ASSERT_EQ(store->ExecuteUtf8("create table keep(a);"), 0);
    EXPECT_NE(store->RunScript(Path("missing.dll")), 0);
    EXPECT_TRUE(store->GetLastErrorText().contains("missing.dll"));

    const QString script = Path("ok.dll");
    WriteFile(script, "create table t(a);");
    store->Close();
    EXPECT_EQ(store->RunScript(script), SQLITE_MISUSE);
    ASSERT_EQ(store->Open(), 0);
    EXPECT_EQ(localtest::SchemaNames(*store, "table"), QStringList{"keep"});
}

TEST_F(LocalStore, AScriptDoesNotRunInsideATransactionItDidNotBegin)
{
    const QString script = Path("s.dll");
    WriteFile(script, "create table t(a);");
    auto store = NewStore();
    // The BEGIN in the middle leaves a transaction open when the call returns, with one row not
    // yet committed.
    ASSERT_EQ(store->ExecuteUtf8("create table mine(a); BEGIN; insert into mine values(1);"), 0);
    EXPECT_NE(store->RunScript(script), 0);
    // COMMIT fails in SQLite when no transaction is active, so the 0 here shows that the refused
    // script neither committed nor rolled back the caller's work.
    EXPECT_EQ(store->Commit(), 0) << "the caller's transaction is still its own";
    EXPECT_EQ(Scalar(*store, "select count(*) from mine;"), "1");
}

// Walks the guard through its three endings: scope left without Commit, scope left after Commit,
// and a Begin that fails because the caller already has a transaction.
TEST_F(LocalStore, ALocalTransactionUndoesItsStepsUnlessCommittedAndKeepsTheFailure)
{
    auto store = NewStore();
    ASSERT_EQ(store->ExecuteUtf8("create table t(a unique);"), 0);
    {
        LocalTransaction txn(*store);
        ASSERT_EQ(txn.Begin(), 0);
        ASSERT_EQ(store->ExecuteUtf8("insert into t values(1);"), 0);
        // A UNIQUE violation undoes just its own statement, so the first insert would survive
        // without the guard. The count of 0 after the block comes from the rollback at the end of
        // the scope, and the error text has to outlast that rollback.
        EXPECT_NE(store->ExecuteUtf8("insert into t values(1);"), 0);
    }
    EXPECT_EQ(Scalar(*store, "select count(*) from t;"), "0");
    EXPECT_TRUE(store->GetLastErrorText().contains("UNIQUE")) << store->GetLastErrorText().toStdString();
    {
        LocalTransaction txn(*store);
        ASSERT_EQ(txn.Begin(), 0);
        ASSERT_EQ(store->ExecuteUtf8("insert into t values(2);"), 0);
        EXPECT_EQ(txn.Commit(), 0);
    }
    EXPECT_EQ(Scalar(*store, "select count(*) from t;"), "1");
    // Inside the caller's transaction the guard does not begin, and leaves the caller's alone.
    ASSERT_EQ(store->Begin(), 0);
    ASSERT_EQ(store->ExecuteUtf8("insert into t values(3);"), 0);
    {
        LocalTransaction txn(*store);
        // The guard's destructor must remember that its Begin failed. Were it to roll back anyway,
        // the value 3 would be lost and the Commit below would fail; the final count of 2 stands
        // for the values 2 and 3.
        EXPECT_NE(txn.Begin(), 0);
    }
    EXPECT_EQ(store->Commit(), 0);
    EXPECT_EQ(Scalar(*store, "select count(*) from t;"), "2");
}

// ---- version record ----

TEST_F(LocalStore, TheVersionRecordReadsTenWhenAbsentAndFailsWithoutATable)
{
    auto store = NewStore();
    // Starts from a value no record holds, so the 0 seen after the failed read shows that
    // GetVersion sets its output on failure too.
    int version = -5;
    EXPECT_EQ(store->GetVersion(version), 1);
    EXPECT_EQ(version, 0);

    // The table exists but holds only key 2, which gives the case between no table and a stored
    // version: success with a version of 10.
    ASSERT_EQ(store->ExecuteUtf8("create table DBINFO(iKey integer primary key, strValue text);"
                                 "insert into DBINFO values(2, '2024-01-01 00:00:00');"),
              0);
    EXPECT_EQ(store->GetVersion(version), 0);
    EXPECT_EQ(version, 10);

    EXPECT_EQ(store->SetVersion(11), 0);
    EXPECT_EQ(store->GetVersion(version), 0);
    EXPECT_EQ(version, 11);
    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=1"), "11");

    // iKey is the primary key, so a second write under key 1 replaces the first. The two rows
    // counted are key 1 and the unrelated key 2.
    EXPECT_EQ(store->SetVersion(12), 0);
    EXPECT_EQ(Scalar(*store, "select count(*) from DBINFO"), "2") << "replaced, not added";
}

TEST_F(LocalStore, UpgradeReportsAnUnreadableVersion)
{
    auto store = NewStore();
    EXPECT_EQ(store->UpgradeDB(), 1);
    EXPECT_EQ(store->GetLastErrorText(), "获取数据库版本失败。");
}

// UpgradeDB returns the version it ends with, here 12, and must not write a lower one back to the
// record.
TEST_F(LocalStore, VersionsAboveElevenPassThroughUnchanged)
{
    auto store = NewCacheFile();
    ASSERT_EQ(store->SetVersion(12), 0);
    EXPECT_EQ(store->UpgradeDB(), 12);
    EXPECT_EQ(Scalar(*store, "select strValue from DBINFO where iKey=1"), "12");
}

TEST_F(LocalStore, OptimizeCompactsThroughAnAutomaticOpen)
{
    auto store = NewStore();
    // Deleting the 200000-byte blob frees pages inside the file but does not shrink it by default.
    // The size is taken after the delete, so the drop measured below has to come from Optimize.
    ASSERT_EQ(store->ExecuteUtf8("create table t(a); insert into t values(zeroblob(200000)); delete from t;"), 0);
    store->Close();
    const qint64 before = QFileInfo(store->Path()).size();
    EXPECT_EQ(store->Optimize(), 0);
    EXPECT_FALSE(store->IsOpen());
    EXPECT_LT(QFileInfo(store->Path()).size(), before);
}

} // namespace
