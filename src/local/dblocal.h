#pragma once
// The local SQLite store: one object per database file (a company cache file,
// the remembered-logins file cfg.mdb, or a stand-alone file being imported).

#include "data/dbbase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct BoundSql;
struct ColumnValue;
struct SavedLoginRec;
struct UserRec;
struct RoleRec;
struct RightRec;
struct DbankEntry;
struct UserRightEntry;
struct LibBookRec;
struct BorrowRec;
struct SaleRec;
struct CashFlowRec;
struct CardTypeRec;
struct OldMemberEntry;
class TextArena;

// The cell table of a whole-result query: (rows + 1) x columns UTF-8 texts, row 0 the
// column names, a NULL cell a null pointer.
struct SqliteTableFree {
    void operator()(char** table) const;
};
using SqliteTable = std::unique_ptr<char*, SqliteTableFree>;

// The schema version of a current company cache file.
constexpr int kCacheSchemaVersion = 11;
// The user_version of cfg.mdb as this program makes it.
constexpr int kSavedLoginsVersion = 0;

// ReadOnly: sound but the engine cannot write it; Newer: made by a later version of the program;
// OtherCompany: a cache file of another company than the one it stands for; Busy: another
// connection (another process) holds its lock.
enum class LocalFileState { Sound, Damaged, Unreadable, ReadOnly, Newer, OtherCompany, Busy };

// Moves a damaged database file, with the journal files beside it, out of the way under
// "<file>.damaged-<yyyyMMdd-HHmmss>", kept for inspection; aside gets the new name.
// False (with error) when it cannot be moved: the file is then left as it was.
bool SetAsideDamagedFile(const QString& path, QString& aside, QString& error);

class CDBLocal;

// One statement prepared once and run for many rows: bind a row's values (1-based), Run,
// then the next row. Failures leave the engine's message in the store's last error.
class LocalStatement {
public:
    LocalStatement(CDBLocal& store, const std::string& sql);
    ~LocalStatement();
    LocalStatement(const LocalStatement&) = delete;
    LocalStatement& operator=(const LocalStatement&) = delete;

    // 0 when prepared, else the engine's code.
    [[nodiscard]] int PrepareCode() const { return prepared; }
    void Bind(int index, int value);
    void Bind(int index, const QString& text);
    void Bind(int index, const ColumnValue& value);
    // The values in order from `first`; the index after the last.
    // The mark after the last one bound.
    int BindAll(const std::vector<ColumnValue>& values, int first = 1);
    // Steps the statement to its end and makes it ready for the next row: 0 or the engine's code.
    [[nodiscard]] int Run();

private:
    CDBLocal& store;
    sqlite3_stmt* stmt = nullptr;
    int prepared = 0;
};

class CDBLocal : public CDBBase {
public:
    explicit CDBLocal(const QString& path = QString());
    ~CDBLocal() override;

    // ---- store base ----
    [[nodiscard]] int SetParams(const DBConnParams& params) override;
    // -1 when no file exists at the path (nothing is created); else the engine's code.
    [[nodiscard]] int Open() override;
    [[nodiscard]] int Close() override;
    [[nodiscard]] int Optimize() override;
    // One or more statements; opens the file for them when the store is closed.
    [[nodiscard]] int Execute(const QString& sql) override;
    // Runs main.dll, then view.dll, of the program folder; always 0.
    [[nodiscard]] int BuildSchema() override;

    // ---- schema version and upgrade ----
    // The version reached (11 when complete), or 1 when the version cannot be read. What a
    // step asks to tell the user waits in TakeNotices.
    [[nodiscard]] virtual int UpgradeDB();
    // The texts the upgrade asks the caller to show ("提示"), in order; the list empties.
    QStringList TakeNotices();
    [[nodiscard]] virtual int SetVersion(int version);
    // Drops the member table and makes an empty one of the version-10 cache layout, so that
    // the next start upgrades it and copies every member again.
    [[nodiscard]] virtual int RecreateMemberTable();

    // ---- connection ----
    [[nodiscard]] virtual int SetPath(const QString& path);
    // Opens, creating an empty file when none exists; 0, or -1 when there is no connection.
    [[nodiscard]] virtual int Create();

