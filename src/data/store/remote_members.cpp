// Members and the card types of a branch.
#include "data/records/columntable.h"
#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_members.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"

#include <mysql.h>

// ---- card types ----

namespace {

// Stores, reads and deletes the members and card types of a branch in a MySQL database, with every
// statement going through the shared connection m_db. A new row is first inserted with little more
// than its key and then filled by the ordinary update, both steps inside one transaction. Updates
// come in two kinds: one writes a fixed set of columns, the other compares the record as read with
// the record as edited and is refused when it no longer fits the row. Integer results are 0 for
// success, and the error text is left on the connection. Methods that read "for update" hold their
// row just until the transaction ends, so the caller's transaction must already be open for the
// lock to outlast the call.
constexpr SerialTable kCardTypeSerials{"MemType", "mt_uId", "mt_uLibId"};

} // namespace

// The insert writes just the three key columns; UpdateCardType then finds that row by the id
// placed in rec.mt_uId and fills in the rest. The shared transaction ties the two together, so
// that a bare key row is not kept when the update fails.
int CMemberStore::AddCardType(CardTypeRec& rec)
{
    return RunTransaction(m_db, [&] {
        // The branch's next serial.
        const int rc = InsertWithSerial(m_db, kCardTypeSerials, rec.mt_uLibId, rec.mt_uId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat("INSERT INTO MemType(mt_uId, mt_uLibId, mt_uCompId) VALUES(%d, %d, %d);", id,
                                         rec.mt_uLibId, rec.mt_uCompId));
        });
        if (rc != 0)
            return rc;
        return UpdateCardType(rec);
    });
}

// The key columns are left out of the SET list and used in the WHERE clause instead, so this
// cannot move a type to another id or branch. The statement text is built once, on the first call;
// later calls supply new values.
int CMemberStore::UpdateCardType(const CardTypeRec& r)
{
    static const BoundUpdate<CardTypeRec> update(CardTypeColumns().ServerTable(),
                                                 CardTypeColumns().Select(kOnServer, kKeyColumn),
                                                 CardTypeColumns().Named({"mt_uId", "mt_uLibId"}),
                                                 ", mt_tmEditDate=now()");
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

// Both records must carry the same key. Unlike UpdateCardType, this must hit exactly one row;
// otherwise the user is told that the card type was changed elsewhere, and the edit is not written
// over the other desk's.
int CMemberStore::UpdateCardTypeChanges(const CardTypeRec& read, const CardTypeRec& edited)
{
    static const ColumnSet<CardTypeRec> columns = CardTypeColumns().Select(kOnServer, kKeyColumn);
    static const ColumnSet<CardTypeRec> key = CardTypeColumns().Named({"mt_uId", "mt_uLibId"});
    const BoundStatement update =
        ChangedColumnsUpdate(CardTypeColumns().ServerTable(), columns, key, read, edited, ", mt_tmEditDate=now()");
    return m_db.ExecuteBoundOnOneRow(update, ChangedElsewhereText(QStringLiteral("书卡类型")));
}

// Shared mode lets other transactions share the lock but not change or delete the type; exclusive
// mode also keeps out other locking reads. Outside an open transaction the lock ends with the
// statement.
int CMemberStore::LockCardType(int branchId, int typeId, bool exclusive)
{
    return m_db.HoldRow(StrFormat("select mt_uId from MemType where mt_uLibId=%d and mt_uId=%d %s;", branchId, typeId,
                             exclusive ? "for update" : "lock in share mode"),
                   QStringLiteral("书卡类型"));
}

int CMemberStore::CountCardsOfType(int& count, int typeId, int branchId)
{
    // Set before the query, so a failure also leaves 0 here. The return code must be checked
    // before 0 is read as "no cards".
    count = 0;
    auto result = m_db.QueryResult(
        StrFormat("select count(*) as cnt from memBkCards where uLibId=%d and uTypeId=%d ", branchId, typeId), 1);
    if (!result)
        return 1;
    if (auto row = result->FetchRow())
        count = row->GetInt("cnt");
    return 0;
}

// The statement names just the type's own table; whether cards still use the type is a separate
// question, answered by CountCardsOfType.
int CMemberStore::DeleteCardType(int branchId, int typeId)
{
    // Id 0 stands for "nothing chosen" and is refused before any SQL runs.
    if (typeId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的书卡类型"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from MemType where mt_uLibId=%d and mt_uId=%d;", branchId, typeId));
}

