// Shared titles (pubBook) and the copies of each branch (libBook, bkRecycle).
#include "data/records/columntable.h"
#include "data/text/copysearch.h"
#include "data/dbremote.h"
#include "data/preparedstmt.h"
#include "data/records/records_library.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/bookstore.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <cstdio>

namespace {
// Builds and runs the SQL for book titles shared between branches and for the physical copies a
// branch owns, turning rows into PubBookRec and LibBookRec objects. A copy points to its title
// through lbk_uPubBkId, so LinkPubBook has to fill that field before the copy is written, or the
// picture flag passed on to the title reaches the wrong row. Copies are numbered per branch and
// are addressed by branch plus id, or by branch plus barcode. The list methods append their
// conditions to a few common select texts and hand the result to ListCopiesBySql. Results are
// mostly 0 for success, but holds, counts and existence checks return other meanings.
constexpr int kSummaryMax = 600;
// Rows per page of the copy searches, with pages counted from 0: page 2 becomes "limit 100,50".
// The barcode and code lookups use it as their upper bound too.
constexpr int kSearchPage = 50;
// A search piece held by more copies than this counts as common; the rarest few pieces pick
// the candidates.
constexpr int kPieceCountLimit = 1000;
// How many pieces SearchBranchCopies joins at most; each one costs a further join on libbookgram.
constexpr int kJoinedPieces = 3;

std::unique_ptr<PubBookRec> ReadPubBook(const dbRow& row)
{
    return std::make_unique<PubBookRec>(PubBookRec::FromRemoteRow(row));
}

std::unique_ptr<LibBookRec> ReadCopy(const dbRow& row)
{
    return std::make_unique<LibBookRec>(LibBookRec::FromRemoteRow(row));
}

// Limits a summary to what the column takes: 700 characters become the first 600, while 600 or
// fewer pass unchanged. Writers of titles and copies run their summary through it first, since an
// overlong text can fail the whole statement.
QString CutSummary(const QString& text)
{
    return text.size() > kSummaryMax ? text.left(kSummaryMax) : text;
}

// The copy lists' three bases: libbook.* with the shelf and publisher names (and the category).
std::string CompanyBase(int companyId)
{
    // The shelf join compares the branch as well as the id, because a company's copies come from
    // several branches and a shelf is looked up within its own. Left joins keep a copy that has no
    // shelf or publisher. The text ends inside the where clause, so callers add further conditions
    // with a leading "and".
    return StrFormat("select libbook.*, bkshelf.strName as strShelfName, press.ps_strName from libbook"
                     " left join bkshelf on bkshelf.uCompId=%d and bkshelf.uId=libbook.lbk_uShuJiaId"
                     " and bkshelf.uLibId=libbook.lbk_uLibId"
                     " left join press on press.ps_uId=libbook.bk_uPressId where libbook.lbk_uCompId=%d ",
                     companyId, companyId);
}

// Kept apart from the select and the where so that SearchBranchCopies can put libbook behind its
// own driving table and still use the same joins. The shelf and category are matched against the
// fixed branch, so the surrounding query must restrict libbook to that same branch.
std::string BranchJoins(int branchId, bool withCategory)
{
    std::string sql = StrFormat(" left join bkshelf on bkshelf.uLibId=%d and bkshelf.uId=libbook.lbk_uShuJiaId"
                                " left join press on press.ps_uId=libbook.bk_uPressId",
                                branchId);
    if (withCategory)
        sql += StrFormat(" left join bkcls on bkcls.bkCls_uLibId=%d and bkcls.bkCls_strId=libbook.lbk_strBkClsId",
                         branchId);
    return sql;
}

// Must be given the same withCategory as BranchJoins in one query: bkcls.bkCls_strName can be
// selected only when bkcls is joined.
std::string BranchColumns(bool withCategory)
{
    return withCategory ? "libbook.*, bkshelf.strName as strShelfName, press.ps_strName, bkcls.bkCls_strName"
                        : "libbook.*, bkshelf.strName as strShelfName, press.ps_strName";
}

std::string BranchSelect(bool withCategory)
{
    return "select " + BranchColumns(withCategory) + " from libbook";
}

// Like CompanyBase it ends in an open where clause with a trailing space, so a condition or a
// limit can follow directly.
std::string BranchBase(int branchId, bool withCategory)
{
    return BranchSelect(withCategory) + BranchJoins(branchId, withCategory) +
           StrFormat(" where libbook.lbk_uLibId=%d ", branchId);
}

// The rows an UPDATE matched, changed or not ("Rows matched: %d" of the server's info text).
int MatchedRows(MYSQL* conn)
{
    // The info text belongs to the last statement on the connection, so this has to run straight
    // after the update. "Rows matched: 1  Changed: 0  Warnings: 0" gives 1, where the affected-row
    // count would by default be 0. Without such a text the affected rows are the fallback.
    const char* info = mysql_info(conn);
    int matched = 0;
    if (info && std::sscanf(info, "Rows matched: %d", &matched) == 1)
        return matched;
    return static_cast<int>(mysql_affected_rows(conn));
}

// Kind 1 selects copies without a picture, 2 those without a summary, 3 those lacking both. Any
// other kind adds no condition and so selects every copy of the branch. CountCopiesMissingInfo and
// PageCopiesMissingInfo share it, which keeps the total and the pages in step.
std::string MissingInfoCondition(int kind)
{
    switch (kind) {
    case 1:
        return " and lbk_hasPic=0 ";
    case 2:
        return " and bk_strJianJie='' ";
    case 3:
        return " and bk_strJianJie='' and  lbk_hasPic=0  ";
    default:
        return "";
    }
}
} // namespace

// ---- shared titles ----

