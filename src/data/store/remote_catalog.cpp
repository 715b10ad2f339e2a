// The catalogue dictionaries: shelves, book categories, publishers, dictionary values, wishes.
#include "data/dbremote.h"
#include "data/records/records_catalog.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/catalogstore.h"
#include "data/text/textutil.h"

#include <mysql.h>
#include <mysqld_error.h>

namespace {
// Keeps the catalogue dictionaries on the server: shelves, categories and dictionary values belong
// to a branch, while publishers are stored without one. Methods return 0 on success and another
// code on failure, and texts from records are escaped before they enter a statement. New shelves
// and dictionary values get their id through InsertWithSerial, and the caller's record receives it
// only after success. Deleting a shelf or category runs in one transaction: lock the row and read
// its parent, count the copies that use it, delete, then move the children up.
std::unique_ptr<ShelfRec> ReadShelf(const dbRow& row)
{
    return std::make_unique<ShelfRec>(ShelfRec::FromRemoteRow(row));
}

// Inside the caller's transaction: the number of the branch's copies matching the condition,
// share-locked so that no copy joins them before the caller commits. 0 or the error code.
int CountCopiesLocked(CDBRemote& store, int branchId, const std::string& condition, int& count)
{
    QString text;
    // The condition goes into the statement as it stands, so a caller escapes any text in it
    // first, as DeleteCategory does with its code.
    const int rc = store.QueryText(
        StrFormat("select count(*) from libBook where lbk_uLibId=%d and %s lock in share mode;", branchId,
                  condition.c_str()),
        text);
    if (rc != 0)
        return rc;
    count = text.toInt();
    return 0;
}
// Table, id column and branch column. Serials run per branch, so the same id can occur in two
// branches and statements on these tables need the branch as well.
constexpr SerialTable kShelfSerials{"bkShelf", "uId", "uLibId"};
constexpr SerialTable kVariantSerials{"variants", "var_uId", "var_uLibId"};

} // namespace

// ---- shelves ----

int CCatalogStore::SaveShelf(ShelfRec& r)
{
    // Id 0 marks a shelf not stored yet: AddShelf inserts it and puts the new id into r. Any other
    // id replaces the whole row, so r must carry every column to be kept, not just the changed
    // ones.
    if (r.uId == 0)
        return AddShelf(r);
    return m_db.ExecuteUtf8(StrFormat(
        "replace into bkShelf(uId, strName, uPId ,strDesc ,uCompId, uLibId ,tmLstEditDate) values(%d,'%s', %d ,'%s',%d,"
        " %d ,now());",
        r.uId, m_db.EscapeString(r.strName).c_str(), r.uPId, m_db.EscapeString(r.strDesc).c_str(), r.uCompId, r.uLibId));
}

int CCatalogStore::AddShelf(ShelfRec& r)
{
    // The id is the branch's next serial.
    ShelfRec written = r;
    // The work is done on a copy, so r keeps its old id if any step fails. The insert writes only
    // the ids and UpdateShelf fills in the rest; sharing a transaction keeps a shelf without name
    // or parent from being committed between the two.
    const int rc = RunTransaction(m_db, [&] {
        const int rc = InsertWithSerial(m_db, kShelfSerials, r.uLibId, written.uId, [&](int id) {
            return m_db.ExecuteUtf8(
                StrFormat("INSERT into bkShelf(uId , uLibId ,uCompId) values(%d, %d, %d);", id, r.uLibId, r.uCompId));
        });
        if (rc != 0)
            return rc;
        // Must be given written, not r: the update finds its row by the id that InsertWithSerial
        // has just set there.
        return UpdateShelf(written);
    });
    if (rc != 0)
        return rc;
    r.uId = written.uId;
    return 0;
}

int CCatalogStore::UpdateShelf(const ShelfRec& r)
{
    // The company is not among the columns written, so it stays as the insert stored it.
    return m_db.ExecuteUtf8(StrFormat(
        "update bkShelf set strName='%s', uPId= %d ,strDesc='%s',tmLstEditDate=now() where uLibId= %d and uId=%d;",
        m_db.EscapeString(r.strName).c_str(), r.uPId, m_db.EscapeString(r.strDesc).c_str(), r.uLibId, r.uId));
}

