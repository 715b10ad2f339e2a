#pragma once
// The remote MySQL store: one object is one connection, used by one thread for one action.

#include "data/dbbase.h"
#include "data/remotesettings.h"
#include "data/serverwait.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDate;
struct TeacherRec;
class AppCache;
template <class Rec>
class BoundUpdate;

class CDBRemote;

// How long a desk waits out a server it cannot reach or a node that turns it away, whichever
// way it meets it (a connect, a statement, an act's commit), before it is told: longer than a
// balancer's restart under load or a node's state transfer.
constexpr std::chrono::milliseconds kServerPatience{12000};

// Waits out a node that is not ready: each Again pauses a little longer (up to half a second)
// and opens the store anew; false once the server's patience (kServerPatience) is spent or no
// connection opens.
class NodeReadyWait {
public:
    bool Again(CDBRemote& store);

private:
    int tries = 0;
    std::chrono::steady_clock::time_point start;
    // Begun at the first pause: the thread's observer sees one wait until this one ends.
    std::unique_ptr<ServerWait> wait;
};

class CDBRemote : public CDBBase {
public:
    // Takes host, port, database, user and password from the connection settings.
    CDBRemote();
    explicit CDBRemote(const RemoteSettings& settings);
    ~CDBRemote() override;

    [[nodiscard]] int SetParams(const DBConnParams& params) override;
    [[nodiscard]] int Open() override;
    [[nodiscard]] int Close() override;
    [[nodiscard]] int Optimize() override { return 0; }
    [[nodiscard]] int Execute(const QString& sql) override;
    [[nodiscard]] int BuildSchema() override { return 0; }

    // Runs the statements of a script file (separated by ";") in one transaction.
    [[nodiscard]] virtual int RunScript(const QString& path);
    [[nodiscard]] virtual int Begin();
    [[nodiscard]] virtual int Commit();
    // A rollback that fails leaves no transaction open either (see RollbackKeepingError).
    [[nodiscard]] virtual int Rollback();
    // One UTF-8 statement on the open connection; failures go to the debugger output.
    [[nodiscard]] virtual int ExecuteUtf8(const std::string& sql);
    // One statement with "?" marks, each bound to its text in order (the server converts a text
    // to the column's type); the same failures as ExecuteUtf8. changed, when given, takes the
    // rows it changed.
    [[nodiscard]] int ExecuteBound(const std::string& sql, const std::vector<std::string>& texts,
                     unsigned long long* changed = nullptr);
    // A conditional write that must change exactly one row: 0, the statement's code, or 1 with
    // the refusal as the error text when no row met the condition.
    [[nodiscard]] int ExecuteOnOneRow(const std::string& sql, const QString& refusal);
    // The same for a write that names `rows` rows, each by its own condition.
    [[nodiscard]] int ExecuteOnRows(const std::string& sql, size_t rows, const QString& refusal);
    // A bound conditional write that must change exactly one row, as ExecuteOnOneRow; an empty
    // statement (nothing to change) changes nothing and is 0.
    [[nodiscard]] int ExecuteBoundOnOneRow(const struct BoundStatement& statement, const QString& refusal);
    // A step that refuses by a check of its own: the refusal becomes the error text; 1.
    [[nodiscard]] int RefuseWith(const QString& refusal)
    {
        lastError = refusal;
        return 1;
    }
    // The error text the area stores give (a statement's own failure sets it already).
    void SetLastError(const QString& text) { lastError = text; }
    // A locking read that must find the row (the lock held to the commit, so that a delete or a
    // change waits): 0, the statement's code, or 1 with "<what>已被其他操作修改，请刷新后重试"
    // when the row is gone.
    [[nodiscard]] int HoldRow(const std::string& sql, const QString& what);

    // Tests: called with every statement (formatted, bound or a query) just before it goes to the
    // server, on the thread that sends it, so that a test can act at that point (kill the
    // connection from a second one, say). It may be set or cleared while stores work on other
    // threads (a call under way ends with the watch it began with); empty clears it.
    // (Every store of the process; SetStatementHook below is one store's, with the point after
    // a statement was sent as well.)
    using StatementWatch = std::function<void(CDBRemote& store, const std::string& sql)>;
    static void SetStatementWatch(StatementWatch hook);