int CBookStore::FindOrAddPubBook(PubBookRec& rec)
{
    const std::string name = m_db.EscapeString(rec.bk_strName);
    const std::string isbn = m_db.EscapeString(rec.bk_strISBN);
    // Tells a failed query (false) from a title that does not exist (true, with found still null);
    // the callers below act differently on the two. The lock text goes at the end of the select.
    const auto find = [&](const char* lock, std::unique_ptr<PubBookRec>& found) {
        auto result = m_db.QueryResult(
            StrFormat("select * from pubBook where bk_strName='%s' and bk_strISBN='%s'%s;", name.c_str(), isbn.c_str(), lock),
            1);
        if (!result)
            return false;
        if (auto row = result->FetchRow())
            found = ReadPubBook(*row);
        return true;
    };

    std::unique_ptr<PubBookRec> stored;
    if (!find("", stored))
        return 1;
    // A title counts as the same when both name and ISBN match. When none is stored, AddPubBook
    // writes rec and puts the new id into it, so a result of 0 leaves directly without passing
    // through UsePubBook.
    if (!stored) {
        const int rc = AddPubBook(rec);
        if (rc != ER_DUP_ENTRY)
            return rc;
        // Another workstation added the same title just now: use that one. A locking read
        // sees it even inside an older snapshot.
        if (!find(" lock in share mode", stored))
            return 1;
        // The insert met a duplicate, yet no row has this name and ISBN: the duplicate error
        // itself goes back to the caller.
        if (!stored)
            return rc;
    }
    return UsePubBook(rec, *stored);
}

// Lets rec stand for a title already stored. A stored title with a status other than 0 first takes
// over from rec what it lacks, and is written back only when MergeMissing reports a change; one
// with status 0 is left as it is. rec receives just the id and the picture flag, and neither when
// the write fails.
int CBookStore::UsePubBook(PubBookRec& rec, PubBookRec& stored)
{
    if (stored.bk_uBkStatu != 0 && stored.MergeMissing(rec))
        if (const int rc = UpdatePubBook(stored); rc != 0)
            return rc;
    rec.bk_uId = stored.bk_uId;
    rec.bk_hasPic = stored.bk_hasPic;
    return 0;
}

int CBookStore::FindPubBooksByKey(std::vector<std::unique_ptr<PubBookRec>>& list,
                                  const std::vector<std::pair<QString, QString>>& keys)
{
    // An empty "in ()" is a syntax error on the server, so no keys means success with nothing
    // read.
    if (keys.empty())
        return 0;
    std::string in;
    for (const auto& [name, isbn] : keys)
        in += StrFormat("%s('%s','%s')", in.empty() ? "" : ",", m_db.EscapeString(name).c_str(), m_db.EscapeString(isbn).c_str());
    return ReadRows(m_db, list, "select * from pubBook where (bk_strName, bk_strISBN) in (" + in + ");", ReadPubBook)
               ? 0
               : 1;
}

namespace {

// The column order here must agree with the value order in PubBookValues; a column added to one
// has to be added at the same place in the other. The text stops at "values" so that one or many
// bracketed rows can follow.
const char kPubBookInsert[] =
    "insert into pubBook(bk_strISBN, bk_strName, bk_strJianPin, bk_strTag, bk_strAuthor, bk_dPrice, bk_uPublishId,"
    " bk_strPubDate, bk_strKeyWord, bk_strCongBian, bk_uPubBanCi, bk_strGnCn, bk_strCbZhouQi, bk_strZhuBanDw,"
    " bk_cLanguage, bk_uKaiBen, bk_strFuJian, bk_strAddDate, bk_strJianJie, bk_strRemark, bk_strReadAge,"
    " bk_uSupLib, bk_uBkStatu) values";

// Gives one bracketed row for kPubBookInsert. The summary is shortened in r itself, so after the
// insert the caller's record holds the text that was sent.
std::string PubBookValues(CDBRemote& store, PubBookRec& r)
{
    r.bk_strJianJie = CutSummary(r.bk_strJianJie);
    const auto text = [&store](const QString& value) { return store.EscapeString(value); };
    // The strings made by text(...) are temporaries that live until the end of this full
    // expression, which is long enough for StrFormat to copy them. Keeping their c_str() pointers
    // in variables beforehand would leave them dangling.
    return StrFormat("('%s','%s','%s','%s','%s',%.2f,%d,'%s','%s','%s',%d,'%s','%s','%s',%d,%d,'%s','%s','%s','%s','%s',"
                     "%d,%d)",
                     text(r.bk_strISBN).c_str(), text(r.bk_strName).c_str(), text(r.bk_strJianPin).c_str(),
                     text(r.bk_strTag).c_str(), text(r.bk_strAuthor).c_str(), r.bk_dPrice, r.bk_uPublishId,
                     text(r.bk_strPubDate).c_str(), text(r.bk_strKeyWord).c_str(), text(r.bk_strCongBian).c_str(),
                     r.bk_uPubBanCi, text(r.bk_strGnCn).c_str(), text(r.bk_strCbZhouQi).c_str(),
                     text(r.bk_strZhuBanDw).c_str(), r.bk_cLanguage, r.bk_uKaiBen, text(r.bk_strFuJian).c_str(),
                     text(r.bk_strAddDate).c_str(), text(r.bk_strJianJie).c_str(), text(r.bk_strRemark).c_str(),
                     text(r.bk_strReadAge).c_str(), r.bk_uSupLib, r.bk_uBkStatu);
}

} // namespace

int CBookStore::AddPubBook(PubBookRec& r)
{
    const int rc = m_db.ExecuteUtf8(kPubBookInsert + PubBookValues(m_db, r) + ";");
    if (rc != 0)
        return rc;
    // The id must be read before any other statement runs on this connection, as a later one can
    // replace it. An id of 0 or below is reported as an error even though the insert itself went
    // through.
    const int id = static_cast<int>(mysql_insert_id(m_db.Handle()));
    if (id <= 0) {
        m_db.SetLastError(QStringLiteral("图书id错误"));
        return 1;
    }
    r.bk_uId = id;
    return 0;
}