int CCatalogStore::ListShelves(std::vector<std::unique_ptr<ShelfRec>>& list, int branchId)
{
    return ListShelvesBySql(list, StrFormat("SELECT * from bkShelf where uLibId=%d order by uId;", branchId));
}

int CCatalogStore::ListShelvesBySql(std::vector<std::unique_ptr<ShelfRec>>& list, const std::string& sql)
{
    return ReadRows(m_db, list, sql, ReadShelf) ? 0 : 1;
}

int CCatalogStore::DeleteShelf(int branchId, int shelfId)
{
    if (shelfId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的书架"));
        return 1;
    }
    // The root is refused before any statement runs. ClearShelvesOfBranch spares it too, and its
    // message sends the user there with the remaining books.
    if (shelfId == kRootShelfId) {
        m_db.SetLastError(QStringLiteral("根书架不允许删除"));
        return 1;
    }
    // A shelf that still holds copies stays; its sub-shelves move up to its parent, so that
    // none of them drops out of the tree.
    return RunTransaction(m_db, [&] {
        QString parent;
        // The lock holds the shelf's row until the transaction ends, so its parent cannot change
        // between this read and the move of the sub-shelves below.
        int rc = m_db.QueryText(StrFormat("select uPId from bkShelf where uLibId=%d and uId=%d for update;", branchId, shelfId),
                           parent);
        if (rc != 0)
            return rc;
        int copies = 0;
        rc = CountCopiesLocked(m_db, branchId, StrFormat("lbk_uShuJiaId=%d", shelfId), copies);
        if (rc != 0)
            return rc;
        // Returning 1 here ends the work before anything has been deleted; the message carries the
        // number of copies still to be moved.
        if (copies > 0) {
            m_db.SetLastError(QStringLiteral("这个书架上还有%1本图书，不能删除，请先把图书移到别的书架").arg(copies));
            return 1;
        }
        rc = m_db.ExecuteUtf8(StrFormat("delete from bkShelf  where uLibId = %d and  uId= %d ;", branchId, shelfId));
        if (rc != 0)
            return rc;
        // With shelf 7 under shelf 3, every shelf whose uPId is 7 gets uPId 3. Only direct
        // children change; deeper shelves keep their own parent and move along with it.
        return m_db.ExecuteUtf8(StrFormat("update bkShelf set uPId=%d, tmLstEditDate=now() where uLibId=%d and uPId=%d;",
                                     parent.toInt(), branchId, shelfId));
    });
}

int CCatalogStore::ClearShelvesOfBranch(int branchId)
{
    // Every shelf but the root, and only while no copy stands on one of them.
    return RunTransaction(m_db, [&] {
        int copies = 0;
        // Copies on the root do not count, nor do copies whose shelf id has no row in bkShelf. The
        // subquery repeats the branch because shelf ids are only unique within one.
        int rc = CountCopiesLocked(
            m_db, branchId,
            StrFormat("lbk_uShuJiaId<>%d and lbk_uShuJiaId in (select uId from bkShelf where uLibId=%d)", kRootShelfId,
                      branchId),
            copies);
        if (rc != 0)
            return rc;
        if (copies > 0) {
            m_db.SetLastError(QStringLiteral("书架上还有%1本图书，不能删除所有书架，请先把图书移到根书架").arg(copies));
            return 1;
        }
        // No parents need moving here, since the root is the only shelf left.
        return m_db.ExecuteUtf8(StrFormat("delete from bkShelf where uLibId=%d and uId<>%d;", branchId, kRootShelfId));
    });
}

int CCatalogStore::DeleteAllShelvesOfBranch(int branchId)
{
    // Unlike ClearShelvesOfBranch, this removes the root as well and does not look at copies.
    return m_db.ExecuteUtf8(StrFormat("delete from bkShelf  where uLibId = %d  ;", branchId));
}

// ---- categories ----

