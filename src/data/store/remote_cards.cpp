// Membership cards of a branch.
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/cardstore.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"

#include <mysql.h>
#include <mysqld_error.h>

namespace {

constexpr SerialTable kCardSerials{"memBkCards", "uId", "uLibId"};

} // namespace

int CCardStore::AddCard(MemberCardRec& rec)
{
    MemberCardRec written = rec;
    const int rc = RunTransaction(m_db, [&] {
        written = rec;
        // One insert of the whole card with the branch's next serial, which gives back what the
        // server chose: the number "HY%05d" of it when the card has none, the expiry counted by the
        // server (Jan 31 + 1 month is the last day of February) and the time. A validity its
        // calendar cannot hold inserts nothing.
        const std::string expiry = StrFormat("DATE_ADD(CURDATE() ,INTERVAL %d MONTH)", rec.uValidMonths);
        const std::string number = m_db.EscapeString(rec.strMemCId);
        std::unique_ptr<lumMySqlResult> result;
        std::unique_ptr<lumMySqlRow> row;
        const int rc = InsertWithSerial(m_db, kCardSerials, rec.uLibId, written.uId, [&](int id) {
            result = m_db.QueryResult(StrFormat(
                "INSERT INTO memBkCards(uId, uCompId, uLibId, uSaleTeacher, uAddOper, strAddOper, strAddDate, uMemId,"
                " strMemCId, strMemName, strJianPin, uMemSex, strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes,"
                " strExpDate, strEditDate, uEditOper, strEditOper, strRemark)"
                " SELECT s.n, %d, %d, %d, %d, '%s', CURDATE(), %d, IF('%s'='', CONCAT('HY', LPAD(s.n, GREATEST(5,"
                " LENGTH(s.n)), '0')), '%s'), '%s', '%s', %d, '%s', %d, '%s', %d, %d, %s, now(), %d, '%s', '%s'"
                " FROM (SELECT %d AS n) s WHERE %s IS NOT NULL"
                " RETURNING uId, strMemCId, strExpDate, now() AS addTime;",
                rec.uCompId, rec.uLibId, rec.uSaleTeacher, rec.uAddOper, m_db.EscapeString(rec.strAddOper).c_str(),
                rec.uMemId, number.c_str(), number.c_str(), m_db.EscapeString(rec.strMemName).c_str(),
                m_db.EscapeString(rec.strJianPin).c_str(), rec.uMemSex, m_db.EscapeString(rec.strMemPhone).c_str(), rec.uTypeId,
                m_db.EscapeString(rec.strTpName).c_str(), rec.uStatu, rec.uLeftTimes, expiry.c_str(), rec.uEditOper,
                m_db.EscapeString(rec.strEditOper).c_str(), m_db.EscapeString(rec.Rare().strRemark).c_str(), id,
                expiry.c_str()));
            const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
            row = result ? result->FetchRow() : nullptr;
            if (!row) {
                // 1441: a strict server refuses the date arithmetic itself; a lenient one inserts no row.
                if (code != 0 && code != ER_DATETIME_FUNCTION_OVERFLOW)
                    return code;
                m_db.SetLastError(ExpiryOutOfRangeText(rec.uValidMonths));
                return 1;
            }
            return 0;
        });
        if (rc != 0)
            return rc;
        written.uId = row->GetInt("uId");
        written.strMemCId = row->GetString("strMemCId");
        written.strExpDate = row->GetString("strExpDate");
        written.strAddDate = row->GetString("addTime");
        return 0;
    });
    if (rc != 0)
        return rc;
    rec = written;
    return 0;
}

