// Loans, in-library readings, online orders, sales and the borrowing statistics of a branch.
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/text/pinyin.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/cardstore.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"

#include <mysql.h>

#include <map>
#include <span>
#include <tuple>

namespace {

constexpr int kCopyOnShelf = 0;
constexpr int kCopyHeld = 1;
constexpr int kCopyLent = 3;
constexpr int kCopySold = 5;

// A conditional write of loans, copies or sales, each named by its own term, that must change
// exactly that many rows; otherwise another desk moved one of them on since the caller read it.
int ChangeRows(CDBRemote& db, const std::string& sql, size_t rows)
{
    return db.ExecuteOnRows(sql, rows, QStringLiteral("图书状态错误"));
}

int ChangeOneRow(CDBRemote& db, const std::string& sql)
{
    return ChangeRows(db, sql, 1);
}

// The loan counted on its member in the member's own branch, which must still be there (not
// merged away meanwhile) and whose card, in the card's branch, must not have been cancelled
// meanwhile: the member's row is what a merge and a card cancellation lock, so the loan waits
// for them and then fails instead of standing. `count` loans of one card are counted at once.
int CountLoansOnMember(CDBRemote& db, const BorrowRec& rec, int count)
{
    const int cardBranch = rec.uCardLibId != 0 ? rec.uCardLibId : rec.bkbor_uMemLibId;
    return db.ExecuteOnOneRow(
        StrFormat("update member set mem_uReadBkCount=mem_uReadBkCount+%d,mem_strEditDate=now()"
                  " where mem_uId=%d and mem_uLibId=%d and not exists(select 1 from membkcards where uLibId=%d"
                  " and uMemId=%d and strMemCId='%s' and uStatu in (%d,%d));",
                  count, rec.bkbor_uMemId, rec.bkbor_uMemLibId, cardBranch, rec.bkbor_uMemId,
                  db.EscapeString(rec.bkbor_strMemCId).c_str(), kCardCancelled, kCardClosed),
        MemberGoneText(QStringLiteral("会员不存在或书卡已注销")));
}

// The copy may leave the shelf for the member: on the shelf, or held in that member's cart.
std::string CopyFreeFor(int memberId)
{
    return StrFormat("(lbk_uBkStatu=%d or (lbk_uBkStatu=%d and lbk_uLockMemId=%d))", kCopyOnShelf, kCopyHeld,
                     memberId);
}

// The copies joined to a loan list: author, shelf name of the copy's own branch, publisher.
// `where` restricts the copies.
std::string CopyNamesTable(const std::string& where)
{
    return "(select libbook.lbk_uId, libbook.lbk_uLibId, libbook.bk_strAuthor, bs.strName AS strShelfName,"
           " press.ps_strName from libbook"
           " left join bkshelf bs on libbook.lbk_uShuJiaId = bs.uId AND bs.uLibId = libbook.lbk_uLibId"
           " left join press on press.ps_uid = libbook.bk_uPressId where " +
           where + ") bk";
}

// Readings are numbered per lending branch; loans take the server's number.
constexpr SerialTable kReadingSerials{"bkbrow", "bkbor_uLsh", "bkbor_uLibId", 0, true};

// Reserves the next numbers of each branch for the records, outside any transaction (inside
// one, nothing is reserved and the inserts number the rows): the records of a branch take
// consecutive numbers in their order.
template <class Rec>
int ReserveNumbers(CDBRemote& db, const SerialTable& table, std::vector<Rec>& records, int Rec::*branch,
                   int Rec::*number, bool together = false)
{
    if (db.InTransaction())
        return 0;
    std::map<int, std::vector<Rec*>> perBranch;
    for (Rec& r : records)
        perBranch[r.*branch].push_back(&r);
    for (auto& [owner, rows] : perBranch) {
        int first = 0;
        const int count = static_cast<int>(rows.size());
        if (const int rc = together ? ReserveSerialsTogether(db, table, owner, count, first)
                                     : ReserveSerials(db, table, owner, count, first);
            rc != 0)
            return rc;
        for (Rec* r : rows)
            r->*number = first++;
    }
    return 0;
}

// Only the joined names are taken from the copy: its lbk_uPubBkId would hide the loan's own.
constexpr const char* kLoanWithNames = "select bkbrow.*, bk.bk_strAuthor, bk.strShelfName, bk.ps_strName from bkbrow";

// The period of the statistics, bounds exclusive, each optional.
std::string PeriodCondition(CDBRemote& db, const QString& from, const QString& to)
{
    if (!from.isEmpty() && !to.isEmpty())
        return StrFormat(" and   bkbor_strBrowDate > '%s' and bkbor_strBrowDate< '%s' ", db.EscapeString(from).c_str(),
                         db.EscapeString(to).c_str());
    if (!from.isEmpty())
        return StrFormat(" and   bkbor_strBrowDate > '%s' ", db.EscapeString(from).c_str());
    if (!to.isEmpty())
        return StrFormat(" and   bkbor_strBrowDate < '%s' ", db.EscapeString(to).c_str());
    return std::string();
}

} // namespace

// ---- writes of the checkout ----

int CCirculationStore::ReserveReadingNumbers(std::vector<BorrowRec>& readings)
{
    return ReserveNumbers(m_db, kReadingSerials, readings, &BorrowRec::bkbor_uLibId, &BorrowRec::bkbor_uLsh);
}