int CCatalogStore::SaveCategory(const BookClsRec& r)
{
    // Stores the category whether or not its code exists, overwriting the row that has it;
    // AddCategory is the one that refuses an existing code. The two rents are written with six
    // decimals here and rounded to two there: 1.256 is sent as 1.256000 or as 1.26.
    return m_db.ExecuteUtf8(StrFormat("replace into bkCls(bkCls_strId,bkCls_strName, bkCls_strPId ,bkCls_dZuJin ,"
                                 " bkCls_dChaoQiZuJin ,bkCls_uLibId,bkCls_tmLstEditDate)  value('%s','%s','%s',%f,%f,%d,"
                                 "now() );",
                                 m_db.EscapeString(r.bkCls_strId).c_str(), m_db.EscapeString(r.bkCls_strName).c_str(),
                                 m_db.EscapeString(r.bkCls_strPId).c_str(), static_cast<double>(r.bkCls_dZuJin),
                                 static_cast<double>(r.bkCls_dChaoQiZuJin), r.bkCls_uLibId));
}

int CCatalogStore::AddCategory(const BookClsRec& r)
{
    // Another desk's category of the same code stays as that desk wrote it.
    const int rc = m_db.ExecuteUtf8(StrFormat("insert into bkCls(bkCls_strId, bkCls_strName, bkCls_strPId, bkCls_dZuJin,"
                                         " bkCls_dChaoQiZuJin, bkCls_uLibId, bkCls_tmLstEditDate) values('%s', '%s',"
                                         " '%s', %.2f, %.2f, %d, now());",
                                         m_db.EscapeString(r.bkCls_strId).c_str(), m_db.EscapeString(r.bkCls_strName).c_str(),
                                         m_db.EscapeString(r.bkCls_strPId).c_str(), static_cast<double>(r.bkCls_dZuJin),
                                         static_cast<double>(r.bkCls_dChaoQiZuJin), r.bkCls_uLibId));
    // Only the text is replaced. The server's code is still returned, so a caller can tell a
    // duplicate from other failures.
    if (rc == ER_DUP_ENTRY)
        m_db.SetLastError(QStringLiteral("分类代码已存在，请刷新后重试"));
    return rc;
}

int CCatalogStore::DeleteCategory(const BookClsRec& r)
{
    if (r.bkCls_strId.isEmpty()) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的图书分类"));
        return 1;
    }
    if (r.bkCls_strId == QLatin1String(kRootCategoryCode)) {
        m_db.SetLastError(QStringLiteral("【所有分类】这个根不能删除"));
        return 1;
    }
    // Escaped once for the four statements below that compare with it; the parent is read later
    // and needs its own escaping.
    const std::string code = m_db.EscapeString(r.bkCls_strId);
    // The delete and the move of its children are one change; a category that copies still
    // use stays.
    return RunTransaction(m_db, [&] {
        int rc = 0;
        // The children go to the parent the server holds; the record's may be stale.
        QString parent = r.bkCls_strPId;
        auto result = m_db.QueryResult(StrFormat("select bkCls_strPId from bkCls where bkCls_uLibId=%d and bkCls_strId='%s'"
                                            " for update;",
                                            r.bkCls_uLibId, code.c_str()),
                                  1);
        if (!result)
            return 1;
        // If the server has no such row, the parent from the caller's record stays in use for the
        // children.
        if (auto row = result->FetchRow())
            parent = row->GetString("bkCls_strPId");
        int copies = 0;
        // The share lock keeps another desk from filing a copy under this category between the
        // count and the delete.
        rc = CountCopiesLocked(m_db, r.bkCls_uLibId, StrFormat("lbk_strBkClsId='%s'", code.c_str()), copies);
        if (rc != 0)
            return rc;
        if (copies > 0) {
            m_db.SetLastError(QStringLiteral("这个分类下还有%1本图书，不能删除，请先修改这些图书的分类").arg(copies));
            return 1;
        }
        rc = m_db.ExecuteUtf8(
            StrFormat("delete from bkCls where bkCls_uLibId=%d and bkCls_strId='%s';", r.bkCls_uLibId, code.c_str()));
        if (rc != 0)
            return rc;
        // Deleting 'B2' under 'B' turns each category whose parent is 'B2' into a child of 'B'.
        rc = m_db.ExecuteUtf8(StrFormat("update  bkCls set bkCls_strPId='%s' where bkCls_strPId='%s' and bkCls_uLibId=%d;",
                                   m_db.EscapeString(parent).c_str(), code.c_str(), r.bkCls_uLibId));
        return rc;
    });
}

