// The upgrade chain of the local files: one step per schema version.

#include "local/dblocal.h"
#include "local/localtxn.h"

#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "local/localschema.h"
#include "local/sqltext.h"
#include "local/standaloneschema.h"

#include <sqlite3.h>

#include <functional>
#include <string_view>
#include <utility>

// Walks the file up one version at a time and returns the version it reached. Each successful step
// raises v so that the next condition matches; a failed step leaves v alone, so no later step
// matches either. A file at version 7 runs steps 8 to 11; if step 9 fails, 8 comes back and
// lastError holds the reason. A file already at the newest version passes through untouched.
int CDBLocal::UpgradeDB()
{
    int v = 0;
    if (GetVersion(v) != 0) {
        lastError = QStringLiteral("获取数据库版本失败。");
        return 1;
    }
    if (v == 1 && UpgradeTo2() == 0)
        v = 2;
    if (v == 2 && UpgradeTo3() == 0)
        v = 3;
    if (v == 3 && UpgradeTo4() == 0)
        v = 4;
    if (v == 4 && UpgradeTo5() == 0)
        v = 5;
    // True both for a file that has just reached 5 and for one whose chain stopped earlier, so the
    // repairs can run after a failed step. That is why lastError is saved first and put back
    // afterwards: the caller should see the step's error, not one from a repair.
    if (v <= 5) {
        // Repairs of older member tables; a failure here stops nothing, the next step reports it.
        const QString stepError = lastError;
        FailureIsHarmless(ReshapeMemberTable());
        FailureIsHarmless(MarkCancelledMembers());
        lastError = stepError;
    }
    if (v == 5 && UpgradeTo6() == 0)
        v = 6;
    if (v == 6 && UpgradeTo7() == 0)
        v = 7;
    if (v == 7 && UpgradeTo8() == 0)
        v = 8;
    if (v == 8 && UpgradeTo9() == 0)
        v = 9;
    // Step 9 splits the multi-copy books inside its own transaction.
    if (v == 9 && UpgradeTo10() == 0)
        v = 10;
    // The step and this line both use the constant instead of a literal 11. A further step added
    // after this one needs fixed numbers here and in UpgradeTo11, or raising the constant would
    // make this step claim the newer version.
    if (v == 10 && UpgradeTo11() == 0)
        v = kCacheSchemaVersion;
    return v;
}

QStringList CDBLocal::TakeNotices()
{
    // The exchange leaves an empty list behind, so each notice is handed out once.
    return std::exchange(notices, {});
}

namespace {
// Renaming a rebuilt table must not rewrite or check the views over it: they name the table,
// which exists again under that name when the step ends.
class LegacyAlterTable {
public:
    explicit LegacyAlterTable(CDBLocal& store) : store(store)
    {
        store.ExecuteUtf8("PRAGMA legacy_alter_table=ON;");
    }
    ~LegacyAlterTable() { store.ExecuteUtf8("PRAGMA legacy_alter_table=OFF;"); }
    LegacyAlterTable(const LegacyAlterTable&) = delete;
    LegacyAlterTable& operator=(const LegacyAlterTable&) = delete;

private:
    CDBLocal& store;
};
} // namespace

// Stops at the first failing statement and puts that statement's message in front of the
// database's own error text. It opens no transaction; undoing the statements that already ran is
// left to the caller's.
int CDBLocal::RunStatements(const std::vector<StepStatement>& statements)
{
    for (const StepStatement& st : statements) {
        const int rc = ExecuteUtf8(st.sql);
        if (rc != SQLITE_OK) {
            lastError = st.message + lastError;
            return rc;
        }
    }
    return SQLITE_OK;
}

