/*
 * Recomputes a student's lessons, journal money and class arrears from the rows behind them and
 * appends a text to v for each mismatch. CheckSchoolBooks runs CheckMembership on each of the
 * student's memberships in the company and keeps their ids in live; it then compares the member's
 * move lines with the journal of one branch and gathers the arrears rows that live memberships
 * opened. A failed read ends the check with a nonzero code, so v is complete only when 0 comes
 * back; mismatches alone still give 0.
 */
#include "school/students/schoolbooks.h"

#include "data/dbremote.h"
#include "data/money.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/store/moverecord.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

#include <map>
#include <set>

namespace {

QString Name(const ClassMemberRec& m)
{
    return QStringLiteral("班课%1(报班%2)").arg(m.uClsId).arg(m.uId);
}

int CheckMembership(CDBRemote& store, const ClassMemberRec& m, QStringList& v)
{
    std::vector<std::unique_ptr<ClassMemberRec>> history;
    if (int rc = CSchoolStore(store).ListEnrolmentHistory(m.uClsId, m.uMemId, history); rc != 0)
        return rc;
    std::vector<MoveLine> lines;
    if (int rc = CMoveRecordStore(store).ListOfMembership(m.uCompId, m.uId, lines); rc != 0)
        return rc;
    // paidAndGiven is the ceiling for the total and sums positive lessons only, so lessons moved
    // out or corrected down do not lower it. History rows of 20 and -5 with a correction of +2
    // give fromHistory 15, corrected 2 and paidAndGiven 22.
    int fromHistory = 0;
    int paidAndGiven = 0;
    std::map<int, int> rowLessons;
    for (const auto& h : history) {
        const int n = h->uTotalKeShi + h->uZengSongKeci;
        fromHistory += n;
        paidAndGiven += std::max(n, 0);
        rowLessons[h->uId] = n;
    }
    int corrected = 0;
    int cut = 0;
    std::map<int, int> recorded;
    for (const MoveLine& l : lines) {
        // Added before the kind test, so a cut on a line of another kind counts too.
        cut += l.cut;
        if (l.kind != MoveLineKind::kMembership)
            continue;
        // A membership line naming no history row is a correction; the others are summed per
        // history row, as several may name the same one.
        if (l.historyId == 0) {
            corrected += l.lessons;
            paidAndGiven += std::max(l.lessons, 0);
        } else {
            recorded[l.historyId] += l.lessons;
        }
    }
    // With 20 lessons in the history, a correction of -2 and a cut of 5, the total must be 13.
    if (m.uTotalKeShi != fromHistory + corrected - cut)
        v << QStringLiteral("%1: 总课时%2，报班历史%3、课时矫正%4、结清%5")
                 .arg(Name(m))
                 .arg(m.uTotalKeShi)
                 .arg(fromHistory)
                 .arg(corrected)
                 .arg(cut);
    if (m.uTotalKeShi < m.uCostTimes)
        v << QStringLiteral("%1: 剩余课时小于0").arg(Name(m));
    if (m.uTotalKeShi > paidAndGiven)
        v << QStringLiteral("%1: 总课时%2多于所付和所赠%3").arg(Name(m)).arg(m.uTotalKeShi).arg(paidAndGiven);
    if ((m.uStatu == kClsMemFinished || m.uStatu == kClsMemTransferred) && m.uTotalKeShi != m.uCostTimes)
        v << QStringLiteral("%1: 已结业或转出仍有课时").arg(Name(m));
    // The count test comes first because operator[] would add a 0 entry for an id not in the
    // history; records of such ids are passed over.
    for (const auto& [id, n] : recorded)
        if (rowLessons.count(id) && rowLessons[id] != n)
            v << QStringLiteral("%1: 报班历史%2的记录课时%3，历史%4").arg(Name(m)).arg(id).arg(n).arg(rowLessons[id]);
    return 0;
}

} // namespace

int CheckSchoolBooks(CDBRemote& store, int companyId, int branchId, int memberId, QStringList& v)
{
    std::vector<std::unique_ptr<ClassMemberRec>> memberships;
    if (int rc = CSchoolStore(store).ListClassMembersBySql(
            memberships, StrFormat("select * from t_clsmem where uCompId=%d and uMemId=%d;", companyId, memberId));
        rc != 0)
        return rc;
    std::set<int> live;
    for (const auto& m : memberships) {
        live.insert(m->uId);
        if (int rc = CheckMembership(store, *m, v); rc != 0)
            return rc;
    }

    std::vector<MoveLine> lines;
    if (int rc = CMoveRecordStore(store).ListOfMember(companyId, memberId, lines); rc != 0)
        return rc;
    Money recorded;
    std::set<int> openedBy;
    for (const MoveLine& l : lines) {
        // Lines of other branches are left out, as the journal sum below covers this branch alone.
        if (l.kind == MoveLineKind::kJournal && l.branchId == branchId) {
            recorded = recorded + l.money;
            QString amount;
            if (int rc = store.QueryText(StrFormat("select ls_fXianJin+ls_fYuE+ls_fZfb+ls_fWx+ls_fXyk+ls_fJjk from liushui"
                                                   " where ls_uId=%d and ls_uLibId=%d and ls_uMemId=%d;",
                                                   l.refId, branchId, memberId),
                                         amount);
                rc != 0)
                return rc;
            // Empty text is a mismatch even when the recorded amount is 0, and is tested before
            // the text is parsed.
            if (amount.isEmpty() || Money::FromColumnText(amount) != l.money)
                v << QStringLiteral("流水%1: 记录%2，流水%3").arg(l.refId).arg(l.money.Text(), amount);
        }
        // An opening on a membership no longer in live does not vouch for its arrears row, which
        // the last loop can then report.
        if (l.kind == MoveLineKind::kArrearsOpened && live.count(l.membershipId))
            openedBy.insert(l.refId);
    }
    QString journal;
    if (int rc = store.QueryText(StrFormat("select coalesce(sum(ls_fXianJin+ls_fYuE+ls_fZfb+ls_fWx+ls_fXyk+ls_fJjk), 0)"
                                           " from liushui where ls_uLibId=%d and ls_uMemId=%d;",
                                           branchId, memberId),
                                 journal);
        rc != 0)
        return rc;
    if (Money::FromColumnText(journal) != recorded)
        v << QStringLiteral("流水合计%1，记录合计%2").arg(journal, recorded.Text());

    auto owed = store.QueryResult(StrFormat("select id from qiankuan where uLibId=%d and uMemId=%d and uYwType=%d and"
                                            " strPayDate='';",
                                            branchId, memberId, kArrearsClass),
                                  1);
    if (!owed)
        return 1;
    while (auto row = owed->FetchRow())
        if (!openedBy.count(row->GetInt("id")))
            v << QStringLiteral("欠费%1没有对应的报班").arg(row->GetInt("id"));
    return 0;
}