int CCirculationStore::AddInLibraryReading(BorrowRec& rec, bool numberReserved)
{
    const int reserved = numberReserved ? rec.bkbor_uLsh : 0;
    return RunTransaction(m_db, [&] {
        // The member's own branch, as a loan counts it; readings are found by it like loans.
        int rc = CountLoansOnMember(m_db, rec, 1);
        if (rc != 0)
            return rc;
        // The branch's next serial last, so that its other desks wait for it only until the commit.
        return InsertWithSerial(m_db, kReadingSerials, rec.bkbor_uLibId, rec.bkbor_uLsh, [&](int serial) {
            const std::string sql = StrFormat(
                "insert into bkbrow(bkbor_uLsh, bkbor_uLibId, bkbor_uCompId, bkbor_uMemLibId, bkbor_uMemId,"
                " bkbor_strMemName, bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkIsbn, bkbor_strBkTiaoma,"
                " bkbor_strBkName, bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_strRetDate, bkbor_uRenewTime,"
                " bkbor_uBrowOper, bkbor_strRenewOper, bkbor_uRetunOper, bkbor_uBkStau, bkbor_strRemark,"
                " bkbor_strEditDate) values(%d, %d, %d, %d, %d, '%s', '%s', %d, %d, '%s', '%s', '%s', current_date(),"
                " current_date(), now(), %d, %d, '%s', %d, %d, '%s', now());",
                serial, rec.bkbor_uLibId, rec.bkbor_uCompId, rec.bkbor_uMemLibId, rec.bkbor_uMemId,
                m_db.EscapeString(rec.bkbor_strMemName).c_str(), m_db.EscapeString(rec.bkbor_strMemCId).c_str(), rec.bkbor_uBkId,
                rec.lbk_uPubBkId, m_db.EscapeString(rec.bkbor_strBkISBN).c_str(), m_db.EscapeString(rec.bkbor_strBkTiaoMa).c_str(),
                m_db.EscapeString(rec.bkbor_strBkName).c_str(), rec.bkbor_uRenewTime, rec.bkbor_uBrowOper,
                m_db.EscapeString(rec.bkbor_strRenewOper).c_str(), rec.bkbor_uRetunOper, kBorrowReturned,
                m_db.EscapeString(rec.bkbor_strRemark).c_str());
            OutputDebugText(sql + "\r\n");
            return m_db.ExecuteUtf8(sql);
        }, reserved);
    });
}

namespace {

constexpr const char* kLoanInsertHead =
    "insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uCompId, bkbor_uMemId, bkbor_strMemName,"
    " bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkIsbn, bkbor_strBkTiaoma, bkbor_strBkName,"
    " bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_uBrowOper, bkbor_strEditDate, bkbor_uBkStau) values";

// The values of one new loan row, in the column order of kLoanInsertHead.
std::string LoanValues(CDBRemote& db, const BorrowRec& rec)
{
    // The due date is counted by the server from the integer day count.
    return StrFormat("(%d, %d, %d, %d, '%s', '%s', %d, %d, '%s', '%s', '%s', now(),"
                     " DATE_FORMAT(DATE_ADD(now(),INTERVAL %d DAY), '%%Y-%%m-%%d'), %d, now(), %d)",
                     rec.bkbor_uLibId, rec.bkbor_uMemLibId, rec.bkbor_uCompId, rec.bkbor_uMemId,
                     db.EscapeString(rec.bkbor_strMemName).c_str(), db.EscapeString(rec.bkbor_strMemCId).c_str(),
                     rec.bkbor_uBkId, rec.lbk_uPubBkId, db.EscapeString(rec.bkbor_strBkISBN).c_str(),
                     db.EscapeString(rec.bkbor_strBkTiaoMa).c_str(), db.EscapeString(rec.bkbor_strBkName).c_str(),
                     rec.uBorrowDays, rec.bkbor_uBrowOper, kBorrowLent);
}

// "(a or b ...)": one term per record.
template <typename T, typename F>
std::string AnyOf(const std::vector<T>& records, F term)
{
    std::string any = "(";
    for (const T& r : records)
        any += (any.size() > 1 ? " or " : "") + term(r);
    return any + ")";
}

// A loan's own row.
std::string LoanTerm(const BorrowRec& r)
{
    return StrFormat("(bkbor_uLibId=%d and bkbor_uLsh=%d)", r.bkbor_uLibId, r.bkbor_uLsh);
}

// The value each loan's row takes: the value itself for one loan, else a case over the loans.
template <typename F>
std::string PerLoan(const std::vector<BorrowRec>& loans, F value)
{
    if (loans.size() == 1)
        return value(loans.front());
    std::string expr = "case";
    for (const BorrowRec& r : loans)
        expr += " when " + LoanTerm(r) + " then " + value(r);
    return expr + " end";
}

// One insert of all the loans; the serial is read back for a single loan (the checkout's loans
// need none).
int InsertLoans(CDBRemote& db, std::span<BorrowRec> loans)
{
    std::string sql = kLoanInsertHead;
    for (size_t i = 0; i < loans.size(); ++i)
        sql += (i ? ", " : "") + LoanValues(db, loans[i]);
    sql += ";";
    OutputDebugText(sql + "\r\n");
    const int rc = db.ExecuteUtf8(sql);
    if (rc == 0 && loans.size() == 1)
        loans.front().bkbor_uLsh = static_cast<int>(mysql_insert_id(db.Handle()));
    return rc;
}

// A copy sold in the cart: its own id in its branch.
std::string SoldCopyTerm(const SaleRec& r)
{
    return StrFormat("(lbk_uLibId=%d and lbk_uId=%d)", r.bs_uLibId, r.bs_uBkId);
}

// The copies of the loans and of the sales off the shelf in one statement, each only while it
// is free for its member: two desks lending or selling one copy, or a copy lent or sold
// meanwhile, leave the second with an error and nothing written. A loan's copy is named by its
// barcode and, when the loan has it, its id (a barcode shared by two copies lends only the
// loan's); a sold copy by its id.
int TakeCopies(CDBRemote& db, const std::vector<BorrowRec>& loans, const std::vector<SaleRec>& sales)
{
    std::string where;
    for (const BorrowRec& r : loans) {
        const std::string id = r.bkbor_uBkId != 0 ? StrFormat(" and lbk_uId=%d", r.bkbor_uBkId) : std::string();
        where += StrFormat("%s(lbk_uLibId=%d and lbk_strTiaoma='%s'%s and %s)", where.empty() ? "" : " or ",
                           r.bkbor_uLibId, db.EscapeString(r.bkbor_strBkTiaoMa).c_str(), id.c_str(),
                           CopyFreeFor(r.bkbor_uMemId).c_str());
    }
    for (const SaleRec& r : sales)
        where += StrFormat("%s(%s and %s)", where.empty() ? "" : " or ", SoldCopyTerm(r).c_str(),
                           CopyFreeFor(r.bs_uMemId).c_str());
    std::string set;
    if (sales.empty()) {
        set = StrFormat("lbk_uBrowTimes=lbk_uBrowTimes+1, lbk_uBkStatu=%d", kCopyLent);
    } else if (loans.empty()) {
        set = StrFormat("lbk_uBkStatu=%d", kCopySold);
    } else {
        // Which copies are sold: by their ids, which the statement does not change.
        const std::string sold = AnyOf(sales, SoldCopyTerm);
        set = StrFormat("lbk_uBrowTimes=lbk_uBrowTimes+IF(%s,0,1), lbk_uBkStatu=IF(%s,%d,%d)", sold.c_str(),
                        sold.c_str(), kCopySold, kCopyLent);
    }
    return ChangeRows(
        db, StrFormat("update libbook set %s, lbk_strEditDate=now() where %s;", set.c_str(), where.c_str()),
        loans.size() + sales.size());
}

} // namespace