int CDBLocal::InOwnTransaction(const std::function<int()>& work)
{
    AutoOpen open(*this);
    if (!db)
        return open.OpenCode() != 0 ? open.OpenCode() : NotOpen();
    LegacyAlterTable legacy(*this);
    LocalTransaction txn(*this);
    int rc = txn.Begin();
    // Any nonzero code from work skips the commit, and the destructor of txn then rolls back. Work
    // must not begin a transaction itself, since SQLite does not nest them.
    if (rc == SQLITE_OK)
        rc = work();
    if (rc == SQLITE_OK)
        rc = txn.Commit();
    return rc;
}

int CDBLocal::RunStepWork(int version, const std::function<int()>& work)
{
    // The version number is written inside the same transaction as the work, so a file never
    // carries a new number with the old layout or the reverse.
    return InOwnTransaction([&] {
        const int rc = work();
        return rc == SQLITE_OK ? SetVersion(version) : rc;
    });
}

// Suits steps whose statements can be listed before the transaction starts. Steps that must look
// at the tables or run code in between use RunStepWork directly.
int CDBLocal::RunStep(const std::vector<StepStatement>& statements, int version)
{
    return RunStepWork(version, [&] { return RunStatements(statements); });
}

bool CDBLocal::MemberHasColumn(const char* column)
{
    auto result = QueryTable("PRAGMA table_info(member);");
    if (!result)
        return false;
    for (int r = 1; r <= result->nRow; ++r) {
        if (result->GetRow(r)->GetString("name") == QLatin1String(column))
            return true;
    }
    return false;
}

int CDBLocal::UpgradeTo11()
{
    AutoOpen open(*this);
    // A member table that has the nickname already keeps it through the rebuild.
    const bool keepNickName = MemberHasColumn("mem_strNickName");
    // One list serves both the INSERT and the SELECT, so values are matched by column name and the
    // physical order in the old table does not matter. A nickname column missing from the old
    // table is left out of both, and the new table fills it with its default.
    std::string columns;
    for (const char* name : kCacheMemberColumns) {
        if (!keepNickName && std::string_view(name) == "mem_strNickName")
            continue;
        if (!columns.empty())
            columns += ',';
        columns += name;
    }
    const std::vector<StepStatement> steps = {
        {CacheMemberTableSql("member_v11", true), {}},
        {"INSERT INTO member_v11(" + columns + ") SELECT " + columns + " FROM member;", {}},
        {"Drop Table MAIN.[member];", {}},
        {"ALTER TABLE member_v11 RENAME TO member;", {}},
    };
    return RunStep(steps, kCacheSchemaVersion);
}

// Discards all local member rows. The drop, the new table, the emptied entry 4 of dbinfo and the
// version commit together, so a failure brings the old table back.
int CDBLocal::RecreateMemberTable()
{
    // Version 10, not 1: the chain then adds the nickname column on the next start, and the
    // emptied member time makes the synchronisation copy every member again.
    const std::vector<StepStatement> steps = {
        {"DROP TABLE IF EXISTS member;", QStringLiteral("删除旧会员表失败")},
        {CacheMemberTableSql("member", false), QStringLiteral("创建新会员表失败")},
        {SqlText("replace into dbinfo(iKey,strValue)values(%d,'')", 4), QStringLiteral("修改会员信息同步标志失败")},
    };
    return RunStep(steps, 10);
}

// Counts the books involved, not the distinct barcodes: three books sharing one barcode and two
// sharing another give 5. Books with a NULL barcode are not counted, as IN never matches NULL.
// Returns -1 when the query fails.
int CDBLocal::CountDupBarcodes()
{
    auto result = QueryTable("select count(*) as cnt from bookinfo where book_tm in "
                             "(select book_tm from bookinfo group by book_tm having count(*) >= 2);");
    if (!result)
        return -1;
    auto row = result->GetRow(1);
    return row ? row->GetInt("cnt") : 0;
}

// ---- steps of the older stand-alone layout ----

namespace {
const QString kCreateTempFailed = QStringLiteral("创建临时表失败");
const QString kCopyFailed = QStringLiteral("导入数据失败");
const QString kDropOldFailed = QStringLiteral("删除旧表失败");
const QString kDropViewFailed = QStringLiteral("删除旧视图失败");
const QString kCreateViewFailed = QStringLiteral("创建新图书视图失败");
} // namespace

