// Companies and their branches.
#include "data/dbremote.h"
#include "data/records/records_catalog.h"
#include "data/records/records_org.h"
#include "data/remote_txn.h"
#include "data/store/catalogstore.h"
#include "data/store/orgstore.h"
#include "data/text/textutil.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <cstdio>

namespace {
// Rows the last UPDATE matched (changed or not), or -1 when the server did not say.
int ReportedMatchedRows(MYSQL* conn)
{
    // The server's text reads like "Rows matched: 1  Changed: 0  Warnings: 0", which gives 1. The
    // affected-row count would not do: by default it leaves out rows whose values stayed the same.
    const char* info = conn ? mysql_info(conn) : nullptr;
    int matched = -1;
    if (!info || std::sscanf(info, "Rows matched: %d", &matched) != 1)
        return -1;
    return matched;
}

// The look-up behind FindBranchByPhone: 1 none, 0 same name, 3 other name, else -1 with the
// failed query's code in failure. With lock the row, or the place where it would go, stays
// locked to the transaction.
int LookUpBranchByPhone(CDBRemote& store, BranchRec& rec, bool lock, int* failure = nullptr)
{
    if (rec.lb_strPhone.isEmpty())
        return 1; // an empty phone identifies no branch
    // Should several rows share the phone, the one with the lowest id is taken each time.
    auto result = store.QueryResult(
        StrFormat("SELECT * from librarys where lb_strPhone = '%s' and lb_uCompId=%d order by lb_uId limit 1%s",
                  store.EscapeString(rec.lb_strPhone).c_str(), rec.lb_uCompId, lock ? " for update" : ""),
        1);
    if (!result) {
        // Read at once, before another statement replaces the error. Without a handle the code is
        // 0, which tells the caller only that there is no server code.
        if (failure)
            *failure = store.Handle() ? static_cast<int>(mysql_errno(store.Handle())) : 0;
        return -1;
    }
    auto row = result->FetchRow();
    if (!row)
        return 1;
    // Kept aside because the copy below overwrites the name that the final comparison needs.
    const QString nameBefore = rec.lb_strName;
    const BranchRec found = BranchRec::FromRemoteRow(*row);
    // rec takes over the stored branch for a matching name and for a different one alike.
    // lb_strCompName and lb_strMemo are not copied and keep the caller's values.
    rec.lb_uId = found.lb_uId;
    rec.lb_uCompId = found.lb_uCompId;
    rec.lb_strNo = found.lb_strNo;
    rec.lb_strName = found.lb_strName;
    rec.lb_strShortName = found.lb_strShortName;
    rec.lb_strLinker = found.lb_strLinker;
    rec.lb_strPhone = found.lb_strPhone;
    rec.lb_strWeiXin = found.lb_strWeiXin;
    rec.lb_strQQ = found.lb_strQQ;
    rec.lb_strOther = found.lb_strOther;
    rec.lb_strAddr = found.lb_strAddr;
    // A caller asking with name A gets 0 if the stored branch is called A, and 3 if it is called
    // B; rec holds the stored name by then.
    return found.lb_strName == nameBefore ? 0 : 3;
}
} // namespace

// Looks without a lock, so the answer may be out of date by the time a caller acts on it;
// AddBranch does its own locked look-up. A failed query also comes back as 1, the same as no
// branch found.
int COrgStore::FindBranchByPhone(BranchRec* rec)
{
    if (!rec)
        return 1;
    const int rc = LookUpBranchByPhone(m_db, *rec, false);
    return rc < 0 ? 1 : rc;
}

