#include "data/store/memberstore.h"

#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_consult.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/store/cardstore.h"
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

#include <mysql.h>

#include <cstdlib>
#include <string_view>

const std::vector<MemberReference>& MemberReferences()
{
    // Each with the column that names the row's branch (or company), so that a merge moves only
    // the rows of the merged member's company: member ids repeat across companies.
    static const std::vector<MemberReference> refs = {
        {"membkcards", "uMemId", "更新书卡失败", "uLibId", "uCompId", "strMemName"},
        {"bkbrow", "bkbor_uMemId", "更新借书记录失败", "bkbor_uMemLibId", "bkbor_uCompId", "bkbor_strMemName"},
        {"bksale", "bs_uMemId", "更新买啥记录失败", "bs_uLibId", "bs_uCompId", "bs_strMemName"},
        {"liushui", "ls_uMemId", "更新流水失败", "ls_uLibId", "ls_uCompId", "ls_strMemName"},
        {"t_baobanhis", "uMemId", "更新报班历史失败", "uLibId", "uCompId", "strMemName", true},
        {"t_clsmem", "uMemId", "更新报班记录失败", "uLibId", "uCompId", "strMemName", true},
        {"t_daka", "uMemId", "更新打卡记录失败", "uLibId", nullptr, "strMemName", true},
        {"t_shiting", "uMemId", "更新试听记录失败", "uLibId", "uCompId", "strMemName", true},
        {"t_zixun", "uMemId", "更新咨询记录失败", "uLibId", "uCompId", "strMemName", true},
        {"yajin", "yj_uMemId", "更新押金失败", "yj_uLibId", "yj_uCompId", "yj_strMemName", true},
        // Further references of the schema: left behind they would point at a deleted member.
        {"qiankuan", "uMemId", "更新欠款失败", "uLibId", "uCompId"},
        {"t_baobanfx", "uMemId", "更新报班记录失败", "uLibId", "uCompId"},
        {"coupons", "co_uCostMemID", "更新代金券失败", "co_uCompId", "co_uCompId"},
        {"bkhope", "uMemId", "更新购书心愿失败", "uLib", nullptr, "strMemName"},
        {"bkfav", "uMemId", "更新收藏失败", "uLibId", nullptr, "strMemName"},
        {"libbook", "lbk_uLockMemId", "更新图书锁定失败", "lbk_uLibId", "lbk_uCompId"},
        {"bkrecycle", "lbk_uLockMemId", "更新图书锁定失败", "lbk_uLibId", "lbk_uCompId"},
        {"member", "uReferrer", "更新推荐人失败", "mem_uLibId", "mem_uCompId"},
    };
    return refs;
}

QString MemberGoneText(const QString& what)
{
    return what + QStringLiteral("，请刷新或重新启动程序后再试");
}

int CMemberStore::Count(const std::string& sql, qint64& count)
{
    QString text;
    const int rc = m_db.QueryText(sql, text);
    count = rc == 0 ? text.toLongLong() : 0;
    return rc;
}

// ---- members ----

int CMemberStore::LoadMembersOfBranches(RecordMap<MemberRec>& members, int companyId,
                                        const std::vector<int>& branchIds)
{
    // By the branches (the primary key's range), not by the company's key: the rows of a branch
    // lie together, so the read costs the company's own pages whatever else the server holds.
    return CMemberStore(m_db).LoadMembersBySql(members, StrFormat("select %s from member where mem_uLibId in %s and mem_uCompId=%d",
                                                    kMemberColumns, BranchIdList(branchIds).c_str(), companyId));
}

int CMemberStore::CountHolding(Holding kind, int companyId, int branchId, int memberId, int& count)
{
    // Cards and deposits by their own company column: a deleted branch leaves the company's
    // list of branches, not its rows.
    std::string sql;
    switch (kind) {
    case Holding::LiveCards:
        sql = StrFormat("select count(*) from memBkCards where uCompId=%d and uMemId=%d and uStatu<>%d and uStatu<%d",
                        companyId, memberId, kCardCancelled, kCardClosed);
        break;
    case Holding::Balance:
        sql = StrFormat("select count(*) from member where mem_uLibId=%d and mem_uId=%d and mem_dYuE<>0", branchId,
                        memberId);
        break;
    case Holding::Deposits:
        sql = StrFormat("select count(*) from yajin where yj_uCompId=%d and yj_uMemId=%d and yj_uStatu=0 and yj_uYaJin>0",
                        companyId, memberId);
        break;
    case Holding::BooksOut:
        sql = StrFormat("select count(*) from bkbrow where bkbor_uMemLibId=%d and bkbor_uMemId=%d and (bkbor_uBkStau=%d or"
                        " bkbor_uBkStau=%d)",
                        branchId, memberId, kBorrowLent, kBorrowReturnAnnounced);
        break;
    }
    qint64 n = 0;
    const int rc = Count(sql, n);
    count = static_cast<int>(n);
    return rc;
}