// A table rebuilt under the temporary name upg_<table> with the messages of the older steps.
std::vector<CDBLocal::StepStatement> CDBLocal::RebuildSteps(const std::string& table, const std::string& createTemp,
                                                            const std::vector<std::string>& columns)
{
    // The columns are named on both sides of the copy, so those the new layout adds may be missing
    // from the list and take their defaults. The old table must be dropped before the rename,
    // because its name has to be free.
    const std::string list = JoinColumns(columns);
    return {
        {createTemp, kCreateTempFailed},
        {"INSERT INTO upg_" + table + "(" + list + ") SELECT " + list + " FROM " + table + ";", kCopyFailed},
        {"DROP TABLE " + table + ";", kDropOldFailed},
        {"ALTER TABLE upg_" + table + " RENAME TO " + table + ";", kDropOldFailed},
    };
}

// member into the layout of version 3 (22 columns) or 6 (24). A card-number column that the
// old table already has keeps its values; otherwise the card numbers start empty.
std::vector<CDBLocal::StepStatement> CDBLocal::OldMemberRebuild(bool withSyncColumns)
{
    // Asks for the column list without the sync columns even when the new table has them, so these
    // start with their defaults. The result depends on the member table as it is now, so it must
    // be built right before it is run.
    std::vector<std::string> columns;
    const bool hasCardIds = MemberHasColumn("mem_cId");
    for (const std::string& c : OldMemberColumns(false)) {
        if (c != "mem_cId" || hasCardIds)
            columns.push_back(c);
    }
    return RebuildSteps("member", OldMemberTableSql("upg_member", withSyncColumns), columns);
}

int CDBLocal::UpgradeTo2()
{
    return RunStep({{"INSERT INTO [POW]([DESCRIB],[POW_VALUE]) VALUES('修改现有会员的类型',262144);",
                     QStringLiteral("升级权限列表失败")}},
                   2);
}

int CDBLocal::UpgradeTo3()
{
    return RunStepWork(3, [this] { return RunStatements(OldMemberRebuild(false)); });
}

int CDBLocal::UpgradeTo4()
{
    // The drops have no IF EXISTS: a file that lacks one of the two views fails here and stays at
    // version 3.
    return RunStep({{"DROP VIEW BookBrowView;", kDropViewFailed},
                    {"DROP VIEW liushuiview;", QStringLiteral("删除liushui旧视图失败")},
                    {BookBrowViewSql(4), kCreateViewFailed},
                    {OldLiushuiViewSql(), QStringLiteral("创建新流水视图失败")}},
                   4);
}

int CDBLocal::UpgradeTo5()
{
    return RunStep({{"DROP VIEW BookBrowView;", kDropViewFailed}, {BookBrowViewSql(5), kCreateViewFailed}}, 5);
}

int CDBLocal::UpgradeTo6()
{
    // Member rebuild, sync table, coupon table and rights share one transaction, so a failure in
    // the last of them also undoes the member rebuild.
    return RunStepWork(6, [this] {
        if (const int rc = RunStatements(OldMemberRebuild(true)); rc != SQLITE_OK)
            return rc;
        if (ExecuteUtf8("Create Table If Not Exists bkAsync(as_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
                        "as_state integer default 0);") != SQLITE_OK)
            return 1;
        if (ExecuteUtf8(CouponTableSql("coupons", false)) != SQLITE_OK) {
            lastError = QStringLiteral("创建代金券表失败") + lastError;
            // The notice lives in memory and survives the rollback, so the caller can still fetch
            // it through TakeNotices after the step is undone.
            notices << QStringLiteral("创建代金券表失败");
            return 1;
        }
        // A rights table left half rewritten would lock users out: its failure undoes the step.
        return SeedRights();
    });
}