    // Query primitives.
    std::unique_ptr<lumMySqlResult> QueryResult(const std::string& sql, int store = 1);
    [[nodiscard]] int GetServerTime(QString& out);
    [[nodiscard]] int QueryText(const std::string& sql, QString& out);
    // The first column of the first row; empty when the query fails or gives no row.
    QString QueryFirstText(const std::string& sql);
    // Rolls the open transaction back and keeps the error text of the statement that failed.
    // Nothing of the transaction is left open: a rollback the server did not answer closes the
    // connection, which the server then rolls back (the next BEGIN would commit it).
    void RollbackKeepingError();
    [[nodiscard]] int GetRowCount();
    std::string EscapeString(const QString& text);
    // The text as a LIKE pattern between single quotes: backslash, "%" and "_" match themselves
    // (with keepWildcards "%" and "_" stay patterns), then escaped as every text is.
    std::string EscapeLike(const QString& text, bool keepWildcards = false);
    // Runs undo when the open transaction is rolled back or its commit fails, newest first, so
    // that records in memory follow the server; dropped on commit and when the store closes.
    // Outside a transaction the statement already stands and nothing is kept.
    void OnRollback(std::function<void()> undo);
    // Appends one record per row of the query, read by Rec::FromRemoteRow; 0, or 1 when it failed.
    template <typename Rec>
    [[nodiscard]] int AppendRows(const std::string& sql, std::vector<std::unique_ptr<Rec>>& list)
    {
        auto result = QueryResult(sql, 1);
        if (!result)
            return 1;
        while (auto row = result->FetchRow())
            list.push_back(std::make_unique<Rec>(Rec::FromRemoteRow(*row)));
        return 0;
    }
    // The same with a reader of its own that makes the record from a row.
    template <typename Rec, typename Read>
    [[nodiscard]] int AppendRows(const std::string& sql, std::vector<std::unique_ptr<Rec>>& list, Read read)
    {
        auto result = QueryResult(sql, 1);
        if (!result)
            return 1;
        while (auto row = result->FetchRow())
            list.push_back(read(*row));
        return 0;
    }

    void SetOption(int value) { option = value; }

    // The import's replace statements as rows of one statement of many (RowBatch): the
    // statement's head ("replace into ...(...) values"), one row's marks and one record's
    // values for them, the same as ReplaceMember, ReplaceCard, ReplaceBookCopy and
    // ReplaceBorrowRow send for one row.
    static const char* MemberReplaceHead();
    static const char* MemberReplaceMarks();
    // 1 with the error text when the password cannot be hashed.
    [[nodiscard]] int MemberReplaceRow(const struct MemberRec& rec, std::vector<std::string>& row);
    static const char* CardReplaceHead();
    static const char* CardReplaceMarks();
    static std::vector<std::string> CardReplaceRow(const struct MemberCardRec& rec);
    // Without the title's picture flag, which ReplaceBookCopy also sets.
    static const char* CopyReplaceHead();
    static const char* CopyReplaceMarks();
    static std::vector<std::string> CopyReplaceRow(const struct LibBookRec& rec);
    static const char* BorrowReplaceHead();
    static const char* BorrowReplaceMarks();
    static std::vector<std::string> BorrowReplaceRow(const struct BorrowRec& rec);

    // Domain methods, one section per file. Each returns 0 or the failing statement's code
    // with lastError set; list queries 0 or 1; look-ups a new record or null.

    bool IsOpen() const { return conn != nullptr; }
    // "host:port/database": which database the store speaks to.
    std::string ServerKey() const;
    bool InTransaction() const { return inTransaction; }
    // The connection was found lost; the next statement outside a transaction opens a new one.
    bool ConnectionLost() const { return lost; }
    // The code of the failure that ended the server's side of the open transaction (a deadlock,
    // a lost connection, a node that turned a statement away), or 0 while it holds. From then
    // on nothing more of the transaction is sent, its token and COMMIT included: each later
    // statement returns this code.
    [[nodiscard]] int TransactionEndedBy() const { return endedBy; }

