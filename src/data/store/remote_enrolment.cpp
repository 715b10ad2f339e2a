// Class memberships, the enrolment history, attendance and the operation log of the school.
#include "data/records/columntable.h"
#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/records/records_teacher.h"
#include "data/store/remote_school.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/moneystore.h"
#include "data/store/moverecord.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"

#include <QFile>

#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace {
// A date of the record, or now when it has none.
constexpr const char* kDateOrNowMark = "COALESCE(NULLIF(?,''), now())";

// Linked history rows are undone first; a chain this deep is a loop in the data.
constexpr int kMaxLinkedUndo = 8;

// The repair's own log: appended silently, since the repair never shows a message.
void AppendRepairLog(const std::string& line)
{
    QFile file(g_appDir + QStringLiteral("tssss.txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.data(), static_cast<qint64>(line.size()));
}

int UndoEnrolmentAt(CDBRemote& store, const ClassMemberRec& h, int depth, const TeacherRec& oper, QString& error);
int RecordEnrolment(CDBRemote& db, MoveLine& line, const ClassMemberRec& written);
} // namespace

// ---- class memberships ----

std::unique_ptr<ClassMemberRec> CSchoolStore::GetClassMember(int classId, int memberId)
{
    auto result = m_db.QueryResult(StrFormat("select * from t_clsMem where  uClsId=%d and uMemId=%d;", classId, memberId), 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return std::make_unique<ClassMemberRec>(ClassMemberRec::FromRemoteRow(*row));
}

int CSchoolStore::LoadClassMembers(std::map<int, std::unique_ptr<ClassMemberRec>>& members, int branchId, int classId)
{
    return LoadClassMembersBySql(
        members, StrFormat("SELECT * from t_clsmem where uLibId = %d and uStatu < 3 and uClsId=%d ;", branchId, classId));
}

int CSchoolStore::LoadClassMembersOfMember(std::map<int, std::unique_ptr<ClassMemberRec>>& members, int companyId,
                                         int memberId)
{
    return LoadClassMembersBySql(
        members, StrFormat("select * from t_clsMem where uCompId=%d and uMemId=%d;", companyId, memberId));
}

int CSchoolStore::LoadClassMembersBySql(std::map<int, std::unique_ptr<ClassMemberRec>>& members, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    // (student, class) -> id of the row retained from this result.
    std::unordered_map<std::uint64_t, int> retained;
    retained.reserve(static_cast<size_t>(std::max(result->nRows, 0)));
    while (auto row = result->FetchRow()) {
        auto b = std::make_unique<ClassMemberRec>();
        ClassMemberRec::ReadRemoteRow(*row, *b);
        const std::uint64_t pair = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(b->uMemId)) << 32) |
                                   static_cast<std::uint32_t>(b->uClsId);
        auto it = retained.find(pair);
        if (it == retained.end()) {
            retained.emplace(pair, b->uId);
            const int id = b->uId;
            members[id] = std::move(b);
            continue;
        }
        auto k = members.find(it->second);
        if (k == members.end())
            continue;
        const ClassMemberRec& kept = *k->second;
        const bool replace = kept.uCostTimes == 0 && b->uCostTimes < b->uTotalKeShi &&
                             (b->uCostTimes > 0 || b->addDate < kept.addDate);
        if (!replace)
            continue;
        members.erase(k);
        it->second = b->uId;
        const int id = b->uId;
        members[id] = std::move(b);
    }
    return 0;
}

int CSchoolStore::ListClassMembersBySql(std::vector<std::unique_ptr<ClassMemberRec>>& list, const std::string& sql)
{
    return m_db.AppendRows(sql, list);
}

int CSchoolStore::ListLowHoursClassMembers(std::vector<std::unique_ptr<ClassMemberRec>>& list, int branchId,
                                           int threshold)
{
    if (threshold <= 0 || threshold > 100)
        threshold = 5;
    auto result = m_db.QueryResult(
        StrFormat("select m.*, m.uTotalKeShi - m.uCostTimes as uLeftCnt, c.uClassId as clsId,"
                  " c.uTeacherId as clsTeacherId, c.strTeacher as clsTeacher from t_clsmem m"
                  " left join t_class c on c.uClassId = m.uClsId"
                  " where m.uLibId=%d and m.uStatu=0 and m.uTotalKeShi - m.uCostTimes < %d order by m.uClsId, m.uId;",
                  branchId, threshold),
        1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<ClassMemberRec>(ClassMemberRec::FromRemoteRow(*row));
        if (row->GetInt("clsId") != 0) {
            rec->uTeacher = row->GetInt("clsTeacherId");
            rec->strTeacher = row->GetString("clsTeacher");
        }
        list.push_back(std::move(rec));
    }
    return 0;
}

