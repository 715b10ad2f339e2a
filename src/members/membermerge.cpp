#include "members/membermerge.h"

#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/pinyin.h"
#include "data/remote_txn.h"
#include "data/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const QString kImportRemark = QStringLiteral("历史报班数据导入");

} // namespace

const std::vector<MemberReference>& MemberReferences()
{
    // Each with the column that names the row's branch (or company), so that a merge moves only
    // the rows of the merged member's company: member ids repeat across companies.
    static const std::vector<MemberReference> refs = {
        {"membkcards", "uMemId", "更新书卡失败", "uLibId"},
        {"bkbrow", "bkbor_uMemId", "更新借书记录失败", "bkbor_uMemLibId"},
        {"bksale", "bs_uMemId", "更新买啥记录失败", "bs_uLibId"},
        {"liushui", "ls_uMemId", "更新流水失败", "ls_uLibId"},
        {"t_baobanhis", "uMemId", "更新报班历史失败", "uLibId"},
        {"t_clsmem", "uMemId", "更新报班记录失败", "uLibId"},
        {"t_daka", "uMemId", "更新打卡记录失败", "uLibId"},
        {"t_shiting", "uMemId", "更新试听记录失败", "uLibId"},
        {"t_zixun", "uMemId", "更新咨询记录失败", "uLibId"},
        {"yajin", "yj_uMemId", "更新押金失败", "yj_uLibId"},
        // Further references of the schema: left behind they would point at a deleted member.
        {"qiankuan", "uMemId", "更新欠款失败", "uLibId"},
        {"coupons", "co_uCostMemID", "更新代金券失败", "co_uCompId", true},
        {"bkhope", "uMemId", "更新购书心愿失败", "uLib"},
        {"bkfav", "uMemId", "更新收藏失败", "uLibId"},
        {"libbook", "lbk_uLockMemId", "更新图书锁定失败", "lbk_uLibId"},
        {"bkrecycle", "lbk_uLockMemId", "更新图书锁定失败", "lbk_uLibId"},
        {"member", "uReferrer", "更新推荐人失败", "mem_uLibId"},
    };
    return refs;
}

void TakeOverMemberValues(MemberRec& k, const MemberRec& m)
{
    k.bMergeChanged = 0;
    if (!m.mem_strPhone.isEmpty() && k.mem_strPhone.isEmpty()) {
        k.mem_strPhone = m.mem_strPhone;
        k.bMergeChanged = 1;
    }
    if (m.mem_uSex <= 1 && k.mem_uSex > 1) {
        k.mem_uSex = m.mem_uSex;
        k.strSex = SexText(k.mem_uSex);
        k.bMergeChanged = 1;
    }
    if (!m.mem_strRemark.isEmpty() && m.mem_strRemark != kImportRemark) {
        k.mem_strRemark += m.mem_strCardId + QStringLiteral(" 备注:") + m.mem_strRemark;
        k.bMergeChanged = 1;
    }
    if (k.mem_strJianPin.isEmpty()) {
        k.mem_strJianPin = PinyinInitials(k.mem_strName);
        k.bMergeChanged = 1;
    }
}

int MergeMemberRows(CDBRemote& store, const MemberRec& before, MemberRec& k, const MemberRec& m,
                    QString& failCaption)
{
    // Both rows locked, the lower id first so that two merges take them in one order: a loan or
    // a payment of either member waits, and one that comes after finds the merged member gone.
    failCaption = QStringLiteral("同步会员信息失败");
    qint64 keptCents = 0, mergedCents = 0;
    const bool keptFirst = k.mem_uId < m.mem_uId;
    for (const bool kept : {keptFirst, !keptFirst}) {
        const MemberRec& locked = kept ? k : m;
        if (const int rc = store.ReadMemberBalance(locked.mem_uLibId, locked.mem_uId, kept ? &keptCents : &mergedCents);
            rc != 0)
            return rc;
    }
    // The merged member's rows lie in the branches of its company, the kept member's included.
    std::string branches;
    if (const int rc = CompanyBranchList(store, m.mem_uCompId, {m.mem_uLibId, k.mem_uLibId}, branches); rc != 0)
        return rc;
    // Only the columns that changed; the balance moves on the server by what the merged member
    // holds there (a debt follows the member as a credit does), so that a recharge or payment of
    // the kept member at another desk since this workstation loaded it stays.
    std::vector<std::string> sets;
    if (k.mem_strPhone != before.mem_strPhone)
        sets.push_back(StrFormat("mem_strPhone='%s'", store.EscapeString(k.mem_strPhone).c_str()));
    if (k.mem_uSex != before.mem_uSex)
        sets.push_back(StrFormat("mem_uSex=%d", k.mem_uSex));
    if (k.mem_strRemark != before.mem_strRemark)
        sets.push_back(StrFormat("mem_strRemark='%s'", store.EscapeString(k.mem_strRemark).c_str()));
    if (k.mem_strJianPin != before.mem_strJianPin)
        sets.push_back(StrFormat("mem_strJianPin='%s'", store.EscapeString(k.mem_strJianPin).c_str()));
    if (mergedCents != 0)
        sets.push_back(StrFormat("mem_dYuE=mem_dYuE%s%s", mergedCents < 0 ? "-" : "+",
                                 MoneyText(static_cast<double>(std::abs(mergedCents)) / 100.0).c_str()));
    if (!sets.empty()) {
        std::string sql = "update member set ";
        for (std::size_t i = 0; i < sets.size(); ++i)
            sql += (i ? ", " : "") + sets[i];
        sql += StrFormat(" where mem_uLibId=%d and mem_uId=%d", k.mem_uLibId, k.mem_uId);
        if (const int rc = store.ExecuteUtf8(sql); rc != 0)
            return rc;
    }
    k.mem_dYuE = static_cast<float>(static_cast<double>(keptCents + mergedCents) / 100.0);
    for (const MemberReference& ref : MemberReferences()) {
        std::string sql = StrFormat("update %s set %s=%d", ref.table, ref.column, k.mem_uId);
        if (std::string_view(ref.table) == "bkbrow") {
            // A loan names the borrower's own branch, by which the member's loans are found.
            sql += StrFormat(", bkbor_uMemLibId=%d where bkbor_uMemLibId=%d", k.mem_uLibId, m.mem_uLibId);
        } else if (ref.byCompany) {
            sql += StrFormat(" where %s=%d", ref.scopeColumn, m.mem_uCompId);
        } else {
            sql += StrFormat(" where %s in %s", ref.scopeColumn, branches.c_str());
        }
        sql += StrFormat(" and %s=%d", ref.column, m.mem_uId);
        if (const int rc = store.ExecuteUtf8(sql); rc != 0) {
            failCaption = QString::fromUtf8(ref.failCaption);
            return rc;
        }
    }
    if (const int rc = store.ExecuteUtf8(StrFormat("delete from  member where mem_uLibId=%d and mem_uId=%d", m.mem_uLibId, m.mem_uId)); rc != 0) {
        failCaption = QStringLiteral("删除被合并会员信息失败");
        return rc;
    }
    return 0;
}