int CMemberStore::LoadTrialLessonsOfMember(std::map<int, std::unique_ptr<TrialLessonRec>>& trials, int branchId,
                                           int memberId)
{
    return CMoneyStore(m_db).LoadTrialLessonsBySql(trials,
                                      StrFormat("select * from t_shiting where uMemId=%d and uLibId=%d ;", memberId, branchId));
}

int CMemberStore::LockMember(int branchId, int memberId, bool& found)
{
    QString id;
    const int rc = m_db.QueryText(
        StrFormat("select mem_uId from member where mem_uLibId=%d and mem_uId=%d for update;", branchId, memberId), id);
    found = rc == 0 && !id.isEmpty();
    return rc;
}

int CMemberStore::FoldClassMemberships(const MemberRec& k, const MemberRec& m, MergeFold* fold, QString& failCaption)
{
    // The classes both attend, both rows locked: the merged member's row folds into the kept
    // one's, whose (class, member) key a move of it would meet.
    auto result = m_db.QueryResult(
        StrFormat("select g.uId as merged, k.uId as kept, k.uLibId as branch, g.strClsName as cls,"
                  " g.fHoursPerClass<>k.fHoursPerClass as hours, g.uStatu<>k.uStatu as statu"
                  " from t_clsmem g join t_clsmem k on k.uClsId=g.uClsId and k.uMemId=%d and k.uCompId=g.uCompId"
                  " where g.uCompId=%d and g.uMemId=%d order by g.uId for update",
                  k.mem_uId, m.mem_uCompId, m.mem_uId),
        1);
    // A deadlock or a lost connection goes back with its code, so that the whole merge runs again.
    auto failed = [&](int rc) {
        failCaption = QStringLiteral("更新报班记录失败");
        const int code = m_db.Handle() ? static_cast<int>(mysql_errno(m_db.Handle())) : 0;
        return rc > 1 ? rc : code != 0 ? code : 1;
    };
    if (!result)
        return failed(1);
    struct Pair {
        int merged, kept, branch;
    };
    std::vector<Pair> pairs;
    while (auto row = result->FetchRow()) {
        // Lessons of different lengths or memberships in different states do not add up: the
        // clerk settles the class first.
        const QString what = row->GetIntAt(4) ? QStringLiteral("每节课时") : row->GetIntAt(5) ? QStringLiteral("状态") : QString();
        if (!what.isEmpty()) {
            failCaption = QStringLiteral("合并失败");
            return m_db.RefuseWith(QStringLiteral("两个会员都报了班级“%1”，两条报班记录的%2不同，无法合并，请先处理该班级的报班记录")
                                       .arg(row->GetStringAt(3), what));
        }
        pairs.push_back({row->GetIntAt(0), row->GetIntAt(1), row->GetIntAt(2)});
    }
    result.reset();
    for (const Pair& p : pairs) {
        // Bought, used and given lessons and the amounts add up; the period spans both.
        int rc = m_db.ExecuteUtf8(StrFormat(
            "update t_clsmem k join t_clsmem g on g.uId=%d set k.uXueFei=k.uXueFei+g.uXueFei, k.uShuFei=k.uShuFei+g.uShuFei,"
            " k.uTuiFei=k.uTuiFei+g.uTuiFei, k.uTotalKeShi=k.uTotalKeShi+g.uTotalKeShi,"
            " k.uCostTimes=k.uCostTimes+g.uCostTimes, k.uZengSongKeci=k.uZengSongKeci+g.uZengSongKeci,"
            " k.strFromDate=IF(k.strFromDate='', g.strFromDate, IF(g.strFromDate='', k.strFromDate, LEAST(k.strFromDate, g.strFromDate))),"
            " k.strToDate=GREATEST(k.strToDate, g.strToDate), k.editDate=now() where k.uId=%d",
            p.merged, p.kept));
        if (rc == 0)
            rc = m_db.ExecuteUtf8(StrFormat("delete from t_clsmem where uId=%d", p.merged));
        if (rc != 0)
            return failed(rc);
        if (fold)
            fold->removed.emplace_back(p.branch, p.merged);
    }
    if (fold && !pairs.empty()) {
        std::string ids;
        for (const Pair& p : pairs)
            ids += StrFormat(ids.empty() ? "%d" : ",%d", p.kept);
        std::map<int, std::unique_ptr<ClassMemberRec>> rows;
        if (const int rc = CSchoolStore(m_db).LoadClassMembersBySql(rows, "select * from t_clsMem where uId in (" + ids + ")");
            rc != 0)
            return failed(rc);
        for (auto& [id, row] : rows)
            if (row)
                fold->kept.push_back(*row);
    }
    return 0;
}