    // ---- transactions ----
    [[nodiscard]] virtual int Begin();
    [[nodiscard]] virtual int End();
    [[nodiscard]] virtual int Commit();
    [[nodiscard]] virtual int Rollback();
    // Rolls back, leaving the error text of the failure that caused it.
    // SQLite refuses a BEGIN while a transaction is open, so a failed rollback commits nothing.
    void RollbackKeepingError();

    // ---- tables of texts (open store only) ----
    [[nodiscard]] virtual int GetTable(const QString& sql, SqliteTable& table, int& rows, int& cols, QString& message);
    [[nodiscard]] virtual int GetTableA(const char* sql, SqliteTable& table, int& rows, int& cols, QString& message);
    [[nodiscard]] virtual int GetTableUtf8(const std::string& sql, SqliteTable& table, int& rows, int& cols, QString& message);
    [[nodiscard]] virtual int FreeTable(SqliteTable& table);

    // ---- UTF-8 statements; failures go to the debugger output without the statement ----
    // Open store only.
    [[nodiscard]] virtual int ExecuteUtf8(const std::string& sql);
    // Opens the file for the statement when the store is closed.
    [[nodiscard]] virtual int ExecuteA(const char* sql);
    // One statement with its texts bound (SqlBind); opens the file when the store is closed.
    [[nodiscard]] int ExecuteBound(const BoundSql& statement);

    // Runs a file of ";"-separated statements in one transaction on the open store;
    // a failing statement undoes them all. 0, or the failing statement's code.
    [[nodiscard]] virtual int RunScript(const QString& path);
    // 0 with the version (10 when the file records none), or 1 when it cannot be read.
    [[nodiscard]] virtual int GetVersion(int& version);

    // ---- built-in stand-alone schema ----
    [[nodiscard]] virtual int CreateTables();
    [[nodiscard]] virtual int CreateViews();
    [[nodiscard]] virtual int SeedData();
    [[nodiscard]] virtual int SeedRights();
    [[nodiscard]] virtual int EmptyHook1(const QString& a);
    [[nodiscard]] virtual int EmptyHook3(const QString& a, const QString& b, const QString& c);

    // ---- remembered logins (cfg.mdb) ----
    // Writes the row of rec; the password (clear in rec) is stored protected, and only when
    // rec.bRember is set. 1 with lastError when the password could not be protected (the
    // row is then stored without it).
    [[nodiscard]] virtual int SaveLoginInfo(const SavedLoginRec& rec);

    // ---- local accounts of stand-alone files ----
    [[nodiscard]] virtual int GetUserByName(const QString& name, UserRec& user);
    [[nodiscard]] virtual int GetUserById(int id, UserRec& user);
    [[nodiscard]] virtual int GetRights(std::vector<std::unique_ptr<RightRec>>& list);
    [[nodiscard]] virtual int AddUser(UserRec& user);
    [[nodiscard]] virtual int DeleteUser(int id);
    // With withPassword, user.strPwd is the new password in clear; it is stored hashed.
    [[nodiscard]] virtual int UpdateUser(const UserRec& user, bool withPassword);
    [[nodiscard]] virtual int GetUsers(std::vector<std::unique_ptr<UserRec>>& list);
    [[nodiscard]] virtual int GetUserRights(int userId, std::vector<UserRightEntry>& list);
    [[nodiscard]] virtual int AddUserRight(int userId, int dbankId, int roleId, int& newId);
    [[nodiscard]] virtual int DeleteUserRight(int id);
    [[nodiscard]] virtual int ChangeUserRights();
    [[nodiscard]] virtual int ChangePassword(const QString& name, const QString& oldPwd, const QString& newPwd, QString& message);
    [[nodiscard]] virtual int UpdateRole(RoleRec& role);
    [[nodiscard]] virtual int DeleteRole(int id);
    // 1 (lastError names both roles) when a role with the same rights string exists.
    [[nodiscard]] virtual int AddRole(RoleRec& role);
    [[nodiscard]] virtual int RoleHasUsers(int roleId, bool& hasUsers, QString& error);
    [[nodiscard]] virtual int GetRoles(std::vector<std::unique_ptr<RoleRec>>& list);
    [[nodiscard]] virtual int GetLoginLog(std::vector<std::unique_ptr<SavedLoginRec>>& list);
    [[nodiscard]] virtual int GetDbanks(std::vector<DbankEntry>& list, int userId, QString& error);
    [[nodiscard]] virtual int AddDbank(DbankEntry& entry);
    [[nodiscard]] virtual int DeleteDbank(int id, QString& error);