int CMemberStore::DeleteAllCardTypesOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from MemType where mt_uLibId=%d;", branchId));
}

int CMemberStore::LoadCardTypes(std::map<int, std::unique_ptr<CardTypeRec>>& types, int branchId)
{
    return LoadCardTypesBySql(types, StrFormat("select * from memtype where mt_uLibId=%d", branchId));
}

// Adds to the map without clearing it, and a later row replaces an entry of the same id. Ids are
// serials within a branch, so a query over several branches would let type 3 of one branch
// displace type 3 of another; ListCardTypesBySql keeps both.
int CMemberStore::LoadCardTypesBySql(std::map<int, std::unique_ptr<CardTypeRec>>& types, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<CardTypeRec>(CardTypeRec::FromRemoteRow(*row));
        const int id = rec->mt_uId;
        types[id] = std::move(rec);
    }
    return 0;
}

// Appends in the order of the query and keeps rows with equal ids, which the map form cannot do.
int CMemberStore::ListCardTypesBySql(std::vector<std::unique_ptr<CardTypeRec>>& types, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow())
        types.push_back(std::make_unique<CardTypeRec>(ReadCardTypeRow(*row)));
    return 0;
}

// ---- members ----

std::unique_ptr<MemberRec> CMemberStore::GetMember(int companyId, int branchId, int memberId)
{
    // A null result covers both a failed query and a member that does not exist; the pointer alone
    // does not tell them apart.
    auto result = m_db.QueryResult("SELECT * from member where " + CompanyMemberTerm(companyId, branchId, memberId) + ";", 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return std::make_unique<MemberRec>(MemberRec::FromRemoteRow(*row));
}

int CMemberStore::ListMembersBySql(std::vector<std::unique_ptr<MemberRec>>& members, const std::string& sql)
{
    return m_db.AppendRows(sql, members);
}

// Entries already in the map stay unless a row brings the same id, so a caller wanting a fresh
// list must pass an empty map.
int CMemberStore::LoadMembersBySql(RecordMap<MemberRec>& members, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<MemberRec>(MemberRec::FromRemoteRow(*row));
        const int id = rec->mem_uId;
        members[id] = std::move(rec); // a later row of the same id takes the entry
    }
    return 0;
}

int CMemberStore::LoadMembers(RecordMap<MemberRec>& members, int branchId)
{
    return LoadMembersBySql(members, StrFormat("select %s from member where mem_ulibId=%d;", kMemberColumns, branchId));
}

namespace {
// The stored form of a password: its hash, or '' (no login) for an empty one. A record that
// already holds a hash (written once, or read from the server) keeps it.
bool StoredPassword(const QString& password, std::string& out)
{
    // An empty out has two meanings, told apart by the result: with true there is no password,
    // with false hashing failed.
    out.clear();
    if (password.isEmpty())
        return true;
    // Makes the function repeatable: its own output passed in again comes back unchanged instead
    // of being hashed a second time.
    if (IsPasswordHash(password.toStdString())) {
        out = password.toStdString();
        return true;
    }
    out = HashPassword(password);
    return !out.empty();
}
} // namespace

