// The record of the moves on class memberships (t_baobanfx) and its reversal.
#include "data/store/moverecord.h"

#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/records/records_teacher.h"
#include "data/store/remote_school.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

#include <mysql.h>

namespace {

// ReadLines fetches these columns by name, so each one it reads must stand in this list. Add
// spells out its own list for the insert; a new column has to go into all three places.
const char* const kLineColumns = "uId, uCompId, uLibId, uHisId, uAct, uKind, uMemId, uClsId, uClsMemId, iLessons, iGift,"
                                 " iCut, iStatuFrom, iStatuTo, uCreated, uRefId, fMoney";

// The statement's own code, never 0 for a query that failed.
int FailureCode(CDBRemote& db)
{
    // mysql_errno speaks of the connection's latest call, so ask before another statement runs on
    // the handle. With no handle, or with no error noted there, the answer is 1.
    const int code = db.Handle() ? static_cast<int>(mysql_errno(db.Handle())) : 0;
    return code != 0 ? code : 1;
}

// Appends to lines without clearing them, oldest line first, which is the order ReverseMoveLines
// counts on. The where text goes into the statement as it stands; the callers here build it from
// integers only.
int ReadLines(CDBRemote& db, const std::string& where, std::vector<MoveLine>& lines)
{
    // A locking read: inside a move's transaction it sees the lines other desks committed since
    // the transaction began, and a desk adding to them waits.
    auto result = db.QueryResult(
        StrFormat("select %s from t_baobanfx where %s order by uId for update;", kLineColumns, where.c_str()), 1);
    // No result means the query failed. A query that finds nothing still has a result: it returns
    // 0 and adds no line.
    if (!result)
        return FailureCode(db);
    while (auto row = result->FetchRow()) {
        MoveLine l;
        l.id = row->GetInt("uId");
        l.companyId = row->GetInt("uCompId");
        l.branchId = row->GetInt("uLibId");
        l.historyId = row->GetInt("uHisId");
        l.act = static_cast<MoveAct>(row->GetInt("uAct"));
        // The number is cast unchecked. A kind without a case of its own in ReverseLine ends in
        // the refusal at that function's end.
        l.kind = static_cast<MoveLineKind>(row->GetInt("uKind"));
        l.memberId = row->GetInt("uMemId");
        l.classId = row->GetInt("uClsId");
        l.membershipId = row->GetInt("uClsMemId");
        l.lessons = row->GetInt("iLessons");
        l.gift = row->GetInt("iGift");
        l.cut = row->GetInt("iCut");
        l.statusFrom = row->GetInt("iStatuFrom");
        l.statusTo = row->GetInt("iStatuTo");
        l.created = row->GetInt("uCreated") != 0;
        l.refId = row->GetInt("uRefId");
        l.money = Money::FromColumnText(row->GetString("fMoney"));
        lines.push_back(l);
    }
    return 0;
}

bool Closed(int status)
{
    return status == kClsMemFinished || status == kClsMemTransferred || status == kClsMemWithdrawn;
}

// A line that took the membership out of its class, or brought it back from a withdrawal or a
// transfer (which an older row's withdrawal, written before the record, shows by).
bool LeavesClass(const MoveLine& l)
{
    if (l.kind != MoveLineKind::kMembership)
        return false;
    // Open to finished counts, finished to transferred does not by the first test, since both ends
    // are closed. The tests on statusFrom and cut catch the way back in.
    return (Closed(l.statusTo) && !Closed(l.statusFrom)) || l.statusFrom == kClsMemTransferred ||
           l.statusFrom == kClsMemWithdrawn || l.cut > 0;
}

QString LeftText(int status)
{
    // Meant for a closed status. Whatever is not withdrawn gets the text about a transfer or a
    // finish.
    if (status == kClsMemWithdrawn)
        return QStringLiteral("该班课在本次报班之后已退班，剩余课时和费用已经结清，不能删除或修改本次报班；如需更正请用课时矫正");
    return QStringLiteral("该班课在本次报班之后已转出或结业，剩余课时已经结转，请先删除之后的转班记录，再删除或修改本次报班");
}

// Takes the line's share off the membership as it stands now, not back to a stored old state, so
// what other moves added since is kept. Returns 1 with a text in error for a refusal, or a failed
// statement's code, which may leave error empty.
int ReverseMembershipLine(CDBRemote& store, const MoveLine& l, bool forCorrection, QString& error)
{
    ClassMemberRec m;
    int rc = CSchoolStore(store).LockMembership(l.branchId, l.membershipId, m);
    if (rc == 1) {
        error = QStringLiteral("报班记录已不存在");
        return 1;
    }
    if (rc != 0)
        return FailureCode(store);
    int code = 0;
    const QString why = MembershipLineRefusal(store, l, m, forCorrection, code);
    // The code comes before the text: after a failed query the text is empty too and would
    // otherwise pass for permission.
    if (code != 0)
        return code;
    if (!why.isEmpty()) {
        error = why;
        return 1;
    }
    // The cut is given back as the move's own lessons go: with a total of 18, 10 lessons and a cut
    // of 12, the total becomes 18 - 10 + 12 = 20.
    const int total = m.uTotalKeShi - l.lessons + l.cut;
    const int gift = m.uZengSongKeci - l.gift;
    // The old status returns only while the membership still has the status this move gave it. A
    // negative statusFrom names no status to go back to, so the present one stays.
    int status = l.statusFrom >= 0 && m.uStatu == l.statusTo ? l.statusFrom : m.uStatu;
    // A membership this move reopened closes again only with nothing left on it: lessons that
    // other moves brought since keep it open.
    if (Closed(l.statusFrom) && l.statusFrom != kClsMemWithdrawn && total > m.uCostTimes)
        status = m.uStatu;
    // Only a row this move created may go, and only with no lessons left in its total and none
    // used. Otherwise other moves or attended lessons still hang on it, and it is updated instead.
    if (l.created && total == 0 && m.uCostTimes == 0)
        return store.ExecuteUtf8(
            StrFormat("delete from t_clsmem where uLibId=%d and uId=%d;", l.branchId, l.membershipId));
    return store.ExecuteUtf8(StrFormat("update t_clsmem set uTotalKeShi=%d, uZengSongKeci=%d, uStatu=%d, editDate=now()"
                                       " where uLibId=%d and uId=%d;",
                                       total, gift, status, l.branchId, l.membershipId));
}

// Undoes one line by its kind. It leaves the line's own record in place; ReverseMoveLines deletes
// that after a success.
int ReverseLine(CDBRemote& store, const MoveLine& l, const TeacherRec& oper, const QString& memoPrefix,
                bool forCorrection, QString& error)
{
    switch (l.kind) {
    case MoveLineKind::kMembership:
        return ReverseMembershipLine(store, l, forCorrection, error);
    case MoveLineKind::kJournal:
        // For a journal line refId is the uLiuShuiId that AddPayment stored.
        return ReverseCashFlowEntry(store, l.refId, l.memberId, memoPrefix, oper, error);
    case MoveLineKind::kArrearsPaid: {
        // Makes the debt open again by emptying its pay date. The test on strPayDate keeps a debt
        // that is already open from matching.
        const int rc = store.ExecuteOnOneRow(
            StrFormat("update qiankuan set strPayDate='', uPayTeacher=0 where uCompId=%d and id=%d and strPayDate<>'';",
                      l.companyId, l.refId),
            QStringLiteral("找不到补交的欠费记录"));
        if (rc != 0)
            error = store.GetLastErrorText();
        return rc;
    }
    case MoveLineKind::kArrearsOpened: {
        // Owed for lessons that go: nothing is payable for them any more.
        const int rc = store.ExecuteOnOneRow(
            StrFormat("delete from qiankuan where uCompId=%d and id=%d and strPayDate='';", l.companyId, l.refId),
            QStringLiteral("该报班的欠费已由其他操作补交，无法自动撤销，请联系系统厂商处理"));
        if (rc != 0)
            error = store.GetLastErrorText();
        return rc;
    }
    case MoveLineKind::kBalance: {
        // A refund into the balance is taken back only while the balance still holds it.
        const std::string amount = l.money.StatementText();
        // Test and subtraction are one statement, so no other desk can spend the money between
        // them. With a balance of 50 and an amount of 80 no row matches, and the text names the
        // 80.
        const int rc = store.ExecuteOnOneRow(
            StrFormat("update member set mem_dYuE=mem_dYuE - (%s) where mem_dYuE >= (%s) and %s;", amount.c_str(),
                      amount.c_str(), CompanyMemberTerm(l.companyId, l.branchId, l.memberId).c_str()),
            QStringLiteral("学员余额已不足%1元，退到余额的款项已被使用，请先为学员充值再删除或修改").arg(l.money.Text()));
        if (rc != 0)
            error = store.GetLastErrorText();
        return rc;
    }
    case MoveLineKind::kCard:
    case MoveLineKind::kDeposit:
        break;
    }
    // ReverseMoveLines refuses these two kinds before it starts; this covers them here as well,
    // along with a number that matches no case.
    error = QStringLiteral("该报班记录包含书卡押金或书卡月数，无法自动撤销");
    return 1;
}

} // namespace

