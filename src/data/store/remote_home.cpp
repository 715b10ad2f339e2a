// The home page's counts and the items register.
#include "data/dbremote.h"
#include "data/store/birthdaywindow.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/records/records_home.h"
#include "data/store/homestore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/debugout.h"

#include <mysql.h>

namespace {
// An identifier between backquotes, a backquote inside doubled.
std::string QuoteIdentifier(const std::string& name)
{
    std::string out = "`";
    for (char c : name) {
        out += c;
        // MySQL reads a doubled backquote as one literal character, so a branch name that holds
        // one cannot end the alias early and break the statement built around it.
        if (c == '`')
            out += '`';
    }
    return out + "`";
}
} // namespace

// Reads the first row by position, so the order of the selected columns must match the order of
// the two outputs, and aliases play no part. A failed query or a result without a row returns 1
// and leaves both outputs as the caller had them.
int CHomeStore::CountPair(const std::string& sql, int& first, int& second)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    auto row = result->FetchRow();
    if (!row)
        return 1;
    // A sum over no rows is NULL: it reads as 0; a sum with decimals as its integer part.
    first = row->GetIntAt(0);
    // A one-column result gives 0 here instead of reading past its end, which is what lets
    // CountOne share this method.
    second = result->nFields > 1 ? row->GetIntAt(1) : 0;
    return 0;
}

int CHomeStore::CountOne(const std::string& sql, int& count)
{
    int unused = 0;
    return CountPair(sql, count, unused);
}

// Rows with a lbk_uBkStatu below 5 count. Three rows with one lbk_uPubBkId and one row with
// another give copies 4 and titles 2.
int CHomeStore::CountOwnedBooks(int branchId, int& copies, int& titles)
{
    return CountPair(StrFormat("SELECT count(*), count(DISTINCT( lbk_uPubBkId)) from libbook where lbk_uLibId=%d and"
                               " lbk_uBkStatu<%d;  ",
                               branchId, 5),
                     copies, titles);
}

// A member with three loans today adds 1 to members and 3 to loans. TO_DAYS drops the time of day,
// and now() makes "today" the database server's day, not this machine's.
int CHomeStore::CountTodayBorrows(int branchId, int& members, int& loans)
{
    return CountPair(StrFormat("SELECT count(DISTINCT(bkbor_uMemId)),count(*) from bkbrow  where bkbor_uLibId=%d and"
                               " to_days(bkbor_strBrowDate) = to_days(now());  ",
                               branchId),
                     members, loans);
}

// A loan whose return date is NULL matches no day and stays out of both figures.
int CHomeStore::CountTodayReturns(int branchId, int& members, int& loans)
{
    return CountPair(StrFormat("SELECT count(DISTINCT(bkbor_uMemId)),count(*) from bkbrow  where bkbor_uLibId=%d and"
                               " to_days(bkbor_strRetDate) = to_days(now());  ",
                               branchId),
                     members, loans);
}

// The two conditions differ, so each figure needs its own statement. When the second fails, valid
// is already written and issuedToday is not: the caller must look at the return code before using
// either.
int CHomeStore::CountValidCards(int branchId, int& valid, int& issuedToday)
{
    const int rc = CountOne(StrFormat("SELECT count(*) from membkcards  where uLibId=%d and strExpDate > CURDATE() and"
                                      " uStatu=0;  ",
                                      branchId),
                            valid);
    if (rc != 0)
        return rc;
    return CountOne(StrFormat("SELECT count(*) from membkcards  where uLibId=%d and to_days(strAddDate) = to_days(now())"
                              " and uStatu=0;  ",
                              branchId),
                    issuedToday);
}

// Both ends of the coming window belong to it: on 1 March with days 7 it runs from 1 to 8 March. A
// card whose strExpDate is today, without a time part, is expiring here, but neither expired here
// nor valid in CountValidCards, as those two compare strictly.
int CHomeStore::CountExpiredCards(int branchId, int days, int& expired, int& expiring)
{
    const int rc = CountOne(StrFormat("SELECT count(*) from membkcards  where uLibId=%d and strExpDate < CURDATE() and"
                                      " uStatu=0;  ",
                                      branchId),
                            expired);
    if (rc != 0)
        return rc;
    return CountOne(StrFormat("SELECT count(*) from membkcards where uLibId=%d and uStatu=0 and DATE(strExpDate) >="
                              " CURDATE() and DATE(strExpDate) <= DATE_ADD(CURDATE(), INTERVAL %d DAY);",
                              branchId, days),
                    expiring);
}