int CMemberStore::AddNewMember(MemberRec& rec)
{
    // The phone number serves as the first password. If that is empty too, the stored password is
    // '' and the member has no login.
    if (rec.Rare().mem_strPwd.isEmpty())
        rec.EditRare().mem_strPwd = rec.mem_strPhone;
    std::string hash;
    // Hashed before the transaction starts, so work that is run again after a deadlock reuses the
    // same hash.
    if (!StoredPassword(rec.Rare().mem_strPwd, hash)) {
        m_db.SetLastError(QStringLiteral("密码加密失败"));
        return 1;
    }
    MemberRec written = rec;
    const int rc = RunTransaction(m_db, [&] {
        // Each run starts from the caller's record again; otherwise a repeated run would keep the
        // id and card number of the insert that was rolled back.
        written = rec;
        // The insert gives back the id and the server's day of it, with no question of its own.
        auto result = m_db.QueryResult(StrFormat(
            "insert into member(mem_uCompId, mem_uLibId, mem_uAddOper, mem_strPwd, mem_strAddOper, mem_strAddDate)"
            " values(%d, %d, %d, '%s', '%s', now()) returning mem_uId, mem_strAddDate;",
            rec.mem_uCompId, rec.mem_uLibId, rec.mem_uAddOper, m_db.EscapeString(QString::fromStdString(hash)).c_str(),
            m_db.EscapeString(rec.mem_strAddOper).c_str()));
        auto row = result ? result->FetchRow() : nullptr;
        if (!row) {
            // The server's error number is passed on so that the caller of this work can tell a
            // deadlock from other failures. With no error number but also no row, 1 is returned,
            // because 0 would count as success.
            const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
            return code != 0 ? code : 1;
        }
        // The typed password stays out of memory once stored.
        written.EditRare().mem_strPwd = QString::fromStdString(hash);
        written.mem_uId = row->GetInt("mem_uId");
        // The default card number is derived from the id, so it can be made only after the insert.
        if (written.mem_strCardId.isEmpty())
            written.mem_strCardId = FormatMemberNo(written.mem_uId);
        // Keeps the ten characters of the day and drops a time of day, if the server sent one.
        written.mem_strAddDate = row->GetString("mem_strAddDate").left(10);
        if (written.mem_uId == 0) {
            m_db.SetLastError(QStringLiteral("用户id错误"));
            return 1;
        }
        // A new member has no copies of the name in other tables yet, so UpdateMemberBy can skip
        // that pass.
        written.bNameChanged = 0;
        // The insert set six columns; this writes the edited ones, including the card number made
        // above.
        return UpdateMember(written);
    });
    if (rc != 0)
        return rc;
    // The caller's record takes the id, hash and card number only now, after the transaction
    // succeeded.
    rec = written;
    return 0;
}

namespace {
// Both kinds of member update take their columns from here, so they cannot drift apart. The set is
// built on first use and does not depend on the start-up order of other files' globals.
const ColumnSet<MemberRec>& EditedMemberColumns()
{
    static const ColumnSet<MemberRec> columns = MemberColumns().Select(kOnServer | kMemberEdited);
    return columns;
}
} // namespace

int CMemberStore::UpdateMember(const MemberRec& r)
{
    static const BoundUpdate<MemberRec> update(MemberColumns().ServerTable(), EditedMemberColumns(),
                                               MemberColumns().Named({"mem_uLibId", "mem_uId"}),
                                               ", mem_strEditDate=now()");
    // The empty refusal text is a signal: it makes UpdateMemberBy run the statement without
    // requiring that one row was hit.
    return UpdateMemberBy(r, {update.Sql(), update.Texts(r)}, QString());
}

// Passes a refusal text, so an update that does not hit its one row fails with "changed elsewhere"
// instead of passing unnoticed. The key and the name-change flag come from edited.
int CMemberStore::UpdateMemberChanges(const MemberRec& read, const MemberRec& edited)
{
    static const ColumnSet<MemberRec> key = MemberColumns().Named({"mem_uLibId", "mem_uId"});
    // Who edited and the initials of the name set no condition: they follow the edit.
    const BoundStatement update =
        ChangedColumnsUpdate(MemberColumns().ServerTable(), EditedMemberColumns(), key, read, edited,
                             ", mem_strEditDate=now()", {"mem_uEditOper", "mem_strEditOper", "mem_strJianPin"});
    return UpdateMemberBy(edited, update, ChangedElsewhereText(QStringLiteral("会员")));
}