int CCirculationStore::AddBorrowRow(BorrowRec& rec)
{
    return InsertLoans(m_db, std::span<BorrowRec>(&rec, 1));
}

int CCirculationStore::BorrowBook(BorrowRec& rec)
{
    std::vector<BorrowRec> loans{rec};
    const int rc = BorrowBooks(loans);
    rec.bkbor_uLsh = loans.front().bkbor_uLsh;
    return rc;
}

int CCirculationStore::BorrowBooks(std::vector<BorrowRec>& loans)
{
    return BorrowBooksTakingSold(loans, {});
}

int CCirculationStore::BorrowBooksTakingSold(std::vector<BorrowRec>& loans, const std::vector<SaleRec>& sales)
{
    if (loans.empty() && sales.empty())
        return 0;
    return RunTransaction(m_db, [&] {
        int rc = TakeCopies(m_db, loans, sales);
        if (rc != 0 || loans.empty())
            return rc;
        rc = InsertLoans(m_db, loans);
        if (rc != 0)
            return rc;
        // One counter update per member card, by its number of loans.
        std::map<std::tuple<int, int, std::string>, std::pair<const BorrowRec*, int>> perCard;
        for (const BorrowRec& r : loans) {
            auto& entry = perCard[{r.bkbor_uMemId, r.uCardLibId != 0 ? r.uCardLibId : r.bkbor_uMemLibId,
                                   r.bkbor_strMemCId.toStdString()}];
            entry.first = &r;
            ++entry.second;
        }
        for (const auto& [card, entry] : perCard) {
            rc = CountLoansOnMember(m_db, *entry.first, entry.second);
            if (rc != 0)
                return rc;
        }
        return 0;
    });
}

int CCirculationStore::RenewBorrow(const BorrowRec& rec)
{
    return RenewBorrows({rec});
}

int CCirculationStore::RenewBorrows(const std::vector<BorrowRec>& loans)
{
    if (loans.empty())
        return 0;
    // Counted from each loan's old due date, also for an overdue loan.
    const std::string due = PerLoan(loans, [&](const BorrowRec& rec) {
        return rec.bkbor_strYHuanDate.isEmpty()
                   ? StrFormat("DATE_FORMAT(DATE_ADD(CURDATE(),INTERVAL %d DAY), '%%Y-%%m-%%d')", rec.uBorrowDays)
                   : StrFormat("DATE_FORMAT(DATE_ADD('%s',INTERVAL %d DAY), '%%Y-%%m-%%d')",
                               m_db.EscapeString(rec.bkbor_strYHuanDate).c_str(), rec.uBorrowDays);
    });
    const std::string oper =
        PerLoan(loans, [&](const BorrowRec& rec) { return "'" + m_db.EscapeString(rec.bkbor_strRenewOper) + "'"; });
    // Only loans still open: a loan returned meanwhile at another desk is not renewed.
    return ChangeRows(m_db,
                      StrFormat("update bkbrow set bkbor_strYHuanDate=%s, bkbor_strRenewOper=%s,"
                                " bkbor_uRenewTime=bkbor_uRenewTime+1, bkbor_strEditDate=now()"
                                " where %s and bkbor_uBkStau in (%d,%d);",
                                due.c_str(), oper.c_str(), AnyOf(loans, LoanTerm).c_str(), kBorrowLent,
                                kBorrowReturnAnnounced),
                      loans.size());
}

