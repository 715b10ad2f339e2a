// The edits the pages make after a dialog: only the columns the desk changed are written, and
// only while each still holds what the page read, so that another desk's change made while the
// dialog was open is neither undone nor written over.
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/editwrite.h"
#include "data/records/records_catalog.h"
#include "data/records/records_home.h"
#include "data/records/records_org.h"
#include "data/records/records_staff.h"
#include "data/remote_txn.h"
#include "data/store/catalogstore.h"
#include "data/store/homestore.h"
#include "data/store/orgstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"

namespace {

// Marks a column that identifies the row. It is read from the server like the others, but
// WriteEdit leaves it out of the columns an edit may change.
constexpr unsigned kKey = kOnServer | kKeyColumn;

// Common path of the single-row edits below. A field that is missing from the table is not
// written, however much edited differs from read. The text in then is raw SQL added to the set
// list, so it must be empty or start with a comma; what names the thing for the desk.
template <class Rec>
int WriteEdit(CDBRemote& store, const ColumnTable<Rec>& table, const Rec& read, const Rec& edited, const char* then,
              const QString& what)
{
    // The second argument of Select takes the key columns out again: of the four shelf columns,
    // strName and strDesc remain.
    return WriteEditedColumns(store, table, table.Select(kOnServer, kKeyColumn), read, edited, then, {}, what);
}

// Like the tables after it, this one is built on the first call and lives until the program ends,
// so the returned reference stays valid.
const ColumnTable<ShelfRec>& ShelfEdits()
{
    using R = ShelfRec;
    static const ColumnTable<R> table("bkShelf", nullptr, nullptr,
                                      {Col<&R::uLibId>("uLibId", kKey), Col<&R::uId>("uId", kKey),
                                       Col<&R::strName>("strName", kOnServer), Col<&R::strDesc>("strDesc", kOnServer)});
    return table;
}

// The category's own id, bkCls_strId, is part of the key, so an edit cannot rename it; only the
// name and the two amounts can change.
const ColumnTable<BookClsRec>& CategoryEdits()
{
    using R = BookClsRec;
    static const ColumnTable<R> table(
        "bkCls", nullptr, nullptr,
        {Col<&R::bkCls_uLibId>("bkCls_uLibId", kKey), Col<&R::bkCls_strId>("bkCls_strId", kKey),
         Col<&R::bkCls_strName>("bkCls_strName", kOnServer),
         RealCol<&R::bkCls_dZuJin>("bkCls_dZuJin", 2, 2, kOnServer),
         RealCol<&R::bkCls_dChaoQiZuJin>("bkCls_dChaoQiZuJin", 2, 2, kOnServer)});
    return table;
}

// One key column is enough here: the row is found without a branch or a company.
const ColumnTable<PublisherRec>& PublisherEdits()
{
    using R = PublisherRec;
    static const ColumnTable<R> table(
        "press", nullptr, nullptr,
        {Col<&R::ps_uId>("ps_uId", kKey), Col<&R::ps_strName>("ps_strName", kOnServer),
         Col<&R::ps_strJianPin>("ps_strJianPin", kOnServer), Col<&R::ps_strIsbn>("ps_strIsbn", kOnServer),
         Col<&R::ps_strCity>("ps_strCity", kOnServer)});
    return table;
}

const ColumnTable<VariantRec>& VariantEdits()
{
    using R = VariantRec;
    static const ColumnTable<R> table("variants", nullptr, nullptr,
                                      {Col<&R::var_uLibId>("var_uLibId", kKey), Col<&R::var_uId>("var_uId", kKey),
                                       Col<&R::var_strName>("var_strName", kOnServer)});
    return table;
}

// Serves both EditBranch and DeleteBranch, so a column added here also counts when a delete checks
// the row against what the page read.
const ColumnTable<BranchRec>& BranchEdits()
{
    using R = BranchRec;
    static const ColumnTable<R> table(
        "librarys", nullptr, nullptr,
        {Col<&R::lb_uCompId>("lb_uCompId", kKey), Col<&R::lb_uId>("lb_uId", kKey),
         Col<&R::lb_strNo>("lb_strNo", kOnServer), Col<&R::lb_strName>("lb_strName", kOnServer),
         Col<&R::lb_strShortName>("lb_strShortName", kOnServer), Col<&R::lb_strLinker>("lb_strLinker", kOnServer),
         Col<&R::lb_strPhone>("lb_strPhone", kOnServer), Col<&R::lb_strWeiXin>("lb_strWeiXin", kOnServer),
         Col<&R::lb_strQQ>("lb_strQQ", kOnServer), Col<&R::lb_strOther>("lb_strOther", kOnServer),
         Col<&R::lb_strAddr>("lb_strAddr", kOnServer), Col<&R::lb_strMemo>("lb_strMemo", kOnServer)});
    return table;
}

const ColumnTable<AssetClassRec>& AssetClassEdits()
{
    using R = AssetClassRec;
    static const ColumnTable<R> table("objCls", nullptr, nullptr,
                                      {Col<&R::uCompId>("uCompId", kKey), Col<&R::uId>("uId", kKey),
                                       Col<&R::clsName>("clsName", kOnServer)});
    return table;
}

// The branch is an ordinary column here, not a key, so an item can move to another one. strLib and
// strClsName are texts kept beside uLibId and clsId; each column is judged by itself, so the page
// must change the text together with its id.
const ColumnTable<AssetRec>& AssetEdits()
{
    using R = AssetRec;
    static const ColumnTable<R> table(
        "objs", nullptr, nullptr,
        {Col<&R::uCompId>("uCompId", kKey), Col<&R::uId>("uId", kKey), Col<&R::uLibId>("uLibId", kOnServer),
         Col<&R::strLib>("strLib", kOnServer), Col<&R::clsId>("clsId", kOnServer), Col<&R::strId>("strId", kOnServer),
         Col<&R::strClsName>("strClsName", kOnServer), Col<&R::objName>("objName", kOnServer),
         Col<&R::modal>("modal", kOnServer), MoneyCol<&R::price>("price", kOnServer),
         Col<&R::color>("color", kOnServer), Col<&R::productor>("productor", kOnServer),
         Col<&R::buyDate>("buyDate", kOnServer), Col<&R::inDate>("inDate", kOnServer),
         Col<&R::strRemark>("strRemark", kOnServer)});
    return table;
}

// The role is held as an id plus copies of its name and value. EditRole refreshes those copies
// when the role itself changes.
const ColumnTable<UserRec>& UserEdits()
{
    using R = UserRec;
    static const ColumnTable<R> table(
        "users", nullptr, nullptr,
        {Col<&R::uCompId>("uCompId", kKey), Col<&R::uId>("uId", kKey), Col<&R::strName>("strName", kOnServer),
         Col<&R::strLibId>("strLibId", kOnServer), Col<&R::strNickName>("strNickName", kOnServer),
         Col<&R::strPhone>("strPhone", kOnServer), Col<&R::uRoleId>("uRoleId", kOnServer),
         Col<&R::strRoleName>("strRoleName", kOnServer), Col<&R::strRoleValue>("strRoleValue", kOnServer),
         Col<&R::uStatu>("uStatu", kOnServer)});
    return table;
}

// strEditOper is not listed, because EditRole writes it through the added SQL text and it takes no
// part in the comparison.
const ColumnTable<RoleRec>& RoleEdits()
{
    using R = RoleRec;
    static const ColumnTable<R> table("roles", nullptr, nullptr,
                                      {Col<&R::uCompId>("uCompId", kKey), Col<&R::uId>("uId", kKey),
                                       Col<&R::strName>("strName", kOnServer), Col<&R::strValue>("strValue", kOnServer),
                                       Col<&R::uStatu>("uStatu", kOnServer),
                                       Col<&R::strRemark>("strRemark", kOnServer)});
    return table;
}

} // namespace