int CCatalogStore::DeleteAllCategoriesOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from bkCls where bkCls_uLibId=%d;", branchId));
}

int CCatalogStore::ListCategories(std::vector<std::unique_ptr<BookClsRec>>& list, int branchId)
{
    // Siblings come out together, in order of code. A parent is not guaranteed to precede its
    // children, so a tree cannot be built on that assumption.
    return ListCategoriesBySql(
        list, StrFormat("SELECT * from bkCls where bkCls_uLibId=%d order by bkCls_strPId,bkCls_strId ;", branchId));
}

int CCatalogStore::ListCategoriesBySql(std::vector<std::unique_ptr<BookClsRec>>& list, const std::string& sql)
{
    return ReadRows(m_db, list, sql, ReadCategoryRow) ? 0 : 1;
}

// ---- publishers ----

int CCatalogStore::AddPress(PublisherRec& r)
{
    const int rc = m_db.ExecuteUtf8(StrFormat(
        "insert into press(ps_strName, ps_strJianPin, ps_strIsbn, ps_strCity, ps_tmLstEdit) values('%s', '%s', '%s',"
        " '%s', now());",
        m_db.EscapeString(r.ps_strName).c_str(), m_db.EscapeString(r.ps_strJianPin).c_str(), m_db.EscapeString(r.ps_strIsbn).c_str(),
        m_db.EscapeString(r.ps_strCity).c_str()));
    if (rc != 0)
        return rc;
    // The id the server generated for the insert just made on this connection. It has to be read
    // before another statement runs there.
    const int id = static_cast<int>(mysql_insert_id(m_db.Handle()));
    if (id <= 0) {
        m_db.SetLastError(QStringLiteral("出版社id错误"));
        return 1;
    }
    r.ps_uId = id;
    return 0;
}

// Returns 0 when the publisher was added and 2 when the name was already there, so a caller must
// not take every nonzero result for a failure. In the second case r.ps_uId stays as it came in.
int CCatalogStore::AddNewPress(PublisherRec& r)
{
    // The name's range stays locked until the insert, so that two desks importing the same
    // publisher add it once (the loser of the lock retries, and finds it).
    PublisherRec added = r;
    int found = 0;
    const int rc = RunTransaction(m_db, [&] {
        QString id;
        const int rc = m_db.QueryText(
            StrFormat("select ps_uId from press where ps_strName='%s' for update;", m_db.EscapeString(r.ps_strName).c_str()),
            id);
        if (rc != 0)
            return rc;
        // Set anew on each run, because the transaction may be repeated and find a name that was
        // missing the first time.
        found = id.isEmpty() ? 0 : 2;
        // A name already present ends the transaction with 0, since a nonzero result would count
        // as a failure; the 2 is handed out only after it.
        return found != 0 ? 0 : AddPress(added);
    });
    if (rc != 0)
        return rc;
    r.ps_uId = added.ps_uId;
    return found;
}

int CCatalogStore::UpdatePress(const PublisherRec& r)
{
    // The id alone selects the row, so a change here shows for everyone who uses this publisher.
    return m_db.ExecuteUtf8(StrFormat(
        "update press set ps_strName='%s', ps_strJianPin='%s', ps_strIsbn='%s', ps_strCity='%s', ps_tmLstEdit=now()"
        " where ps_uId=%d;",
        m_db.EscapeString(r.ps_strName).c_str(), m_db.EscapeString(r.ps_strJianPin).c_str(), m_db.EscapeString(r.ps_strIsbn).c_str(),
        m_db.EscapeString(r.ps_strCity).c_str(), r.ps_uId));
}