// Fills in only who, where and which move. Lessons, gift, cut, statuses and money keep MoveLine's
// defaults until the caller sets them, and nothing is written before Add.
MoveLine MembershipLine(const ClassMemberRec& rec, int historyId, MoveAct act)
{
    MoveLine l;
    l.companyId = rec.uCompId;
    l.branchId = rec.uLibId;
    l.historyId = historyId;
    l.act = act;
    l.kind = MoveLineKind::kMembership;
    l.memberId = rec.uMemId;
    l.classId = rec.uClsId;
    l.membershipId = rec.uId;
    return l;
}

Money UndoneAmount(const PaymentRec& pay)
{
    // fQianKuan is left out because AddPayment records it on a line of its own: fXianJin 300, fYuE
    // 200 and fQianKuan 100 give 500 here.
    return pay.fXianJin + pay.fYuE + pay.fZfb + pay.fWx + pay.fXyk + pay.fJjk;
}

int CMoveRecordStore::Add(MoveLine& l)
{
    const int rc = m_db.ExecuteUtf8(StrFormat(
        "insert into t_baobanfx(uCompId, uLibId, uHisId, uAct, uKind, uMemId, uClsId, uClsMemId, iLessons, iGift, iCut,"
        " iStatuFrom, iStatuTo, uCreated, uRefId, fMoney, addDate) values(%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d,"
        " %d, %d, %d, %s, now());",
        l.companyId, l.branchId, l.historyId, static_cast<int>(l.act), static_cast<int>(l.kind), l.memberId, l.classId,
        l.membershipId, l.lessons, l.gift, l.cut, l.statusFrom, l.statusTo, l.created ? 1 : 0, l.refId,
        l.money.StatementText().c_str()));
    // The id must be read before the next insert on this connection replaces it.
    // MembershipLineRefusal compares these ids to tell which line came later.
    if (rc == 0)
        l.id = static_cast<int>(mysql_insert_id(m_db.Handle()));
    return rc;
}