int CDBLocal::UpgradeTo7()
{
    // Only the first 15 columns are copied; the rest of the new table starts with defaults. Both
    // calls must refer to the same container with at least 15 entries, or the iterator range is
    // invalid.
    const std::vector<std::string> first15(OldCardTypeColumns().begin(), OldCardTypeColumns().begin() + 15);
    std::vector<StepStatement> steps = RebuildSteps("membertype", OldCardTypeTableSql("upg_membertype"), first15);
    steps.push_back({"DROP VIEW BookBrowView;", kDropViewFailed});
    steps.push_back({BookBrowViewSql(7), kCreateViewFailed});
    return RunStep(steps, 7);
}

int CDBLocal::UpgradeTo8()
{
    // Relies on bkAsync, which step 6 creates. Emptying it and zeroing mem_asy for every member
    // happen together, so the two sync marks cannot disagree after a failure.
    return RunStep({{"Create  TABLE [sysParm](sysParmId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL ,"
                     "sysParmValue VARCHAR(50) );",
                     QStringLiteral("创建系统参数表失败")},
                    {"delete from bkAsync;", QStringLiteral("清空同步记录失败")},
                    {"update member set mem_asy=0;", QStringLiteral("更新同步记录失败")}},
                   8);
}

int CDBLocal::UpgradeTo9()
{
    return RunStep({{"DROP VIEW BookBrowView;", kDropViewFailed}, {BookBrowViewSql(9), kCreateViewFailed}}, 9);
}

// Version 9 to 10, the single-workstation layout that the import reads. Everything, the loan
// states, passwords, barcodes, tables, views and the split of multi-copy books, is one
// transaction: a failure leaves the file at version 9 as it was.
int CDBLocal::UpgradeTo10()
{
    return RunStepWork(10, [this] {
        // The states 0, 1, 2, 3 become 0, 0, 3, 3. This runs before the split, which then finds
        // the open loans under state 3.
        int rc = ExecuteUtf8("update bookbrow set bookbor_bookstau=0 where bookbor_bookstau=1;"
                             "update bookbrow set bookbor_bookstau=3 where bookbor_bookstau=2;");
        // Must come before the split, which builds the copies' barcodes from the book's own: book
        // 42 becomes BK000042 here and its first further copy BK000042-1 later. Renumbering
        // afterwards would replace those suffixed codes.
        if (rc == SQLITE_OK && renumberDuplicateBarcodes)
            rc = RenumberBarcodesHere("BK", 6);
        if (rc == SQLITE_OK)
            rc = RebuildStandAloneTables();
        // A member without a password of their own logs in with the phone number.
        if (rc == SQLITE_OK)
            rc = HashStandAlonePasswords("member", "mem_id", "mem_mm", "mem_lxdh");
        // Without a fallback column an empty user password stays empty.
        if (rc == SQLITE_OK)
            rc = HashStandAlonePasswords("USERS", "uId", "strPwd", nullptr);
        for (const std::string& view : StandAloneV10Views()) {
            if (rc != SQLITE_OK)
                break;
            rc = ExecuteUtf8(view);
        }
        if (rc == SQLITE_OK)
            rc = SplitMultiCopyBooksHere();
        return rc;
    });
}

int CDBLocal::RebuildStandAloneTables()
{
    // The result is not tested here but at the top of the inner loop, which checks the previous
    // statement before running the next one.
    int rc = ExecuteUtf8(BookHopeTableSql());
    for (const TableRebuild& rebuild : StandAloneV10Rebuilds()) {
        for (const std::string& sql : RebuildStatements(rebuild)) {
            if (rc != SQLITE_OK)
                return rc;
            rc = ExecuteUtf8(sql);
        }
    }
    return rc;
}