int CCardStore::UpdateCard(const MemberCardRec& r)
{
    static const BoundUpdate<MemberCardRec> update(CardColumns().ServerTable(),
                                                   CardColumns().Select(kOnServer | kCardEdited),
                                                   CardColumns().Named({"uLibId", "uId"}), ", strEditDate=now()");
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

int CCardStore::UpdateCardChanges(const MemberCardRec& read, const MemberCardRec& edited)
{
    static const ColumnSet<MemberCardRec> columns = CardColumns().Select(kOnServer | kCardEdited);
    static const ColumnSet<MemberCardRec> key = CardColumns().Named({"uLibId", "uId"});
    // Expired is how a normal card past its day reads, never a stored status.
    MemberCardRec was = read, now = edited;
    for (MemberCardRec* card : {&was, &now})
        if (card->uStatu == kCardExpired)
            card->uStatu = kCardNormal;
    // Who edited and the initials of the name set no condition: they follow the edit.
    const BoundStatement update = ChangedColumnsUpdate(CardColumns().ServerTable(), columns, key, was, now,
                                                       ", strEditDate=now()", {"uEditOper", "strEditOper", "strJianPin"});
    return m_db.ExecuteBoundOnOneRow(update, ChangedElsewhereText(QStringLiteral("书卡")));
}

int CCardStore::CountCardsWithNumber(int branchId, const QString& cardNo, int exceptId, int& count)
{
    // Locks the number's index range, so that a second desk giving the same number waits.
    auto result = m_db.QueryResult(StrFormat("select count(*) as num from memBkCards where uLibId=%d and strMemCId='%s'"
                                        " and uId<>%d for update;",
                                        branchId, m_db.EscapeString(cardNo).c_str(), exceptId),
                              1);
    // The server's code: a deadlock between two desks renumbering is run again, not reported.
    if (!result) {
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return code != 0 ? code : 1;
    }
    count = 0;
    if (auto row = result->FetchRow())
        count = row->GetInt("num");
    return 0;
}

int CCardStore::RenewCard(MemberCardRec& rec)
{
    const QString previous = rec.strExpDate;
    rec.strExpDate = rec.Rare().strNewExpDate;
    // A card cancelled meanwhile stays cancelled: a renewal never brings it back.
    static const BoundUpdate<MemberCardRec> renewal(CardColumns().ServerTable(),
                                                    CardColumns().Named({"uRenewTeacher", "uStatu", "uLeftTimes",
                                                                         "strExpDate"}),
                                                    CardColumns().Named({"uId", "uLibId"}),
                                                    ", strRenewDate=CURDATE(), strEditDate=now()",
                                                    StrFormat(" and uStatu<>%d", kCardClosed));
    const int rc =
        m_db.ExecuteBoundOnOneRow({renewal.Sql(), renewal.Texts(rec)}, ChangedElsewhereText(QStringLiteral("书卡")));
    if (rc != 0)
        rec.strExpDate = previous;
    return rc;
}

int CCardStore::CloseCard(const MemberCardRec& rec)
{
    // The status and who changed it, nothing else of the page's card: a renewal or an edit made
    // meanwhile stays. (A deposit goes back only from a row still held, so cancelling a card
    // cancelled already pays nothing twice.)
    static const BoundUpdate<MemberCardRec> close(CardColumns().ServerTable(),
                                                  CardColumns().Named({"uEditOper", "strEditOper"}),
                                                  CardColumns().Named({"uLibId", "uId"}),
                                                  StrFormat(", uStatu=%d, strEditDate=now()", kCardClosed).c_str());
    return m_db.ExecuteBound(close.Sql(), close.Texts(rec));
}

int CCardStore::LockCard(int branchId, int cardId, MemberCardRec& out)
{
    auto result =
        m_db.QueryResult(StrFormat("select * from memBkCards where uLibId=%d and uId=%d for update;", branchId, cardId), 1);
    if (!result) {
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return code != 0 ? code : 1;
    }
    auto row = result->FetchRow();
    if (!row) {
        m_db.SetLastError(ChangedElsewhereText(QStringLiteral("书卡")));
        return 1;
    }
    out = MemberCardRec::FromRemoteRow(*row);
    return 0;
}

int CCardStore::LockCardAsRead(const MemberCardRec& read, int readStatus, MemberCardRec& out)
{
    if (const int rc = LockCard(read.uLibId, read.uId, out); rc != 0)
        return rc;
    if (StoredCardStatus(out.uStatu) == StoredCardStatus(readStatus) && out.uTypeId == read.uTypeId)
        return 0;
    m_db.SetLastError(ChangedElsewhereText(QStringLiteral("书卡")));
    return 1;
}

namespace {
const ColumnSet<MemberCardRec>& ImportedCard()
{
    static const ColumnSet<MemberCardRec> columns = CardColumns().Select(kOnServer | kCardImported);
    return columns;
}
} // namespace

const char* CDBRemote::CardReplaceHead()
{
    static const std::string head = "replace into memBkCards(" + ImportedCard().List() + ", strEditDate) values";
    return head.c_str();
}

const char* CDBRemote::CardReplaceMarks()
{
    static const std::string marks = "(" + ImportedCard().Marks() + ", now())";
    return marks.c_str();
}

std::vector<std::string> CDBRemote::CardReplaceRow(const MemberCardRec& r)
{
    return ImportedCard().ServerTexts(r);
}

int CCardStore::ReplaceCard(const MemberCardRec& r)
{
    return m_db.ExecuteBound(CDBRemote::CardReplaceHead() + std::string(CDBRemote::CardReplaceMarks()) + ";", CDBRemote::CardReplaceRow(r));
}

int CCardStore::DeleteCard(int branchId, int cardId)
{
    if (cardId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的书卡"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from membkcards where uLibId=%d and uId=%d", branchId, cardId));
}

int CCardStore::DeleteAllCardsOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from membkcards where uLibId=%d", branchId));
}

int CCardStore::LoadActiveCards(RecordMap<MemberCardRec>& cards, int branchId)
{
    // Joined with the branch's card type and member; the member's password is not selected.
    // Member columns are named unqualified: no card or type column shares their names.
    return LoadCardsBySql(
        cards, StrFormat("select memBkCards.*, MemType.*, %s from memBkCards"
                         " left join MemType on MemType.mt_uId=memBkCards.uTypeId and MemType.mt_uLibId=memBkCards.uLibId"
                         " left join member on member.mem_uId=memBkCards.uMemId and member.mem_uLibId=memBkCards.uLibId"
                         " where memBkCards.uLibId=%d and memBkCards.uStatu<9",
                         kMemberColumns, branchId));
}

int CCardStore::LoadCardsBySql(RecordMap<MemberCardRec>& cards, const std::string& sql)
{
    OutputDebugText(RedactStatement(sql) + "\r\n");
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<MemberCardRec>(MemberCardRec::FromRemoteRow(*row));
        const int id = rec->uId;
        cards[id] = std::move(rec); // a later row of the same id takes the entry
    }
    return 0;
}

int CCardStore::ListCardsBySql(std::vector<std::unique_ptr<MemberCardRec>>& cards, const std::string& sql)
{
    return m_db.AppendRows(sql, cards);
}