// Inserts many titles with few round trips: rows are collected into one statement, sent at 256
// KiB, and the new ids are then read back into the records. No transaction is opened here, so when
// a later batch fails, undoing the earlier ones is up to a transaction of the caller. Two titles
// with the same name and ISBN violate the unique key and make their statement fail.
int CBookStore::AddPubBooks(std::vector<PubBookRec*>& titles)
{
    constexpr size_t kStatementBytes = 256 * 1024;
    std::string sql, keys;
    std::vector<PubBookRec*> sent;
    // The ids come back by the unique key: on a cluster the ids of one insert need not follow
    // each other.
    const auto flush = [&]() -> int {
        if (sent.empty())
            return 0;
        if (const int rc = m_db.ExecuteUtf8(sql + ";"); rc != 0)
            return rc;
        auto result = m_db.QueryResult(
            "select bk_uId, bk_strName, bk_strISBN from pubBook where (bk_strName, bk_strISBN) in (" + keys + ");", 1);
        if (!result)
            return 1;
        std::map<std::pair<QString, QString>, int> ids;
        while (auto row = result->FetchRow())
            ids[{row->GetStringAt(1), row->GetStringAt(2)}] = row->GetIntAt(0);
        // Name and ISBN have to come back exactly as they were sent. A title whose pair is not in
        // the map ends the batch with an error, although its row has been inserted.
        for (PubBookRec* t : sent) {
            auto it = ids.find({t->bk_strName, t->bk_strISBN});
            if (it == ids.end()) {
                m_db.SetLastError(QStringLiteral("图书id错误"));
                return 1;
            }
            t->bk_uId = it->second;
        }
        // All three are emptied together: an empty sql makes the next title start with the insert
        // head instead of a comma, and keys and sent must describe just the rows in sql.
        sql.clear();
        keys.clear();
        sent.clear();
        return 0;
    };
    for (PubBookRec* t : titles) {
        sql += sql.empty() ? kPubBookInsert : ",";
        sql += PubBookValues(m_db, *t);
        keys += StrFormat("%s('%s','%s')", keys.empty() ? "" : ",", m_db.EscapeString(t->bk_strName).c_str(),
                          m_db.EscapeString(t->bk_strISBN).c_str());
        sent.push_back(t);
        // Checked after the row is appended, so a statement can exceed the limit by up to one row,
        // and a single very large title still goes out.
        if (sql.size() >= kStatementBytes)
            if (const int rc = flush(); rc != 0)
                return rc;
    }
    // Sends what is left below the limit. With no titles at all flush returns 0 at once, so an
    // empty list is a success.
    return flush();
}

// Writes just the fields that carry a value: empty texts, zero numbers and a price not above 0 are
// left out. A tag and a price of 25 alone give " set bk_strTag = '...', bk_dPrice = 25.00". The
// method therefore cannot blank a column, and a partly filled record does not wipe what the server
// holds.
int CBookStore::UpdatePubBook(const PubBookRec& r)
{
    std::string sets;
    const auto add = [&sets](const std::string& assignment) {
        sets += sets.empty() ? " set " : ", ";
        sets += assignment;
    };
    const auto text = [&](const char* column, const QString& value) {
        if (!value.isEmpty())
            add(StrFormat("%s = '%s'", column, m_db.EscapeString(value).c_str()));
    };
    const auto number = [&](const char* column, int value) {
        if (value != 0)
            add(StrFormat("%s = %d ", column, value));
    };
    text("bk_strName", r.bk_strName);
    text("bk_strJianPin", r.bk_strJianPin);
    text("bk_strTag", r.bk_strTag);
    number("bk_uGclxId", r.bk_uGclxId);
    text("bk_strAuthor", r.bk_strAuthor);
    if (r.bk_dPrice > 0)
        add(StrFormat("bk_dPrice = %.2f", r.bk_dPrice));
    number("bk_uPublishId", r.bk_uPublishId);
    text("bk_strPubDate", r.bk_strPubDate);
    text("bk_strKeyWord", r.bk_strKeyWord);
    text("bk_strISBN", r.bk_strISBN);
    text("bk_strCongBian", r.bk_strCongBian);
    number("bk_uPubBanCi", r.bk_uPubBanCi);
    text("bk_strGnCn", r.bk_strGnCn);
    text("bk_strCbZhouQi", r.bk_strCbZhouQi);
    text("bk_strZhuBanDw", r.bk_strZhuBanDw);
    text("bk_strFuJian", r.bk_strFuJian);
    // The column holds 600 characters; a longer merged summary would fail the whole update.
    text("bk_strJianJie", CutSummary(r.bk_strJianJie));
    text("bk_strReadAge", r.bk_strReadAge);
    number("bk_cLanguage", r.bk_cLanguage);
    number("bk_uKaiBen", r.bk_uKaiBen);
    number("bk_uBkStatu", r.bk_uBkStatu);
    // With no assignment the statement would be invalid; nothing to write counts as success.
    if (sets.empty())
        return 0;
    return m_db.ExecuteUtf8("update pubBook " + sets + StrFormat(" where bk_uid=%d;", r.bk_uId));
}

// 1 when a title with this name and ISBN exists, 0 when not. Any other value is a failure: the
// server's error number, or 2 when there is none, chosen so that it cannot be taken for either
// answer.
int CBookStore::PubBookExists(const QString& name, const QString& isbn)
{
    auto result = m_db.QueryResult(StrFormat("select bk_uId from pubBook where bk_strName='%s' and bk_strISBN='%s' limit 1;",
                                        m_db.EscapeString(name).c_str(), m_db.EscapeString(isbn).c_str()),
                              1);
    if (!result) {
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return code != 0 ? code : 2;
    }
    return result->FetchRow() ? 1 : 0;
}

