#include "data/dbremote.h"
#include "data/appcache.h"
#include "data/records/columntable.h"
#include "data/preparedstmt.h"

#include "data/remote_txn.h"
#include "data/serverwait.h"
#include "data/statementlog.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"

#include <QFile>
#include <QRandomGenerator>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// True when an unquoted word of the statement names a password column.
bool NamesSecretColumn(const std::string& sql)
{
    std::string word;
    char quote = 0;
    auto check = [&word]() {
        std::string lower;
        for (char c : word)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool secret = lower.find("pwd") != std::string::npos || lower.find("passw") != std::string::npos;
        word.clear();
        return secret;
    };
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == '\\' && quote != '`')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            if (check())
                return true;
            quote = c;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '`') {
            if (c != '`')
                word += c;
        } else if (check()) {
            return true;
        }
    }
    return check();
}

std::string MaskQuoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\' && i + 1 < text.size()) {
                ++i;
            } else if (c == quote) {
                quote = 0;
                out += "***";
                out += c;
            }
            continue;
        }
        out += c;
        if (c == '\'' || c == '"')
            quote = c;
    }
    if (quote)
        out += "***";
    return out;
}
} // namespace

namespace {
// Shared, so that a watch replaced while another thread runs it lives until that call ends.
// The flag spares the statements of a program without a watch the lock.
struct StatementWatchSlot {
    std::mutex lock;
    std::shared_ptr<const CDBRemote::StatementWatch> hook;
    std::atomic<bool> set{false};
};
StatementWatchSlot& TheStatementWatch()
{
    static StatementWatchSlot slot;
    return slot;
}
} // namespace

void CDBRemote::SetStatementWatch(StatementWatch hook)
{
    std::shared_ptr<const StatementWatch> next =
        hook ? std::make_shared<const StatementWatch>(std::move(hook)) : nullptr;
    StatementWatchSlot& slot = TheStatementWatch();
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.hook.swap(next);
    slot.set = slot.hook != nullptr;
}

void CDBRemote::BeforeStatement(const std::string& sql)
{
    StatementWatchSlot& slot = TheStatementWatch();
    if (!slot.set)
        return;
    std::shared_ptr<const StatementWatch> hook;
    {
        std::lock_guard<std::mutex> hold(slot.lock);
        hook = slot.hook;
    }
    if (hook)
        (*hook)(*this, sql);
}

QString ChangedElsewhereText(const QString& what)
{
    return what + QStringLiteral("已被其他操作修改，请刷新后重试");
}

std::string RedactStatement(const std::string& sql)
{
    return NamesSecretColumn(sql) ? MaskQuoted(sql) : sql;
}

bool IsConnectionLoss(int code)
{
    // A refused connect counts too: the client library's own reconnect of an idle connection
    // answers so while the server or the balancer restarts.
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == ER_CONNECTION_KILLED ||
           code == ER_SERVER_SHUTDOWN || code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR;
}

bool IsNodeNotReady(int code)
{
    return code == ER_UNKNOWN_COM_ERROR || code == ER_ERROR_DURING_COMMIT;
}

bool NodeReadyWait::Again(CDBRemote& store)
{
    const auto now = std::chrono::steady_clock::now();
    if (tries++ == 0)
        start = now;
    const auto pause = std::chrono::milliseconds(std::min(50 * tries, 500));
    if (now - start + pause > kServerPatience)
        return false;
    if (!wait)
        wait = std::make_unique<ServerWait>();
    wait->Pause(pause);
    // The node may have turned the rollback away too: a new connection leaves nothing open.
    FailureIsHarmless(store.Close());
    return store.Open() == 0;
}

namespace {
// A connect refused or cut at the handshake may pass a moment later: a server restarting, a
// balancer between two nodes or forking its check. A wrong password or database does not.
bool IsPassingConnectFailure(unsigned int code)
{
    return code == CR_SERVER_HANDSHAKE_ERR || code == ER_CON_COUNT_ERROR || IsConnectionLoss(static_cast<int>(code));
}
} // namespace