int CCirculationStore::ReturnBook(const BorrowRec& rec)
{
    return ReturnBooks({rec});
}

int CCirculationStore::ReturnBooks(const std::vector<BorrowRec>& loans)
{
    if (loans.empty())
        return 0;
    const std::string oper = PerLoan(loans, [](const BorrowRec& r) { return StrFormat("%d", r.bkbor_uRetunOper); });
    // Only loans still open: a stale return must not put back a copy lent again since.
    return RunTransaction(m_db, [&] {
        const int rc = ChangeRows(
            m_db,
            StrFormat("UPDATE bkBrow SET bkbor_strRetDate=now() , bkbor_strEditDate=now() , bkbor_uBkStau=%d,"
                      "bkbor_uRetunOper=%s WHERE %s and bkbor_uBkStau in (%d,%d);",
                      kBorrowReturned, oper.c_str(), AnyOf(loans, LoanTerm).c_str(), kBorrowLent, kBorrowReturnAnnounced),
            loans.size());
        if (rc != 0)
            return rc;
        return m_db.ExecuteUtf8(StrFormat("UPDATE libbook SET lbk_uBkStatu=%d WHERE %s ;", kCopyOnShelf,
                                     AnyOf(loans, [](const BorrowRec& r) {
                                         return StrFormat("(lbk_uId=%d and lbk_uLibId=%d)", r.bkbor_uBkId,
                                                          r.bkbor_uLibId);
                                     }).c_str()));
    });
}

namespace {
// A loan's row whole but its edit time.
const ColumnSet<BorrowRec>& LoanRowColumns()
{
    static const ColumnSet<BorrowRec> columns = LoanColumns().Select(kOnServer, kLoanStamped);
    return columns;
}
} // namespace

const char* CDBRemote::BorrowReplaceHead()
{
    static const std::string head = "replace into bkbrow(" + LoanRowColumns().List() + ") values";
    return head.c_str();
}

const char* CDBRemote::BorrowReplaceMarks()
{
    // Dates not known (empty) are stored as NULL.
    static const std::string marks = "(" + LoanRowColumns().Marks() + ")";
    return marks.c_str();
}

std::vector<std::string> CDBRemote::BorrowReplaceRow(const BorrowRec& r)
{
    return LoanRowColumns().ServerTexts(r);
}

int CCirculationStore::ReplaceBorrowRow(const BorrowRec& r)
{
    return m_db.ExecuteBound(CDBRemote::BorrowReplaceHead() + std::string(CDBRemote::BorrowReplaceMarks()) + ";", CDBRemote::BorrowReplaceRow(r));
}

// ---- questions of the desks ----

int CCirculationStore::CountMemberBorrows(int branchId, int memberId, int& count)
{
    auto result = m_db.QueryResult(
        StrFormat("select count(*) as cnt from bkbrow where bkbor_uLibId=%d and bkbor_uMemId=%d", branchId, memberId), 1);
    if (!result)
        return 1;
    if (auto row = result->FetchRow())
        count = row->GetInt("cnt");
    return 0;
}

int CCirculationStore::CountMemberBooksOut(int memberBranchId, int memberId, int& count)
{
    auto result = m_db.QueryResult(StrFormat("select count(*) as num from bkbrow where bkbor_uMemLibId=%d and bkbor_uMemId=%d"
                                        " and (bkbor_uBkStau=%d or bkbor_uBkStau=%d)",
                                        memberBranchId, memberId, kBorrowLent, kBorrowReturnAnnounced),
                              1);
    if (!result)
        return 1;
    if (auto row = result->FetchRow())
        count = row->GetInt("num");
    return 0;
}