int CBookStore::AddPubBookPrepared(PubBookRec& r)
{
    PreparedStmt stmt;
    // The handle is tested first, so without a connection Prepare is not reached; both cases end
    // in the same error text.
    if (!m_db.Handle() ||
        stmt.Prepare(m_db.Handle(),
                     "insert into pubBook(bk_strISBN, bk_strName, bk_strJianPin, bk_strTag, bk_strAuthor, bk_dPrice,"
                     " bk_uPublishId, bk_strPubDate, bk_strKeyWord, bk_strCongBian, bk_uPubBanCi, bk_strGnCn,"
                     " bk_strCbZhouQi, bk_strZhuBanDw, bk_cLanguage, bk_uKaiBen, bk_strFuJian, bk_strAddDate,"
                     " bk_strJianJie, bk_strRemark, bk_strReadAge, bk_uSupLib, bk_uBkStatu)"
                     " values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);") != 0) {
        m_db.SetLastError(QStringLiteral("添加图书失败：语句准备失败"));
        return 1;
    }
    r.bk_strJianJie = CutSummary(r.bk_strJianJie);
    // The values must live until the statement has run.
    const std::vector<std::string> values = {
        WideToUtf8(r.bk_strISBN),     WideToUtf8(r.bk_strName),      WideToUtf8(r.bk_strJianPin),
        WideToUtf8(r.bk_strTag),      WideToUtf8(r.bk_strAuthor),    StrFormat("%.2f", r.bk_dPrice),
        std::to_string(r.bk_uPublishId), WideToUtf8(r.bk_strPubDate), WideToUtf8(r.bk_strKeyWord),
        WideToUtf8(r.bk_strCongBian), std::to_string(r.bk_uPubBanCi), WideToUtf8(r.bk_strGnCn),
        WideToUtf8(r.bk_strCbZhouQi), WideToUtf8(r.bk_strZhuBanDw),  std::to_string(r.bk_cLanguage),
        std::to_string(r.bk_uKaiBen), WideToUtf8(r.bk_strFuJian),    WideToUtf8(r.bk_strAddDate),
        WideToUtf8(r.bk_strJianJie),  WideToUtf8(r.bk_strRemark),    WideToUtf8(r.bk_strReadAge),
        std::to_string(r.bk_uSupLib), std::to_string(r.bk_uBkStatu),
    };
    // The position in values decides which question mark a text fills, so the list must keep the
    // order of the column list above. Numbers are bound as text as well, and the server converts
    // them to the column's type.
    for (size_t i = 0; i < values.size(); ++i)
        if (stmt.BindText(static_cast<int>(i), values[i]) != 0) {
            m_db.SetLastError(QStringLiteral("添加图书失败：参数绑定失败"));
            return 1;
        }
    if (stmt.Execute() != 0) {
        m_db.SetLastError(QStringLiteral("添加图书失败"));
        return 1;
    }
    QString id;
    // LAST_INSERT_ID() is kept per connection, so inserts from other workstations cannot change
    // the answer. It has to be asked on the connection that ran the insert.
    if (m_db.QueryText("SELECT LAST_INSERT_ID();", id) != 0 || StrictAtoiW(id) <= 0) {
        m_db.SetLastError(QStringLiteral("图书id错误"));
        return 1;
    }
    r.bk_uId = StrictAtoiW(id);
    return 0;
}

// A count of 0 or less lists every title and ignores offset. The id order gives the pages a fixed
// sequence: offset 50 with count 50 yields the 51st to the 100th title.
int CBookStore::ListPubBooks(std::vector<std::unique_ptr<PubBookRec>>& list, int offset, int count)
{
    std::string sql = "select * from pubBook order by bk_uId";
    if (count > 0)
        sql += StrFormat(" limit %d,%d", offset, count);
    return ReadRows(m_db, list, sql + ";", ReadPubBook) ? 0 : 1;
}

// Text beginning with 978 is taken as a complete ISBN and compared for equality, so the first
// digits of one find nothing. Anything else is looked for anywhere in the name; it is escaped with
// EscapeLike because it sits inside a pattern.
int CBookStore::FindPubBooks(std::vector<std::unique_ptr<PubBookRec>>& list, const QString& text)
{
    const std::string sql =
        text.startsWith(QLatin1String("978"))
            ? StrFormat("select * from pubBook where bk_strISBN='%s';", m_db.EscapeString(text).c_str())
            : StrFormat("select * from pubBook where bk_strName like '%%%s%%';", m_db.EscapeLike(text).c_str());
    return ReadRows(m_db, list, sql, ReadPubBook) ? 0 : 1;
}

int CBookStore::DeletePubBook(int id)
{
    // An id of 0 stands for a record that has not been stored, so it is refused with a message
    // before any statement is sent.
    if (id == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的图书"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from pubBook where bk_uId=%d;", id));
}

// ---- copies ----

namespace {

// Ids are counted within lbk_uLibId, so two branches can both have a copy 42. Statements that
// address a copy by lbk_uId must therefore name the branch too.
constexpr SerialTable kCopySerials{"libBook", "lbk_uId", "lbk_uLibId"};

} // namespace