// The password column of every row as a hash: a clear password is hashed, an empty one takes
// the fallback column's value (hashed) when there is one, a hash stays as it is.
int CDBLocal::HashStandAlonePasswords(const char* table, const char* idColumn, const char* pwdColumn,
                                      const char* fallbackColumn)
{
    // Rows to change are collected first and written after the read has ended, so the table is not
    // updated while a query is still walking over it.
    struct Pending {
        int id;
        QString password;
    };
    std::vector<Pending> pending;
    // The third column is either the quoted fallback column or the literal '', so the row reader
    // can always fetch index 2. The temporary string behind c_str() lives until the whole
    // declaration is finished.
    const std::string sql = SqlText("SELECT \"%w\", \"%w\", %s FROM \"%w\";", idColumn, pwdColumn,
                                    fallbackColumn ? SqlText("\"%w\"", fallbackColumn).c_str() : "''", table);
    int rc = ReadRows(sql, [&](const dbRow& row) {
        const QString current = row.GetStringAt(1);
        const QString password = current.isEmpty() ? row.GetStringAt(2) : current;
        const bool clear = !password.isEmpty() && !IsPasswordHash(WideToUtf8(password));
        // An existing hash and an empty password with an empty fallback are skipped. The second
        // condition catches the remaining case: an empty password whose fallback value is already
        // a hash, which is copied over without hashing it again.
        if (clear || password != current)
            pending.push_back({row.GetIntAt(0), password});
    });
    if (rc != SQLITE_OK)
        return rc;
    // Formatted in two passes: the names go in now, while %%q and %%d come out as %q and %d and
    // are filled for each row by SqlBind.
    const std::string update = SqlText("UPDATE \"%w\" SET \"%w\"='%%q' WHERE \"%w\"=%%d;", table, pwdColumn, idColumn);
    for (Pending& p : pending) {
        std::string stored = WideToUtf8(p.password);
        if (!IsPasswordHash(stored)) {
            stored = HashPassword(p.password);
            // An empty result means hashing failed. Returning an error undoes the whole step
            // instead of storing an empty password.
            if (stored.empty()) {
                lastError = QStringLiteral("密码加密失败");
                return SQLITE_ERROR;
            }
        }
        rc = ExecuteBound(SqlBind(update.c_str(), {stored, p.id}));
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// ---- repairs ----

int CDBLocal::ProbeColumnType(const QString& table, int column, int& type)
{
    // Reports the storage class of the value in the table's first row, not the declared column
    // type. With no rows, or a column index outside the table, the call succeeds and type keeps
    // the caller's value, so callers must initialise it.
    AutoOpen open(*this);
    if (!db)
        return 1;
    const std::string sql = SqlText("SELECT * FROM \"%w\" limit 0,1", WideToUtf8(table).c_str());
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || !raw) {
        lastError = Utf8ToWide(sqlite3_errmsg(db));
        sqlite3_finalize(raw);
        return 1;
    }
    // From here on the statement is finalized on every return path; the failed prepare above does
    // it by hand.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        if (column >= 0 && column < sqlite3_column_count(stmt.get()))
            type = sqlite3_column_type(stmt.get(), column);
        return 0;
    }
    if (rc == SQLITE_DONE)
        return 0;
    lastError = Utf8ToWide(sqlite3_errmsg(db));
    return 1;
}

int CDBLocal::ReshapeMemberTable()
{
    AutoOpen open(*this);
    int type = 0;
    // Index 1 is the second column, as SQLite counts from 0. An empty member table leaves type at
    // 0, which is not SQLITE_INTEGER, so nothing is rebuilt. The first row alone decides for the
    // whole table.
    if (ProbeColumnType(QStringLiteral("member"), 1, type) != 0)
        return SQLITE_ERROR;
    if (type != SQLITE_INTEGER)
        return SQLITE_OK; // nothing to repair
    // Uses InOwnTransaction and not RunStep because a repair must not change the recorded version.
    return InOwnTransaction([this] { return RunStatements(OldMemberRebuild(false)); });
}

int CDBLocal::MarkCancelledMembers()
{
    AutoOpen open(*this);
    // Safe to repeat: after the first run no row with state 3 is left to match.
    return ExecuteUtf8("update member set mem_zhuangtai=9 where mem_zhuangtai=3;");
}