    // ---- reads by column name ----
    // A result of the statement on the open store, or null with the engine's message in lastError.
    std::unique_ptr<lumSqliteResult> QueryTable(const std::string& sql);
    std::unique_ptr<lumSqliteResult> QueryTable(const BoundSql& statement);
    // Hands every row of the statement to each as it is read, without a copy of the result:
    // 0, or the engine's code with its message in lastError (rows before the failure were
    // handed over).
    // With an arena, the texts that do not repeat lie there (records kept for the run).
    // The bytes the connection's page cache holds now; 0 when closed.
    long long PageCacheBytes() const;
    [[nodiscard]] int ReadRows(const std::string& sql, const std::function<void(const dbRow&)>& each,
                 TextArena* arena = nullptr);
    // Appends one record per row, read by Rec::FromLocalRow; 0, or 1 when the query failed.
    template <typename Rec>
    [[nodiscard]] int AppendLocalRows(const std::string& sql, std::vector<std::unique_ptr<Rec>>& list)
    {
        auto result = QueryTable(sql);
        if (!result)
            return 1;
        for (int r = 1; r <= result->nRow; ++r)
            list.push_back(std::make_unique<Rec>(Rec::FromLocalRow(*result->GetRow(r))));
        return 0;
    }

    // ---- remembered logins, further ----
    // The CREATE TABLE of loginInfo, run on a newly created cfg.mdb.
    [[nodiscard]] int CreateLoginInfoTable();
    // Newest first; a password only where bRember is set and its protected form is readable.
    [[nodiscard]] int ListSavedLogins(std::vector<std::unique_ptr<SavedLoginRec>>& list);
    // Whether the open cfg.mdb can serve, its logins listed when it can: Damaged also for a
    // database without our table, Newer for a later version's file (reason its version).
    LocalFileState CheckSavedLogins(std::vector<std::unique_ptr<SavedLoginRec>>& list, QString& reason);
    [[nodiscard]] int DeleteSavedLogin(int usrId, int compId);

    // ---- upgrade steps and repairs ----
    [[nodiscard]] int UpgradeTo2();
    [[nodiscard]] int UpgradeTo3();
    [[nodiscard]] int UpgradeTo4();
    [[nodiscard]] int UpgradeTo5();
    [[nodiscard]] int UpgradeTo6();
    [[nodiscard]] int UpgradeTo7();
    [[nodiscard]] int UpgradeTo8();
    [[nodiscard]] int UpgradeTo9();
    [[nodiscard]] int UpgradeTo10();
    // Version 10 to 11 of a cache file: member gets mem_strNickName after mem_strJianPin.
    [[nodiscard]] int UpgradeTo11();
    // Rebuilds a member table whose second column holds integers into the layout of
    // version 3, in a transaction of its own; 0 also when the table needs no repair.
    [[nodiscard]] int ReshapeMemberTable();
    // Cancelled members (status 3) take the status 9 of the later layout.
    [[nodiscard]] int MarkCancelledMembers();
    // One book row per copy of every book counting several, each open loan and sale moved
    // to a row of its own; in a transaction of its own (on the layout of version 10).
    [[nodiscard]] int SplitMultiCopyBooks();
    // Every book takes the barcode prefix + its id padded with zeros to width; an empty
    // ISBN takes an old barcode that begins with "97". In a transaction of its own.
    [[nodiscard]] int RenumberBarcodes(const QString& prefix, int width);
    // The storage class (1 integer, 2 real, 3 text, 4 blob, 5 NULL) of a column of the first
    // row of table; type stays as it was when the table has no row. 0, or 1 when the table
    // cannot be read.
    [[nodiscard]] int ProbeColumnType(const QString& table, int column, int& type);
    // Book rows whose barcode occurs more than once; -1 when the query fails.
    [[nodiscard]] int CountDupBarcodes();