int COrgStore::AddBranch(BranchRec& rec)
{
    // The look-up and the insert are one transaction, and the key on (company, phone) lets one
    // branch in: two desks adding the same branch at once end with one branch, the second
    // desk's add becoming its update. The branch and its root category stand or fall together:
    // a branch left without its root could never get one, since adding it again updates it.
    int id = 0;
    const int rc = RunTransaction(m_db, [&] {
        // At most two passes: only a duplicate on the first one leads to another look. With an
        // empty phone the look-up finds nothing on either pass, so a second duplicate is returned
        // as the error.
        for (int pass = 0;; ++pass) {
            // The phone identifies a branch within its company only.
            BranchRec probe;
            // The look-up writes into its argument, so it gets a probe, and rec keeps the values
            // that are to be inserted or updated.
            probe.lb_uCompId = rec.lb_uCompId;
            probe.lb_strPhone = rec.lb_strPhone;
            probe.lb_strName = rec.lb_strName;
            int failure = 0;
            const int found = LookUpBranchByPhone(m_db, probe, true, &failure);
            // A lock failure keeps its own code, so that RunTransaction can tell it from other
            // failures, which become 1.
            if (found < 0)
                return IsTransientLockFailure(failure) ? failure : 1;
            // Same phone and same name: the add becomes an update of the stored row. It writes the
            // fields of rec over the old ones, empty ones included, and adds no second root
            // category.
            if (found == 0) {
                id = probe.lb_uId;
                BranchRec same = rec;
                same.lb_uId = id;
                return UpdateBranch(same);
            }
            // The phone belongs to a branch with another name, so nothing is written. The probe
            // now holds the stored name, which is the one the message shows.
            if (found == 3) {
                m_db.SetLastError(QStringLiteral("联系电话已被其他分馆/校区使用：") + probe.lb_strName);
                return 3;
            }
            int rc = m_db.ExecuteUtf8(StrFormat(
                "insert into librarys(lb_uCompId, lb_strNo, lb_strCompName, lb_strName, lb_strShortName, lb_strLinker,"
                " lb_strPhone, lb_strWeiXin, lb_strQQ, lb_strOther, lb_strAddr, lb_strMemo)"
                " values(%d, '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s');",
                rec.lb_uCompId, m_db.EscapeString(rec.lb_strNo).c_str(), m_db.EscapeString(rec.lb_strCompName).c_str(),
                m_db.EscapeString(rec.lb_strName).c_str(), m_db.EscapeString(rec.lb_strShortName).c_str(),
                m_db.EscapeString(rec.lb_strLinker).c_str(), m_db.EscapeString(rec.lb_strPhone).c_str(),
                m_db.EscapeString(rec.lb_strWeiXin).c_str(), m_db.EscapeString(rec.lb_strQQ).c_str(),
                m_db.EscapeString(rec.lb_strOther).c_str(), m_db.EscapeString(rec.lb_strAddr).c_str(),
                m_db.EscapeString(rec.lb_strMemo).c_str()));
            // The other desk's branch came in first: look again, and update it.
            if (rc == ER_DUP_ENTRY && pass == 0)
                continue;
            if (rc != 0)
                return rc;
            // Must be read before SaveCategory runs its own statements on the same connection.
            id = static_cast<int>(mysql_insert_id(m_db.Handle()));
            if (id <= 0) {
                m_db.SetLastError(QStringLiteral("分馆id错误"));
                return 1;
            }
            // The root hangs on the new branch through bkCls_uLibId, so it can only be built once
            // the id is known.
            BookClsRec root;
            root.bkCls_strId = QStringLiteral("-");
            root.bkCls_strName = QStringLiteral("所有分类");
            root.bkCls_uLibId = id;
            // A failure here is returned from the transaction body, so the branch inserted above
            // does not stay without its root. The message puts its own words before the error
            // SaveCategory left.
            rc = CCatalogStore(m_db).SaveCategory(root);
            if (rc != 0)
                m_db.SetLastError(QStringLiteral("初始化分馆数据出错：") + m_db.GetLastErrorText());
            return rc;
        }
    });
    if (rc != 0)
        return rc;
    // Written only after the transaction has succeeded; a failed add leaves the caller's record as
    // it was.
    rec.lb_uId = id;
    return 0;
}

// Overwrites every column it names, so r must be a full record and not just the changed fields.
// lb_strCompName is not among them. AddBranch calls this inside its transaction.
int COrgStore::UpdateBranch(const BranchRec& r)
{
    // Only inside its own company: a record can never move a branch to another company.
    const int rc = m_db.ExecuteUtf8(StrFormat(
        "update librarys set lb_strNo='%s', lb_strName='%s', lb_strShortName='%s', lb_strLinker='%s',"
        " lb_strPhone='%s', lb_strWeiXin='%s', lb_strQQ='%s', lb_strOther='%s', lb_strAddr='%s', lb_strMemo='%s'"
        " where lb_uId=%d and lb_uCompId=%d;",
        m_db.EscapeString(r.lb_strNo).c_str(), m_db.EscapeString(r.lb_strName).c_str(),
        m_db.EscapeString(r.lb_strShortName).c_str(), m_db.EscapeString(r.lb_strLinker).c_str(),
        m_db.EscapeString(r.lb_strPhone).c_str(), m_db.EscapeString(r.lb_strWeiXin).c_str(), m_db.EscapeString(r.lb_strQQ).c_str(),
        m_db.EscapeString(r.lb_strOther).c_str(), m_db.EscapeString(r.lb_strAddr).c_str(), m_db.EscapeString(r.lb_strMemo).c_str(),
        r.lb_uId, r.lb_uCompId));
    if (rc != 0)
        return rc;
    // Zero means no branch has this id in this company. Saving a branch without changes still
    // matches 1 row and succeeds, and -1, when the server did not say, is not taken for a missing
    // branch.
    if (ReportedMatchedRows(m_db.Handle()) == 0) {
        m_db.SetLastError(QStringLiteral("找不到要修改的分馆/校区"));
        return 1;
    }
    return 0;
}

