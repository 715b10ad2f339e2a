/*
 * Composes one SQL statement per call about a branch's copies, loans, cards, members or wishes;
 * only the publisher look-up has no branch filter. The lists go through the area stores, built for
 * the call over the same connection, which run the statement and fill the caller's list. The
 * reminder lists take today from the caller instead of asking the server, so one date governs the
 * whole statement. The wish update and the copy lock guard against other desks: one by the status
 * read earlier, the other by a row lock.
 */
#include "data/store/librarystore.h"

#include "data/store/birthdaywindow.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_catalog.h"
#include "data/records/records_members.h"
#include "data/store/bookstore.h"
#include "data/store/cardstore.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"

namespace {

std::string Day(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace

int CLibraryStore::FindPressByName(const QString& name, int& id)
{
    // Cleared first, so that a failed query leaves 0 and not the caller's old value. Among
    // publishers of the same name the lowest id wins.
    id = 0;
    QString text;
    const int rc = m_db.QueryText(
        StrFormat("select ps_uId from press where ps_strName='%s' order by ps_uId limit 1;", m_db.EscapeString(name).c_str()),
        text);
    if (rc != 0)
        return rc;
    id = StrictAtoiW(text);
    return 0;
}

int CLibraryStore::ListOpenLoansOfCopy(int branchId, int copyId, std::vector<std::unique_ptr<BorrowRec>>& loans)
{
    return CCirculationStore(m_db).ListBorrowsBySql(
        loans, StrFormat("select * from bkbrow where bkbor_uLibId=%d and bkbor_uBkId=%d and bkbor_uBkStau in (3,4)"
                         " order by bkbor_uLsh;",
                         branchId, copyId));
}

int CLibraryStore::ReadMemberBalance(int branchId, int memberId, QString& balance)
{
    return m_db.QueryText(StrFormat("select mem_dYuE from member where mem_uLibId=%d and mem_uId=%d;", branchId, memberId),
                          balance);
}

int CLibraryStore::ListNeverBorrowedCopies(int branchId, std::vector<std::unique_ptr<LibBookRec>>& list)
{
    return CBookStore(m_db).ListCopiesBySql(
        list, StrFormat("select * from libbook where lbk_uLibId=%d and lbk_uBrowTimes=0 order by lbk_uId;", branchId));
}

// The comparison is strict: with today 2024-05-10 and days 7, a loan due 05-03 is left out and one
// due 05-02 is listed with days = 8. The left join keeps loans whose member has no card here.
int CLibraryStore::ListOverdueLoans(int branchId, int days, const QDate& today,
                                    std::vector<std::unique_ptr<BorrowRec>>& list)
{
    // The phone of the member's card in this branch; a member with two cards here shows twice.
    const std::string sql = StrFormat(
        "select bkbrow.bkbor_uLsh, bkbor_strMemCId, bkbor_strMemName, bkbor_uMemId, bkbor_strBkName,"
        " bkbor_strBkTiaoMa, bkbor_strYHuanDate, bkbor_strBrowDate, c.strMemPhone,"
        " datediff('%s', bkbor_strYHuanDate) as days from bkbrow"
        " left join membkcards c on c.uLibId=%d and c.uMemId=bkbrow.bkbor_uMemId"
        " where bkbor_uLibId=%d and bkbor_uBkStau>2 and bkbor_uBkStau<5"
        " and bkbor_strYHuanDate < date_sub('%s', interval %d day) order by bkbor_strYHuanDate, bkbor_uLsh;",
        Day(today).c_str(), branchId, branchId, Day(today).c_str(), days);
    OutputDebugText(sql + "\r\n");
    return CCirculationStore(m_db).ListBorrowsBySql(list, sql);
}

// Cards already expired are listed too. With today 2024-05-10 and days 7, an expiry of 05-16 is in
// and 05-17 is not. The brackets around the two tests keep the branch and status filters over
// both; a card without a type row can qualify by its expiry only.
int CLibraryStore::ListExpiringCards(int branchId, int days, int times, const QDate& today,
                                     std::vector<std::unique_ptr<MemberCardRec>>& list)
{
    const std::string sql = StrFormat("select membkcards.* from membkcards"
                                      " left join memtype mt on mt.mt_uLibId=%d and mt.mt_uId=membkcards.uTypeId"
                                      " where membkcards.uLibId=%d and membkcards.uStatu<9 and"
                                      " (membkcards.strExpDate < date_add('%s', interval %d day) or"
                                      " (mt.mt_uShouFeiMode=1 and membkcards.uLeftTimes < %d)) order by"
                                      " membkcards.strExpDate, membkcards.uId;",
                                      branchId, branchId, Day(today).c_str(), days, times);
    OutputDebugText(sql + "\r\n");
    return CCardStore(m_db).ListCardsBySql(list, sql);
}

// From 12-28 with days 7 the condition is >= '12-28' or <= '01-04', bracketed so that the branch
// filter covers both halves. It goes in as an argument, so its own percent signs are not read as
// formats.
int CLibraryStore::ListBirthdayMembers(int branchId, int days, const QDate& today,
                                       std::vector<std::unique_ptr<MemberRec>>& list)
{
    return CMemberStore(m_db).ListMembersBySql(
        list, StrFormat("select mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strPhone, mem_uSex,"
                        " mem_strBirth, mem_strAddDate from member where mem_uLibId=%d and %s order by mem_uId;",
                        branchId, BirthdayWindowCondition(today, days).c_str()));
}

// A title with no copy of status below 5 has no row in n, hence the null test beside the
// comparison. With below 2, a title with one such copy is listed, one with two is not.
int CLibraryStore::ListLowStockBooks(int branchId, int below, std::vector<std::unique_ptr<LibBookRec>>& list)
{
    return CBookStore(m_db).ListCopiesBySql(
        list, StrFormat("select distinct b.bk_strName, b.bk_strISBN, b.bk_strAuthor, b.bk_dPrice, n.lNum from libbook b"
                        " left join (select lbk_uPubBkId, count(*) as lNum from libbook where lbk_uLibId=%d and"
                        " lbk_uBkStatu<5 group by lbk_uPubBkId) n on n.lbk_uPubBkId=b.lbk_uPubBkId"
                        " where b.lbk_uLibId=%d and (n.lNum < %d or n.lNum is null);",
                        branchId, branchId, below));
}

// The status read with the wish is part of the where clause, so a wish that has since moved on
// matches no row and keeps its state.
int CLibraryStore::SetWishStatus(const PurchaseWishRec& wish, int to, const QString& editor, const QString& moved)
{
    return m_db.ExecuteOnOneRow(
        StrFormat("update bkHope set uStatu=%d, editDate=now(), strEditOper='%s' where uLib=%d and uId=%d and uStatu=%d;",
                  to, m_db.EscapeString(editor).c_str(), wish.uLib, wish.uId, wish.uStatu),
        moved);
}

// The row lock lasts only as long as the caller's transaction, so one must be open for the answer
// to stay true. The hold is judged by the server's clock: at 12:00 with holdMinutes 10, a lock
// time of 11:50 still counts.
int CLibraryStore::LockCopyForTransfer(int branchId, int copyId, int heldStatus, int holdMinutes, LockedCopy& out)
{
    out = LockedCopy();
    auto result = m_db.QueryResult(
        StrFormat("select libbook.*, (lbk_uBkStatu=%d and lbk_tmLockTime >= SUBDATE(now(), INTERVAL %d MINUTE)) as"
                  " bHeldNow, (select count(*) from bkbrow where bkbor_uLibId=%d and bkbor_uBkId=%d and"
                  " bkbor_uBkStau=%d) as nOrdered, (select count(*) from bkbrow where bkbor_uLibId=%d and"
                  " bkbor_uBkId=%d and bkbor_uBkStau in (%d,%d)) as nOut from libbook where lbk_uLibId=%d and"
                  " lbk_uId=%d for update;",
                  heldStatus, holdMinutes, branchId, copyId, kBorrowOrderedOnline, branchId, copyId, kBorrowLent,
                  kBorrowReturnAnnounced, branchId, copyId),
        1);
    if (!result)
        return 1;
    // A missing copy also returns 0, with found left false, so callers must test found as well as
    // the code.
    auto row = result->FetchRow();
    if (!row)
        return 0;
    out.found = true;
    out.copy = LibBookRec::FromRemoteRow(*row);
    out.copy.lbk_hasPic = row->GetInt("lbk_hasPic");
    out.heldNow = row->GetInt("bHeldNow") != 0;
    out.ordered = row->GetInt("nOrdered");
    out.out = row->GetInt("nOut");
    return 0;
}