// Inserts a row holding little more than its keys, then lets UpdateBookCopy fill in the rest, so
// the edited columns are listed in one place. On failure rec gets back its former id and barcode,
// and the caller can try again with the same record.
int CBookStore::AddBookCopy(LibBookRec& rec)
{
    // The id is the branch's next serial. The blank row and its fields are one change.
    const int oldId = rec.lbk_uId;
    const QString oldBarcode = rec.lbk_strTiaoma;
    const int rc = RunTransaction(m_db, [&] {
        // Each run of the body begins with the caller's id rather than one assigned by an earlier
        // run.
        rec.lbk_uId = oldId;
        const int rc = InsertWithSerial(m_db, kCopySerials, rec.lbk_uLibId, rec.lbk_uId, [&](int id) {
            // An empty barcode is derived from the new id: 42 gives "BK000042", and 1234567 gives
            // "BK1234567", since six digits are a minimum. It is built from oldBarcode, not from
            // rec, so that a different id in another run leads to a different barcode.
            rec.lbk_strTiaoma = oldBarcode.isEmpty() ? QString::fromStdString(StrFormat("BK%06d", id)) : oldBarcode;
            // Every add of the branch waits for its serial lock, so no two of them give one
            // barcode; the locking read also sees copies committed since this transaction's
            // first read.
            QString taken;
            const int rc = m_db.QueryText(StrFormat("select count(*) from libBook where lbk_uLibId=%d and"
                                                    " lbk_strTiaoma='%s' lock in share mode;",
                                                    rec.lbk_uLibId, m_db.EscapeString(rec.lbk_strTiaoma).c_str()),
                                          taken);
            if (rc != 0)
                return rc;
            // A barcode may occur once per branch. This also applies to a derived one, which fails
            // here if someone has already entered the same text by hand.
            if (StrictAtoiW(taken) != 0) {
                m_db.SetLastError(QStringLiteral("条码重复"));
                return 1;
            }
            return m_db.ExecuteUtf8(StrFormat("INSERT into libBook(lbk_uId, lbk_uCompId , lbk_uLibId ,lbk_uAddOperId,"
                                         "lbk_strAddDate ) values(%d, %d, %d, %d, now());",
                                         id, rec.lbk_uCompId, rec.lbk_uLibId, rec.lbk_uAddOperId));
        });
        if (rc != 0)
            return rc;
        return UpdateBookCopy(rec);
    });
    if (rc != 0) {
        rec.lbk_uId = oldId;
        rec.lbk_strTiaoma = oldBarcode;
    }
    return rc;
}

// Finds or creates the title that matches the copy's own data and stores its id and picture flag
// in rec. Only the record changes for the copy; its row gets the link when the copy is written
// afterwards. On failure both fields keep their values.
int CBookStore::LinkPubBook(LibBookRec& rec)
{
    PubBookRec title = PubBookRec::FromLibBook(rec);
    const int rc = FindOrAddPubBook(title);
    if (rc != 0)
        return rc;
    rec.lbk_uPubBkId = title.bk_uId;
    rec.lbk_hasPic = title.bk_hasPic;
    return 0;
}

// Overwrites all edited columns of the copy without checking what the server holds, unlike
// UpdateEditedBookCopy. The statement text is the same for every copy, so it is built once and
// just the values are bound anew.
int CBookStore::UpdateBookCopy(LibBookRec& r)
{
    static const BoundUpdate<LibBookRec> update(CopyColumns().ServerTable(),
                                                CopyColumns().Select(kOnServer | kCopyEdited),
                                                CopyColumns().Named({"lbk_uLibId", "lbk_uId"}), ", lbk_strEditDate=now()");
    r.bk_strJianJie = CutSummary(r.bk_strJianJie);
    const int rc = m_db.ExecuteBound(update.Sql(), update.Texts(r));
    // A copy with a picture also marks its title as having one. A copy without a picture leaves
    // the title's flag alone, since another copy may have set it.
    if (rc != 0 || r.lbk_hasPic == 0)
        return rc;
    return m_db.ExecuteUtf8(StrFormat("UPDATE pubbook SET bk_hasPic=1 where bk_uid=%d", r.lbk_uPubBkId));
}

// Saves an edit made on a record read earlier: read is what the editor saw, r what it became.
// Columns that differ are written on condition that the server still has the values from read;
// otherwise the user is told that the book was changed elsewhere.
int CBookStore::UpdateEditedBookCopy(const LibBookRec& read, LibBookRec& r)
{
    static const ColumnSet<LibBookRec> edited = CopyColumns().Select(kOnServer | kCopyEdited);
    static const ColumnSet<LibBookRec> key = CopyColumns().Named({"lbk_uLibId", "lbk_uId"});
    LibBookRec was = read;
    // Both sides are shortened the same way. If only r were cut, an untouched summary of 700
    // characters would look like an edit.
    was.bk_strJianJie = CutSummary(was.bk_strJianJie);
    r.bk_strJianJie = CutSummary(r.bk_strJianJie);
    // The initials follow the name, the picture flag only ever goes on: neither is a condition.
    const BoundStatement update = ChangedColumnsUpdate(CopyColumns().ServerTable(), edited, key, was, r,
                                                       ", lbk_strEditDate=now()",
                                                       {"bk_strJianPin", "lbk_hasPic", "lbk_uEditOperId"});
    int rc = m_db.ExecuteBoundOnOneRow(update, ChangedElsewhereText(QStringLiteral("图书")));
    if (rc != 0)
        return rc;
    // What the editor does not change is the server's: a loan made meanwhile shows as one.
    QString status;
    if ((rc = m_db.QueryText(StrFormat("select lbk_uBkStatu from libbook where lbk_uLibId=%d and lbk_uId=%d;", r.lbk_uLibId,
                                  r.lbk_uId),
                        status)) != 0)
        return rc;
    r.lbk_uBkStatu = StrictAtoiW(status);
    if (r.lbk_hasPic == 0)
        return 0;
    return m_db.ExecuteUtf8(StrFormat("UPDATE pubbook SET bk_hasPic=1 where bk_uid=%d", r.lbk_uPubBkId));
}

namespace {
// The whole copy, for the import and the recycle bin. No hold time is written (NULL: a
// DATETIME column refuses an empty text), both dates are the local now.
const ColumnSet<LibBookRec>& WholeCopy()
{
    static const ColumnSet<LibBookRec> columns = CopyColumns().Select(kOnServer | kCopyWhole);
    return columns;
}

// Replace removes a row with the same key before inserting, so columns missing from the list end
// up with their defaults instead of their former values.
std::string WholeCopyHead(const char* table)
{
    return StrFormat("replace into %s(%s) values", table, WholeCopy().List().c_str());
}
} // namespace

const char* CDBRemote::CopyReplaceHead()
{
    // The string is static because the caller gets a bare pointer into it; a local one would be
    // gone on return.
    static const std::string head = WholeCopyHead("libBook");
    return head.c_str();
}