int COrgStore::DeleteBranch(int id)
{
    // An id of 0 or less, as in a record that was never stored, is refused before a statement goes
    // out.
    if (id <= 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的分馆/校区"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from librarys where lb_uId=%d;", id));
}

// Null stands both for an id that does not exist and for a query that failed. The caller owns the
// record it gets.
std::unique_ptr<BranchRec> COrgStore::GetBranch(int id)
{
    auto result = m_db.QueryResult(StrFormat("SELECT * from librarys where lb_uId = %d ", id), 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return std::make_unique<BranchRec>(BranchRec::FromRemoteRow(*row));
}

int COrgStore::ListBranches(std::vector<std::unique_ptr<BranchRec>>& list, int companyId)
{
    return m_db.AppendRows(StrFormat("SELECT * from librarys where lb_uCompId=%d order by lb_uId;", companyId), list);
}

// There is no look-up for an existing company as in AddBranch; each call sends an insert. rec gets
// its id only when everything went well.
int COrgStore::AddCompany(CompanyRec& rec)
{
    const int rc = m_db.ExecuteUtf8(StrFormat(
        "insert into companys(cmp_strCompName, cmp_linker, cmp_phone, cmp_prov, cmp_city, cmp_area, cmp_strAddr,"
        " cmp_memo) values('%s', '%s', '%s', '%s', '%s', '%s', '%s', '%s');",
        m_db.EscapeString(rec.cmp_strCompName).c_str(), m_db.EscapeString(rec.cmp_linker).c_str(),
        m_db.EscapeString(rec.cmp_phone).c_str(), m_db.EscapeString(rec.cmp_prov).c_str(), m_db.EscapeString(rec.cmp_city).c_str(),
        m_db.EscapeString(rec.cmp_area).c_str(), m_db.EscapeString(rec.cmp_strAddr).c_str(),
        m_db.EscapeString(rec.cmp_memo).c_str()));
    if (rc != 0)
        return rc;
    const int id = static_cast<int>(mysql_insert_id(m_db.Handle()));
    // mysql_insert_id gives 0 when the insert generated no id, and a record with that id could not
    // be found again.
    if (id <= 0) {
        m_db.SetLastError(QStringLiteral("公司id错误"));
        return 1;
    }
    rec.cmp_iCompId = id;
    return 0;
}

int COrgStore::UpdateCompany(const CompanyRec& r)
{
    // The eight columns are all overwritten, so pass a full record. The key is the column
    // cmp_uCompId, though the record's field is called cmp_iCompId.
    return m_db.ExecuteUtf8(StrFormat(
        "update companys set cmp_strCompName='%s', cmp_linker='%s', cmp_phone='%s', cmp_prov='%s', cmp_city='%s',"
        " cmp_area='%s', cmp_strAddr='%s', cmp_memo='%s' where cmp_uCompId=%d;",
        m_db.EscapeString(r.cmp_strCompName).c_str(), m_db.EscapeString(r.cmp_linker).c_str(),
        m_db.EscapeString(r.cmp_phone).c_str(), m_db.EscapeString(r.cmp_prov).c_str(), m_db.EscapeString(r.cmp_city).c_str(),
        m_db.EscapeString(r.cmp_area).c_str(), m_db.EscapeString(r.cmp_strAddr).c_str(), m_db.EscapeString(r.cmp_memo).c_str(),
        r.cmp_iCompId));
}

int COrgStore::DeleteCompany(int id)
{
    // The same guard as in DeleteBranch: without a positive id nothing is sent.
    if (id <= 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的公司"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from companys where cmp_uCompId=%d;", id));
}

int COrgStore::ListCompanies(std::vector<std::unique_ptr<CompanyRec>>& list, int offset, int count)
{
    // A count of 0 asks for all companies and ignores offset. Otherwise an offset of 20 and a
    // count of 10 give rows 21 to 30; the order by id keeps the pages from overlapping. A negative
    // offset starts at the first row, and a negative count becomes limit 0 and yields none.
    const std::string sql = count == 0
                                ? std::string("SELECT * from companys order by cmp_uCompId;")
                                : StrFormat("SELECT * from companys order by cmp_uCompId limit %d, %d;",
                                            offset < 0 ? 0 : offset, count < 0 ? 0 : count);
    return m_db.AppendRows(sql, list);
}