namespace {

// The session after a committed merge: the merged member's cards and memberships name the kept one.
void MoveCachedReferences(CSession& session, int fromId, int toId)
{
    std::vector<MemberCardRec> cards;
    std::vector<ClassMemberRec> memberships;
    for (const auto& [id, branch] : session.Cache().branches) {
        if (!branch)
            continue;
        for (const auto& [cid, card] : branch->cards)
            if (card && card->uMemId == fromId)
                cards.push_back(*card);
        for (const auto& [mid, member] : branch->classMembers)
            if (member && member->uMemId == fromId)
                memberships.push_back(*member);
    }
    for (MemberCardRec& card : cards) {
        card.uMemId = toId;
        session.PutCard(card);
    }
    for (ClassMemberRec& member : memberships) {
        member.uMemId = toId;
        session.PutClassMember(member);
    }
}

} // namespace

MergeOutcome MergeMemberList(CDBRemote& store, CSession& session, const std::vector<int>& ids)
{
    MergeOutcome out;
    const AppCache& cache = session.Cache();
    const MemberRec* kept = ids.empty() ? nullptr : cache.FindCachedMember(ids[0]);
    if (!kept) {
        out.failed = true;
        return out;
    }
    if (std::count(ids.begin() + 1, ids.end(), ids[0]) > 0) {
        MsgBox(QStringLiteral("不能把会员合并到他自己，请先把重复的行移出合并列表"), QStringLiteral("合并失败"), MB_OK);
        out.failed = true;
        return out;
    }
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const MemberRec* merged = cache.FindCachedMember(ids[i]);
        if (!merged)
            continue;
        MemberRec next = *kept;
        TakeOverMemberValues(next, *merged);
        QString caption;
        const int rc = RunTransaction(store, [&] { return MergeMemberRows(store, *kept, next, *merged, caption); });
        if (rc != 0) {
            MsgBox(store.GetLastErrorText(), caption, MB_OK);
            out.failed = true;
            return out;
        }
        // Committed: only now does the session follow (the kept member keeps its object).
        session.PutMember(next);
        const MemberRec gone = *merged;
        MoveCachedReferences(session, gone.mem_uId, kept->mem_uId);
        if (session.RemoveMember(ids[i]))
            out.removed.push_back(gone);
        ++out.merged;
    }
    return out;
}

bool MergeLists::Search(const AppCache& cache, const QString& text)
{
    const QString needle = text.trimmed().toUpper();
    if (needle.isEmpty())
        return false;
    m_found.clear();
    for (const auto& [bid, branch] : cache.branches) {
        if (!branch)
            continue;
        for (const auto& [id, m] : branch->members) {
            if (!m || std::find(m_merge.begin(), m_merge.end(), id) != m_merge.end())
                continue;
            if (m->mem_strName.contains(needle) || PinyinInitials(m->mem_strName).contains(needle) ||
                m->mem_strPhone.contains(needle))
                m_found.push_back(id);
        }
    }
    return true;
}

bool MergeLists::AddToMerge(int row)
{
    if (row < 0 || row >= static_cast<int>(m_found.size()))
        return false;
    m_merge.push_back(m_found[static_cast<std::size_t>(row)]);
    m_found.erase(m_found.begin() + row);
    return true;
}

bool MergeLists::RemoveFromMerge(int row)
{
    if (row < 0 || row >= static_cast<int>(m_merge.size()))
        return false;
    m_found.push_back(m_merge[static_cast<std::size_t>(row)]);
    m_merge.erase(m_merge.begin() + row);
    return true;
}

void MergeLists::AddAllToMerge()
{
    m_merge.insert(m_merge.end(), m_found.begin(), m_found.end());
    m_found.clear();
}

void MergeLists::ClearMerge()
{
    m_found.insert(m_found.end(), m_merge.begin(), m_merge.end());
    m_merge.clear();
}

void MergeLists::DropUncached(const AppCache& cache)
{
    auto gone = [&cache](int id) { return cache.FindCachedMember(id) == nullptr; };
    std::erase_if(m_merge, gone);
    std::erase_if(m_found, gone);
}

QStringList MergeRowTexts(const MemberRec& m)
{
    return {m.mem_strCardId, m.mem_strName, SexText(m.mem_uSex), m.mem_strBirth, m.mem_strPhone, m.mem_strAddDate};
}