    // ---- an act's outcome (dbremote.cpp) ----
    // Each act's transaction writes a token of its own (acttoken) that commits with its rows, so
    // that a desk whose connection was lost at the commit can learn whether the act stands.
    // The company the tokens are written for; OpenRemoteStore sets the logged-in one.
    void SetActCompany(int companyId) { actCompany = companyId; }
    // A new token, 32 hex digits.
    static std::string NewActToken();
    // Writes the token into the open transaction.
    [[nodiscard]] int WriteActToken(const std::string& token);
    // Commits the open transaction, which holds the token. When the connection is lost at the
    // commit, or a cluster node left its component during it (1180), a new connection looks for
    // the token, waiting out a node that is not ready: 0 when the act stands; the failure's code
    // when it does not (the undo actions have run, and the act may run again); kActOutcomeUnknown
    // when no connection could tell (the undo actions have run too).
    [[nodiscard]] int CommitAct(const std::string& token);
    // Deletes the company's tokens older than a day, a bounded number per call.
    [[nodiscard]] int PruneActTokens();

    // Where the statement hook sees a text statement: before it goes out, and once it has gone
    // but before its answer is read.
    enum class StatementPoint { Before, Sent };
    using StatementHook = std::function<void(const std::string& sql, StatementPoint point)>;
    // For the tests that cut a connection at a given statement (a commit, say).
    void SetStatementHook(StatementHook hook) { statementHook = std::move(hook); }
    // The client library's handle, for the few readers that fetch rows themselves.
    MYSQL* Handle() const { return conn; }
    // Runs a conditional update that must change exactly one row; 1 with noneText when it
    // changed none.
    [[nodiscard]] int ExecuteOneRow(const std::string& sql, const QString& noneText);

private:
    [[nodiscard]] int RunOnConnection(const std::string& sql);
    // A connection found lost is opened afresh before the next statement outside a transaction.
    [[nodiscard]] int ReopenIfLost();
    [[nodiscard]] int Fail();
    // Notes what a failed statement means for the connection and the open transaction.
    void NoteFailure(int code);
    // 0 while the transaction holds (or none is open); else its ending code, with its text.
    [[nodiscard]] int RefuseWhenEnded();
    // Closes a transaction the server ended (undo actions run); its ending code.
    [[nodiscard]] int EndRefused();
    // After a lost commit: 1 when the token stands, 0 when not, -1 when no connection could tell.
    [[nodiscard]] int FindActToken(const std::string& token);
    void RunUndo();
    void BeforeStatement(const std::string& sql);
    // What a read outside a transaction has spent of the server's patience.
    struct ReadPatience {
        static constexpr int kLosses = 3;
        int losses = 0;
        NodeReadyWait notReady;
    };
    [[nodiscard]] int QueryResultOnce(const std::string& sql, int store, std::unique_ptr<lumMySqlResult>& out);
    [[nodiscard]] int QueryTextOnce(const std::string& sql, QString& out);
    // True when the read that failed with code may go again (after the wait it needs).
    bool RideOut(const std::string& sql, int code, ReadPatience& patience);
    static bool IsRead(const std::string& sql);
    void SetReconnect(bool on);

    MYSQL* conn = nullptr;
    QString host;
    QString user;
    QString password;
    QString database;
    int port = 3333;
    int option = 30;
    bool inTransaction = false;
    bool lost = false;
    int endedBy = 0;
    QString endedText;
    unsigned long transactionThread = 0;
    std::vector<std::function<void()>> undoActions;
    int actCompany = 0;
    StatementHook statementHook;
};

// The code of an act whose commit was sent but whose outcome no connection could learn (outside
// the server's and the client library's codes).
constexpr int kActOutcomeUnknown = 2999;

// AppendRows with a reader, as a test: false when the query failed.
template <class Rec, class Read>
bool ReadRows(CDBRemote& store, std::vector<std::unique_ptr<Rec>>& list, const std::string& sql, Read read)
{
    return store.AppendRows(sql, list, read) == 0;
}

// A connected store for one action, or null when the server cannot be reached.
std::unique_ptr<CDBRemote> OpenRemoteStore();

// What a desk reads when its page is stale: another desk changed `what` (书卡, 图书, ...) after
// the page read it, and nothing was written.
QString ChangedElsewhereText(const QString& what);

// The statement as it may be shown in diagnostics: when it names a password column,
// its quoted values are masked.
std::string RedactStatement(const std::string& sql);