std::unique_ptr<BorrowRec> CCirculationStore::GetOpenBorrowOfBook(int branchId, int copyId)
{
    auto result = m_db.QueryResult(StrFormat("SELECT * from BkBrow where bkbor_uLibId = %d and bkbor_uBkId=%d and"
                                        " (bkbor_uBkStau=%d or bkbor_uBkStau=%d);",
                                        branchId, copyId, kBorrowLent, kBorrowReturnAnnounced),
                              1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return std::make_unique<BorrowRec>(BorrowRec::FromRemoteRow(*row));
}

int CCirculationStore::GetMemberBorrowOfTitle(BorrowRec& rec)
{
    auto result = m_db.QueryResult(StrFormat("select * from bkbrow where bkbor_uMemLibId=%d and bkbor_uMemId=%d and"
                                        " bkbor_uLibId=%d and lbk_uPubBkId=%d order by bkbor_uBkStau desc;",
                                        rec.bkbor_uMemLibId, rec.bkbor_uMemId, rec.bkbor_uLibId, rec.lbk_uPubBkId),
                              1);
    if (!result)
        return 1;
    if (auto row = result->FetchRow()) {
        rec.bkbor_uLsh = row->GetInt("bkbor_uLsh");
        rec.bkbor_strBrowDate = row->GetString("bkbor_strBrowDate");
        rec.bkbor_strRetDate = row->GetString("bkbor_strRetDate");
        rec.bkbor_uBkStau = row->GetInt("bkbor_uBkStau");
    }
    return 0;
}

int CCirculationStore::ListOpenBorrowsOfBookInCompany(std::vector<std::unique_ptr<BorrowRec>>& list, int companyId,
                                                      const QString& text)
{
    const std::string t = m_db.EscapeString(text);
    const std::string copies = CopyNamesTable(StrFormat(
        "libbook.lbk_uCompId=%d and (libbook.lbk_strTiaoma='%s' or libbook.bk_strName='%s')", companyId, t.c_str(),
        t.c_str()));
    const std::string sql =
        std::string(kLoanWithNames) + " left join " + copies +
        " on bk.lbk_uId=bkbrow.bkbor_uBkId and bk.lbk_uLibId=bkbrow.bkbor_uLibId" +
        StrFormat(" where bkbrow.bkbor_uCompId=%d and (bkbor_uBkStau=%d or bkbor_uBkStau=%d) and"
                  " (bkbor_strBkTiaoMa='%s' or bkbor_strBkISBN='%s');",
                  companyId, kBorrowLent, kBorrowReturnAnnounced, t.c_str(), t.c_str());
    OutputDebugText(sql + "\r\n");
    return ListBorrowsBySql(list, sql);
}

int CCirculationStore::ListOpenBorrowsOfBookInBranch(std::vector<std::unique_ptr<BorrowRec>>& list, int memberBranchId,
                                                     const QString& text)
{
    const std::string t = m_db.EscapeString(text);
    return ListBorrowsBySql(list, StrFormat("SELECT * from BkBrow where bkbor_uMemLibId = %d and (bkbor_uBkStau=%d or"
                                            " bkbor_uBkStau=%d) and (bkbor_strBkTiaoMa='%s' or bkbor_strBkISBN='%s');",
                                            memberBranchId, kBorrowLent, kBorrowReturnAnnounced, t.c_str(), t.c_str()));
}

int CCirculationStore::ListOpenBorrowsOfMember(std::vector<std::unique_ptr<BorrowRec>>& list, int memberBranchId, int memberId)
{
    const std::string open = StrFormat("bkbor_uMemLibId=%d and bkbor_uMemId=%d and (bkbor_uBkStau=%d or bkbor_uBkStau=%d)",
                                       memberBranchId, memberId, kBorrowLent, kBorrowReturnAnnounced);
    const std::string copies = CopyNamesTable("libbook.lbk_uId in (select bkbor_uBkId from bkbrow where " + open + ")");
    return ListBorrowsBySql(list, std::string(kLoanWithNames) + " left join " + copies +
                                      " on bk.lbk_uId=bkbrow.bkbor_uBkId and bk.lbk_uLibId=bkbrow.bkbor_uLibId where " +
                                      open + ";");
}

int CCirculationStore::ListOnlineOrders(std::vector<std::unique_ptr<BorrowRec>>& list, int branchId)
{
    auto result = m_db.QueryResult(StrFormat("SELECT * from BkBrow where bkbor_uLibId =%d and (bkbor_uBkStau=%d or"
                                        " bkbor_uBkStau=%d) order by bkbor_uMemId ,bkbor_uBkStau;",
                                        branchId, kBorrowOrderedOnline, kBorrowReturnAnnounced),
                              1);
    if (!result) {
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return code != 0 ? code : 1;
    }
    while (auto row = result->FetchRow())
        list.push_back(std::make_unique<BorrowRec>(ReadBorrowRec(*row)));
    return 0;
}

namespace {

// One online-order step: the loan row and the copy to the new status, together or not at all.
int MoveOnlineOrder(CDBRemote& db, const BorrowRec& rec, const std::string& loanUpdate, int copyStatus)
{
    const int rc = RunTransaction(db, [&] {
        const int rc = ChangeOneRow(db, loanUpdate);
        if (rc != 0)
            return rc;
        return db.ExecuteUtf8(StrFormat("update libbook set lbk_uBkStatu=%d where lbk_uId=%d and lbk_uLibId=%d",
                                        copyStatus, rec.bkbor_uBkId, rec.bkbor_uLibId));
    });
    return rc != 0 ? 1 : 0;
}

// Only while the row is still in the status the caller saw: another desk may have moved it on.
std::string OnlineLoanUpdate(const BorrowRec& rec, int status, const std::string& extra)
{
    return StrFormat("update bkbrow set bkbor_uBkStau=%d ,bkbor_strEditDate=now()%s where bkbor_uLsh=%d and "
                     " bkbor_uLibId=%d and bkbor_uBkId=%d and bkbor_uBkStau=%d;",
                     status, extra.c_str(), rec.bkbor_uLsh, rec.bkbor_uLibId, rec.bkbor_uBkId, rec.bkbor_uBkStau);
}

} // namespace

int CCirculationStore::DeliverOnlineOrder(const BorrowRec& rec)
{
    if (rec.bkbor_uBkStau != kBorrowOrderedOnline) {
        m_db.SetLastError(QStringLiteral("图书状态错误"));
        return 1;
    }
    return MoveOnlineOrder(m_db, rec, OnlineLoanUpdate(rec, kBorrowLent, ""), kCopyLent);
}

int CCirculationStore::CancelOnlineOrder(const BorrowRec& rec)
{
    if (rec.bkbor_uBkStau != kBorrowOrderedOnline) {
        m_db.SetLastError(QStringLiteral("图书状态错误"));
        return 1;
    }
    const std::string remark = StrFormat(" ,bkbor_strRemark='%s'", m_db.EscapeString(rec.bkbor_strRemark).c_str());
    return MoveOnlineOrder(m_db, rec, OnlineLoanUpdate(rec, kBorrowReturned, remark), kCopyOnShelf);
}

int CCirculationStore::CheckInOnlineReturn(const BorrowRec& rec)
{
    if (rec.bkbor_uBkStau != kBorrowReturnAnnounced) {
        m_db.SetLastError(QStringLiteral("图书状态错误"));
        return 1;
    }
    return MoveOnlineOrder(m_db, rec, OnlineLoanUpdate(rec, kBorrowReturned, ""), kCopyOnShelf);
}

int CCirculationStore::QueryBorrows(std::vector<std::unique_ptr<BorrowRec>>& list, int branchId,
                                    const BorrowQueryFilterRec& f)
{
    std::string sql = std::string(kLoanWithNames) + " left join " +
                      CopyNamesTable(StrFormat("libbook.lbk_uLibId=%d", branchId)) +
                      " on bk.lbk_uId = bkbrow.bkbor_uBkId" + StrFormat(" where bkbor_uLibId=%d", branchId);
    if (f.uBkId != 0)
        sql += StrFormat(" and bkbor_uBkId=%d ", f.uBkId);
    if (!f.strTiaoma.isEmpty())
        sql += StrFormat(" and bkbor_strBkTiaoMa='%s' ", m_db.EscapeString(f.strTiaoma).c_str());
    if (f.uMemId != 0)
        sql += StrFormat(" and bkbor_uMemId=%d ", f.uMemId);
    if (f.nStatus == kBorrowReturnAnnounced)
        sql += StrFormat(" and (bkbor_uBkStau=%d or  bkbor_uBkStau=%d)", kBorrowLent, kBorrowReturnAnnounced);
    else if (f.nStatus >= 0)
        sql += StrFormat(" and bkbor_uBkStau=%d ", f.nStatus);
    if (!f.strFrom.isEmpty() && !f.strTo.isEmpty())
        sql += StrFormat(" and bkbor_strBrowDate > '%s' and bkbor_strBrowDate<'%s' ", m_db.EscapeString(f.strFrom).c_str(),
                         m_db.EscapeString(f.strTo).c_str());
    else if (!f.strFrom.isEmpty())
        sql += StrFormat(" and bkbor_strBrowDate >='%s' ", m_db.EscapeString(f.strFrom).c_str());
    if (!f.strSearch.isEmpty()) {
        // The text keeps "%" and "_" as patterns, as the query page has always let users type them.
        const std::string t = m_db.EscapeLike(f.strSearch, true);
        sql += StrFormat(" and (bkbor_strBkName like '%%%s%%' or bkbor_strBkISBN like '%%%s%%' or"
                         " bkbor_strBkTiaoMa like '%%%s%%'  ) ",
                         t.c_str(), t.c_str(), t.c_str());
    }
    sql += ";";
    return ListBorrowsBySql(list, sql);
}

int CCirculationStore::ListBorrowsBySql(std::vector<std::unique_ptr<BorrowRec>>& list, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow())
        list.push_back(std::make_unique<BorrowRec>(ReadBorrowRec(*row)));
    return 0;
}