int CHomeStore::CountTodayConsultations(int branchId, int& consultations, int& trials)
{
    const int rc = CountOne(
        StrFormat("SELECT count(*) from t_zixun  where uLibId=%d and seekDate = CURDATE() ;  ", branchId), consultations);
    if (rc != 0)
        return rc;
    return CountOne(
        StrFormat("SELECT count(*) from t_shiting where uLibId=%d and  TO_DAYS(addDate)=TO_DAYS(CURDATE());  ", branchId),
        trials);
}

// Membership rows are counted by their own adddate. Lessons added to an existing membership leave
// that date alone and so do not show here, and a membership entered with an earlier date counts
// for that day instead of today.
int CHomeStore::CountTodayEnrolments(int branchId, int& enrolments, int& tuition)
{
    return CountPair(
        StrFormat("SELECT count(*),sum(uXueFei) from t_clsMem  where uLibId=%d and date(adddate) = CURDATE() ;  ", branchId),
        enrolments, tuition);
}

// The cash figure sums ls_fXianJin alone: a recharge paid through another channel raises the count
// but not the sum. The LIKE pattern goes in as an argument because its percent signs would be read
// as conversions inside the format string.
int CHomeStore::CountTodayRecharges(int branchId, int& recharges, int& cash)
{
    return CountPair(StrFormat("SELECT count(*) as cnt,CONVERT(sum(ls_fXianJin),SIGNED) as xj from liushui  where"
                               " ls_uLibId=%d and date(ls_strDate) = CURDATE() and ls_strMemo like '%s';  ",
                               branchId, m_db.EscapeString(QStringLiteral("%充值%")).c_str()),
                     recharges, cash);
}

// Cards are counted, not members: someone with two unexpired cards in the branch counts twice. The
// join matches the branch as well as the member id.
int CHomeStore::CountBirthdays(int branchId, int days, int& today, int& coming)
{
    const std::string from = StrFormat(
        " from membkcards c LEFT JOIN member m ON m.mem_uLibId=%d and m.mem_uId=c.uMemId where c.uLibId=%d and"
        " c.strExpDate > CURDATE()",
        branchId, branchId);
    // The clock is read once for both windows, so they stay next to each other even if midnight
    // passes between the two queries. With days 7 the second window is built from tomorrow and 6.
    // The card expiry still goes by the server's CURDATE().
    const QDate now = ClockNow().date();
    const int rc = CountOne("SELECT count(*)" + from + " and " + BirthdayWindowCondition(now, 0, "m.mem_strBirth") + ";", today);
    if (rc != 0)
        return rc;
    // The days after today: a window across the new year counts the birthdays on both sides.
    return CountOne("SELECT count(*)" + from + " and " + BirthdayWindowCondition(now.addDays(1), days - 1, "m.mem_strBirth") + ";",
                    coming);
}

// ---- items register ----

namespace {

// Serials of both tables run per company, so a uId alone does not name a row: every update or
// delete here must also give uCompId.
constexpr SerialTable kAssetClassSerials{"objCls", "uId", "uCompId"};
constexpr SerialTable kAssetSerials{"objs", "uId", "uCompId"};

} // namespace

int CHomeStore::AddAssetClass(AssetClassRec& rec)
{
    int id = 0;
    const int rc = InsertWithSerial(m_db, kAssetClassSerials, rec.uCompId, id, [&](int serial) {
        const std::string sql = StrFormat("INSERT into objCls(uId, uCompId ,clsName) values(%d, %d, '%s');", serial,
                                          rec.uCompId, m_db.EscapeString(rec.clsName).c_str());
        OutputDebugText(sql + "\r\n");
        return m_db.ExecuteUtf8(sql);
    });
    // Only a successful insert gives the record an id.
    if (rc == 0)
        rec.uId = id;
    return rc;
}