int CMemberStore::MergeMembers(const MemberRec& before, MemberRec& k, const MemberRec& m, QString& failCaption,
                               MergeFold* fold)
{
    // Both rows locked, the lower id first so that two merges take them in one order: a loan or
    // a payment of either member waits, and one that comes after finds the merged member gone.
    failCaption = QStringLiteral("同步会员信息失败");
    Money keptBalance, mergedBalance;
    const bool keptFirst = k.mem_uId < m.mem_uId;
    for (const bool kept : {keptFirst, !keptFirst}) {
        const MemberRec& locked = kept ? k : m;
        if (const int rc = CMemberStore(m_db).ReadMemberBalance(locked.mem_uLibId, locked.mem_uId, kept ? &keptBalance : &mergedBalance);
            rc != 0)
            return rc;
    }
    // Before anything is written: a class both attend that cannot be folded refuses the merge.
    if (const int rc = FoldClassMemberships(k, m, fold, failCaption); rc != 0)
        return rc;
    // Rows without a company column of their own lie in the branches of the merged member's
    // company, the kept member's included.
    std::string branches;
    if (const int rc = CompanyBranchList(m_db, m.mem_uCompId, {m.mem_uLibId, k.mem_uLibId}, branches); rc != 0)
        return rc;
    // Only the columns that changed; the balance moves on the server by what the merged member
    // holds there (a debt follows the member as a credit does), so that a recharge or payment of
    // the kept member at another desk since this workstation loaded it stays.
    std::vector<std::string> sets;
    if (k.mem_strPhone != before.mem_strPhone)
        sets.push_back(StrFormat("mem_strPhone='%s'", m_db.EscapeString(k.mem_strPhone).c_str()));
    if (k.mem_uSex != before.mem_uSex)
        sets.push_back(StrFormat("mem_uSex=%d", k.mem_uSex));
    if (k.mem_strRemark != before.mem_strRemark)
        sets.push_back(StrFormat("mem_strRemark='%s'", m_db.EscapeString(k.mem_strRemark).c_str()));
    if (k.mem_strJianPin != before.mem_strJianPin)
        sets.push_back(StrFormat("mem_strJianPin='%s'", m_db.EscapeString(k.mem_strJianPin).c_str()));
    if (mergedBalance != Money())
        sets.push_back(StrFormat("mem_dYuE=mem_dYuE%s%s", mergedBalance < Money() ? "-" : "+",
                                 mergedBalance.Abs().StatementText().c_str()));
    if (!sets.empty()) {
        std::string sql = "update member set ";
        for (std::size_t i = 0; i < sets.size(); ++i)
            sql += (i ? ", " : "") + sets[i];
        sql += StrFormat(" where mem_uLibId=%d and mem_uId=%d", k.mem_uLibId, k.mem_uId);
        if (const int rc = m_db.ExecuteUtf8(sql); rc != 0)
            return rc;
    }
    k.mem_dYuE = (keptBalance + mergedBalance).ToRecord();
    for (const MemberReference& ref : MemberReferences()) {
        std::string sql = StrFormat("update %s set %s=%d", ref.table, ref.column, k.mem_uId);
        if (std::string_view(ref.table) == "bkbrow") {
            // A loan names the borrower's own branch, by which the member's loans are found.
            sql += StrFormat(", bkbor_uMemLibId=%d where bkbor_uMemLibId=%d", k.mem_uLibId, m.mem_uLibId);
        } else if (ref.companyColumn) {
            sql += StrFormat(" where %s=%d", ref.companyColumn, m.mem_uCompId);
        } else {
            sql += StrFormat(" where %s in %s", ref.scopeColumn, branches.c_str());
        }
        sql += StrFormat(" and %s=%d", ref.column, m.mem_uId);
        if (const int rc = m_db.ExecuteUtf8(sql); rc != 0) {
            failCaption = QString::fromUtf8(ref.failCaption);
            return rc;
        }
    }
    if (const int rc = m_db.ExecuteUtf8(StrFormat("delete from  member where mem_uLibId=%d and mem_uId=%d", m.mem_uLibId, m.mem_uId));
        rc != 0) {
        failCaption = QStringLiteral("删除被合并会员信息失败");
        return rc;
    }
    return 0;
}