int CCirculationStore::ForceReturn(const LibBookRec& copy)
{
    return m_db.ExecuteUtf8(StrFormat("update bkbrow set bkbor_uBkStau=%d, bkbor_strRetDate=now(), bkbor_strEditDate=now(),"
                                 " bkbor_strRemark='%s' where bkbor_uLibId=%d and bkbor_uBkId=%d and"
                                 " (bkbor_uBkStau=%d or bkbor_uBkStau=%d);",
                                 kBorrowReturned, m_db.EscapeString(QStringLiteral("强制归还入库")).c_str(), copy.lbk_uLibId,
                                 copy.lbk_uId, kBorrowLent, kBorrowReturnAnnounced));
}

// ---- sales ----

namespace {

// The update of a sale's changeable columns, by branch and serial; sale date, seller and public
// book id stay as the sale wrote them.
const BoundUpdate<SaleRec>& SaleUpdate()
{
    static const BoundUpdate<SaleRec> update(SaleColumns().ServerTable(), SaleColumns().Select(kOnServer | kSaleEdited),
                                             SaleColumns().Named({"bs_uLibId", "bs_uId"}), ", bs_tmLstEdit=now()");
    return update;
}

// A sale's columns but its serial and sale date.
const ColumnSet<SaleRec>& SaleRowColumns()
{
    static const ColumnSet<SaleRec> columns = SaleColumns().Select(kOnServer, kSaleSerial | kSaleDated);
    return columns;
}

constexpr SerialTable kSaleSerials{"bkSale", "bs_uId", "bs_uLibId"};

} // namespace

int CCirculationStore::SellBook(SaleRec& rec)
{
    std::vector<SaleRec> sales{rec};
    const int rc = SellBooks(sales);
    rec = sales.front();
    return rc;
}

int CCirculationStore::ReserveSaleNumbers(std::vector<SaleRec>& sales, bool together)
{
    return ReserveNumbers(m_db, kSaleSerials, sales, &SaleRec::bs_uLibId, &SaleRec::bs_uId, together);
}

int CCirculationStore::SellBooks(std::vector<SaleRec>& sales, bool numbersReserved)
{
    if (sales.empty())
        return 0;
    return RunTransaction(m_db, [&] {
        std::vector<BorrowRec> none;
        const int rc = TakeCopies(m_db, none, sales);
        return rc != 0 ? rc : AddSaleRows(sales, numbersReserved);
    });
}