CDBRemote::CDBRemote() : CDBRemote(LoadRemoteSettings()) {}

CDBRemote::CDBRemote(const RemoteSettings& s)
    : host(s.host), user(s.user), password(s.password), database(s.database), port(s.port)
{
}

CDBRemote::~CDBRemote()
{
    FailureIsHarmless(Close());
}

int CDBRemote::SetParams(const DBConnParams& p)
{
    host = p.host;
    port = p.port;
    database = p.database;
    user = p.user;
    password = p.password;
    return 0;
}

int CDBRemote::Open()
{
    FailureIsHarmless(Close());
    // Without a server in the settings there is nothing to wait for.
    if (host.isEmpty()) {
        lastError = QStringLiteral("remote.ini names no server");
        return 1;
    }
    const std::string h = WideToUtf8(host), u = WideToUtf8(user), p = WideToUtf8(password),
                      d = WideToUtf8(database);
    // A short absence is waited out, with pauses that grow (and differ between desks), so that
    // a desk neither fails at once nor hammers a server that is starting.
    const auto start = std::chrono::steady_clock::now();
    ServerWait serverWait;
    for (int pause = 25;; pause = std::min(pause * 2, 1000)) {
        // A failed connect leaves the handle without its options: each try starts afresh.
        conn = mysql_init(nullptr);
        if (!conn) {
            lastError = QStringLiteral("out of memory");
            return 1;
        }
        SetReconnect(true);
        // utf8 is utf8mb3 and refuses characters outside the BMP, such as rare name characters.
        mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const unsigned int timeout = 10;
        mysql_options(conn, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        // A server that stops answering must not hold a window or the splash for ever.
        const unsigned int ioTimeout = 120;
        mysql_options(conn, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
        mysql_options(conn, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
        if (mysql_real_connect(conn, h.c_str(), u.c_str(), p.c_str(), d.c_str(), static_cast<unsigned>(port),
                               nullptr, 0))
            break;
        lastError = Utf8ToWide(mysql_error(conn));
        const unsigned int code = mysql_errno(conn);
        FailureIsHarmless(Close());
        const auto wait = std::chrono::milliseconds(QRandomGenerator::global()->bounded(pause / 2, pause + 1));
        if (!IsPassingConnectFailure(code) || std::chrono::steady_clock::now() - start + wait > kServerPatience)
            return 1;
        serverWait.Pause(wait);
    }
    // On a cluster node each read, update and delete first waits until the node has applied
    // what the cluster committed before it: a desk sees what a desk on another node did. A
    // server without the setting refuses it, and it is then not asked for on reconnects.
    static const char kCausalReads[] = "SET SESSION wsrep_sync_wait=3";
    if (mysql_query(conn, kCausalReads) == 0)
        mysql_options(conn, MYSQL_INIT_COMMAND, kCausalReads);
    return 0;
}

std::string CDBRemote::ServerKey() const
{
    return StrFormat("%s:%d/%s", WideToUtf8(host).c_str(), port, WideToUtf8(database).c_str());
}

int CDBRemote::Close()
{
    if (conn) {
        mysql_close(conn);
        conn = nullptr;
    }
    inTransaction = false;
    lost = false;
    endedBy = 0;
    // The records they would restore may be gone with the caller's frame.
    undoActions.clear();
    return 0;
}

void CDBRemote::SetReconnect(bool on)
{
    if (!conn)
        return;
    const my_bool value = on ? 1 : 0;
    mysql_options(conn, MYSQL_OPT_RECONNECT, &value);
}

int CDBRemote::Fail()
{
    lastError = Utf8ToWide(mysql_error(conn));
    const int code = static_cast<int>(mysql_errno(conn));
    NoteFailure(code);
    return code;
}

void CDBRemote::NoteFailure(int code)
{
    // The client library's own reconnect does not recover every handle that lost its server
    // (a commit cut off leaves one that fails once more): such a handle is replaced.
    if (IsConnectionLoss(code))
        lost = true;
    // The server has rolled the whole transaction back: what the work sends next would commit
    // on its own, statement by statement.
    if (inTransaction && endedBy == 0 && (IsConnectionLoss(code) || code == ER_LOCK_DEADLOCK)) {
        endedBy = code;
        endedText = lastError;
    }
    // A node that turns statements away (1047) still holds the transaction, but it may not go
    // on once the node serves again with a statement missing: nothing more of it is sent, and
    // the connection goes (the server rolls it back) so that no later BEGIN commits it.
    if (inTransaction && endedBy == 0 && code == ER_UNKNOWN_COM_ERROR) {
        endedBy = code;
        endedText = lastError;
        lost = true;
    }
}

int CDBRemote::RefuseWhenEnded()
{
    if (!inTransaction || endedBy == 0)
        return 0;
    lastError = endedText;
    return endedBy;
}

int CDBRemote::ReopenIfLost()
{
    if (lost && !inTransaction) {
        // A reconnect that fails is tried again by the next operation: the server, or the
        // balancer's next node, may take it by then.
        if (Open() != 0) {
            lost = true;
            return CR_SERVER_GONE_ERROR;
        }
        return 0;
    }
    if (!conn) {
        lastError = QStringLiteral("not connected");
        return CR_SERVER_GONE_ERROR;
    }
    return 0;
}

int CDBRemote::RunOnConnection(const std::string& sql)
{
    const int rc = ReopenIfLost();
    if (rc != 0)
        return rc;
    BeforeStatement(sql);
    if (const int ended = RefuseWhenEnded(); ended != 0)
        return ended;
    NoteSentStatement(sql);
    if (statementHook) {
        statementHook(sql, StatementPoint::Before);
        if (mysql_send_query(conn, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
            return Fail();
        statementHook(sql, StatementPoint::Sent);
        if (mysql_read_query_result(conn) != 0)
            return Fail();
    } else if (mysql_real_query(conn, sql.data(), sql.size()) != 0) {
        return Fail();
    }
    // Inside a transaction the reconnect is off; a changed thread means the work was lost anyway.
    if (inTransaction && mysql_thread_id(conn) != transactionThread) {
        lastError = QStringLiteral("connection lost inside a transaction");
        NoteFailure(CR_SERVER_LOST);
        return CR_SERVER_LOST;
    }
    return 0;
}

void CDBRemote::OnRollback(std::function<void()> undo)
{
    if (inTransaction)
        undoActions.push_back(std::move(undo));
}

void CDBRemote::RunUndo()
{
    auto actions = std::move(undoActions);
    undoActions.clear();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        (*it)();
}

int CDBRemote::ExecuteUtf8(const std::string& sql)
{
    const int rc = RunOnConnection(sql);
    if (rc != 0) {
        const bool secret = NamesSecretColumn(sql);
        if (secret)
            lastError = Utf8ToWide(MaskQuoted(WideToUtf8(lastError)));
        OutputDebugText(RedactStatement(sql) + "\r\n");
        OutputDebugText(lastError + QStringLiteral("\r\n"));
    }
    return rc;
}

int CDBRemote::ExecuteBound(const std::string& sql, const std::vector<std::string>& texts,
                             unsigned long long* changed)
{
    int rc = ReopenIfLost();
    if (rc != 0)
        return rc;
    BeforeStatement(sql);
    if (const int ended = RefuseWhenEnded(); ended != 0)
        return ended;
    PreparedStmt stmt;
    if (stmt.Prepare(conn, sql) != 0) {
        rc = stmt.PrepareCode() != 0 ? stmt.PrepareCode() : 1;
    } else if (stmt.ParamCount() != static_cast<int>(texts.size())) {
        rc = 1;
    } else {
        for (size_t i = 0; rc == 0 && i < texts.size(); ++i)
            rc = stmt.BindText(static_cast<int>(i), texts[i]);
        if (rc == 0)
            rc = stmt.Run();
    }
    if (rc != 0) {
        // The bound values stay out of the diagnostics: only the statement with its marks.
        lastError = stmt.ParamCount() != static_cast<int>(texts.size()) && *stmt.Error() == 0
                        ? QStringLiteral("statement and values do not match")
                        : Utf8ToWide(stmt.Error());
        NoteFailure(rc);
        OutputDebugText(sql + "\r\n");
        OutputDebugText(lastError + QStringLiteral("\r\n"));
        return rc;
    }
    if (inTransaction && mysql_thread_id(conn) != transactionThread) {
        lastError = QStringLiteral("connection lost inside a transaction");
        NoteFailure(CR_SERVER_LOST);
        return CR_SERVER_LOST;
    }
    if (changed)
        *changed = stmt.AffectedRows();
    return 0;
}

int CDBRemote::ExecuteOnOneRow(const std::string& sql, const QString& refusal)
{
    return ExecuteOnRows(sql, 1, refusal);
}

int CDBRemote::ExecuteOnRows(const std::string& sql, size_t rows, const QString& refusal)
{
    const int rc = ExecuteUtf8(sql);
    if (rc != 0)
        return rc;
    if (mysql_affected_rows(conn) != rows) {
        lastError = refusal;
        return 1;
    }
    return 0;
}

int CDBRemote::ExecuteBoundOnOneRow(const BoundStatement& statement, const QString& refusal)
{
    if (statement.Empty())
        return 0;
    unsigned long long changed = 0;
    const int rc = ExecuteBound(statement.sql, statement.texts, &changed);
    if (rc != 0)
        return rc;
    if (changed != 1) {
        lastError = refusal;
        return 1;
    }
    return 0;
}

int CDBRemote::Execute(const QString& sql)
{
    const std::string text = WideToUtf8(sql);
    if (!conn) {
        const int rc = Open();
        if (rc != 0)
            return rc;
    }
    const int rc = RunOnConnection(text);
    if (rc != 0 && NamesSecretColumn(text))
        lastError = Utf8ToWide(MaskQuoted(WideToUtf8(lastError)));
    return rc;
}

int CDBRemote::Begin()
{
    if (inTransaction) {
        lastError = QStringLiteral("a transaction is already open");
        return 1;
    }
    // An idle connection may be re-established here; once the transaction is open it may not.
    const int rc = ExecuteUtf8("begin;");
    if (rc == 0) {
        SetReconnect(false);
        transactionThread = mysql_thread_id(conn);
        inTransaction = true;
        endedBy = 0;
    }
    return rc;
}

int CDBRemote::EndRefused()
{
    const int rc = RefuseWhenEnded();
    inTransaction = false;
    endedBy = 0;
    SetReconnect(true);
    RunUndo();
    return rc;
}

int CDBRemote::Commit()
{
    if (endedBy != 0)
        return EndRefused();
    const int rc = ExecuteUtf8("commit;");
    inTransaction = false;
    SetReconnect(true);
    if (rc == 0)
        undoActions.clear();
    else
        RunUndo();
    return rc;
}

std::string CDBRemote::NewActToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

int CDBRemote::WriteActToken(const std::string& token)
{
    // Only into a transaction the server still holds: a token that committed on its own would
    // tell a lost commit done when the act's rows were rolled back.
    return ExecuteOnOneRow(StrFormat("insert into acttoken(at_token, at_uCompId) select unhex('%s'), %d from dual"
                                     " where @@in_transaction=1;",
                                     token.c_str(), actCompany),
                           QStringLiteral("服务器已结束本次操作的事务，操作未完成"));
}

int CDBRemote::CommitAct(const std::string& token)
{
    // Nothing of a transaction the server ended stands: no token to look for.
    if (endedBy != 0)
        return EndRefused();
    const int rc = ExecuteUtf8("commit;");
    inTransaction = false;
    SetReconnect(true);
    if (rc == 0) {
        undoActions.clear();
        return 0;
    }
    if (!IsConnectionLoss(rc) && rc != ER_ERROR_DURING_COMMIT) {
        RunUndo();
        return rc;
    }
    // The answer was lost, or a cluster node left its primary component while it replicated the
    // commit (1180), which the other nodes may still have taken: the act stands exactly when its
    // token does.
    auto undo = std::move(undoActions);
    undoActions.clear();
    const QString lostText = lastError;
    const int found = FindActToken(token);
    if (found == 1)
        return 0;
    undoActions = std::move(undo);
    RunUndo();
    if (found == 0) {
        lastError = lostText;
        return rc;
    }
    lastError = QStringLiteral("与服务器的连接中断，无法确认本次操作是否已完成，请稍后查看结果再操作");
    return kActOutcomeUnknown;
}

int CDBRemote::FindActToken(const std::string& token)
{
    // A locking read: a commit still under way on the server holds the token's row, and the
    // read waits for it to end either way.
    const std::string sql =
        StrFormat("select count(*) from acttoken where at_token=unhex('%s') lock in share mode;", token.c_str());
    // The lost connection is opened again by the query (a connect that waited in vain ends it).
    lost = true;
    constexpr int kAttempts = 3;
    NodeReadyWait notReady;
    for (int attempt = 0; attempt < kAttempts;) {
        QString count;
        const int rc = QueryText(sql, count);
        if (rc == 0)
            return count == "1" ? 1 : 0;
        if (!IsOpen())
            return -1;
        // A node back in the cluster answers once it has caught up (the read is causal).
        if (IsNodeNotReady(rc)) {
            if (!notReady.Again(*this))
                return -1;
            continue;
        }
        if (!IsConnectionLoss(rc) && rc != ER_LOCK_WAIT_TIMEOUT && rc != ER_LOCK_DEADLOCK)
            return -1;
        ++attempt;
    }
    return -1;
}

int CDBRemote::PruneActTokens()
{
    // Through the company's key, a bounded batch, outside any act: a few rows at a time keep
    // the locks short, and each desk's prunes follow its own acts.
    return ExecuteUtf8(StrFormat("delete from acttoken where at_uCompId=%d and at_tAdd < now() - interval 1 day"
                                 " limit 500;",
                                 actCompany));
}

int CDBRemote::Rollback()
{
    // Not sent on a connection known lost, nor after a failure that ended the transaction: the
    // server has rolled back already, and the statement would only reconnect or end nothing.
    const int rc = lost || endedBy != 0 ? 0 : ExecuteUtf8("rollback;");
    if (rc != 0 && conn && !lost) {
        // A transaction the server may still hold must not meet the next BEGIN, which would
        // commit it: the connection goes, and the server rolls it back.
        mysql_close(conn);
        conn = nullptr;
        lost = true;
    }
    inTransaction = false;
    endedBy = 0;
    SetReconnect(true);
    RunUndo();
    return rc;
}

int CDBRemote::RunScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = path + QStringLiteral(" 打开失败");
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (!conn) {
        const int rc = Open();
        if (rc != 0)
            return rc;
    }
    int rc = Begin();
    if (rc != 0)
        return rc;
    for (const QByteArray& piece : bytes.split(';')) {
        if (piece.trimmed().isEmpty())
            continue;
        rc = Execute(CodePageToWide(piece.toStdString()));
        if (rc != 0) {
            const QString error = lastError;
            Rollback();
            lastError = error;
            return rc;
        }
    }
    return Commit();
}

std::unique_ptr<lumMySqlResult> CDBRemote::QueryResult(const std::string& sql, int store)
{
    ReadPatience patience;
    for (;;) {
        std::unique_ptr<lumMySqlResult> result;
        const int rc = QueryResultOnce(sql, store, result);
        if (rc == 0 || !RideOut(sql, rc, patience))
            return result;
    }
}

int CDBRemote::QueryResultOnce(const std::string& sql, int store, std::unique_ptr<lumMySqlResult>& out)
{
    if (const int rc = ReopenIfLost(); rc != 0)
        return rc;
    auto result = std::make_unique<lumMySqlResult>(conn);
    BeforeStatement(sql);
    if (const int ended = RefuseWhenEnded(); ended != 0)
        return ended;
    const int rc = result->Exec(sql, store != 0);
    if (rc != 0) {
        const int code = conn ? static_cast<int>(mysql_errno(conn)) : 0;
        NoteFailure(code);
        lastError = Utf8ToWide(result->GetErrorText());
        if (rc != 1 || !lastError.isEmpty()) {
            OutputDebugText(RedactStatement(sql) + "\r\n");
            if (NamesSecretColumn(sql))
                lastError = Utf8ToWide(MaskQuoted(WideToUtf8(lastError)));
        }
        return code != 0 ? code : 1;
    }
    if (inTransaction && mysql_thread_id(conn) != transactionThread) {
        lastError = QStringLiteral("connection lost inside a transaction");
        NoteFailure(CR_SERVER_LOST);
        return CR_SERVER_LOST;
    }
    out = std::move(result);
    return 0;
}

bool CDBRemote::RideOut(const std::string& sql, int code, ReadPatience& patience)
{
    // Only a read outside a transaction: it changes nothing, so sending it again cannot
    // double anything, and a transaction's work is run again whole by RunTransaction.
    if (inTransaction || !IsRead(sql))
        return false;
    if (IsConnectionLoss(code)) {
        // The next try opens the connection anew, waiting out a server or balancer away for a
        // while; a connect that waited in vain ends the read.
        lost = true;
        return conn != nullptr && ++patience.losses < ReadPatience::kLosses;
    }
    // A node just woken from a freeze may time a causal read out (1205) before it learns that
    // the cluster gave it up; a lock wait that timed out is waited out alike.
    return (IsNodeNotReady(code) || code == ER_LOCK_WAIT_TIMEOUT) && patience.notReady.Again(*this);
}

bool CDBRemote::IsRead(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    auto starts = [&](const char* word) {
        const size_t n = std::strlen(word);
        if (sql.size() - i < n)
            return false;
        for (size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(sql[i + k])) != word[k])
                return false;
        return true;
    };
    return starts("select") || starts("show");
}

int CDBRemote::HoldRow(const std::string& sql, const QString& what)
{
    QString found;
    if (const int rc = QueryText(sql, found); rc != 0)
        return rc;
    return found.isEmpty() ? RefuseWith(ChangedElsewhereText(what)) : 0;
}

int CDBRemote::QueryText(const std::string& sql, QString& out)
{
    ReadPatience patience;
    for (;;) {
        const int rc = QueryTextOnce(sql, out);
        if (rc == 0 || !RideOut(sql, rc, patience))
            return rc;
    }
}

int CDBRemote::QueryTextOnce(const std::string& sql, QString& out)
{
    const int rc = ExecuteUtf8(sql);
    if (rc != 0)
        return rc;
    MYSQL_RES* res = mysql_store_result(conn);
    if (!res) {
        // The rows can fail on their way (a connection cut, a node going away): that is the
        // server's or the client's code, which the caller may retry, not a statement without rows.
        if (mysql_errno(conn) != 0)
            return Fail();
        lastError = QStringLiteral("the statement returned no rows");
        return 1;
    }
    if (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        if (mysql_num_fields(res) > 0 && row[0])
            out = QString::fromUtf8(row[0], static_cast<qsizetype>(lengths[0]));
    }
    mysql_free_result(res);
    return 0;
}

int CDBRemote::GetServerTime(QString& out)
{
    return QueryText("SELECT NOW();", out);
}

QString CDBRemote::QueryFirstText(const std::string& sql)
{
    QString text;
    if (QueryText(sql, text) != 0)
        return QString();
    return text;
}

void CDBRemote::RollbackKeepingError()
{
    const QString error = lastError;
    FailureIsHarmless(Rollback());
    lastError = error;
}

int CDBRemote::GetRowCount()
{
    QString text;
    const int rc = QueryText("SELECT ROW_COUNT();", text);
    if (rc == 1)
        return 1;
    if (rc != 0)
        return -1;
    return StrictAtoiW(text);
}

std::string CDBRemote::EscapeString(const QString& text)
{
    if (text.isEmpty())
        return std::string();
    const std::string utf8 = WideToUtf8(text);
    std::string out(utf8.size() * 2 + 1, '\0');
    const unsigned long n = conn ? mysql_real_escape_string(conn, out.data(), utf8.data(), utf8.size())
                                 : mysql_escape_string(out.data(), utf8.data(), utf8.size());
    out.resize(n);
    return out;
}

std::string CDBRemote::EscapeLike(const QString& text, bool keepWildcards)
{
    QString pattern;
    pattern.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || (!keepWildcards && (c == u'%' || c == u'_')))
            pattern += u'\\';
        pattern += c;
    }
    return EscapeString(pattern);
}

std::unique_ptr<CDBRemote> OpenRemoteStore()
{
    auto store = std::make_unique<CDBRemote>();
    if (store->Open() != 0)
        return nullptr;
    if (g_appCache)
        store->SetActCompany(g_appCache->companyId);
    return store;
}

bool IsTransientLockFailure(int code)
{
    return code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT;
}

int RunTransaction(CDBRemote& store, const std::function<int()>& work)
{
    if (store.InTransaction())
        return work();
    // A deadlock is decided at once, so its victim may try again soon; a lock wait has already
    // cost the server's whole wait, so it is tried once more only. A lost connection is opened
    // again by the next Begin (which waits out a short absence of the server).
    constexpr int kDeadlockAttempts = 10;
    constexpr int kLockWaitAttempts = 2;
    constexpr int kLostAttempts = 3;
    NodeReadyWait notReady;
    int deadlocks = 0, lockWaits = 0, losses = 0;
    for (;;) {
        int rc = store.Begin();
        if (rc == 0) {
            rc = work();
            const std::string token = CDBRemote::NewActToken();
            if (rc == 0)
                rc = store.WriteActToken(token);
            // Whatever a step made of it, a failure that ended the server's transaction decides:
            // the work runs again whole, or its code is told.
            if (store.TransactionEndedBy() != 0)
                rc = store.TransactionEndedBy();
            else if (rc != 0 && store.ConnectionLost() && !IsConnectionLoss(rc))
                rc = CR_SERVER_LOST;
            if (rc == 0) {
                // A cluster node learns of a conflict with another node's write only when it
                // certifies the commit, and reports it as a deadlock; the server has rolled back.
                rc = store.CommitAct(token);
                if (rc == 0 || rc == kActOutcomeUnknown)
                    return rc;
            } else {
                store.RollbackKeepingError();
            }
        }
        if (IsConnectionLoss(rc)) {
            // Nothing of this attempt stands. A connect that has waited in vain ends the act.
            if (!store.IsOpen() || ++losses >= kLostAttempts)
                return rc;
            continue;
        }
        if (IsNodeNotReady(rc)) {
            if (!notReady.Again(store))
                return rc;
            continue;
        }
        if (rc == ER_LOCK_DEADLOCK ? ++deadlocks >= kDeadlockAttempts
                                   : rc != ER_LOCK_WAIT_TIMEOUT || ++lockWaits >= kLockWaitAttempts)
            return rc;
        // A short pause that differs between desks, so that the same two do not meet again.
        const int pause = QRandomGenerator::global()->bounded(1, 10 * deadlocks + 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}