int CSchoolStore::UpdateClassMember(ClassMemberRec& r)
{
    if (r.uBaoBanType == kEnrolTakenOut && r.uTotalKeShi - r.uCostTimes <= 0)
        r.uStatu = kClsMemFinished;
    static const BoundUpdate<ClassMemberRec> update(ClassMemberColumns().ServerTable(),
                                                    ClassMemberColumns().Select(kOnServer | kClassMemberEdited),
                                                    ClassMemberColumns().Named({"uLibId", "uId"}), ", editDate=now()");
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

int CSchoolStore::EnrolInClass(ClassMemberRec& e)
{
    ClassMemberRec written = e;
    const int rc = RunTransaction(m_db, [&] {
        written = e;
        // Two desks may enrol the student at once: the look-up locks the membership (or the place
        // where it would go), the key on (class, student) lets only one row in, and the lessons are
        // added to what the row holds rather than written as read.
        for (int pass = 0;; ++pass) {
            std::unique_ptr<ClassMemberRec> existing;
            {
                // A failed look-up must not read as "no row yet".
                auto result = m_db.QueryResult(
                    StrFormat("select * from t_clsMem where  uClsId=%d and uMemId=%d for update;", e.uClsId, e.uMemId),
                    1);
                if (!result) {
                    const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
                    return code != 0 ? code : 1;
                }
                if (auto row = result->FetchRow())
                    existing = std::make_unique<ClassMemberRec>(ClassMemberRec::FromRemoteRow(*row));
            }
            if (existing)
                return AddToClassMembership(*existing, written);
            written.uCostTimes = 0;
            // The gift lessons count with the others; none taken yet. Dated by the record, else now.
            static const ColumnSet<ClassMemberRec> added = ClassMemberColumns().Select(kOnServer | kClassMemberAdded);
            static const std::string insert = "insert into t_clsmem(" + added.List() + ",editDate,addDate) values(" +
                                              added.Marks() + ",now()," + kDateOrNowMark + ");";
            ClassMemberRec row = e;
            row.uTotalKeShi = e.uTotalKeShi + e.uZengSongKeci;
            row.uCostTimes = 0;
            std::vector<std::string> texts = added.ServerTexts(row);
            texts.push_back(WideToUtf8(e.addDate));
            int rc = m_db.ExecuteBound(insert, texts);
            // The other desk's membership came in first: add to it instead.
            if (rc == ER_DUP_ENTRY && pass == 0)
                continue;
            if (rc != 0)
                return rc;
            written.uId = static_cast<int>(mysql_insert_id(m_db.Handle()));
            if (e.addDate.isEmpty()) {
                QString now;
                if (m_db.GetServerTime(now) == 0)
                    written.addDate = now;
            }
            if ((rc = AddEnrolmentHistory(written)) != 0)
                return rc;
            MoveLine line = MembershipLine(written, written.uHisId, MoveAct::kEnrolment);
            line.lessons = row.uTotalKeShi;
            line.gift = row.uZengSongKeci;
            line.created = true;
            line.statusTo = row.uStatu;
            return RecordEnrolment(m_db, line, written);
        }
    });
    if (rc != 0)
        return rc;
    e = written;
    return 0;
}

int CSchoolStore::AddToClassMembership(const ClassMemberRec& r, ClassMemberRec& written)
{
    const int n = written.uTotalKeShi + written.uZengSongKeci;
    const bool takenOut = written.uBaoBanType == kEnrolTakenOut;
    // A withdrawal refunded the lessons left, a transfer moved them: a membership reopened holds
    // only what it was not paid back for.
    const int cut = !takenOut && (r.uStatu == kClsMemTransferred || r.uStatu == kClsMemWithdrawn)
                        ? std::max(r.uTotalKeShi - r.uCostTimes, 0)
                        : 0;
    const int delta = (takenOut ? -n : n) - cut;
    // Lessons back on a paused, finished, transferred or withdrawn membership reopen it. A
    // take-out only takes its lessons: a student who gave away all that was left stays a
    // member of the class until someone closes the membership.
    const std::string status =
        takenOut ? std::string("uStatu")
                 : StrFormat("IF(uTotalKeShi+uZengSongKeci>uCostTimes and uStatu>%d, %d, uStatu)", kClsMemArrears,
                             kClsMemNormal);
    // The columns are set from left to right: the status sees the new lessons.
    int rc = m_db.ExecuteUtf8(StrFormat("update t_clsmem set uTotalKeShi=uTotalKeShi+(%d), uStatu=%s, strRemark='%s',"
                                   " editDate=now(), uEditOper=%d, strEditOper='%s' where uLibId=%d and uId=%d;",
                                   delta, status.c_str(), m_db.EscapeString(written.strRemark).c_str(),
                                   written.uAddOper, m_db.EscapeString(written.strAddOper).c_str(), r.uLibId, r.uId));
    if (rc != 0)
        return rc;
    // The row was locked when read: what the statement made of it follows from the read.
    const int total = r.uTotalKeShi + delta;
    const int statusAfter =
        !takenOut && total + r.uZengSongKeci > r.uCostTimes && r.uStatu > kClsMemArrears ? kClsMemNormal : r.uStatu;
    written.uId = r.uId;
    written.uStatu = statusAfter;
    if (written.uBaoBanType == kEnrolFirst) {
        auto history = m_db.QueryResult(StrFormat("SELECT  uTotalKeShi,uBaoBanType FROM t_baobanhis WHERE uMemId=%d and"
                                             " uClsId=%d;",
                                             written.uMemId, written.uClsId),
                                   1);
        if (!history)
            return 1;
        while (auto row = history->FetchRow()) {
            const int type = row->GetInt("uBaoBanType");
            if (type == kEnrolRenewal || (type == kEnrolFirst && row->GetInt("uTotalKeShi") > 6)) {
                written.uBaoBanType = kEnrolRenewal;
                break;
            }
        }
    }
    if ((rc = AddEnrolmentHistory(written)) != 0)
        return rc;
    MoveLine line = MembershipLine(r, written.uHisId, MoveAct::kEnrolment);
    line.lessons = delta + cut;
    line.cut = cut;
    line.statusFrom = r.uStatu;
    line.statusTo = statusAfter;
    return RecordEnrolment(m_db, line, written);
}

int CSchoolStore::CountClassMembersAndTrials(int branchId, int classId)
{
    const char* const tables[] = {"t_clsMem", "t_shiting"};
    int total = 0;
    for (const char* table : tables) {
        const std::string sql =
            classId == 0 ? StrFormat("select count(*) as cnt from %s where uLibId=%d;", table, branchId)
                         : StrFormat("select count(*) as cnt from %s where uLibId=%d and uClsId=%d lock in share mode;", table, branchId,
                                     classId);
        auto result = m_db.QueryResult(sql, 1);
        if (!result)
            return -1;
        if (auto row = result->FetchRow())
            total += row->GetInt("cnt");
    }
    return total;
}

// ---- enrolment history ----

int CSchoolStore::AddEnrolmentHistory(ClassMemberRec& r)
{
    r.uMode = r.uClsMonths != 0 ? 1 : 0;
    const int sign = r.uBaoBanType == kEnrolTakenOut ? -1 : 1;
    // Dated like its membership: an imported enrolment on its payment day, else now. A take-out
    // is stored with its tuition and lessons negated.
    static const ColumnSet<ClassMemberRec> values =
        EnrolmentHistoryColumns().Select(kOnServer, kEnrolmentUnwritten);
    static const std::string insert =
        "insert into t_baobanhis(" + values.List() + ",addDate) values(" + values.Marks() + "," + kDateOrNowMark + ");";
    ClassMemberRec row = r;
    row.uXueFei = sign * r.uXueFei;
    row.uTotalKeShi = sign * r.uTotalKeShi;
    row.uZengSongKeci = sign * r.uZengSongKeci;
    std::vector<std::string> texts = values.ServerTexts(row);
    texts.push_back(WideToUtf8(r.addDate));
    const int rc = m_db.ExecuteBound(insert, texts);
    if (rc != 0)
        return rc;
    r.uHisId = static_cast<int>(mysql_insert_id(m_db.Handle()));
    return 0;
}

std::unique_ptr<ClassMemberRec> CSchoolStore::GetEnrolment(int historyId)
{
    auto result = m_db.QueryResult(StrFormat("select * from t_baobanhis where uId=%d;", historyId), 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return std::make_unique<ClassMemberRec>(ClassMemberRec::FromRemoteRow(*row));
}

int CSchoolStore::LockEnrolment(int historyId, ClassMemberRec& out)
{
    auto result = m_db.QueryResult(StrFormat("select * from t_baobanhis where uId=%d for update;", historyId), 1);
    if (!result) {
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return code != 0 ? code : 1;
    }
    auto row = result->FetchRow();
    if (!row) {
        m_db.SetLastError(QStringLiteral("该报班记录已被删除"));
        return 1;
    }
    out = ClassMemberRec::FromRemoteRow(*row);
    return 0;
}

namespace {
// The membership line of an enrolment, and the payment its row names already (an imported
// enrolment's), on record.
int RecordEnrolment(CDBRemote& db, MoveLine& line, const ClassMemberRec& written)
{
    if (int rc = CMoveRecordStore(db).Add(line); rc != 0 || written.uFkId == 0)
        return rc;
    QString amount;
    if (int rc = db.QueryText(StrFormat("select ls_fXianJin+ls_fYuE+ls_fZfb+ls_fWx+ls_fXyk+ls_fJjk from liushui where"
                                        " ls_uId=%d;",
                                        written.uFkId),
                              amount);
        rc != 0)
        return rc;
    MoveLine paid = line;
    paid.kind = MoveLineKind::kJournal;
    paid.refId = written.uFkId;
    paid.lessons = paid.gift = paid.cut = 0;
    paid.statusFrom = paid.statusTo = -1;
    paid.created = false;
    paid.money = Money::FromColumnText(amount);
    return CMoveRecordStore(db).Add(paid);
}

// The linked row (a referral gift, the transfer-out of a transfer), undone after its row.
int UndoLinkedEnrolment(CDBRemote& store, const ClassMemberRec& h, int depth, const TeacherRec& oper, QString& error)
{
    if (h.uTuiJHisId == 0 || h.uTuiJHisId == h.uId)
        return 0;
    auto linked = CSchoolStore(store).GetEnrolment(h.uTuiJHisId);
    return linked ? UndoEnrolmentAt(store, *linked, depth + 1, oper, error) : 0;
}

int UndoRecordedEnrolment(CDBRemote& store, const ClassMemberRec& h, const std::vector<MoveLine>& lines, int depth,
                          const TeacherRec& oper, QString& error)
{
    int rc = ReverseMoveLines(store, lines, oper, QStringLiteral("撤销报班 "), false, error);
    if (rc == 0)
        rc = UndoLinkedEnrolment(store, h, depth, oper, error);
    if (rc == 0)
        rc = store.ExecuteUtf8(StrFormat("delete from t_baobanhis where uId=%d;", h.uId));
    return rc;
}

// A row older than the record is undone from its own columns, which are exact only while its
// membership has stayed in its class, owes nothing and keeps the lessons the row added.
int RefuseUntracedUndo(CDBRemote& store, const ClassMemberRec& h, QString& error)
{
    ClassMemberRec m;
    const int found = CSchoolStore(store).LockMembershipOfClass(h.uClsId, h.uMemId, m);
    if (found > 1)
        return found;
    if (found == 1)
        return 0;
    MoveLine asOld = MembershipLine(m, h.uId, MoveAct::kEnrolment);
    asOld.lessons = h.uTotalKeShi + h.uZengSongKeci;
    asOld.statusTo = m.uStatu == kClsMemWithdrawn ? -1 : m.uStatu;
    int code = 0;
    QString why = MembershipLineRefusal(store, asOld, m, false, code);
    if (code != 0)
        return code;
    if (why.isEmpty()) {
        // The row does not say which arrears it opened, nor whether they were paid.
        QString owed;
        if (int rc = store.QueryText(StrFormat("select count(*) from qiankuan where uLibId=%d and uYwType=%d and"
                                               " uYwId=%d and uMemId=%d;",
                                               m.uLibId, kArrearsClass, m.uId, m.uMemId),
                                     owed);
            rc != 0)
            return rc;
        if (owed.toInt() > 0)
            why = QStringLiteral("该报班记录早于欠费的关联记录，无法自动撤销，请联系系统厂商处理");
    }
    if (why.isEmpty())
        return 0;
    error = why;
    return 1;
}

int UndoEnrolmentAt(CDBRemote& store, const ClassMemberRec& listed, int depth, const TeacherRec& oper, QString& error)
{
    if (depth > kMaxLinkedUndo) {
        error = QStringLiteral("关联的报班记录过多，无法撤销");
        return 1;
    }
    // The row as the server holds it now, locked: another desk (or this page, stale) may have
    // undone it already, and its payment must not be reversed twice.
    ClassMemberRec h;
    if (const int rc = CSchoolStore(store).LockEnrolment(listed.uId, h); rc != 0) {
        error = store.GetLastErrorText();
        return rc;
    }
    // Which deposit row and which card an enrolment went to is not recorded: refuse rather than
    // undo the lessons and leave the deposit and the card behind.
    if (h.uYaJin != 0 || h.uMonthBkCard != 0) {
        error = QStringLiteral("该报班记录包含书卡押金或书卡月数，无法自动撤销");
        return 1;
    }
    // A row with its record is undone by the record alone, its linked row with that row's own.
    // The membership first, as every move on it locks it first.
    ClassMemberRec m;
    if (const int rc = CSchoolStore(store).LockMembershipOfClass(h.uClsId, h.uMemId, m); rc > 1)
        return rc;
    std::vector<MoveLine> lines;
    if (const int rc = CMoveRecordStore(store).ListOfHistory(h.uCompId, h.uId, lines); rc != 0)
        return rc;
    if (!lines.empty())
        return UndoRecordedEnrolment(store, h, lines, depth, oper, error);
    if (const int rc = RefuseUntracedUndo(store, h, error); rc != 0)
        return rc;
    int rc = 0;
    if (h.uFkId != 0) {
        rc = ReverseCashFlowEntry(store, h.uFkId, h.uMemId, QStringLiteral("撤销报班 "), oper, error);
        if (rc != 0)
            return rc;
    }
    const int lessons = h.uZengSongKeci + h.uTotalKeShi;
    if (lessons != 0) {
        rc = store.ExecuteUtf8(StrFormat("update t_clsMem set uTotalKeShi=uTotalKeShi - %d where uclsId=%d and"
                                         " uMemId=%d;",
                                         lessons, h.uClsId, h.uMemId));
        if (rc != 0)
            return rc;
    }
    // These two tidy the membership; their failure does not stop the undo (a failure that ended
    // the transaction still does: the store sends nothing more of it).
    FailureIsHarmless(store.ExecuteUtf8(
        StrFormat("delete from t_clsMem where uTotalKeShi=0 and uClsId=%d and uMemId=%d;", h.uClsId, h.uMemId)));
    if (h.uBaoBanType == kEnrolTakenOut)
        FailureIsHarmless(store.ExecuteUtf8(StrFormat("update t_clsMem set uStatu=0 where uTotalKeShi>uCostTimes and"
                                                      " uClsId=%d and uMemId=%d;",
                                                      h.uClsId, h.uMemId)));
    if ((rc = UndoLinkedEnrolment(store, h, depth, oper, error)) != 0)
        return rc;
    return store.ExecuteUtf8(StrFormat("delete from t_baobanhis where uId=%d;", h.uId));
}
} // namespace

int CSchoolStore::UndoEnrolment(const ClassMemberRec& h, const TeacherRec& oper)
{
    return RunTransaction(m_db, [&] {
        const QString before = m_db.GetLastErrorText();
        QString error = before;
        const int rc = UndoEnrolmentAt(m_db, h, 0, oper, error);
        if (error != before)
            m_db.SetLastError(error);
        return rc;
    });
}

int ReverseCashFlowEntry(CDBRemote& store, int entryId, int memberId, const QString& memoPrefix,
                         const TeacherRec& oper, QString& error)
{
    auto result = store.QueryResult(StrFormat("select * from liushui where ls_uId=%d for update;", entryId), 1);
    if (!result)
        return 1;
    auto row = result->FetchRow();
    if (!row) {
        error = QStringLiteral("找不到付款记录");
        return 1;
    }
    CashFlowRec flow = CashFlowRec::FromRemoteRow(*row);
    flow.ls_uCompId = row->GetInt("ls_uCompId");
    // The stored texts, not floats of them: cents of large amounts are exact.
    auto negated = [&](const char* column) { return (-Money::FromColumnText(row->GetString(column))).ToRecord(); };
    const Money balancePart = Money::FromColumnText(row->GetString("ls_fYuE"));
    if (balancePart > Money()) {
        // A balance part goes back only to the member who paid it.
        if (row->GetInt("ls_uMemId") != memberId) {
            error = QStringLiteral("找不到付款记录");
            return 1;
        }
        // The payer of the company that took it: member ids repeat across companies.
        const int rc = store.ExecuteOnOneRow(
            StrFormat("update member set mem_dYuE=mem_dYuE + %s where %s;", balancePart.StatementText().c_str(),
                      CompanyMemberTerm(flow.ls_uCompId, flow.ls_uLibId, memberId).c_str()),
            QStringLiteral("会员不存在"));
        if (rc != 0) {
            error = store.GetLastErrorText();
            return rc;
        }
    }
    // The journal keeps the payment and shows its reversal: every channel paid back. A spent
    // voucher is not given back, so its part stays as it was paid.
    flow.ls_fXianJin = negated("ls_fXianJin");
    flow.ls_fYuE = negated("ls_fYuE");
    flow.ls_fZfb = negated("ls_fZfb");
    flow.ls_fWx = negated("ls_fWx");
    flow.ls_fXyk = negated("ls_fXyk");
    flow.ls_fJjk = negated("ls_fJjk");
    flow.ls_fDaiJinQuan = 0;
    flow.ls_strDaiJinId.clear();
    flow.ls_strDate.clear();
    flow.ls_strMemo = memoPrefix + flow.ls_strMemo;
    flow.ls_uOperId = oper.uTeacherId;
    flow.ls_strOperName = oper.strName;
    return CMoneyStore(store).AddCashFlowEntry(flow);
}

int RepairEnrolmentHistory(CDBRemote& store, const ClassMemberRec& m)
{
    int left = m.uCostTimes;
    if (left == 0)
        return 0;
    const std::string who = StrFormat("%d-%s  %d-%s", m.uMemId, WideToUtf8(m.strMemName).c_str(), m.uClsId,
                                      WideToUtf8(m.strClsName).c_str());
    auto result =
        store.QueryResult(StrFormat("select * from t_baobanhis where umemId=%d and uClsId=%d;", m.uMemId, m.uClsId), 1);
    if (!result) {
        AppendRepairLog(who + " 整理失败\r\n");
        return 1;
    }
    while (auto row = result->FetchRow()) {
        const int id = row->GetInt("uId");
        const int given = row->GetInt("uZengSongKeci") + row->GetInt("uTotalKeShi");
        int status = row->GetInt("uStatu");
        int cost = 0;
        if (left == 0) {
            if (status == kClsMemFinished)
                status = kClsMemNormal;
        } else if (given < left) {
            cost = given;
            status = kClsMemFinished;
            left -= given;
        } else {
            cost = left;
            if (given == left)
                status = kClsMemFinished;
            else if (status == kClsMemFinished)
                status = kClsMemNormal;
            left = 0;
        }
        const int rc =
            store.ExecuteUtf8(StrFormat("update t_baobanhis set  uCostTimes=%d ,uStatu=%d where uId=%d;", cost, status, id));
        if (rc != 0)
            return rc;
    }
    if (left > 0)
        AppendRepairLog(StrFormat("%s 整理失败 剩余次数%d\r\n", who.c_str(), left));
    return 0;
}

// ---- attendance and log ----

namespace {

constexpr SerialTable kAttendanceSerials{"t_daka", "uId", "uLibId"};

} // namespace

int CSchoolStore::AddAttendance(AttendanceRec& rec)
{
    AttendanceRec written = rec;
    const int rc = RunTransaction(m_db, [&] {
        const int rc = InsertWithSerial(m_db, kAttendanceSerials, rec.uLibId, written.uId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat("insert into t_daka(uId,uLibId,uAddOper,strAddOper,addDate)"
                                         " values(%d,%d,%d,'%s',now());",
                                         id, rec.uLibId, rec.uAddOper, m_db.EscapeString(rec.strAddOper).c_str()));
        });
        if (rc != 0)
            return rc;
        return UpdateAttendance(written);
    });
    if (rc != 0)
        return rc;
    rec.uId = written.uId;
    return 0;
}