int CHomeStore::DeleteAssetClass(const AssetClassRec& rec)
{
    if (rec.uId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的类别"));
        return 1;
    }
    // The class row stays locked until the delete, and an item being added waits on it (or this
    // waits on the item): never an item left under a class that is gone.
    return RunTransaction(m_db, [&] {
        int count = 0;
        // Run for its lock, which only lasts inside the transaction. The count itself is not
        // looked at: a class that is already gone goes on to a delete that matches no row.
        int rc = CountOne(StrFormat("select count(*) from objCls where uCompId=%d and uId=%d for update;", rec.uCompId,
                                    rec.uId),
                          count);
        if (rc != 0)
            return 1;
        // A locking read sees the latest committed items, where a plain select could answer from
        // the transaction's older snapshot and miss an item just added.
        rc = CountOne(StrFormat("select count(*) from objs where uCompId=%d and clsId=%d lock in share mode;",
                                rec.uCompId, rec.uId),
                      count);
        if (rc != 0)
            return 1;
        if (count >= 1) {
            m_db.SetLastError(QStringLiteral("要删除的类别下已有物品"));
            return 1;
        }
        return m_db.ExecuteUtf8(StrFormat("delete from objCls  where uCompId=%d and uid=%d;", rec.uCompId, rec.uId));
    });
}

// The class name is stored twice, in objCls and as a copy in each item. The summary groups by the
// copy, so items left with the old name would show as a separate class; both updates therefore
// stand or fall together.
int CHomeStore::RenameAssetClass(const AssetClassRec& rec)
{
    const std::string name = m_db.EscapeString(rec.clsName);
    return RunTransaction(m_db, [&] {
        const int rc = m_db.ExecuteUtf8(StrFormat("update objCls set clsName='%s'  where uCompId=%d and uid=%d;",
                                             name.c_str(), rec.uCompId, rec.uId));
        if (rc != 0)
            return rc;
        return m_db.ExecuteUtf8(StrFormat("update objs set  strClsName='%s' where clsId=%d and uCompId=%d;", name.c_str(),
                                     rec.uId, rec.uCompId));
    });
}

int CHomeStore::ListAssetClasses(std::vector<std::unique_ptr<AssetClassRec>>& list, int companyId)
{
    return m_db.AppendRows(StrFormat("select * from objCls where uCompId = %d ; ", companyId), list);
}

// The insert stores just the ids and the name; UpdateAsset then fills the other columns by the new
// serial. The caller's record takes the id and the generated strId only once the whole transaction
// has succeeded.
int CHomeStore::AddAsset(AssetRec& rec)
{
    // The row and its fields are one change.
    AssetRec written = rec;
    const int rc = RunTransaction(m_db, [&] {
        // Starting from the caller's record matters if the body runs again: a strId made from an
        // earlier serial would no longer be empty and would be kept beside a new uId.
        written = rec;
        // The class must still be there, and stays until the item is in.
        if (rec.clsId != 0)
            if (const int rc = LockAssetClassForItem(rec.uCompId, rec.clsId); rc != 0)
                return rc;
        const int rc = InsertWithSerial(m_db, kAssetSerials, rec.uCompId, written.uId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat("INSERT into objs(uId, uCompId ,objName) values(%d, %d, '%s');", id,
                                         rec.uCompId, m_db.EscapeString(rec.objName).c_str()));
        });
        if (rc != 0)
            return rc;
        // A strId given by the caller is kept. Otherwise serial 42 gives OBJ-000042; six digits is
        // the minimum width, so a longer serial is not cut.
        if (written.strId.isEmpty())
            written.strId = QString::asprintf("OBJ-%06d", written.uId);
        return UpdateAsset(written);
    });
    if (rc != 0)
        return rc;
    rec = written;
    return 0;
}

// Call it inside a transaction, since the lock ends with it. The shared lock lets several desks
// add items under one class at once, while the exclusive lock DeleteAssetClass asks for has to
// wait for them.
int CHomeStore::LockAssetClassForItem(int companyId, int classId)
{
    return m_db.HoldRow(StrFormat("select uId from objCls where uCompId=%d and uId=%d lock in share mode;", companyId, classId),
                   QStringLiteral("类别"));
}

// Each listed column is overwritten from the record, so pass a complete one: a field left empty
// empties its column. The company and id only select the row and cannot be changed here.
int CHomeStore::UpdateAsset(const AssetRec& r)
{
    return m_db.ExecuteUtf8(StrFormat(
        "update objs set uLibId=%d, strLib='%s', clsId=%d, strId='%s', strClsName='%s', objName='%s', modal='%s',"
        " price=%s, color='%s', productor='%s', buyDate='%s', inDate='%s', strRemark='%s' where uCompId=%d and uId=%d;",
        r.uLibId, m_db.EscapeString(r.strLib).c_str(), r.clsId, m_db.EscapeString(r.strId).c_str(),
        m_db.EscapeString(r.strClsName).c_str(), m_db.EscapeString(r.objName).c_str(), m_db.EscapeString(r.modal).c_str(),
        MoneyText(r.price).c_str(), m_db.EscapeString(r.color).c_str(), m_db.EscapeString(r.productor).c_str(),
        m_db.EscapeString(r.buyDate).c_str(), m_db.EscapeString(r.inDate).c_str(), m_db.EscapeString(r.strRemark).c_str(), r.uCompId,
        r.uId));
}