int CCatalogStore::EditShelf(const ShelfRec& read, const ShelfRec& edited)
{
    // The edit time is set by the server's clock, beside the changed columns, and is not compared
    // with what the page read.
    return WriteEdit(m_db, ShelfEdits(), read, edited, ", tmLstEditDate=now()", QStringLiteral("书架"));
}

int CCatalogStore::EditCategory(const BookClsRec& read, const BookClsRec& edited)
{
    return WriteEdit(m_db, CategoryEdits(), read, edited, ", bkCls_tmLstEditDate=now()", QStringLiteral("图书分类"));
}

int CCatalogStore::EditPress(const PublisherRec& read, const PublisherRec& edited)
{
    return WriteEdit(m_db, PublisherEdits(), read, edited, ", ps_tmLstEdit=now()", QStringLiteral("出版社"));
}

int CCatalogStore::EditVariant(const VariantRec& read, const VariantRec& edited)
{
    return WriteEdit(m_db, VariantEdits(), read, edited, ", var_tmLstEdit=now()", QStringLiteral("基础参数"));
}

// No added text here: the set list holds the changed columns and nothing else.
int COrgStore::EditBranch(const BranchRec& read, const BranchRec& edited)
{
    return WriteEdit(m_db, BranchEdits(), read, edited, "", QStringLiteral("分馆/校区"));
}