int CSchoolStore::AddAttendances(const AttendanceRec& r, int count)
{
    if (count <= 0)
        return 0;
    return RunTransaction(m_db, [&] {
        // The branch's next `count` serials, in one insert.
        const std::string values =
            StrFormat("%d,%d,'%s',%d,'%s','%s',%f,%d,'%s','%s',now(),%d,'%s','%s')", r.uLibId, r.uClsId,
                      m_db.EscapeString(r.strClsName).c_str(), r.uMemId, m_db.EscapeString(r.strMemCId).c_str(),
                      m_db.EscapeString(r.strMemName).c_str(), static_cast<double>(r.fHours), r.uTeacher,
                      m_db.EscapeString(r.strTeacher).c_str(), m_db.EscapeString(r.daKaDate).c_str(), r.uAddOper,
                      m_db.EscapeString(r.strAddOper).c_str(), m_db.EscapeString(r.strRemark).c_str());
        std::string sql = "insert into t_daka(uId,uLibId,uClsId,strClsName,uMemId,strMemCId,strMemName,fHours,uTeacher,"
                          "strTeacher,daKaDate,addDate,uAddOper,strAddOper,strRemark) values";
        sql.reserve(sql.size() + static_cast<size_t>(count) * (values.size() + 16));
        return InsertWithSerials(m_db, kAttendanceSerials, r.uLibId, count, [&](int first) {
            std::string rows = sql;
            for (int i = 0; i < count; ++i)
                rows += StrFormat("%s(%d,", i > 0 ? "," : "", first + i) + values;
            return m_db.ExecuteUtf8(rows);
        });
    });
}