// Writes up to two lines from copies of base, the journal entry first and then the debt; an id of
// 0 means there is none. If the second insert fails the first is not taken back here, so the
// caller has to roll back.
int CMoveRecordStore::AddPayment(const MoveLine& base, const PaymentRec& pay)
{
    if (pay.uLiuShuiId != 0) {
        MoveLine l = base;
        l.kind = MoveLineKind::kJournal;
        l.refId = pay.uLiuShuiId;
        l.money = UndoneAmount(pay);
        if (const int rc = Add(l); rc != 0)
            return rc;
    }
    if (pay.uQianKuanId != 0) {
        MoveLine l = base;
        l.kind = MoveLineKind::kArrearsOpened;
        l.refId = pay.uQianKuanId;
        l.money = pay.fQianKuan;
        return Add(l);
    }
    return 0;
}

int CMoveRecordStore::ListOfHistory(int companyId, int historyId, std::vector<MoveLine>& lines)
{
    // The lines of one move, locked and oldest first, as ReverseMoveLines needs them.
    return ReadLines(m_db, StrFormat("uCompId=%d and uHisId=%d", companyId, historyId), lines);
}

int CMoveRecordStore::ListOfMembership(int companyId, int membershipId, std::vector<MoveLine>& lines)
{
    // Spans all histories of the membership, which lets MembershipLineRefusal find moves made
    // after the one being undone.
    return ReadLines(m_db, StrFormat("uCompId=%d and uClsMemId=%d", companyId, membershipId), lines);
}

int CMoveRecordStore::ListOfMember(int companyId, int memberId, std::vector<MoveLine>& lines)
{
    return ReadLines(m_db, StrFormat("uCompId=%d and uMemId=%d", companyId, memberId), lines);
}