    // ---- stand-alone catalogue and cash-flow tables (bookView, bookInfo, liushui...) ----
    // Appends one copy per bookView row of the statement; 1 when the query fails.
    [[nodiscard]] virtual int QueryBooks(std::vector<std::unique_ptr<LibBookRec>>& list, const QString& sql);
    [[nodiscard]] virtual int QueryBooksA(std::vector<std::unique_ptr<LibBookRec>>& list, const std::string& sql);
    [[nodiscard]] virtual int GetRecentBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int days);
    [[nodiscard]] virtual int GetTopBorrowedBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int days, int count);
    [[nodiscard]] virtual int GetLatestBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int count);
    [[nodiscard]] virtual int SearchBooks(std::vector<std::unique_ptr<LibBookRec>>& list, const QString& text);
    [[nodiscard]] virtual int GetBooksPage(std::vector<std::unique_ptr<LibBookRec>>& list, const QString& text, int offset,
                             int count);
    [[nodiscard]] virtual int GetNeverBorrowedBooks(std::vector<std::unique_ptr<LibBookRec>>& list);
    virtual std::unique_ptr<LibBookRec> GetBooksByIsbn(const QString& isbn);
    virtual std::unique_ptr<LibBookRec> GetBookById(int id);
    virtual std::unique_ptr<LibBookRec> GetBookByBarcode(const QString& barcode);
    [[nodiscard]] virtual int GetAllBooks(std::vector<std::unique_ptr<LibBookRec>>& list);
    [[nodiscard]] virtual int GetUnsyncedBooks(std::vector<std::unique_ptr<LibBookRec>>& list);
    // Null deletes every book.
    [[nodiscard]] virtual int DeleteBook(const LibBookRec* book);
    [[nodiscard]] virtual int CountSearchBooks(int& count, const QString& text);
    [[nodiscard]] virtual int CountBooks(int& count);
    // 1 with "条码重复" when the barcode is taken; the record takes the new row id.
    [[nodiscard]] virtual int AddBook(LibBookRec& book, bool inTransaction);
    [[nodiscard]] virtual int UpdateBook(const LibBookRec& book);
    [[nodiscard]] virtual int GetLastBookId(int& id);
    [[nodiscard]] virtual int GetLowStockBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int threshold);
    [[nodiscard]] virtual int GetLastId(int& id, const QString& table);
    [[nodiscard]] virtual int GetCardTypes(std::map<QString, int>& types);
    [[nodiscard]] virtual int AddCashFlow(CashFlowRec& rec);
    [[nodiscard]] virtual int ReplaceCashFlow(const CashFlowRec& rec);
    [[nodiscard]] virtual int QueryCashFlow(std::vector<std::unique_ptr<CashFlowRec>>& list, const QString& from,
                              const QString& to, const QString& text);
    // The old-row readers of the stand-alone import and the upgrade chain.
    [[nodiscard]] int ListOldCardTypes(std::vector<std::unique_ptr<CardTypeRec>>& list, const std::string& sql);
    [[nodiscard]] int ListOldMembers(std::vector<std::unique_ptr<OldMemberEntry>>& list, const std::string& sql);
    [[nodiscard]] int ListOldBorrows(std::vector<std::unique_ptr<BorrowRec>>& list, const std::string& sql);
    [[nodiscard]] int ListOldSales(std::vector<std::unique_ptr<SaleRec>>& list, const std::string& sql);

    // ---- settings of the object ----
    // The password that new accounts of stand-alone files get (stored hashed). Without one
    // they get no usable password.
    void SetInitialUserPassword(const QString& password) { initialUserPassword = password; }
    void SetRenumberDuplicateBarcodes(bool on) { renumberDuplicateBarcodes = on; }
    bool RenumberDuplicateBarcodes() const { return renumberDuplicateBarcodes; }
    bool IsOpen() const { return db != nullptr; }
    // Whether the open store's file is a sound database: Damaged when it is no database or
    // its pages are broken, Busy when another connection holds its lock, Unreadable when it
    // cannot be read now for another reason (I/O); reason
    // then holds the first fault found or the engine's message.
    // With whole, every index is also compared with its table (slower: after a failure only).
    LocalFileState CheckIntact(QString& reason, bool whole = false);
    // After a write to the file failed: Damaged as CheckIntact(whole), else ReadOnly when the
    // engine cannot write it, else Sound (a full disk, a lock, the server's fault).
    LocalFileState CheckAfterFailure(QString& reason);
    // The check of a cache file at the start: the full check only when the last run did not
    // close the file cleanly or its header looks wrong, else a read of the schema; a file
    // without the member table (an empty one) is Damaged. A sound file is then marked open
    // until MarkClosedCleanly; one that cannot take the mark for want of room goes on unmarked.
    // ReadOnly when the engine cannot write it, Newer when its schema version is above ours.
    LocalFileState CheckAtStart(QString& reason);
    // The company whose cache file this is, kept in the file (a file copied into another
    // company's place keeps it).
    [[nodiscard]] int RecordCompany(int companyId);
    // Whether the cache file is companyId's: Sound when it records that company, or records none
    // and holds no row of another one (a file made before the record: it then records this
    // company); OtherCompany with the other company's id in reason when not. A file that cannot
    // be read for it is left to the checks and the loads that read it (Sound).
    LocalFileState CheckCompany(int companyId, QString& reason);
    // A run has the cache file open (a start after a crash then checks every page) ...
    [[nodiscard]] int MarkInUse();
    // ... until the orderly end of the run: the next start need not check every page.
    [[nodiscard]] int MarkClosedCleanly();
    // How long a statement waits for another connection's lock before it fails.
    void SetBusyTimeout(int milliseconds);
    // For a connection only one thread ever uses, set before Open: the engine then takes no
    // lock around each call (a row's every column read took one).
    void SetOneThreadOnly() { oneThreadOnly = true; }
    // Whether the open connection is inside a transaction.
    bool InTransaction() const;
    QString Path() const { return params.database; }