int CCirculationStore::AddSaleRows(std::vector<SaleRec>& sales, bool numbersReserved)
{
    if (sales.empty())
        return 0;
    for (SaleRec& rec : sales)
        rec.bs_uStatu = kSaleSold;
    return RunTransaction(m_db, [&] {
        // One insert per branch, numbered with the branch's next serials: the last step, so that
        // the branch's other desks wait for this one only until its commit.
        std::map<int, std::vector<SaleRec*>> perBranch;
        for (SaleRec& r : sales)
            perBranch[r.bs_uLibId].push_back(&r);
        for (auto& [branch, rows] : perBranch) {
            // Reserved numbers are the branch's rows' in order (ReserveSaleNumbers).
            const int reserved = numbersReserved ? rows.front()->bs_uId : 0;
            const int rc = InsertWithSerials(
                m_db, kSaleSerials, branch, static_cast<int>(rows.size()),
                [&](int first) {
                    std::string sql = "INSERT into bkSale(bs_uId, " + SaleRowColumns().List() +
                                      ", bs_strSaleDate, bs_tmLstEdit) values";
                    std::vector<std::string> texts;
                    for (size_t i = 0; i < rows.size(); ++i) {
                        rows[i]->bs_uId = first + static_cast<int>(i);
                        sql += std::string(i ? ", " : "") + "(?, " + SaleRowColumns().Marks() + ", now(), now())";
                        texts.push_back(std::to_string(rows[i]->bs_uId));
                        SaleRowColumns().AppendServerTexts(*rows[i], texts);
                    }
                    return m_db.ExecuteBound(sql + ";", texts);
                },
                reserved);
            if (rc != 0)
                return rc;
        }
        return 0;
    });
}

int CCirculationStore::RefundBookSale(const SaleRec& rec)
{
    return RunTransaction(m_db, [&] {
        // The refund is measured against the price the server holds, whatever the page shows, and
        // only a sale still sold is returned: another desk's return of it pays nothing out again.
        auto result = m_db.QueryResult(StrFormat("select bs_dSPrice, bs_uStatu from bkSale where bs_uLibId=%d and bs_uId=%d"
                                            " for update;",
                                            rec.bs_uLibId, rec.bs_uId),
                                  1);
        if (!result)
            return 1;
        auto row = result->FetchRow();
        if (!row || row->GetInt("bs_uStatu") != kSaleSold) {
            m_db.SetLastError(ChangedElsewhereText(QStringLiteral("销售记录")));
            return 1;
        }
        if (ToCents(rec.bs_dTuiPrice) > ToCents(row->GetFloat("bs_dSPrice"))) {
            m_db.SetLastError(QStringLiteral("退回金额不能大于售出价格"));
            return 1;
        }
        // Only what the return writes: the rest of the sale is not the page's to write back.
        int rc = m_db.ExecuteBound(StrFormat("update bkSale set bs_uStatu=%d, bs_dTuiPrice=?, bs_strTuiDate=?, bs_uTuiOper=%d,"
                                        " bs_strMemo=?, bs_tmLstEdit=now() where bs_uLibId=%d and bs_uId=%d;",
                                        kSaleReturned, rec.bs_uTuiOper, rec.bs_uLibId, rec.bs_uId),
                              {MoneyText(rec.bs_dTuiPrice), WideToUtf8(rec.bs_strTuiDate), WideToUtf8(rec.bs_strMemo)});
        if (rc != 0)
            return rc;
        rc = m_db.ExecuteUtf8(StrFormat("update libbook set lbk_uBkStatu=%d,lbk_strEditDate=now() where lbk_uLibId=%d and"
                                   " lbk_uId=%d and lbk_uBkStatu=%d;",
                                   kCopyOnShelf, rec.bs_uLibId, rec.bs_uBkId, kCopySold));
        if (rc != 0 || ToCents(rec.bs_dTuiPrice) <= 0)
            return rc;
        CashFlowRec flow;
        flow.ls_uCompId = rec.bs_uCompId;
        flow.ls_uLibId = rec.bs_uLibId;
        flow.ls_uMemId = rec.bs_uMemId;
        flow.ls_strMemCId = rec.bs_strMemCId;
        flow.ls_strMemName = rec.bs_strMemName;
        flow.ls_strMemJianPin = PinyinInitials(rec.bs_strMemName);
        flow.ls_fXianJin = -rec.bs_dTuiPrice;
        flow.ls_uOperId = rec.bs_uTuiOper;
        flow.ls_strOperName = rec.strTuiOperName;
        flow.ls_strMemo = QStringLiteral("退书-《%1》").arg(rec.bs_strBkName);
        return CMoneyStore(m_db).AddCashFlowEntry(flow);
    });
}

int CCirculationStore::UpdateBookSale(const SaleRec& r)
{
    return m_db.ExecuteBound(SaleUpdate().Sql(), SaleUpdate().Texts(r));
}

int CCirculationStore::ReplaceBookSale(const SaleRec& r)
{
    // A sale date not known (empty) is stored as NULL.
    static const ColumnSet<SaleRec> values = SaleColumns().Select(kOnServer);
    static const std::string sql = "replace into bkSale(" + values.List() + ") values (" + values.Marks() + ")";
    return m_db.ExecuteBound(sql, values.ServerTexts(r));
}