int COrgStore::DeleteBranch(const BranchRec& read)
{
    // A record that was never saved has no positive id; it is refused before any statement is
    // sent.
    if (read.lb_uId <= 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的分馆/校区"));
        return 1;
    }
    const ColumnTable<BranchRec>& table = BranchEdits();
    // The row is checked on the same non-key columns as an edit, so a branch that another desk
    // changed after the page read it is not deleted unseen.
    return DeleteRowAsRead(m_db, table, table.Select(kOnServer, kKeyColumn), read, QStringLiteral("分馆/校区"));
}

int CHomeStore::EditAssetClass(const AssetClassRec& read, const AssetClassRec& edited)
{
    // The items carry the class name: they follow in the same transaction.
    return RunTransaction(m_db, [&] {
        const int rc = WriteEdit(m_db, AssetClassEdits(), read, edited, "", QStringLiteral("类别"));
        // A refused or failed edit ends here, so the items never take a name the class did not
        // get. With the name unchanged there is nothing to pass on either.
        if (rc != 0 || read.clsName == edited.clsName)
            return rc;
        // The name is bound as a value, so quotes in it need no escaping; only the two numeric ids
        // are formatted into the text. They come from edited, which must carry the same key as
        // read.
        return m_db.ExecuteBound(StrFormat("update objs set strClsName=? where uCompId=%d and clsId=%d;", edited.uCompId,
                                      edited.uId),
                            {WideToUtf8(edited.clsName)});
    });
}

int CHomeStore::EditAsset(const AssetRec& read, const AssetRec& edited)
{
    // The lock lasts only as long as its transaction, so the check and the write must share one.
    // Moving from class 3 to 5 locks class 5 first; staying in 3, or moving to 0 for no class,
    // skips the lock.
    return RunTransaction(m_db, [&] {
        // An item moved into a class: the class must still be there, and stays until the item is in.
        if (read.clsId != edited.clsId && edited.clsId != 0)
            if (const int rc = LockAssetClassForItem(edited.uCompId, edited.clsId); rc != 0)
                return rc;
        return WriteEdit(m_db, AssetEdits(), read, edited, "", QStringLiteral("物品"));
    });
}

int CStaffStore::EditUser(const UserRec& read, const UserRec& edited)
{
    // The role is locked before the account is written, in the same transaction, so it cannot go
    // away between the two steps. Unlike the class in EditAsset, a change to 0 is put through the
    // check as well.
    return RunTransaction(m_db, [&] {
        // A role given here must still be there, and stays until the account holds it.
        if (read.uRoleId != edited.uRoleId)
            if (const int rc = LockRoleForGrant(edited.uCompId, edited.uRoleId); rc != 0)
                return rc;
        return WriteEdit(m_db, UserEdits(), read, edited, ", editDate=now()", QStringLiteral("用户"));
    });
}

int CStaffStore::EditRole(const RoleRec& read, const RoleRec& edited)
{
    // The role and the rights copies of every account holding it change together.
    return RunTransaction(m_db, [&] {
        // The operator's name stands inside quotes in the SQL text, hence the escaping. The string
        // is kept in a local because WriteEdit gets only a pointer into it.
        const std::string then = ", editDate=now(), strEditOper='" + m_db.EscapeString(edited.strEditOper) + "'";
        int rc = WriteEdit(m_db, RoleEdits(), read, edited, then.c_str(), QStringLiteral("角色"));
        // Accounts copy only the name and the value, so an edit of just the status or the remark
        // ends here.
        if (rc != 0 || (read.strName == edited.strName && read.strValue == edited.strValue))
            return rc;
        // The copies take the role as the server holds it now: a column another desk changed
        // meanwhile is not the page's to copy.
        return m_db.ExecuteUtf8(StrFormat("update t_teacher set strRoleName=(select strName from roles where uCompId=%d and"
                                     " uId=%d), strRoleValue=(select strValue from roles where uCompId=%d and uId=%d)"
                                     " where uCompId=%d and uRoleId=%d;",
                                     edited.uCompId, edited.uId, edited.uCompId, edited.uId, edited.uCompId, edited.uId));
    });
}