const char* CDBRemote::CopyReplaceMarks()
{
    // One bracketed group of marks for one copy. Kept apart from the head, it can be repeated with
    // commas to write several copies in a single statement.
    static const std::string marks = "(" + WholeCopy().Marks() + ")";
    return marks.c_str();
}

// Gives the values in the order of WholeCopy, the same set that builds the head and the marks. It
// works on a duplicate, so rec keeps its own add date, edit date and editor, while the written row
// gets one common time for both dates and 0 as editor.
std::vector<std::string> CDBRemote::CopyReplaceRow(const LibBookRec& rec)
{
    LibBookRec whole = rec;
    NowText(0, whole.lbk_strAddDate, 0);
    whole.lbk_strEditDate = whole.lbk_strAddDate;
    whole.lbk_uEditOperId = 0;
    whole.bk_strJianJie = CutSummary(rec.bk_strJianJie);
    return WholeCopy().ServerTexts(whole);
}

int CBookStore::ReplaceBookCopy(const LibBookRec& rec)
{
    return m_db.ExecuteBound(CDBRemote::CopyReplaceHead() + std::string(CDBRemote::CopyReplaceMarks()) + ";", CDBRemote::CopyReplaceRow(rec));
}

int CBookStore::CopyToRecycleBin(const LibBookRec& rec)
{
    static const std::string sql = WholeCopyHead("bkRecycle") + CDBRemote::CopyReplaceMarks() + ";";
    return m_db.ExecuteBound(sql, CDBRemote::CopyReplaceRow(rec));
}

int CBookStore::DeleteBookCopy(const LibBookRec* rec)
{
    if (!rec) {
        m_db.SetLastError(QStringLiteral("参数错误：对象为空"));
        return 1;
    }
    // The bin row and the delete are one change: a copy never vanishes without its bin row.
    return RunTransaction(m_db, [&] {
        // The bin row is written first, and any result other than 0 ends the body before the
        // delete is sent.
        int rc = CopyToRecycleBin(*rec);
        if (rc != 0) {
            // The former error text is read while the argument is being built, before SetLastError
            // replaces it, so the message keeps the server's reason after the prefix.
            m_db.SetLastError(QStringLiteral("添加到回收站失败") + m_db.GetLastErrorText());
            return rc;
        }
        rc = m_db.ExecuteUtf8(StrFormat("delete from libBook  where lbk_uId=%d and lbk_uLibId=%d;", rec->lbk_uId, rec->lbk_uLibId));
        return rc;
    });
}

// Deletes a copy the user picked from a list, provided its status is still the one listed. If it
// was listed with 0 and has since been put on hold, the status is 1 and the delete is refused. The
// bin row is written from listed.
int CBookStore::DeleteListedBookCopy(const LibBookRec& listed)
{
    // The copy row stays locked from the look at its status to the delete, so that a checkout
    // at another desk either comes first (and the copy stays) or waits and finds it gone.
    return RunTransaction(m_db, [&] {
        QString status;
        const int rc = m_db.QueryText(StrFormat("select lbk_uBkStatu from libBook where lbk_uLibId=%d and lbk_uId=%d for"
                                           " update;",
                                           listed.lbk_uLibId, listed.lbk_uId),
                                 status);
        if (rc != 0)
            return rc;
        // An empty status means the row no longer exists. It needs its own test, because toInt()
        // turns an empty text into 0, which would pass for a copy on the shelf.
        if (status.isEmpty() || status.toInt() != listed.lbk_uBkStatu) {
            m_db.SetLastError(ChangedElsewhereText(QStringLiteral("图书")));
            return 1;
        }
        return DeleteBookCopy(&listed);
    });
}

// Returns the number of rows held: 0 covers both a refusal and a failed statement. If member 7
// takes a copy at 10:00, member 8 is refused at 10:05, because 10:00 is not before 9:55, but
// succeeds at 10:11, when the limit is 10:01. Member 7 may hold again at any time and so restarts
// the 10 minutes. A status of 2 or more cannot be held.
int CBookStore::LockBookCopy(const LibBookRec& rec)
{
    // A copy on the shelf is free whoever held it last; a held one only for its holder or
    // after 10 minutes by the server's clock.
    const int rc = m_db.ExecuteUtf8(StrFormat(
        "update libbook set lbk_uBkStatu=1, lbk_uLockMemId=%d, lbk_tmLockTime=now() where lbk_strTiaoma='%s' and"
        " lbk_uLibId=%d and lbk_uBkStatu<2 and (lbk_uBkStatu=0 or lbk_uLockMemId=%d or lbk_tmLockTime is null or"
        " lbk_tmLockTime< SUBDATE(now(),INTERVAL 10 MINUTE));",
        rec.uHoldForMemId, m_db.EscapeString(rec.lbk_strTiaoma).c_str(), rec.lbk_uLibId, rec.uHoldForMemId));
    if (rc != 0)
        return 0;
    // The holder holding again within the same second changes no value, so the server counts the
    // row as matched only: that is still a hold.
    return MatchedRows(m_db.Handle());
}

// Returns how many holds were released, with 0 also standing for a failed statement. Each matching
// row goes from status 1 to 0 and so really changes, which is why the changed count is enough here
// and MatchedRows is not needed.
int CBookStore::UnlockBookCopy(const LibBookRec& rec, int memberId)
{
    // Only the member's own hold: a hold taken over by another member after 10 minutes, or a
    // copy lent meanwhile, stays as it is. The holder and the time stay recorded.
    unsigned long long changed = 0;
    const int rc = m_db.ExecuteBound(StrFormat("UPDATE libbook set lbk_uBkStatu=0  WHERE  lbk_strTiaoma=? and lbk_uLibId=%d"
                                          " and lbk_uBkStatu=1 and lbk_uLockMemId=%d;",
                                          rec.lbk_uLibId, memberId),
                                {WideToUtf8(rec.lbk_strTiaoma)}, &changed);
    if (rc != 0)
        return 0;
    return static_cast<int>(changed);
}