int CCatalogStore::ListPresses(std::vector<std::unique_ptr<PublisherRec>>& list)
{
    return ReadRows(m_db, list, "SELECT * from press order by ps_uId;",
                    [](const dbRow& row) { return std::make_unique<PublisherRec>(PublisherRec::FromRemoteRow(row)); })
               ? 0
               : 1;
}

int CCatalogStore::DeletePress(int id)
{
    // Publishers are shared by every company: there is no way here to delete them all.
    if (id == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的出版社"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from press where ps_uId=%d;", id));
}

// ---- dictionary values ----

int CCatalogStore::ReplaceVariant(VariantRec& r)
{
    // As with shelves, id 0 means a new value that gets its id from AddVariant; any other id
    // replaces the row, its class included.
    if (r.var_uId == 0)
        return AddVariant(r);
    return m_db.ExecuteUtf8(StrFormat("replace into variants(var_uId , var_uLibId, var_strName,var_uClsId ,var_tmLstEdit)"
                                 " value(%d, %d , '%s', %d , now() );",
                                 r.var_uId, r.var_uLibId, m_db.EscapeString(r.var_strName).c_str(), r.var_uClsId));
}

int CCatalogStore::AddVariant(VariantRec& r)
{
    // One serial per branch over all classes.
    int id = 0;
    // The serial arrives in a local variable, so r.var_uId is untouched when the insert fails.
    const int rc = InsertWithSerial(m_db, kVariantSerials, r.var_uLibId, id, [&](int serial) {
        return m_db.ExecuteUtf8(StrFormat("INSERT into variants(var_uId,var_uLibId , var_strName ,var_uClsId,var_tmLstEdit)"
                                     " values(%d, %d, '%s', %d, now());",
                                     serial, r.var_uLibId, m_db.EscapeString(r.var_strName).c_str(), r.var_uClsId));
    });
    if (rc != 0)
        return rc;
    r.var_uId = id;
    return 0;
}

int CCatalogStore::RenameVariant(const VariantRec& r)
{
    // Changes the name only: the class stays, and so does the id that copies refer to.
    return m_db.ExecuteUtf8(StrFormat(
        "update variants set var_strName = '%s',var_tmLstEdit=now() where var_uId=%d and var_uLibId=%d ; ",
        m_db.EscapeString(r.var_strName).c_str(), r.var_uId, r.var_uLibId));
}

int CCatalogStore::DeleteVariant(int branchId, int variantId)
{
    // Copies that use the value keep its id.
    if (variantId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的基础参数"));
        return 1;
    }
    return m_db.ExecuteUtf8(
        StrFormat("delete from variants where var_uId=%d and var_uLibId=%d;", variantId, branchId));
}

int CCatalogStore::DeleteAllVariantsOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from variants where var_uLibId=%d;", branchId));
}

int CCatalogStore::ListVariants(std::vector<std::unique_ptr<VariantRec>>& list, int branchId, int classId)
{
    // An id is unique over all classes of the branch, so the ids listed for one class may have
    // gaps.
    return ReadRows(m_db, list,
                    StrFormat("SELECT * from variants where var_uLibId=%d and var_uClsId=%d order by var_uId;",
                              branchId, classId),
                    [](const dbRow& row) { return std::make_unique<VariantRec>(VariantRec::FromRemoteRow(row)); })
               ? 0
               : 1;
}

// ---- purchase wishes ----

int CCatalogStore::ListPurchaseWishes(std::vector<std::unique_ptr<PurchaseWishRec>>& list, int branchId)
{
    // Sorting by member first keeps each member's wishes together.
    return ListPurchaseWishesBySql(list,
                                   StrFormat("SELECT * from bkHope where uLib =%d order by uMemId, uId;", branchId));
}

int CCatalogStore::ListPurchaseWishesBySql(std::vector<std::unique_ptr<PurchaseWishRec>>& list, const std::string& sql)
{
    if (ReadRows(m_db, list, sql, ReadPurchaseWishRec))
        return 0;
    // Read right after the failure, before another statement on the connection resets it. The
    // caller gets the server's own code, such as 1064 for a syntax error, or 1 when there is no
    // handle or no code; the other lists here give just 1.
    const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
    return code != 0 ? code : 1;
}