int CCirculationStore::ListSales(std::vector<std::unique_ptr<SaleRec>>& list, int companyId, int branchId, int openOnly,
                         const QString& memberName, const QString& bookText, const QString& from, const QString& to)
{
    std::string sql = StrFormat(
        "select bksale.* ,soper.strName as soper,toper.strName as toper from bksale"
        // The operators are staff accounts: a sale and its return name the t_teacher row.
        " left join t_teacher soper on soper.uCompId=%d and soper.uTeacherId=bksale.bs_uSaleOper"
        " left join t_teacher toper on toper.uCompId=%d and toper.uTeacherId=bksale.bs_uTuiOper"
        " where bs_uLibId=%d ",
        companyId, companyId, branchId);
    OutputDebugText(sql + "\r\n");
    std::vector<std::string> filters;
    if (openOnly != 0)
        filters.push_back(StrFormat(" bs_uStatu = %d ", kSaleSold));
    if (!memberName.isEmpty())
        filters.push_back(StrFormat("bs_strMemName like '%%%s%%'", m_db.EscapeLike(memberName).c_str()));
    if (!from.isEmpty())
        filters.push_back(StrFormat("bs_strSaleDate>='%s' and bs_strSaleDate<='%s'", m_db.EscapeString(from).c_str(),
                                    m_db.EscapeString(to).c_str()));
    if (!bookText.isEmpty()) {
        const std::string t = m_db.EscapeLike(bookText);
        filters.push_back(StrFormat("(bs_strBkName like '%%%s%%' or bs_strBkJianPin like '%%%s%%')", t.c_str(), t.c_str()));
    }
    for (const std::string& f : filters)
        sql += " and " + f;
    OutputDebugText(sql + "\r\n");
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<SaleRec>(SaleRec::FromRemoteRow(*row));
        rec->strSaleOperName = row->GetString("soper");
        rec->strTuiOperName = row->GetString("toper");
        list.push_back(std::move(rec));
    }
    return 0;
}

// ---- borrowing statistics ----

namespace {

// The copy is the lending branch's copy of that id: ids are a serial per branch.
constexpr const char* kLoanCopyJoin = " from bkbrow  LEFT JOIN libbook ON bkbrow.bkbor_uBkId= libbook.lbk_uId"
                                      " and libbook.lbk_uLibId=bkbrow.bkbor_uLibId ";

// The branch's loans of the period counted and priced per borrower or per title, most first:
// the three columns named are read into the record by read.
template <class Read>
int ListBorrowRanking(CDBRemote& db, std::vector<std::unique_ptr<BorrowRec>>& list, int branchId, const QString& from,
                      const QString& to, const char* columns, const char* groupBy, Read read)
{
    auto result = db.QueryResult(
        StrFormat("SELECT %s, count(*)as cnt ,SUM(bk_dPrice)as val %s"
                  " where bkbor_uLibId=%d  and bkbrow.bkbor_uMemId>0 %s GROUP BY %s ORDER BY cnt DESC",
                  columns, kLoanCopyJoin, branchId, PeriodCondition(db, from, to).c_str(), groupBy),
        1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<BorrowRec>();
        read(*row, *rec);
        rec->cnt = row->GetInt("cnt");
        rec->val = row->GetInt("val");
        list.push_back(std::move(rec));
    }
    return 0;
}

} // namespace

int CCirculationStore::ListMemberBorrowRanking(std::vector<std::unique_ptr<BorrowRec>>& list, int branchId, const QString& from,
                                               const QString& to)
{
    return ListBorrowRanking(m_db, list, branchId, from, to, "bkbor_uMemId , bkbor_strMemCId, bkbor_strMemName",
                             "bkbor_uMemId", [](lumMySqlRow& row, BorrowRec& rec) {
                                 rec.bkbor_uMemId = row.GetInt("bkbor_uMemId");
                                 rec.bkbor_strMemCId = row.GetString("bkbor_strMemCId");
                                 rec.bkbor_strMemName = row.GetString("bkbor_strMemName");
                             });
}

int CCirculationStore::ListBookBorrowRanking(std::vector<std::unique_ptr<BorrowRec>>& list, int branchId, const QString& from,
                                             const QString& to)
{
    return ListBorrowRanking(m_db, list, branchId, from, to, "bkbor_strBkTiaoMa , bkbor_strBkISBN, bkbor_strBkName",
                             "bkbrow.lbk_uPubBkId", [](lumMySqlRow& row, BorrowRec& rec) {
                                 rec.bkbor_strBkTiaoMa = row.GetString("bkbor_strBkTiaoMa");
                                 rec.bkbor_strBkISBN = row.GetString("bkbor_strBkISBN");
                                 rec.bkbor_strBkName = row.GetString("bkbor_strBkName");
                             });
}

int CCirculationStore::ListCardsWithoutBorrows(std::vector<std::unique_ptr<MemberCardRec>>& list, int branchId,
                                               const QString& from, const QString& to)
{
    const std::string borrowers = StrFormat("select distinct bkbor_uMemId from bkBrow where bkbor_uLibId=%d ", branchId) +
                                  PeriodCondition(m_db, from, to);
    const std::string sql = StrFormat("select * from membkcards where uLibId=%d and uStatu<>9 and uMemId not in( %s ) ;",
                                      branchId, borrowers.c_str());
    OutputDebugText(sql + "\r\n");
    return CCardStore(m_db).ListCardsBySql(list, sql);
}