// Writes the member row and then the copies of the name in one transaction, so the two cannot be
// committed apart. The copies follow only if the caller has set bNameChanged.
int CMemberStore::UpdateMemberBy(const MemberRec& r, const BoundStatement& update, const QString& refusal)
{
    return RunTransaction(m_db, [&] {
        int rc = 0;
        // With no column changed there is no statement to run, but the pass over the name copies
        // below still happens if the flag asks for it.
        if (!update.Empty())
            rc = refusal.isEmpty() ? m_db.ExecuteBound(update.sql, update.texts) : m_db.ExecuteBoundOnOneRow(update, refusal);
        if (rc != 0)
            return rc;
        if (r.bNameChanged) {
            const std::string name = WideToUtf8(r.mem_strName);
            std::string branches;
            if ((rc = CompanyBranchList(m_db, r.mem_uCompId, {r.mem_uLibId}, branches)) != 0)
                return rc;
            // The tables that repeat the name; member ids repeat across companies.
            for (const MemberReference& copy : MemberReferences()) {
                // Such a table refers to the member by id alone and has nothing to rename.
                if (!copy.nameColumn)
                    continue;
                // Company-wide copies are matched in the company's list of branches, the others
                // only in the member's own. For member 7 of branch 3 the second form ends in
                // "scope=3 and id=7". The list is placed straight after "in", so its text must
                // bring its own brackets. The name itself is bound to the mark and needs no
                // escaping.
                const std::string sql =
                    copy.nameCompanyWide
                        ? StrFormat("update %s set %s=? where %s in %s and %s=%d;", copy.table, copy.nameColumn,
                                    copy.scopeColumn, branches.c_str(), copy.column, r.mem_uId)
                        : StrFormat("update %s set %s=? where %s=%d and %s=%d;", copy.table, copy.nameColumn,
                                    copy.scopeColumn, r.mem_uLibId, copy.column, r.mem_uId);
                rc = m_db.ExecuteBound(sql, {name});
                if (rc != 0)
                    return rc;
            }
        }
        return 0;
    });
}

// Finds which branch holds the member and leaves the row locked. memberBranchId is written only on
// success.
int CMemberStore::FindMemberBranch(int companyId, int branchId, int memberId, int& memberBranchId)
{
    QString branch;
    // For update: the member is locked before the transaction's first plain read fixes its view.
    if (const int rc = m_db.QueryText("select mem_uLibId from member where " + CompanyMemberTerm(companyId, branchId, memberId) +
                                     " for update;",
                                 branch);
        rc != 0)
        return rc;
    if (branch.isEmpty()) {
        m_db.SetLastError(MemberGoneText());
        return 1;
    }
    memberBranchId = branch.toInt();
    return 0;
}

// Doubles as a plain lock: PostPayment calls it without balanceOut just to hold the member's row
// while the payment is written.
int CMemberStore::ReadMemberBalance(int branchId, int memberId, Money* balanceOut)
{
    QString balance;
    if (const int rc = m_db.QueryText(StrFormat("select mem_dYuE from member where mem_uLibId=%d and mem_uId=%d for update;",
                                           branchId, memberId),
                                 balance);
        rc != 0)
        return rc;
    // Empty text means no row was found. A balance of zero arrives as a digit text and passes.
    if (balance.isEmpty()) {
        m_db.SetLastError(MemberGoneText());
        return 1;
    }
    if (balanceOut)
        *balanceOut = Money::FromColumnText(balance);
    return 0;
}

// Raising the counter takes the row's lock and changes the row each time. MySQL by default counts
// only rows really changed as affected, so writing back an equal value could look like a missing
// member.
int CMemberStore::HoldMemberForWrite(int branchId, int memberId)
{
    return m_db.ExecuteOnOneRow(StrFormat("update member set mem_uWrites=mem_uWrites+1 where mem_uLibId=%d and"
                                          " mem_uId=%d;",
                                          branchId, memberId),
                                QStringLiteral("会员不存在"));
}