int CMoveRecordStore::HistoryOfArrears(int companyId, int arrearsId, int& historyId)
{
    std::vector<MoveLine> lines;
    // Set to 0 first, so a return of 0 with historyId 0 means that no recorded move opened this
    // debt. If several lines match, the one with the lowest id decides.
    historyId = 0;
    const int rc = ReadLines(
        m_db, StrFormat("uCompId=%d and uKind=%d and uRefId=%d", companyId, static_cast<int>(MoveLineKind::kArrearsOpened), arrearsId),
        lines);
    if (rc == 0 && !lines.empty())
        historyId = lines.front().historyId;
    return rc;
}

int CMoveRecordStore::DeleteLine(int companyId, int lineId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from t_baobanfx where uCompId=%d and uId=%d;", companyId, lineId));
}

int CMoveRecordStore::DeleteOfHistory(int companyId, int historyId)
{
    // Drops the records only; what the moves did to memberships, debts and balances stays as it
    // is.
    return m_db.ExecuteUtf8(StrFormat("delete from t_baobanfx where uCompId=%d and uHisId=%d;", companyId, historyId));
}

// An empty text means yes only when code is 0. m must be the row as it stands now, best locked as
// ReverseMembershipLine does it. A correction skips the checks on used and later added lessons,
// but a membership closed by another move, or a later leaving move, still stops it.
QString MembershipLineRefusal(CDBRemote& store, const MoveLine& line, const ClassMemberRec& m, bool forCorrection,
                              int& code)
{
    code = 0;
    // Closed now, and not by this move itself.
    if (m.uStatu == kClsMemWithdrawn && line.statusTo != kClsMemWithdrawn && !forCorrection)
        return QStringLiteral("已退班的学员不能删除报班历史");
    // A status equal to statusTo passes, so a move that closed the membership itself can be
    // undone.
    if (Closed(m.uStatu) && m.uStatu != line.statusTo)
        return LeftText(m.uStatu);
    std::vector<MoveLine> later;
    // The membership's own company goes first; the line's stands in when m carries none.
    if (int rc = CMoveRecordStore(store).ListOfMembership(m.uCompId != 0 ? m.uCompId : line.companyId, m.uId, later);
        rc != 0) {
        code = rc;
        return QString();
    }
    for (const MoveLine& l : later)
        if (l.id > line.id && l.historyId != line.historyId && LeavesClass(l))
            return LeftText(Closed(l.statusTo) ? l.statusTo : l.statusFrom);
    // The lessons to take off must all be left; those a withdrawal refunded do not count.
    const int after = m.uTotalKeShi - line.lessons;
    // With a total of 30 and a line of 10, 20 remain: 20 used lessons pass, 22 do not.
    if (!forCorrection && after < m.uCostTimes)
        return QStringLiteral("该班级已经上过课，不能删除");
    // They come back with the withdrawn state only while nothing else was added to the
    // reopened membership since.
    if (!forCorrection && line.cut > 0 && after > m.uCostTimes)
        return QStringLiteral("本次报班重新开启了已退班的班课，之后又有课时加入，请先删除之后的报班或转赠记录");
    return QString();
}

// Expects the lines oldest first and opens no transaction itself. It stops at the first failure
// with the later lines already undone, so the caller must roll back on a nonzero return.
int ReverseMoveLines(CDBRemote& store, const std::vector<MoveLine>& lines, const TeacherRec& oper,
                     const QString& memoPrefix, bool forCorrection, QString& error)
{
    // What cannot be reversed at all is said before anything moves.
    for (const MoveLine& l : lines)
        if (l.kind == MoveLineKind::kCard || l.kind == MoveLineKind::kDeposit) {
            error = QStringLiteral("该报班记录包含书卡押金或书卡月数，无法自动撤销");
            return 1;
        }
    // Newest first, so that each line meets the status it left behind. For moves A to B and then B
    // to C, going back gives B and then A; going forward, the first line would find C instead of
    // B, change nothing, and the end would be B.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (int rc = ReverseLine(store, *it, oper, memoPrefix, forCorrection, error); rc != 0)
            return rc;
        // Deleted in step with its reversal, so a line that has been undone cannot be read and
        // undone a second time.
        if (int rc = CMoveRecordStore(store).DeleteLine(it->companyId, it->id); rc != 0)
            return rc;
    }
    return 0;
}