// ---- cards ----

namespace {

int ReadCards(CDBRemote& db, const std::string& sql, const QString& today, std::vector<std::unique_ptr<MemberCardRec>>& cards)
{
    return db.AppendRows(sql, cards, [&today](const dbRow& row) {
        return std::make_unique<MemberCardRec>(MemberCardRec::FromRemoteRow(row, today));
    });
}

} // namespace

int CMemberStore::ReadCardsOfBranch(int branchId, const QString& today, std::vector<std::unique_ptr<MemberCardRec>>& cards)
{
    return ReadCards(m_db, StrFormat("select * from membkcards where ulibId=%d and uStatu<9;", branchId), today, cards);
}

int CMemberStore::ReadCardsOfOtherBranches(int companyId, int branchId, const QString& today,
                                           std::vector<std::unique_ptr<MemberCardRec>>& cards)
{
    return ReadCards(m_db,
                     StrFormat("select * from membkcards where uCompId=%d and ulibId<>%d and uStatu<9;", companyId, branchId),
                     today, cards);
}

int CMemberStore::ReadCard(int branchId, int cardId, std::vector<std::unique_ptr<MemberCardRec>>& cards)
{
    return CCardStore(m_db).ListCardsBySql(cards, StrFormat("select * from memBkCards where uLibId=%d and uId=%d", branchId, cardId));
}

int CMemberStore::AddMonths(const QString& day, int months, QString& date)
{
    return m_db.QueryText(StrFormat("select date_add('%s',INTERVAL %d MONTH)", m_db.EscapeString(day).c_str(), months),
                          date);
}

// ---- imports ----

int CMemberStore::CountCardTypesNamed(int branchId, const QString& name, qint64& count)
{
    return Count(StrFormat("select count(*) from MemType where mt_uLibId=%d and mt_strName='%s'", branchId,
                           m_db.EscapeString(name).c_str()),
                 count);
}

int CMemberStore::CountCardNumberUses(int branchId, const QString& number, qint64& count)
{
    // Locking reads: a second desk importing the number waits for the first and then sees its row.
    const std::string n = m_db.EscapeString(number);
    qint64 cards = 0;
    qint64 members = 0;
    int rc = Count(StrFormat("select count(*) from memBkCards where uLibId=%d and strMemCId='%s' for update", branchId,
                             n.c_str()),
                   cards);
    if (rc == 0)
        rc = Count(StrFormat("select count(*) from member where mem_uLibId=%d and mem_strCardId='%s' for update",
                             branchId, n.c_str()),
                   members);
    count = cards + members;
    return rc;
}

int CMemberStore::SetCardDates(int branchId, int cardId, const QString& start, const QString& expiry)
{
    return m_db.ExecuteUtf8(StrFormat("update memBkCards set strAddDate=IFNULL(NULLIF('%s',''), strAddDate),"
                                      " strExpDate=IFNULL(NULLIF('%s',''), strExpDate) where uLibId=%d and uId=%d;",
                                      m_db.EscapeString(start).c_str(), m_db.EscapeString(expiry).c_str(), branchId,
                                      cardId));
}

// ---- vouchers ----

int CMemberStore::ListCompanyCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list)
{
    return CMoneyStore(m_db).ListCouponsBySql(list, StrFormat("select * from coupons where co_uCompId=%d; ", companyId));
}