int CMemberStore::ResetMemberPassword(const MemberRec& r)
{
    // The password becomes the phone number stored on the server: its hash, made here, of the
    // phone read under the row's lock, so that a phone changed at another desk meanwhile wins.
    return RunTransaction(m_db, [&] {
        // Only the branch and id of r are used; the phone in the caller's record is ignored.
        auto result = m_db.QueryResult(
            StrFormat("select mem_strPhone from member where mem_uLibId=%d and mem_uId=%d for update", r.mem_uLibId,
                      r.mem_uId),
            1);
        if (!result) {
            const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
            return code != 0 ? code : 1;
        }
        auto row = result->FetchRow();
        if (!row) {
            m_db.SetLastError(ChangedElsewhereText(QStringLiteral("会员")));
            return 1;
        }
        std::string hash;
        // An empty phone on the server gives '' here, which leaves the member without a login.
        if (!StoredPassword(row->GetString("mem_strPhone"), hash)) {
            m_db.SetLastError(QStringLiteral("密码加密失败"));
            return 1;
        }
        return m_db.ExecuteUtf8(StrFormat("update member set mem_strPwd = '%s' where mem_uLibId=%d and mem_uId=%d;",
                                     m_db.EscapeString(QString::fromStdString(hash)).c_str(), r.mem_uLibId, r.mem_uId));
    });
}

namespace {
// The column names, the marks and the values of the replace statement all come from this one set,
// which keeps them in the same order.
const ColumnSet<MemberRec>& ImportedMember()
{
    static const ColumnSet<MemberRec> columns = MemberColumns().Select(kOnServer | kMemberImported);
    return columns;
}
} // namespace

const char* CDBRemote::MemberReplaceHead()
{
    // The edit date stands last and is filled by now() in the marks, so a row carries no value for
    // it. The text is static, which keeps the returned pointer valid after the call.
    static const std::string head = "replace into member(" + ImportedMember().List() + ", mem_strEditDate) values";
    return head.c_str();
}

const char* CDBRemote::MemberReplaceMarks()
{
    static const std::string marks = "(" + ImportedMember().Marks() + ", now())";
    return marks.c_str();
}

// Makes the values for one group of MemberReplaceMarks. It works on a copy, so the caller's record
// keeps its password as it was; on failure row is left untouched.
int CDBRemote::MemberReplaceRow(const MemberRec& r, std::vector<std::string>& row)
{
    // The older database kept passwords in clear.
    std::string hash;
    if (!StoredPassword(r.Rare().mem_strPwd, hash)) {
        lastError = QStringLiteral("密码加密失败");
        return 1;
    }
    MemberRec stored = r;
    // The stored number is taken from the text, not from the record's own mem_uSex: "男" gives 0,
    // and any other text, an empty one included, gives 1.
    stored.mem_uSex = r.strSex == QStringLiteral("男") ? 0 : 1;
    stored.EditRare().mem_strPwd = QString::fromStdString(hash);
    row = ImportedMember().ServerTexts(stored);
    return 0;
}

// REPLACE removes a row with the same unique key and inserts a new one, so columns outside the
// imported set fall back to their defaults rather than keeping their old values.
int CMemberStore::ReplaceMember(const MemberRec& r)
{
    std::vector<std::string> row;
    const int rc = m_db.MemberReplaceRow(r, row);
    return rc != 0 ? rc : m_db.ExecuteBound(CDBRemote::MemberReplaceHead() + std::string(CDBRemote::MemberReplaceMarks()) + ";", row);
}

int CMemberStore::DeleteMember(int branchId, int memberId)
{
    // Id 0 is refused before any SQL runs, as in DeleteCardType. Beyond that, rows in other tables
    // that name the member are not touched by this statement.
    if (memberId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的会员"));
        return 1;
    }
    return m_db.ExecuteUtf8(
        StrFormat("delete from member where mem_uLibId=%d and mem_uid=%d;", branchId, memberId));
}

int CMemberStore::DeleteAllMembersOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from member where mem_uLibId=%d;", branchId));
}