int CDBLocal::RenumberBarcodes(const QString& prefix, int width)
{
    const std::string text = WideToUtf8(prefix);
    // Wraps the work in a transaction for callers outside one. UpgradeTo10 already has its own and
    // calls RenumberBarcodesHere, since a second Begin would fail.
    return InOwnTransaction([&] { return RenumberBarcodesHere(text, width); });
}

int CDBLocal::RenumberBarcodesHere(const std::string& prefix, int width)
{
    struct Book {
        int id;
        std::string isbn;
        std::string barcode;
    };
    std::vector<Book> books;
    int rc = ReadRows("select book_id,book_isbn,book_tm from bookinfo;", [&](const dbRow& row) {
        books.push_back({row.GetIntAt(0), WideToUtf8(row.GetStringAt(1)), WideToUtf8(row.GetStringAt(2))});
    });
    if (rc != SQLITE_OK)
        return rc;
    for (const Book& b : books) {
        // The width is a minimum: with prefix BK and width 6, id 42 gives BK000042 and id 1234567
        // gives BK1234567. Codes built from different ids therefore never collide.
        const std::string barcode = prefix + SqlText("%0*d", width, b.id);
        // A barcode starting with 97 is moved into the ISBN when that is empty, because the update
        // would otherwise lose it. An ISBN that is already filled is kept.
        const bool takeIsbn = b.isbn.empty() && b.barcode.rfind("97", 0) == 0;
        rc = takeIsbn ? ExecuteBound(SqlBind("update bookinfo set book_tm='%q', book_isbn='%q' where book_id=%d;",
                                             {barcode, b.barcode, b.id}))
                      : ExecuteBound(SqlBind("update bookinfo set book_tm='%q' where book_id=%d;", {barcode, b.id}));
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int CDBLocal::SplitMultiCopyBooks()
{
    return InOwnTransaction([this] { return SplitMultiCopyBooksHere(); });
}

int CDBLocal::SplitMultiCopyBooksHere()
{
    // Books are read completely before the first split, because splitting inserts rows into the
    // very table being read. Every book handled ends with book_izcs=1, so a second run passes over
    // its row.
    struct Book {
        int id, copies, lent, sold;
        std::string barcode;
    };
    std::vector<Book> books;
    int rc = ReadRows("select book_id, book_tm, book_izcs, book_ijcs, book_iscs from bookInfo where book_izcs>1 "
                      "order by book_id;",
                      [&](const dbRow& row) {
                          books.push_back({row.GetIntAt(0), row.GetIntAt(2), row.GetIntAt(3), row.GetIntAt(4),
                                           WideToUtf8(row.GetStringAt(1))});
                      });
    for (const Book& b : books) {
        if (rc != SQLITE_OK)
            break;
        rc = SplitOneBook(b.id, b.barcode, b.copies, b.lent, b.sold);
    }
    return rc;
}

// The copies 2..n of one book become rows of their own with the barcode "<barcode>-k". The
// book's own row keeps its first open loan (or, without loans, its first sale); the further
// loans, then the further sales, move to the new rows one each.
int CDBLocal::SplitOneBook(int bookId, const std::string& barcode, int copies, int lent, int sold)
{
    struct Moved {
        int id;
        int async;
    };
    std::vector<Moved> loans, sales;
    const auto readMoved = [](std::vector<Moved>& into) {
        return [&into](const dbRow& row) { into.push_back({row.GetIntAt(0), row.GetIntAt(1)}); };
    };
    int rc = SQLITE_OK;
    // The stored counters decide whether loans and sales are looked up at all; a count of 0 leaves
    // the list empty even if records exist.
    if (lent > 0)
        rc = ReadRows(SqlText("select bookbor_lsh, uAsync from bookBrow where bookbor_tsid=%d and "
                              "(bookbor_bookstau=2 or bookbor_bookstau=3) order by bookbor_lsh;",
                              bookId),
                      readMoved(loans));
    if (rc == SQLITE_OK && sold > 0)
        rc = ReadRows(SqlText("select bs_id, uAsync from bookSale where bk_id = %d order by bs_id;", bookId),
                      readMoved(sales));
    if (rc != SQLITE_OK)
        return rc;

    // The indexes start behind the record that stays with the book's own row. With 4 copies, two
    // loans and one sale they start at 1 and 0: copy 1 takes the second loan, copy 2 the sale, and
    // copy 3 stays free.
    size_t loanIndex = loans.empty() ? 0 : 1;
    size_t saleIndex = loans.empty() && !sales.empty() ? 1 : 0;
    // Suffixes run from 1 to copies-1, so three copies of X give X, X-1 and X-2.
    for (int k = 1; k < copies; ++k) {
        const std::string newBarcode = barcode + "-" + std::to_string(k);
        auto taken = QueryTable(SqlBind("select count(*) from bookInfo where book_tm='%q';", {newBarcode}));
        if (!taken)
            return SQLITE_ERROR;
        // If another book already uses the suffixed code, the split stops with an error, and the
        // surrounding transaction undoes the copies made so far.
        if (taken->GetRow(1) && taken->GetRow(1)->GetIntAt(0) > 0) {
            lastError = QStringLiteral("条码重复：%1").arg(Utf8ToWide(newBarcode));
            return SQLITE_CONSTRAINT;
        }
        rc = ExecuteBound(SqlBind(StandAloneBookCopySql().c_str(), {newBarcode, bookId}));
        if (rc != SQLITE_OK)
            return rc;
        // Has to be read directly after the insert, before any other insert on this connection
        // replaces the value.
        const int newId = static_cast<int>(sqlite3_last_insert_rowid(db));
        // Compared with the counter, not the list: when lent is higher than the loans found, the
        // surplus uses up copies without moving a record, and the sales come after them.
        if (loanIndex < static_cast<size_t>(lent)) {
            if (loanIndex < loans.size()) {
                const Moved& loan = loans[loanIndex];
                // The record follows its copy, taking both the new id and the new barcode text. A
                // uAsync of 1 stays 1; any other value becomes 2.
                rc = ExecuteBound(SqlBind("update bookbrow set bookbor_tsid=%d , bookbor_tsTiaoMa='%q',uAsync=%d "
                                          "where bookbor_lsh=%d;",
                                          {newId, newBarcode, loan.async == 1 ? 1 : 2, loan.id}));
                // Each loan moved away lowers book_ijccs of the book's own row by one, and the new
                // row is marked with status 3.
                if (rc == SQLITE_OK)
                    rc = ExecuteUtf8(SqlText("update bookInfo set book_ijccs=book_ijccs-1 where book_id=%d;"
                                             "update bookInfo set book_uStatu=3 where book_id=%d;",
                                             bookId, newId));
            }
            ++loanIndex;
        } else if (saleIndex < static_cast<size_t>(sold) && saleIndex < sales.size()) {
            const Moved& sale = sales[saleIndex];
            rc = ExecuteBound(SqlBind("update bookSale set bk_id=%d, bs_tsTiaoMa='%q', uAsync=%d where bs_id=%d;",
                                      {newId, newBarcode, sale.async == 1 ? 1 : 2, sale.id}));
            if (rc == SQLITE_OK)
                rc = ExecuteUtf8(
                    SqlText("update bookInfo set book_uStatu=5, book_ijccs=0 where book_id=%d;", newId));
            ++saleIndex;
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    // Loans win over sales, matching which record stayed with this row; with neither, the status
    // is left as it was. The text goes into the SQL unescaped through %s, so it must remain one of
    // these constants.
    const char* status = !loans.empty() ? ", book_uStatu=3" : !sales.empty() ? ", book_uStatu=5" : "";
    return ExecuteUtf8(
        SqlText("update bookInfo set book_izcs=1, book_ijcs=0, book_iscs=0%s where book_id=%d;", status, bookId));
}