int CSchoolStore::UpdateAttendance(const AttendanceRec& r)
{
    return m_db.ExecuteUtf8(StrFormat("update t_daka set uClsId=%d,strClsName='%s',uMemId=%d,strMemCId='%s',strMemName='%s',"
                                 "fHours=%f,uTeacher=%d,strTeacher='%s',daKaDate='%s',strRemark='%s'"
                                 " where uLibId=%d and uId=%d;",
                                 r.uClsId, m_db.EscapeString(r.strClsName).c_str(), r.uMemId,
                                 m_db.EscapeString(r.strMemCId).c_str(), m_db.EscapeString(r.strMemName).c_str(),
                                 static_cast<double>(r.fHours), r.uTeacher, m_db.EscapeString(r.strTeacher).c_str(),
                                 m_db.EscapeString(r.daKaDate).c_str(), m_db.EscapeString(r.strRemark).c_str(), r.uLibId,
                                 r.uId));
}

int CSchoolStore::ListAttendancesBySql(std::vector<std::unique_ptr<AttendanceRec>>& list, const std::string& sql)
{
    return m_db.AppendRows(sql, list);
}

int CSchoolStore::CountMemberAttendances(int memberId, int classId, int branchId, int& count)
{
    auto result = m_db.QueryResult(StrFormat("SELECT count(*) as num from t_daka where uMemId=%d and uClsId=%d and"
                                        " uLibId=%d ;",
                                        memberId, classId, branchId),
                              1);
    if (!result)
        return 1;
    auto row = result->FetchRow();
    count = row ? row->GetInt("num") : 0;
    return 0;
}

int CSchoolStore::AddOperationHistory(const OpHistoryRec& r)
{
    return m_db.ExecuteUtf8(StrFormat("insert into ophis(uCompId,uLibId,uOperId,strOper,strOperDate,uOperType,strOperCon)"
                                 "values(%d,%d,%d,'%s',now(),%d,'%s');",
                                 r.uCompId, r.uLibId, r.uOperId, m_db.EscapeString(r.strOper).c_str(), r.uOperType,
                                 m_db.EscapeString(r.strOperCon).c_str()));
}