// Writes the recommendation flag and its reason alone, with the same check against the values read
// as UpdateEditedBookCopy. Edits made meanwhile to other columns do not stand in its way, and the
// edit date is not touched.
int CBookStore::SetBookRecommendation(const LibBookRec& read, const LibBookRec& edited)
{
    static const ColumnSet<LibBookRec> columns = CopyColumns().Named({"lbk_strTuiJianReason", "lbk_uTuiJian"});
    static const ColumnSet<LibBookRec> key = CopyColumns().Named({"lbk_uLibId", "lbk_uId"});
    const BoundStatement update = ChangedColumnsUpdate(CopyColumns().ServerTable(), columns, key, read, edited);
    return m_db.ExecuteBoundOnOneRow(update, ChangedElsewhereText(QStringLiteral("图书")));
}

// A result of 0 says that the query ran, not that a copy was found. Without a match rec stays
// unchanged, so lbk_uId answers the question only if the caller set it to a known value such as 0
// before. Failures give the server's error number, or 1.
int CBookStore::FindBookCopy(LibBookRec& rec)
{
    // Barcodes are a branch's own: a copy of another branch is not this one.
    auto result = m_db.QueryResult(StrFormat("select lbk_uId, lbk_uPubBkId from libbook where lbk_uPubBkId=%d and"
                                        " lbk_strTiaoma='%s' and lbk_uLibId=%d limit 1;",
                                        rec.lbk_uPubBkId, m_db.EscapeString(rec.lbk_strTiaoma).c_str(), rec.lbk_uLibId),
                              1);
    if (!result) {
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return code != 0 ? code : 1;
    }
    if (auto row = result->FetchRow()) {
        rec.lbk_uId = row->GetInt("lbk_uId");
        rec.lbk_uPubBkId = row->GetInt("lbk_uPubBkId");
    }
    return 0;
}

// ---- copy lists ----

int CBookStore::ListCopiesBySql(std::vector<std::unique_ptr<LibBookRec>>& list, const std::string& sql)
{
    return ReadRows(m_db, list, sql, ReadCopy) ? 0 : 1;
}

namespace {
// The text may occur anywhere in the barcode, ISBN, name or initials, and one hit is enough. The
// brackets keep the "or" parts from escaping the branch or company condition in front. An empty
// text adds nothing and so limits nothing.
std::string SearchCondition(CDBRemote& s, const QString& text)
{
    if (text.isEmpty())
        return "";
    const std::string t = s.EscapeLike(text);
    return StrFormat(" and (lbk_strTiaoma like '%%%s%%' or bk_strISBN like '%%%s%%' or bk_strName like '%%%s%%' or"
                     " bk_strJianPin like '%%%s%%')",
                     t.c_str(), t.c_str(), t.c_str(), t.c_str());
}
} // namespace

int CBookStore::SearchCompanyCopies(std::vector<std::unique_ptr<LibBookRec>>& list, int companyId, const QString& text,
                                    int page)
{
    return ListCopiesBySql(list, StrFormat("%s %s limit %d,%d;", CompanyBase(companyId).c_str(),
                                           SearchCondition(m_db, text).c_str(), page * kSearchPage, kSearchPage));
}

int CBookStore::SearchBranchCopies(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId, const QString& text,
                                   int page)
{
    const std::string limit = StrFormat(" limit %d,%d;", page * kSearchPage, kSearchPage);
    std::vector<QString> pieces = SearchPieces(text);
    // Without pieces there is nothing to look up in libbookgram, so the plain page of the branch
    // is returned.
    if (pieces.empty())
        return ListCopiesBySql(list, BranchBase(branchId, true) + limit);
    // The candidates are the copies holding the text's rarest pieces, in id order as the
    // branch's rows are read; the LIKE decides among them. A long text has many pieces: a few
    // rare ones make the candidates few, and counting each only up to a limit keeps the
    // choice cheap.
    if (pieces.size() > 1) {
        // Builds one select that returns a single row with a count per piece, named n0, n1 and so
        // on. The inner limit stops each count at 1000: a piece found in 5000 copies reports 1000,
        // enough to mark it as common.
        std::string probe = "select ";
        for (size_t i = 0; i < pieces.size(); ++i)
            probe += StrFormat("%s(select count(*) from (select 1 from libbookgram where lg_uLibId=%d and"
                               " lg_strGram='%s' limit %d) p) as n%d",
                               i ? ", " : "", branchId, m_db.EscapeString(pieces[i]).c_str(), kPieceCountLimit,
                               static_cast<int>(i));
        auto result = m_db.QueryResult(probe, 1);
        auto row = result ? result->FetchRow() : nullptr;
        if (!row)
            return 1;
        std::vector<int> counts;
        for (size_t i = 0; i < pieces.size(); ++i)
            counts.push_back(row->GetInt(StrFormat("n%d", static_cast<int>(i)).c_str()));
        pieces = RarestPieces(pieces, counts, kJoinedPieces);
        // When RarestPieces returns no piece, the search ends as a success without adding any
        // copy.
        if (pieces.empty())
            return 0;
    }
    // straight_join makes the server read the tables in the order written: the first piece's rows,
    // then the other pieces, then libbook. Otherwise it might begin with all copies of the branch,
    // which the pieces are there to avoid.
    std::string sql = "select straight_join " + BranchColumns(true) + " from libbookgram g0";
    // Starts at 1 because pieces[0] is the condition on g0 in the where clause. Each further piece
    // must belong to the same copy as g0, so with three pieces just the copies that hold all three
    // remain.
    for (size_t i = 1; i < pieces.size(); ++i)
        sql += StrFormat(" join libbookgram g%d on g%d.lg_uLibId=%d and g%d.lg_strGram='%s' and"
                         " g%d.lg_uBkId=g0.lg_uBkId",
                         static_cast<int>(i), static_cast<int>(i), branchId, static_cast<int>(i),
                         m_db.EscapeString(pieces[i]).c_str(), static_cast<int>(i));
    // The text condition is still needed: a copy can contain every piece in separate places
    // without containing the text as a whole. Sorting by the id from g0 keeps the pages in a fixed
    // order.
    sql += StrFormat(" join libbook on libbook.lbk_uLibId=%d and libbook.lbk_uId=g0.lg_uBkId", branchId) +
           BranchJoins(branchId, true) +
           StrFormat(" where g0.lg_uLibId=%d and g0.lg_strGram='%s' ", branchId, m_db.EscapeString(pieces[0]).c_str()) +
           SearchCondition(m_db, text) + " order by g0.lg_uBkId" + limit;
    return ListCopiesBySql(list, sql);
}