int CHomeStore::DeleteAsset(const AssetRec& rec)
{
    if (rec.uId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的物品"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from objs where uCompId=%d and uId=%d;", rec.uCompId, rec.uId));
}

int CHomeStore::ListAssets(std::vector<std::unique_ptr<AssetRec>>& list, int companyId)
{
    return m_db.AppendRows(StrFormat("select * from objs where uCompId=%d order by uLibId,clsId;", companyId), list);
}

namespace {

// The branch names the company's items carry, in the server's order; false when the query fails.
bool ReadAssetBranchNames(CDBRemote& store, int companyId, QStringList& names)
{
    auto result = store.QueryResult(StrFormat("SELECT DISTINCT strLib FROM objs where uCompId=%d;", companyId), 1);
    if (!result)
        return false;
    // Names are appended without clearing the list; ReadAssetSummary relies on this, passing a
    // list that already holds the heading of the class column.
    while (auto row = result->FetchRow())
        names << row->GetStringAt(0);
    return true;
}

} // namespace

// Turns rows into columns. The inner select counts items per branch and class, and the outer one
// gives each branch a column whose CASE is 0 for other branches' rows, so MAX picks out the
// branch's own count. Three chairs in branch A and two in B become one row: chair, 3, 2.
std::unique_ptr<lumMySqlResult> CHomeStore::QueryAssetCountsByBranch(int companyId)
{
    QStringList names;
    ReadAssetBranchNames(m_db, companyId, names);
    std::vector<std::string> branches;
    for (const QString& name : names)
        branches.push_back(WideToUtf8(name));
    std::string sql = "SELECT strClsName as " + QuoteIdentifier(WideToUtf8(QStringLiteral("物品"))) + " ";
    // The name appears once as a string value and once as a column alias. These need different
    // quoting, so EscapeString and QuoteIdentifier cannot stand in for each other.
    for (const std::string& name : branches)
        sql += ", MAX(CASE strLib WHEN '" + m_db.EscapeString(QString::fromStdString(name)) + "' THEN cnt ELSE 0 END) AS " +
               QuoteIdentifier(name);
    sql += StrFormat(" FROM (SELECT strLib, strClsName, count(*) AS cnt FROM objs WHERE uCompId = %d GROUP BY strLib,"
                     " clsId, strClsName) huiz GROUP BY strClsName",
                     companyId);
    OutputDebugText(sql + "\r\n");
    return m_db.QueryResult(sql, 1);
}

int CHomeStore::ReadAssetSummary(int companyId, AssetSummary& out)
{
    // The result does not give its column names: they are the class column and the branch
    // names, in the order the summary statement reads them.
    QStringList columns{QStringLiteral("物品")};
    if (!ReadAssetBranchNames(m_db, companyId, columns))
        return 1;
    auto result = QueryAssetCountsByBranch(companyId);
    if (!result)
        return 1;
    // The branch names were read by a separate query, so items changed in between can make the two
    // disagree. A result of four fields with three names known gets "4" as its last heading;
    // surplus names are dropped below, so headings and cells stay equal in number.
    for (int c = columns.size(); c < result->nFields; ++c)
        columns << QString::number(c + 1);
    while (columns.size() > result->nFields && result->nFields > 0)
        columns.removeLast();
    // The output is first touched here, after both queries have succeeded; a failure leaves the
    // caller's previous summary whole.
    out.columns = columns;
    out.rows.clear();
    while (auto row = result->FetchRow()) {
        QStringList cells;
        for (int c = 0; c < result->nFields; ++c)
            cells << row->GetStringAt(c);
        out.rows.push_back(cells);
    }
    return 0;
}

int CHomeStore::ClearAssetClasses(int companyId)
{
    int count = 0;
    if (CountOne(StrFormat("select count(*) from objs where ucompId=%d", companyId), count) != 0)
        return 1;
    // Any item of the company blocks the clearing, even one with no class, because the count does
    // not look at clsId.
    if (count > 0) {
        m_db.SetLastError(QStringLiteral("物品类别已启用，不允许清空"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from objcls where ucompId=%d;", companyId));
}