private:
    friend class LocalStatement;
    // Opens a closed store for one operation and closes it again afterwards.
    class AutoOpen {
    public:
        explicit AutoOpen(CDBLocal& store);
        ~AutoOpen();
        AutoOpen(const AutoOpen&) = delete;
        AutoOpen& operator=(const AutoOpen&) = delete;
        [[nodiscard]] int OpenCode() const { return code; }

    private:
        CDBLocal& store;
        bool opened = false;
        int code = 0;
    };

    [[nodiscard]] int Exec(const char* sql);
    [[nodiscard]] int Query(const std::string& sql, std::unique_ptr<lumSqliteResult>& result,
              const std::vector<std::string>& texts = {});
    [[nodiscard]] int ReadTable(const char* sql, SqliteTable& table, int& rows, int& cols, QString& message);
    [[nodiscard]] int NotOpen();
    // The state a failed read of the file leaves, reason filled from the engine when empty.
    LocalFileState StateOf(int rc, QString& reason);
    bool MemberHasColumn(const char* column);
    // Runs statements in one transaction, each failure prefixed by its message, then writes
    // the version; the shape of every upgrade step.
    struct StepStatement {
        std::string sql;
        QString message;
    };
    [[nodiscard]] int RunStep(const std::vector<StepStatement>& statements, int version);
    // work in a transaction of its own on the store (opened for it when closed); undone
    // when it fails.
    [[nodiscard]] int InOwnTransaction(const std::function<int()>& work);
    // work in one transaction, then the version; the step is undone when either fails.
    [[nodiscard]] int RunStepWork(int version, const std::function<int()>& work);
    [[nodiscard]] int RunStatements(const std::vector<StepStatement>& statements);
    static std::vector<StepStatement> RebuildSteps(const std::string& table, const std::string& createTemp,
                                                   const std::vector<std::string>& columns);
    std::vector<StepStatement> OldMemberRebuild(bool withSyncColumns);
    [[nodiscard]] int RebuildStandAloneTables();
    [[nodiscard]] int HashStandAlonePasswords(const char* table, const char* idColumn, const char* pwdColumn,
                                const char* fallbackColumn);
    [[nodiscard]] int RenumberBarcodesHere(const std::string& prefix, int width);
    [[nodiscard]] int SplitMultiCopyBooksHere();
    [[nodiscard]] int SplitOneBook(int bookId, const std::string& barcode, int copies, int lent, int sold);
    // The statements (then the further step, when given) in one transaction of their own;
    // a failure undoes them all, its reason in lastError.
    [[nodiscard]] int RunListInTransaction(const std::vector<std::string>& statements, bool logStatements,
                             int (CDBLocal::*then)() = nullptr);
    [[nodiscard]] int RunList(const std::vector<std::string>& statements, bool logStatements);
    std::string HashForStore(const QString& password, bool& ok);

    sqlite3* db = nullptr;
    int busyTimeoutMs = 0;
    bool oneThreadOnly = false;
    bool renumberDuplicateBarcodes = false;
    QString initialUserPassword;
    QStringList notices;
};