int CBookStore::FindBranchCopiesByBarcode(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId,
                                          const QString& barcode)
{
    return ListCopiesBySql(list, StrFormat("%s and lbk_strTiaoma='%s' limit 0,%d;", BranchBase(branchId, true).c_str(),
                                           m_db.EscapeString(barcode).c_str(), kSearchPage));
}

// For a code that may be either kind: the barcode is tried first, and the ISBN only if that query
// succeeded and the list is still empty. A barcode can therefore hide copies whose ISBN is the
// same text, and a failed first query is returned at once.
int CBookStore::FindBranchCopiesByCode(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId,
                                       const QString& code)
{
    int rc = FindBranchCopiesByBarcode(list, branchId, code);
    if (rc != 0 || !list.empty())
        return rc;
    return ListCopiesBySql(list, StrFormat("%s and bk_strISBN='%s' limit 0,%d;", BranchBase(branchId, true).c_str(),
                                           m_db.EscapeString(code).c_str(), kSearchPage));
}

int CBookStore::ListNewCopiesOfCompany(std::vector<std::unique_ptr<LibBookRec>>& list, int companyId)
{
    return ListCopiesBySql(list, StrFormat("%s and lbk_strAddDate> DATE_SUB(CURDATE() ,INTERVAL %d DAY) limit %d,%d;",
                                           CompanyBase(companyId).c_str(), 30, 0, 50));
}

// Up to 50 copies added in the last days days. The limit is counted from the start of today: with
// 7 on the 15th it is midnight at the start of the 8th. The rows carry no category name.
int CBookStore::ListNewCopiesOfBranch(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId, int days)
{
    return ListCopiesBySql(list, StrFormat("%s and lbk_strAddDate> DATE_SUB(CURDATE() ,INTERVAL %d DAY) limit %d,%d;",
                                           BranchBase(branchId, false).c_str(), days, 0, 50));
}

int CBookStore::ListMostBorrowedCopies(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId, int /*unused*/,
                                       int count)
{
    const std::string sql =
        BranchSelect(false) +
        StrFormat(" inner join (SELECT count(*) as num,bkbor_uBkId  from bkbrow where bkbor_uLibId=%d GROUP BY"
                  " lbk_uPubBkId ORDER BY num DESC LIMIT 0,%d) top on top.bkbor_uBkId=libbook.lbk_uId",
                  branchId, count) +
        BranchJoins(branchId, false) + StrFormat(" where libbook.lbk_uLibId=%d ;", branchId);
    return ListCopiesBySql(list, sql);
}

int CBookStore::ListLatestTitles(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId)
{
    return ListCopiesBySql(list, StrFormat("%s group by lbk_uPubBkId  ORDER BY lbk_uId DESC LIMIT 0,%d",
                                           BranchBase(branchId, false).c_str(), 50));
}

// Uses the same filters as PageCopies, so count is the total for its pages; a condition changed in
// one has to be changed in the other. count is set only when the query succeeds.
int CBookStore::CountCopies(int branchId, const QString& text, int recommendedOnly, int& count)
{
    const std::string search = SearchCondition(m_db, text);
    auto result = m_db.QueryResult(StrFormat("select count(*) as num from libbook where lbk_uLibId=%d %s %s", branchId,
                                        search.c_str(), recommendedOnly ? " and lbk_uTuiJian=1" : ""),
                              1);
    if (!result)
        return 1;
    auto row = result->FetchRow();
    count = row ? row->GetInt("num") : 0;
    return 0;
}

int CBookStore::PageCopies(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId, int recommendedOnly,
                           const QString& text, int offset, int count)
{
    const std::string search = SearchCondition(m_db, text);
    const std::string sql = BranchSelect(true) + BranchJoins(branchId, true) +
                            StrFormat(" where libbook.lbk_uLibId=%d  %s %s limit %d , %d;", branchId, search.c_str(),
                                      recommendedOnly ? " and lbk_uTuiJian=1" : "", offset, count);
    return ListCopiesBySql(list, sql);
}

// -1 stands for a failure, which leaves 0 free to mean that no copy lacks the information.
int CBookStore::CountCopiesMissingInfo(int kind, int branchId)
{
    auto result = m_db.QueryResult(StrFormat("select count(*) as num from libbook where lbk_ulibid=%d %s;", branchId,
                                        MissingInfoCondition(kind).c_str()),
                              1);
    if (!result)
        return -1;
    auto row = result->FetchRow();
    return row ? row->GetInt("num") : -1;
}

int CBookStore::PageCopiesMissingInfo(std::vector<std::unique_ptr<LibBookRec>>& list, int branchId, int kind,
                                      int offset, int count)
{
    // "limit" has no space in front: BranchBase and each non-empty MissingInfoCondition end with
    // one, and a new condition has to do the same or the words run together.
    const std::string sql =
        BranchBase(branchId, true) + MissingInfoCondition(kind) + StrFormat("limit %d , %d", offset, count);
    OutputDebugText(sql + "\r\n");
    return ListCopiesBySql(list, sql);
}
